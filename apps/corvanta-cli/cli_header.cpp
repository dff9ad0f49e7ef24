// corvanta-cli header FILE.cvd [--study N|all] [--location TEXT] [--comments TEXT]

#include "cli_common.h"
#include "cli_study.h"

#include "label_flow.h"
#include "study_document.h"
#include "study_file.h"
#include "study_file_open.h"
#include "study_summary.h"

#include <algorithm>
#include <optional>

namespace corvanta::cli {

namespace {

// Which studies the command is about: one (counted from 0), or every study (empty).
struct StudyChoice {
    std::optional<int> only;
};

// The --study value: "all" or a study number from 1 on (checked against the file later).
StatusOr<StudyChoice> ParseStudyChoice(const QString& text) {
    if (text.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) return StudyChoice{};
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1) return BadInput(QStringLiteral("--study needs a study number or all, not \"%1\"").arg(text));
    return StudyChoice{number - 1};
}

QString StudiesText(int count) {
    return QStringLiteral("%1 stud%2").arg(count).arg(count == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
}

void PrintLabels(const StudyDocument& document, const StudyChoice& choice) {
    const StudyList& studies = document.Data().studies;
    for (int i = 0; i < static_cast<int>(studies.size()); ++i) {
        if (choice.only && *choice.only != i) continue;
        const STUDY_DATA& study = studies[static_cast<std::size_t>(i)];
        Out(QStringLiteral("Study %1").arg(i + 1));
        Out(QStringLiteral("  Start:       %1").arg(IsoDateTimeText(StudyStartDateTime(study, document.Unit()))));
        Out(QStringLiteral("  Location:    %1").arg(HeaderLocation(study.header)));
        Out(QStringLiteral("  Comments:    %1").arg(HeaderComments(study.header)));
    }
}

// Why a file read with a warning is not written back: what was not read would be lost with it.
std::optional<QString> RewriteRefusal(const StudyMessages& warnings) {
    const auto has = [&](const StudyMessage& message) {
        return std::find(warnings.begin(), warnings.end(), message) != warnings.end();
    };
    if (has(NewerVersionReadAnywayWarning()))
        return QStringLiteral(
            "it was saved by a newer version of Corvanta; writing it here could lose what "
            "that version keeps in it");
    if (has(FileSizeWarning())) return QStringLiteral("it is shorter than its header says (cut short)");
    return std::nullopt;
}

}  // namespace

Status RunHeader(const QStringList& args) {
    const StatusOr<Options> parsed =
        ParseOptions(args, {QStringLiteral("--study"), QStringLiteral("--location"), QStringLiteral("--comments")}, {});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (options.positional.size() != 1) return UsageFailure(QStringLiteral("header needs one FILE.cvd"));
    const QString path = options.positional.first();

    StudyLabels labels;
    if (options.Has(QStringLiteral("--location"))) labels.location = options.Value(QStringLiteral("--location"));
    if (options.Has(QStringLiteral("--comments"))) labels.comments = options.Value(QStringLiteral("--comments"));
    if (const Status checked = CheckLabels(labels); !checked.ok())
        return BadInput(checked.message() + QStringLiteral("; %1 was not changed").arg(path));
    const bool studyGiven = options.Has(QStringLiteral("--study"));
    StudyChoice choice;
    if (studyGiven) {
        StatusOr<StudyChoice> given = ParseStudyChoice(options.Value(QStringLiteral("--study")));
        if (!given.ok()) return given.status();
        choice = *given;
    }

    StudyDocument document;
    StudyFileContext context;
    context.now = CurrentDateTime();
    const OpenedStudyFile opened = OpenStudyFile(path, context, document);
    if (!opened.status.ok()) return BadInput(opened.status.message(), opened.status.code()).InFile(path);
    const int count = document.Data().studyCount();
    if (choice.only && *choice.only >= count)
        return BadInput(
            QStringLiteral("there is no study %1: %2 holds %3").arg(*choice.only + 1).arg(path, StudiesText(count)));
    if (labels.Empty()) {
        PrintLabels(document, choice);
        return Status::Ok();
    }

    if (count == 0) return BadInput(QStringLiteral("%1 holds no studies to label; it was not changed").arg(path));
    // One study is the study meant; of several, changing them all unasked would overwrite labels
    // the user may have set one by one.
    if (!studyGiven && count >= 2)
        return UsageFailure(
            QStringLiteral("%1 holds %2: header needs --study N|all to change labels").arg(path, StudiesText(count)));
    if (const std::optional<QString> refusal = RewriteRefusal(opened.warnings))
        return BadInput(QStringLiteral("%1 was not changed: %2").arg(path, *refusal));
    if (const Status set = SetStudyLabels(document, labels, choice.only); !set.ok())
        return BadInput(set.message() + QStringLiteral("; %1 was not changed").arg(path));
    if (const Status saved = SaveLabelledFile(document, path); !saved.ok())
        return BadInput(QStringLiteral("cannot write %1: %2; it was left as it was").arg(path, saved.message()),
                        saved.code());
    Out(path);
    return Status::Ok();
}

}  // namespace corvanta::cli
