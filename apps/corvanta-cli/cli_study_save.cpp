// corvanta-cli download --port NAME -o FILE.cvd [--split DIR]: the study data files of a download.

#include "cli_common.h"
#include "cli_study.h"

#include "settings.h"
#include "study_document.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace corvanta::cli {

namespace {

void report(const StudyMessages& messages) {
    for (const StudyMessage& message : messages) Err(MessageLine(message));
}

}  // namespace

int WriteStudyOutput(const QString& path, const UnitInfo& unit, std::vector<uint8_t> rawImage,
                     const QString& splitDirectory, const ButtonTable& layout) {
    // The download goes the way the data summary window takes it: headers from the default
    // layout, the complete image, decoded (which neutralises the records of empty studies in the
    // image before anything is written).
    StudyDocument document;
    if (!document.BeginDownload(unit, layout, Settings{}.VideoInterval, CurrentDateTime()))
        return Fail(kExitBadInput, QStringLiteral("not enough memory for the study headers; nothing was written"));
    document.SetRawImage(std::move(rawImage));
    report(document.Decode(false, true).messages);
    const int studyCount = document.Data().studyCount();
    Err(QStringLiteral("%1 studies decoded.").arg(studyCount));

    const bool split = !splitDirectory.isEmpty();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(kExitBadInput, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    const Status written = document.WriteWholeDownload(file, split);
    if (!written.ok()) return Fail(kExitBadInput, QStringLiteral("cannot write %1: %2").arg(path, written.message()));
    Out(path);
    if (!split) return kExitOk;

    // Checked before the download began; gone since then, it is not made again in another shape.
    if (!QFileInfo(splitDirectory).isDir())
        return Fail(kExitBadInput, QStringLiteral("the folder %1 is gone; only %2 was written").arg(splitDirectory, path));
    SaveRequest request;
    request.directory = splitDirectory;
    const QStringList names = NumberedFileNames(QFileInfo(path).completeBaseName(), studyCount);
    for (const QString& name : names) request.rows.push_back({true, name});
    request.saveRawData = false;   // the raw data file is FILE itself, written above
    request.confirmOverwrite = [](const StudyMessage&, const QString&) { return true; };
    const SaveOutcome outcome = document.SaveSeveralStudies(request, report);
    for (const QString& name : outcome.writtenFiles) Out(name);
    if (outcome.studiesSaved == studyCount) return kExitOk;
    // Which parts are there and which are not, so that nobody takes a part for the whole.
    const auto sameFile = [](const QString& a, const QString& b) {
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    };
    QStringList missing;
    for (const QString& name : names) {
        const QString part = JoinPath(splitDirectory, ApplyCvdExtension(name));
        if (std::none_of(outcome.writtenFiles.begin(), outcome.writtenFiles.end(),
                         [&](const QString& w) { return sameFile(w, part); }))
            missing.append(part);
    }
    QStringList present{path};
    present += outcome.writtenFiles;
    return Fail(kExitBadInput, QStringLiteral("%1 of %2 study files could not be written: not written: %3; "
                                              "written: %4")
                                   .arg(missing.size())
                                   .arg(studyCount)
                                   .arg(missing.join(QStringLiteral(", ")), present.join(QStringLiteral(", "))));
}

}  // namespace corvanta::cli
