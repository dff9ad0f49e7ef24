// corvanta-cli report FILE.cvd -o OUT --format pdf|text [options]
//
// The turning-movement report of the data summary window's Print button and PDF export: the
// selection starts from what the data selection dialog proposes, the report options from the
// dialog's first-run state, the options change them as its controls would, and BuildReport makes
// the tables. "pdf" writes the sheets as the PDF export does; "text" writes each table as
// tab-separated lines with the printed texts.

#include "cli_batch.h"
#include "cli_common.h"
#include "cli_selection.h"
#include "cli_study.h"

#include "data_selection.h"
#include "report.h"
#include "report_render.h"
#include "request_flow.h"
#include "settings.h"
#include "volume_chart_render.h"

#include <QFileInfo>

#include <memory>
#include <vector>

namespace corvanta::cli {

namespace {

enum class ReportFormat { Pdf, Text };

struct ReportChoices {
    ReportFormat format = ReportFormat::Pdf;
    ExportChoices selection;
    ReportOptions ticked;  // the dialog's boxes on a first run, changed by the options
    bool summary = false;
    std::optional<QString> title;
    std::optional<QString> company;
};

// The statistic rows --no-rows names.
bool LeaveOutRows(const QString& list, ReportOptions& ticked, QString& unknown) {
    for (const QString& raw : list.split(u',', Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed().toLower();
        if (name == QLatin1String("total"))
            ticked.RowTotals = false;
        else if (name == QLatin1String("table") || name == QLatin1String("table%"))
            ticked.TotalPercent = false;
        else if (name == QLatin1String("intersection") || name == QLatin1String("intersection%"))
            ticked.IntersectionPercent = false;
        else if (name == QLatin1String("approach") || name == QLatin1String("approach%"))
            ticked.ApproachPercent = false;
        else if (name == QLatin1String("overall-approach") || name == QLatin1String("total-approach"))
            ticked.OverallApproachPercent = false;
        else if (name == QLatin1String("peak"))
            ticked.Peak = false;
        else if (name == QLatin1String("phf"))
            ticked.PeakHourFactor = false;
        else {
            unknown = raw.trimmed();
            return false;
        }
    }
    return true;
}

Status ReadReportChoices(const Options& options, ReportChoices& c) {
    auto bad = [](const QString& text) { return BadInput(text); };
    const QString format = options.Value(QStringLiteral("--format"));
    if (format == QLatin1String("pdf"))
        c.format = ReportFormat::Pdf;
    else if (format == QLatin1String("text"))
        c.format = ReportFormat::Text;
    else
        return bad(QStringLiteral("--format \"%1\" is neither pdf nor text").arg(format));
    c.selection.mode = SelectionMode::Print;
    if (Status s = ReadSelectionChoices(options, IntervalRange(SelectionMode::Print, ExportType::Pdf), c.selection);
        !s.ok())
        return s;

    ReportOptions& t = c.ticked;
    t.ReportInterval = c.selection.options.ReportInterval;
    t.OnePage = options.Has(QStringLiteral("--one-page"));
    if (options.Has(QStringLiteral("--no-peak"))) t.Peak = false;
    if (options.Has(QStringLiteral("--no-phf"))) t.PeakHourFactor = false;
    if (options.Has(QStringLiteral("--no-by-approach"))) t.GroupByApproach = false;
    if (options.Has(QStringLiteral("--no-column-totals"))) t.ColumnTotals = false;
    c.summary = options.Has(QStringLiteral("--summary"));
    if (options.Has(QStringLiteral("--subtotal"))) {
        const std::optional<int> every = ValueInRange(SubtotalRange(), options.Value(QStringLiteral("--subtotal")));
        if (!every) return bad(OptionOutOfRangeMessage(SubtotalRange(), options.Value(QStringLiteral("--subtotal"))));
        t.Subtotals = *every > 0;
        t.SubtotalInterval = *every;
    }
    if (options.Has(QStringLiteral("--column-width"))) {
        const std::optional<int> width =
            ValueInRange(ColumnWidthRange(), options.Value(QStringLiteral("--column-width")));
        if (!width)
            return bad(OptionOutOfRangeMessage(ColumnWidthRange(), options.Value(QStringLiteral("--column-width"))));
        t.ColumnWidth = *width;
    }
    if (options.Has(QStringLiteral("--include-types"))) {
        for (const QString& raw : options.Value(QStringLiteral("--include-types")).split(u',', Qt::SkipEmptyParts)) {
            const std::optional<int> number = WholeNumber(raw);
            const std::optional<DataType> type = number ? DataTypeFromCode(*number) : std::nullopt;
            if (!type || *type == DataType::Vehicles)
                return bad(QStringLiteral("--include-types: \"%1\" is not a data type from 2 to 4").arg(raw.trimmed()));
            (*type == DataType::Pedestrians ? t.MainIncludeType2
             : *type == DataType::Bicycles  ? t.MainIncludeType3
                                            : t.MainIncludeType4) = true;
        }
    }
    if (options.Has(QStringLiteral("--no-rows"))) {
        QString unknown;
        if (!LeaveOutRows(options.Value(QStringLiteral("--no-rows")), t, unknown))
            return bad(QStringLiteral("--no-rows: \"%1\" is not one of total, table, intersection, approach, "
                                      "overall-approach, peak, phf")
                           .arg(unknown));
    }
    t.SummaryPages = options.Has(QStringLiteral("--summary-pages"));
    t.Diagram = options.Has(QStringLiteral("--diagram"));
    t.Chart = options.Has(QStringLiteral("--chart"));
    if (options.Has(QStringLiteral("--periods"))) {
        const StatusOr<PeakPeriodList> periods = ParsePeakPeriods(options.Value(QStringLiteral("--periods")));
        if (!periods.ok()) return bad(QStringLiteral("--periods: %1").arg(periods.message()));
        t.PeakPeriods = PeakPeriodsText(*periods);
    } else if (t.SummaryPages || t.Diagram || t.Chart) {
        // The periods of the preferences, as the window's report uses them.
        ReportOptions stored;
        SettingsStore(SettingsLocation::System()).LoadReportOptions(stored);
        t.PeakPeriods = stored.PeakPeriods;
    }
    if (options.Has(QStringLiteral("--phf-decimals"))) {
        const std::optional<int> decimals =
            ValueInRange(PhfDecimalsRange(), options.Value(QStringLiteral("--phf-decimals")));
        if (!decimals)
            return bad(OptionOutOfRangeMessage(PhfDecimalsRange(), options.Value(QStringLiteral("--phf-decimals"))));
        t.PhfDecimals = *decimals;
    }
    if (options.Has(QStringLiteral("--title"))) c.title = options.Value(QStringLiteral("--title"));
    if (options.Has(QStringLiteral("--company"))) c.company = options.Value(QStringLiteral("--company"));
    return Status::Ok();
}

}  // namespace

namespace {

// The report options as the dialog would show them after the options changed them.
ReportOptionChoices ReportOptionChoicesOf(const ReportChoices& choices, const StudySource& source) {
    ReportOptionChoices c;
    c.ticked = choices.ticked;
    c.subtotalText = QString::number(choices.ticked.SubtotalInterval);
    c.summaryTicked = choices.summary;
    c.intervalText = QString::number(choices.ticked.ReportInterval);
    c.dataTypePresent = ListColumnCandidates(source.study.header).dataTypePresent;
    return c;
}

// The reports of the chosen studies of `path`, built before anything is written (a bad option or
// study writes nothing), and the files they go to.
struct BuiltReports {
    std::vector<ReportData> reports;
    QStringList files;
    int first = 1;
};

Status BuildFileReports(const Options& options, const ReportChoices& choices, const ReportTexts& shared, int measure,
                        const QString& path, const QString& shownName, const QString& out, const BatchPlan* plan,
                        BuiltReports& built) {
    StudyDocument document;
    ChosenStudies chosen;
    if (Status s = LoadChosenStudies(options, path, document, chosen, shownName); !s.ok()) return s;
    ReportTexts texts = shared;
    texts.fileName = shownName.isEmpty() ? QFileInfo(path).absoluteFilePath() : shownName;

    built.first = chosen.first;
    for (int n = chosen.first; n <= chosen.last; ++n) {
        const StudySource source{document.Unit(), document.Data().events,
                                 document.Data().studies[static_cast<std::size_t>(n - 1)]};
        ReportRequest request;
        if (Status s = RequestFor(source, choices.selection, measure, n, request.selection); !s.ok()) return s;
        StatusOr<ReportRunOptions> run = ReportOptionsFrom(ReportOptionChoicesOf(choices, source));
        if (!run.ok()) return BadInput(QStringLiteral("study %1: %2").arg(n).arg(run.message()));
        request.options = std::move(run).value();
        request.texts = texts;
        ReportOutcome report = BuildReport(source, request);
        if (!report.ok()) return BadInput(QStringLiteral("study %1: %2").arg(n).arg(report.message()));
        built.reports.push_back(std::move(report.value()));
    }
    const QString extension = choices.format == ReportFormat::Pdf ? QStringLiteral("pdf") : QStringLiteral("txt");
    for (int n = chosen.first; n <= chosen.last; ++n)
        built.files << (chosen.all ? NumberedOutput(out, n, extension) : out);
    return RefuseOutputsThatReplaceInput(built.files, path, plan);
}

Status WriteReports(const ReportChoices& choices, const BuiltReports& built) {
    for (std::size_t i = 0; i < built.reports.size(); ++i) {
        const QString& file = built.files[static_cast<qsizetype>(i)];
        const ReportFileResult written = choices.format == ReportFormat::Pdf
                                             ? WriteReportPdf(built.reports[i], file, {}, PaintVolumeChart)
                                             : WriteReportText(built.reports[i], file);
        if (!written.ok())
            return BadInput(
                QStringLiteral("study %1: %2").arg(built.first + static_cast<int>(i)).arg(written.message()));
        Out(file);
    }
    return Status::Ok();
}

}  // namespace

Status RunReport(const QStringList& args) { return RunReportShownAs(args, {}); }

Status RunReportShownAs(const QStringList& args, const QString& shownName) {
    const QStringList valued = {
        QStringLiteral("--format"),   QStringLiteral("--output"),        QStringLiteral("--study"),
        QStringLiteral("--interval"), QStringLiteral("--from"),          QStringLiteral("--to"),
        QStringLiteral("--adjust"),   QStringLiteral("--measure"),       QStringLiteral("--columns"),
        QStringLiteral("--subtotal"), QStringLiteral("--include-types"), QStringLiteral("--column-width"),
        QStringLiteral("--no-rows"),  QStringLiteral("--title"),         QStringLiteral("--company"),
        QStringLiteral("--periods"),  QStringLiteral("--phf-decimals"),  QStringLiteral("--output-dir"),
        QStringLiteral("--jobs"),
    };
    const QStringList flags = {
        QStringLiteral("--one-page"),       QStringLiteral("--no-peak"),          QStringLiteral("--no-phf"),
        QStringLiteral("--no-by-approach"), QStringLiteral("--no-column-totals"), QStringLiteral("--summary"),
        QStringLiteral("--summary-pages"),  QStringLiteral("--diagram"),          QStringLiteral("--chart")};
    const StatusOr<Options> parsed = ParseOptions(args, valued, flags);
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (options.positional.isEmpty()) return UsageFailure(QStringLiteral("report needs one FILE.cvd"));
    if (!options.Has(QStringLiteral("--format"))) return UsageFailure(QStringLiteral("report needs --format pdf|text"));
    const bool text = options.Value(QStringLiteral("--format")) == QLatin1String("text");
    BatchPlan plan;
    if (Status s = ReadBatchPlan(options, QStringLiteral("report"),
                                 text ? QStringLiteral("txt") : QStringLiteral("pdf"), plan);
        !s.ok())
        return s;
    const QString out = options.Value(QStringLiteral("--output"));
    if (!plan.batch && out.isEmpty()) return UsageFailure(QStringLiteral("report needs -o OUT"));

    ReportChoices choices;
    if (Status s = ReadReportChoices(options, choices); !s.ok()) return s;

    Settings settings;
    SettingsStore(SettingsLocation::System()).LoadMain(settings);
    const int measure = choices.selection.measure ? *choices.selection.measure : settings.Measure;
    ReportTexts texts = ReportTextsOf(settings, {});  // the file name is set per input
    if (choices.company) texts.companyName = *choices.company;
    if (choices.title) texts.reportTitle = *choices.title;

    if (!plan.batch) {
        BuiltReports built;
        if (Status s = BuildFileReports(options, choices, texts, measure, options.positional.first(), shownName, out,
                                        nullptr, built);
            !s.ok())
            return s;
        return WriteReports(choices, built);
    }
    // The reports are built on the workers; a PDF is drawn on the main thread, where its fonts and
    // the volume chart's graphics items live.
    return RunBatch(plan, [&](const QString& input, std::function<Status()>& onMain) {
        auto built = std::make_shared<BuiltReports>();
        if (Status s =
                BuildFileReports(options, choices, texts, measure, input, {}, plan.OutputFor(input), &plan, *built);
            !s.ok())
            return s;
        if (choices.format == ReportFormat::Pdf) {
            onMain = [&choices, built] { return WriteReports(choices, *built); };
            return Status::Ok();
        }
        return WriteReports(choices, *built);
    });
}

}  // namespace corvanta::cli
