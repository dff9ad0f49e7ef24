// corvanta-cli info FILE.cvd [--json]

#include "cli_common.h"
#include "cli_study.h"

#include "decoder.h"
#include "study_file.h"
#include "time_stamp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvanta::cli {

namespace {

QString field(const char* text, std::size_t size) {
    return FromWindows1252(QByteArray(text, static_cast<qsizetype>(qstrnlen(text, size))));
}

// "YYYY-MM-DD HH:MM:SS" of a date-time.
QString dateTimeText(double dateTime) {
    const CalendarTime c = DecodeDateTime(dateTime);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

// One line of a message: its title and its text with the line breaks folded.
QString messageLine(const StudyMessage& message) {
    QString text = message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    return message.title + QStringLiteral(": ") + text.simplified();
}

}  // namespace

int RunInfo(const QStringList& args) {
    Options options;
    QString error;
    if (!ParseOptions(args, {}, {QStringLiteral("--json")}, options, error)) return UsageError(error);
    if (options.positional.size() != 1) return UsageError(QStringLiteral("info needs one FILE.cvd"));
    const QString path = options.positional.first();
    const bool json = options.Has(QStringLiteral("--json"));

    UnitData data;
    StudyMessages messages;
    StudyFileContext context;
    context.now = CurrentDateTime();
    context.confirmNewerVersion = [&](const StudyMessage& question) {
        // Nothing is written here, so the file is read anyway; the warning is passed on.
        messages.push_back({QStringLiteral("The file was saved by a newer version of Corvanta than this one; it was read "
                                           "anyway and may not show correctly."),
                            question.title, MessageIcon::Warning});
        return true;
    };
    ReadResult read = ReadStudyFile(path, context, data);
    if (read.status == ReadStatus::CannotOpen) return Fail(kExitBadInput, QStringLiteral("cannot open %1").arg(path));
    if (read.status != ReadStatus::Loaded) {
        for (const StudyMessage& message : read.messages) Err(messageLine(message));
        return Fail(kExitBadInput, QStringLiteral("%1 is not a study data file this program can read").arg(path));
    }
    messages.insert(messages.end(), read.messages.begin(), read.messages.end());

    ProcessedData processed;
    const DecodeResult decoded = DecodeRawImage(std::span<uint8_t>(read.rawImage), data, false, processed);
    RetimeVideoStudies(processed.studies, processed.events);
    messages.insert(messages.end(), decoded.messages.begin(), decoded.messages.end());

    const UnitInfo& unit = data.unitInfo;
    const QString model = field(unit.model, sizeof unit.model).trimmed();
    const QString firmware = field(unit.firmwareVersion, sizeof unit.firmwareVersion);
    const QString serial = field(unit.serialNumber, sizeof unit.serialNumber);
    const QString unitId = field(unit.unitId, sizeof unit.unitId);

    if (json) {
        QJsonObject unitObject;
        unitObject[QStringLiteral("model")] = model;
        unitObject[QStringLiteral("firmwareVersion")] = firmware;
        unitObject[QStringLiteral("serialNumber")] = serial;
        unitObject[QStringLiteral("unitId")] = unitId;
        QJsonArray studies;
        for (std::size_t i = 0; i < processed.studies.size(); ++i) {
            const STUDY_DATA& study = processed.studies[i];
            QJsonObject s;
            s[QStringLiteral("number")] = static_cast<int>(i + 1);
            s[QStringLiteral("start")] = dateTimeText(StudyStartDateTime(study, data));
            s[QStringLiteral("stop")] = dateTimeText(StudyStopDateTime(study, data));
            s[QStringLiteral("location")] = HeaderLocation(study.header);
            s[QStringLiteral("comments")] = HeaderComments(study.header);
            s[QStringLiteral("videoMode")] = study.header.videoMode;
            s[QStringLiteral("buttonCount")] = study.header.buttonCount;
            QJsonArray counts;
            for (int b = 0; b < study.header.buttonCount && b < kButtonCountSlots; ++b)
                counts.append(study.buttonCounts[static_cast<std::size_t>(b)]);
            s[QStringLiteral("buttonCounts")] = counts;
            studies.append(s);
        }
        QJsonArray messageArray;
        for (const StudyMessage& message : messages) {
            QJsonObject m;
            m[QStringLiteral("title")] = message.title;
            m[QStringLiteral("text")] = message.text;
            messageArray.append(m);
        }
        QJsonObject root;
        root[QStringLiteral("unit")] = unitObject;
        root[QStringLiteral("studies")] = studies;
        root[QStringLiteral("messages")] = messageArray;
        Out(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)).trimmed());
        return kExitOk;
    }

    Out(QStringLiteral("Model:            %1").arg(model));
    Out(QStringLiteral("Firmware version: %1").arg(firmware));
    Out(QStringLiteral("Serial number:    %1").arg(serial));
    Out(QStringLiteral("Unit ID:          %1").arg(unitId));
    Out(QStringLiteral("Studies:          %1").arg(processed.studies.size()));
    for (std::size_t i = 0; i < processed.studies.size(); ++i) {
        const STUDY_DATA& study = processed.studies[i];
        Out(QString());
        Out(QStringLiteral("Study %1").arg(i + 1));
        Out(QStringLiteral("  Start:       %1").arg(dateTimeText(StudyStartDateTime(study, data))));
        Out(QStringLiteral("  Stop:        %1").arg(dateTimeText(StudyStopDateTime(study, data))));
        Out(QStringLiteral("  Location:    %1").arg(HeaderLocation(study.header)));
        Out(QStringLiteral("  Comments:    %1").arg(HeaderComments(study.header)));
        Out(QStringLiteral("  Video mode:  %1").arg(study.header.videoMode));
        Out(QStringLiteral("  Buttons:     %1").arg(study.header.buttonCount));
        QStringList counts;
        for (int b = 0; b < study.header.buttonCount && b < kButtonCountSlots; ++b)
            counts << QStringLiteral("%1=%2").arg(b + 1).arg(study.buttonCounts[static_cast<std::size_t>(b)]);
        Out(QStringLiteral("  Counts:      %1").arg(counts.join(u' ')));
    }
    if (!messages.empty()) {
        Out(QString());
        for (const StudyMessage& message : messages) Out(QStringLiteral("Message: ") + messageLine(message));
    }
    return kExitOk;
}

}  // namespace corvanta::cli
