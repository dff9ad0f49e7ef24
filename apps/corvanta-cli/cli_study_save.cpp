// corvanta-cli download --port NAME -o FILE.cvd [--split DIR]: the study data files of a download.

#include "cli_common.h"
#include "cli_study.h"

#include "decoder.h"
#include "file_naming.h"
#include "study_file.h"
#include "time_stamp.h"

#include <QDir>
#include <QFileInfo>

namespace corvanta::cli {

namespace {

// The built-in default layout, as the program uses when no layout file can be read.
ButtonTable DefaultTable() {
    ButtonTable table;
    BuildFallbackTable(table, DefaultLegacyButtons(true));
    AssignDataTypes(table, DataTypeNames{QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"),
                                         QStringLiteral("Bicycles"), QStringLiteral("Other")});
    return table;
}

void report(const StudyMessages& messages) {
    for (const StudyMessage& message : messages) {
        QString text = message.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
        Err(message.title + QStringLiteral(": ") + text.simplified());
    }
}

}  // namespace

int WriteStudyOutput(QSaveFile& file, const UnitInfo& unit, std::vector<uint8_t>& rawImage,
                     const QString& splitDirectory) {
    UnitData data;
    data.unitInfo = unit;
    if (!PrepareDownloadHeaders(data, DefaultTable(), 15, CurrentDateTime())) {
        file.cancelWriting();
        return Fail(kExitBadInput, QStringLiteral("not enough memory for the study headers; nothing was written"));
    }
    // Decoding neutralises the records of empty studies in the raw image, as the window does
    // before it saves.
    ProcessedData processed;
    const DecodeResult decoded = DecodeRawImage(std::span<uint8_t>(rawImage), data, false, processed);
    report(decoded.messages);
    Err(QStringLiteral("%1 studies decoded.").arg(processed.studies.size()));

    const QString path = file.fileName();
    const bool split = !splitDirectory.isEmpty();
    const QByteArray bytes = DownloadFileBytes(data, std::span<const uint8_t>(rawImage), split);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return Fail(kExitBadInput, QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    Out(path);
    if (!split) return kExitOk;

    if (!QDir().mkpath(splitDirectory))
        return Fail(kExitBadInput, QStringLiteral("cannot create the folder %1").arg(splitDirectory));
    SaveRequest request;
    request.directory = splitDirectory;
    const QStringList names = NumberedFileNames(QFileInfo(path).completeBaseName(), static_cast<int>(processed.studies.size()));
    for (const QString& name : names) request.rows.push_back({true, name});
    request.saveRawData = false;   // the raw data file is FILE itself, written above
    request.confirmOverwrite = [](const StudyMessage&, const QString&) { return true; };
    const SaveOutcome outcome = SaveStudies(request, data, processed.studies, std::span<const uint8_t>(rawImage));
    report(outcome.messages);
    for (const QString& written : outcome.writtenFiles) Out(written);
    if (outcome.studiesSaved != static_cast<int>(processed.studies.size()))
        return Fail(kExitBadInput, QStringLiteral("%1 of %2 study files could not be written")
                                       .arg(static_cast<int>(processed.studies.size()) - outcome.studiesSaved)
                                       .arg(processed.studies.size()));
    return kExitOk;
}

}  // namespace corvanta::cli
