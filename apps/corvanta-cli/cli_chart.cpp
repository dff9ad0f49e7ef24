// corvanta-cli chart FILE.cvd -o OUT.png|OUT.svg [--study N] [selection options] [--periods LIST]
//
// The volume chart of one study alone, as the report's chart page and the data summary window's
// Chart button draw it: vehicles per interval over the selection, stacked by approach, with each
// period's peak hour shaded. The selection starts from what the data selection dialog proposes.

#include "cli_common.h"
#include "cli_selection.h"
#include "cli_study.h"

#include "peak_periods.h"
#include "volume_chart_render.h"

namespace corvanta::cli {

Status RunChart(const QStringList& args) {
    const QStringList valued = {QStringLiteral("--output"), QStringLiteral("--study"), QStringLiteral("--interval"),
                                QStringLiteral("--from"),   QStringLiteral("--to"),    QStringLiteral("--adjust"),
                                QStringLiteral("--periods")};
    const StatusOr<Options> parsed = ParseOptions(args, valued, {});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (options.positional.size() != 1) return UsageFailure(QStringLiteral("chart needs one FILE.cvd"));
    const QString out = options.Value(QStringLiteral("--output"));
    if (out.isEmpty()) return UsageFailure(QStringLiteral("chart needs -o OUT.png or -o OUT.svg"));
    if (const QString refusal = ChartFileRefusal(out); !refusal.isEmpty()) return BadInput(refusal);
    if (options.Value(QStringLiteral("--study")).compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return BadInput(QStringLiteral("chart draws one study: give --study N"));

    ExportChoices selection;
    selection.mode = SelectionMode::Print;
    if (Status s = ReadSelectionChoices(options, IntervalRange(SelectionMode::Print, ExportType::Pdf), selection);
        !s.ok())
        return s;
    // --periods, else the preferences' periods as the report uses them (the default periods when
    // the stored list no longer reads).
    PeakPeriodList periods;
    if (options.Has(QStringLiteral("--periods"))) {
        StatusOr<PeakPeriodList> given = ParsePeakPeriods(options.Value(QStringLiteral("--periods")));
        if (!given.ok()) return BadInput(QStringLiteral("--periods: %1").arg(given.message()));
        periods = std::move(given).value();
    } else {
        ReportOptions stored;
        SettingsStore(SettingsLocation::System()).LoadReportOptions(stored);
        periods = PeakPeriodsOrDefault(stored.PeakPeriods);
    }

    const QString path = options.positional.first();
    StudyDocument document;
    ChosenStudies chosen;
    if (Status s = LoadChosenStudies(options, path, document, chosen); !s.ok()) return s;
    Settings settings;
    SettingsStore(SettingsLocation::System()).LoadMain(settings);
    const int measure = selection.measure ? *selection.measure : settings.Measure;
    const int n = chosen.first;
    const StudySource source{document.Unit(), document.Data().events,
                             document.Data().studies[static_cast<std::size_t>(n - 1)]};
    ExportRequest request;
    if (Status s = RequestFor(source, selection, measure, n, request); !s.ok()) return s;
    const StatusOr<PeakPeriodSummary> summary = PeakPeriodsOfSelection(source, request, periods);
    if (!summary.ok()) return BadInput(QStringLiteral("study %1: %2").arg(n).arg(summary.message()));

    VolumeChartModel chart = VolumeChartOf(*summary);
    const QString location = HeaderLocation(source.study.header).trimmed();
    if (!location.isEmpty()) chart.title = location + QStringLiteral(" \u2013 ") + chart.title;
    const Status written = WriteVolumeChartFile(chart, out);
    if (!written.ok()) return BadInput(written.message());
    Out(out);
    return Status::Ok();
}

}  // namespace corvanta::cli
