// corvanta-cli check FILE.cvd [--study N] [--json]: the count checks of each study (CheckCount),
// the thresholds of the settings' [Checks] group and the report's peak periods of the preferences.

#include "cli_common.h"
#include "cli_selection.h"
#include "cli_study.h"

#include "count_checks.h"
#include "settings.h"
#include "study_document.h"
#include "study_file.h"
#include "study_file_open.h"
#include "study_summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvanta::cli {

namespace {

struct CheckedStudy {
    int number = 0;
    double start = 0;
    QString location;
    std::vector<CountFinding> findings;
};

QString IsoText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

void PrintJson(const QString& path, const std::vector<CheckedStudy>& studies) {
    QJsonArray studyArray;
    for (const CheckedStudy& study : studies) {
        QJsonArray flags;
        for (const CountFinding& f : study.findings) {
            QJsonObject flag;
            flag[QStringLiteral("code")] = f.code;
            flag[QStringLiteral("severity")] = SeverityText(f.severity);
            flag[QStringLiteral("start")] = IsoText(f.start);
            flag[QStringLiteral("end")] = f.end.isValid() ? QJsonValue(IsoText(f.end)) : QJsonValue();
            flag[QStringLiteral("message")] = f.message;
            flags.append(flag);
        }
        QJsonObject s;
        s[QStringLiteral("number")] = study.number;
        s[QStringLiteral("start")] = IsoText(QDateTimeFromDateTime(study.start));
        s[QStringLiteral("location")] = study.location;
        s[QStringLiteral("flags")] = flags;
        studyArray.append(s);
    }
    QJsonObject root;
    root[QStringLiteral("file")] = path;
    root[QStringLiteral("studies")] = studyArray;
    Out(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)).trimmed());
}

void PrintText(const std::vector<CheckedStudy>& studies) {
    bool first = true;
    for (const CheckedStudy& study : studies) {
        if (!first) Out(QString());
        first = false;
        QString title = QStringLiteral("Study %1, %2").arg(study.number).arg(IsoDateTimeText(study.start));
        if (!study.location.isEmpty()) title += QStringLiteral(", ") + study.location;
        Out(title);
        if (study.findings.empty()) Out(QStringLiteral("  No findings."));
        for (const CountFinding& f : study.findings)
            Out(QStringLiteral("  %1 %2: %3").arg(SeverityText(f.severity), f.code, f.message));
    }
}

}  // namespace

Status RunCheck(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {QStringLiteral("--study")}, {QStringLiteral("--json")});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (options.positional.size() != 1) return UsageFailure(QStringLiteral("check needs one FILE.cvd"));
    const QString path = options.positional.first();
    std::optional<int> only;
    if (options.Has(QStringLiteral("--study"))) {
        only = WholeNumber(options.Value(QStringLiteral("--study")));
        if (!only || *only < 1)
            return BadInput(QStringLiteral("--study \"%1\" is not a study number (1, 2, ...)")
                                .arg(options.Value(QStringLiteral("--study"))));
    }

    StudyDocument document;
    StudyFileContext context;
    context.now = CurrentDateTime();
    const OpenedStudyFile opened = OpenStudyFile(path, context, document);
    if (!opened.status.ok()) return BadInput(opened.status.message(), opened.status.code()).InFile(path);
    const int studyCount = document.Data().studyCount();
    if (only && *only > studyCount)
        return BadInput(QStringLiteral("--study %1: %2 holds %3 %4")
                            .arg(*only)
                            .arg(path)
                            .arg(studyCount)
                            .arg(studyCount == 1 ? QStringLiteral("study") : QStringLiteral("studies")));

    const SettingsStore store(SettingsLocation::System());
    ReportOptions report;
    store.LoadReportOptions(report);
    const PeakPeriodList periods = PeakPeriodsOrDefault(report.PeakPeriods);
    const CheckSettings thresholds = store.LoadCheckSettings();
    std::vector<CheckedStudy> checked;
    for (int n = only.value_or(1); n <= only.value_or(studyCount); ++n) {
        const STUDY_DATA& study = document.Data().studies[static_cast<std::size_t>(n - 1)];
        const StudySource source{document.Unit(), document.Data().events, study};
        StatusOr<std::vector<CountFinding>> findings = CheckCount(source, periods, thresholds, opened.warnings);
        if (!findings.ok()) return BadInput(QStringLiteral("study %1: %2").arg(n).arg(findings.message())).InFile(path);
        checked.push_back(
            {n, StudyStartDateTime(study, document.Unit()), HeaderLocation(study.header), std::move(*findings)});
    }
    if (options.Has(QStringLiteral("--json")))
        PrintJson(path, checked);
    else
        PrintText(checked);
    return Status::Ok();
}

}  // namespace corvanta::cli
