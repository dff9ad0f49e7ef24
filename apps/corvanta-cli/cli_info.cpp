// corvanta-cli info FILE.cvd [--json]

#include "cli_common.h"
#include "cli_study.h"

#include "study_document.h"
#include "study_file.h"
#include "study_file_open.h"
#include "study_summary.h"
#include "unit_panel_text.h"
#include "windows1252.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvanta::cli {

namespace {

// What the command prints of the unit and each study, read once.
struct InfoView {
    const UnitData& data;
    const ProcessedData& processed;
    QString model, firmware, serial, unitId;
};

void PrintJson(const InfoView& v, const StudyMessages& messages) {
    const UnitData& data = v.data;
    const ProcessedData& processed = v.processed;
    QJsonObject unitObject;
    unitObject[QStringLiteral("model")] = v.model;
    unitObject[QStringLiteral("firmwareVersion")] = v.firmware;
    unitObject[QStringLiteral("serialNumber")] = v.serial;
    unitObject[QStringLiteral("unitId")] = v.unitId;
    QJsonArray studies;
    for (std::size_t i = 0; i < processed.studies.size(); ++i) {
        const STUDY_DATA& study = processed.studies[i];
        QJsonObject s;
        s[QStringLiteral("number")] = static_cast<int>(i + 1);
        s[QStringLiteral("start")] = IsoDateTimeText(StudyStartDateTime(study, data));
        s[QStringLiteral("stop")] = IsoDateTimeText(StudyStopDateTime(study, data));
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
}

void PrintText(const InfoView& v, const StudyMessages& messages) {
    const UnitData& data = v.data;
    const ProcessedData& processed = v.processed;

    Out(QStringLiteral("Model:            %1").arg(v.model));
    Out(QStringLiteral("Firmware version: %1").arg(v.firmware));
    Out(QStringLiteral("Serial number:    %1").arg(v.serial));
    Out(QStringLiteral("Unit ID:          %1").arg(v.unitId));
    Out(QStringLiteral("Studies:          %1").arg(processed.studies.size()));
    for (std::size_t i = 0; i < processed.studies.size(); ++i) {
        const STUDY_DATA& study = processed.studies[i];
        Out(QString());
        Out(QStringLiteral("Study %1").arg(i + 1));
        Out(QStringLiteral("  Start:       %1").arg(IsoDateTimeText(StudyStartDateTime(study, data))));
        Out(QStringLiteral("  Stop:        %1").arg(IsoDateTimeText(StudyStopDateTime(study, data))));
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
        for (const StudyMessage& message : messages) Out(QStringLiteral("Message: ") + MessageLine(message));
    }
}

}  // namespace

Status RunInfo(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {}, {QStringLiteral("--json")});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (options.positional.size() != 1) return UsageFailure(QStringLiteral("info needs one FILE.cvd"));
    const QString path = options.positional.first();
    const bool json = options.Has(QStringLiteral("--json"));

    StudyDocument document;
    StudyFileContext context;
    context.now = CurrentDateTime();
    const OpenedStudyFile opened = OpenStudyFile(path, context, document);
    // One line: the file and why it was not read.
    if (!opened.status.ok()) return BadInput(opened.status.message(), opened.status.code()).InFile(path);
    const StudyMessages& messages = opened.warnings;

    const UnitInfo& unit = document.Unit().unitInfo;
    const InfoView view{
        document.Unit(),    document.Data(),        FromWindows1252Field(unit.model, sizeof unit.model).trimmed(),
        FirmwareText(unit), SerialNumberText(unit), UnitIdText(unit)};
    if (json)
        PrintJson(view, messages);
    else
        PrintText(view, messages);
    return Status::Ok();
}

}  // namespace corvanta::cli
