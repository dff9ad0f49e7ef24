// corvanta-cli export FILE.cvd --format csv|csv-var1|timestamps|utdf|periods|utdf-lanes -o OUT [options]
//
// The same export as the data summary window's Export button: the request starts from what the
// data selection dialog proposes for the study (ProposeExportRequest), the options change it as
// the dialog's controls would, the request is built from the dialog's choices by the same builder
// (ExportRequestFrom), and ExportStudy writes it.

#include "cli_batch.h"
#include "cli_common.h"
#include "cli_selection.h"
#include "cli_study.h"

#include "data_selection.h"
#include "decoder.h"
#include "export.h"
#include "file_naming.h"
#include "output_guard.h"
#include "peak_periods.h"
#include "request_flow.h"
#include "settings.h"
#include "study_document.h"
#include "study_file.h"
#include "study_file_open.h"
#include "utdf_lanes_export.h"

#include <QDateTime>

#include <algorithm>
#include <optional>
#include <vector>

namespace corvanta::cli {

namespace {

std::optional<ExportType> FormatOf(const QString& text) {
    if (text == QLatin1String("csv")) return ExportType::CsvStandard;
    if (text == QLatin1String("csv-var1")) return ExportType::CsvVariation1;
    if (text == QLatin1String("timestamps")) return ExportType::CsvTimestamps;
    if (text == QLatin1String("utdf")) return ExportType::Utdf;
    if (text == QLatin1String("periods")) return ExportType::PeakPeriods;
    if (text == QLatin1String("utdf-lanes")) return ExportType::UtdfLanes;
    return std::nullopt;
}

// The extension of an export type's files, as the export dialog adds it.
QString ExportExtension(ExportType type) {
    return type == ExportType::Utdf ? QStringLiteral("vol") : QStringLiteral("csv");
}

std::optional<SelectionPoint> PointOf(const QString& text) {
    const QDateTime at = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!at.isValid()) return std::nullopt;
    return SelectionPoint{at.date(), at.time().hour(), at.time().minute()};
}

QString PointText(const SelectionPoint& point) {
    return QStringLiteral("%1 %2:%3")
        .arg(point.date.toString(Qt::ISODate))
        .arg(point.hour, 2, 10, QLatin1Char('0'))
        .arg(point.minute, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Reads and decodes `path` into `document` as `info` and the window do; every warning about the
// file is printed to standard error naming `shownName` (empty: `path`). Ok, or why the file
// cannot be read, naming it.
Status LoadStudyFile(const QString& path, StudyDocument& document, const QString& shownName) {
    StudyFileContext context;
    context.now = CurrentDateTime();
    const OpenedStudyFile opened = OpenStudyFile(path, context, document);
    // One line: the file and why it was not read.
    if (!opened.status.ok())
        return BadInput(opened.status.message(), opened.status.code()).InFile(shownName.isEmpty() ? path : shownName);
    // What the window shows on opening a damaged file is said here too: a count made from such a
    // file must not look like any other.
    for (const StudyMessage& message : opened.warnings)
        Err(QStringLiteral("corvanta-cli: warning: %1: %2")
                .arg(shownName.isEmpty() ? path : shownName, MessageLine(message)));
    return Status::Ok();
}

std::optional<int> WholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

Status LoadChosenStudies(const Options& options, const QString& path, StudyDocument& document, ChosenStudies& chosen,
                         const QString& shownName) {
    const QString studyText =
        options.Has(QStringLiteral("--study")) ? options.Value(QStringLiteral("--study")) : QStringLiteral("1");
    const bool allStudies = studyText == QLatin1String("all");
    const std::optional<int> studyNumber = allStudies ? std::optional<int>(0) : WholeNumber(studyText);
    if (!allStudies && (!studyNumber || *studyNumber < 1))
        return BadInput(QStringLiteral("--study \"%1\" is neither a study number (1, 2, ...) nor all").arg(studyText));

    if (Status s = LoadStudyFile(path, document, shownName); !s.ok()) return s;
    const int studyCount = document.Data().studyCount();
    if (studyCount == 0) return BadInput(QStringLiteral("%1 holds no study").arg(path));
    if (!allStudies && *studyNumber > studyCount)
        return BadInput(QStringLiteral("--study %1: %2 holds %3 %4")
                            .arg(*studyNumber)
                            .arg(path)
                            .arg(studyCount)
                            .arg(studyCount == 1 ? QStringLiteral("study") : QStringLiteral("studies")));
    chosen.all = allStudies;
    chosen.first = allStudies ? 1 : *studyNumber;
    chosen.last = allStudies ? studyCount : *studyNumber;
    return Status::Ok();
}

namespace {

// The names of --columns: separated by commas; "\," is a comma inside a name, "\\" a backslash.
QStringList ColumnNames(const QString& list) {
    QStringList names;
    QString name;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (c == u'\\' && i + 1 < list.size() && (list[i + 1] == u',' || list[i + 1] == u'\\')) {
            name += list[++i];
        } else if (c == u',') {
            names << name.trimmed();
            name.clear();
        } else {
            name += c;
        }
    }
    names << name.trimmed();
    return names;
}

}  // namespace

// OUT of study `number` for --study all: OUT without its extension (the text from the last "."
// after the last "/", "\" or ":"), "-NN" as the save dialog numbers files, then `extension`.
QString NumberedOutput(const QString& out, int number, const QString& extension) {
    const qsizetype separator = std::max({out.lastIndexOf(u'/'), out.lastIndexOf(u'\\'), out.lastIndexOf(u':')});
    const qsizetype dot = out.lastIndexOf(u'.');
    const QString stem = dot > separator ? out.left(dot) : out;
    return NumberedFileName(stem, number) + u'.' + extension;
}

Status RefuseOutputsThatReplaceInput(const QStringList& outputs, const QString& input, const BatchPlan* plan) {
    for (const QString& output : outputs) {
        Status allowed = CheckOutputTarget(output, input);
        if (allowed.ok() && plan != nullptr) allowed = OutputIsAnInputReason(*plan, output);
        if (!allowed.ok())
            return BadInput(QStringLiteral("cannot write %1: %2; nothing was written").arg(output, allowed.message()));
    }
    return Status::Ok();
}

namespace {

// Reads the format and the export's own options; ok, or why one is bad.
Status ReadChoices(const Options& options, ExportChoices& c) {
    auto bad = [](const QString& text) { return BadInput(text); };
    const QString format = options.Value(QStringLiteral("--format"));
    const std::optional<ExportType> type = FormatOf(format);
    if (!type)
        return bad(
            QStringLiteral("--format \"%1\" is not one of csv, csv-var1, timestamps, utdf, periods, utdf-lanes, pdf")
                .arg(format));
    c.type = *type;
    c.options.ExportType = static_cast<int>(*type);
    c.options.SplitShifted = options.Has(QStringLiteral("--split"));
    c.options.ColumnTotals = options.Has(QStringLiteral("--totals"));
    if (Status s = ReadSelectionChoices(options, IntervalRange(SelectionMode::Export, *type), c); !s.ok()) return s;
    if (options.Has(QStringLiteral("--node"))) {
        c.node = WholeNumber(options.Value(QStringLiteral("--node")));
        if (!c.node || !NodeNumberAllowed(*c.node))
            return bad(QStringLiteral("--node \"%1\" is not a whole number of 0 or more")
                           .arg(options.Value(QStringLiteral("--node"))));
    }
    if (options.Has(QStringLiteral("--utdf-interval"))) {
        const QString text = options.Value(QStringLiteral("--utdf-interval"));
        if (text != QLatin1String("15") && text != QLatin1String("60"))
            return bad(QStringLiteral("--utdf-interval \"%1\" is neither 15 nor 60").arg(text));
        c.utdfInterval = text.toInt();
    }
    c.options.UtdfAllClasses = options.Has(QStringLiteral("--utdf-all-classes"));
    if (options.Has(QStringLiteral("--periods"))) {
        const StatusOr<PeakPeriodList> periods = ParsePeakPeriods(options.Value(QStringLiteral("--periods")));
        if (!periods.ok()) return bad(QStringLiteral("--periods: %1").arg(periods.message()));
        c.periods = PeakPeriodsText(*periods);
    } else if (c.type == ExportType::PeakPeriods || c.type == ExportType::UtdfLanes) {
        ReportOptions report;
        SettingsStore(SettingsLocation::System()).LoadReportOptions(report);
        c.periods = report.PeakPeriods;
    }
    if (c.type == ExportType::UtdfLanes) {
        // The name is checked here, before any file is read, against the periods the report uses.
        const StatusOr<PeakPeriod> period =
            FindPeakPeriod(PeakPeriodsOrDefault(c.periods), options.Value(QStringLiteral("--period")));
        if (!period.ok()) return bad(QStringLiteral("--period: %1").arg(period.message()));
        c.periodName = period->name;
    }
    return Status::Ok();
}

}  // namespace

Status ReadSelectionChoices(const Options& options, const OptionRange& intervalRange, ExportChoices& c) {
    auto bad = [](const QString& text) { return BadInput(text); };
    c.options.ReportInterval = 15;
    if (options.Has(QStringLiteral("--interval"))) {
        const std::optional<int> interval = ValueInRange(intervalRange, options.Value(QStringLiteral("--interval")));
        if (!interval) return bad(OptionOutOfRangeMessage(intervalRange, options.Value(QStringLiteral("--interval"))));
        c.options.ReportInterval = *interval;
    }
    for (const char* name : {"--from", "--to"}) {
        const QString option = QString::fromLatin1(name);
        if (!options.Has(option)) continue;
        const std::optional<SelectionPoint> point = PointOf(options.Value(option));
        if (!point)
            return bad(QStringLiteral("%1 \"%2\" is not a date and time as \"YYYY-MM-DD HH:MM\"")
                           .arg(option, options.Value(option)));
        (option == QLatin1String("--from") ? c.from : c.to) = point;
    }
    if (options.Has(QStringLiteral("--adjust"))) {
        const std::optional<int> adjust = WholeNumber(options.Value(QStringLiteral("--adjust")));
        if (!adjust)
            return bad(QStringLiteral("--adjust \"%1\" is not a whole number of minutes")
                           .arg(options.Value(QStringLiteral("--adjust"))));
        if (!AdjustmentAllowed(*adjust))
            return bad(QStringLiteral("--adjust \"%1\" is more than a year (%2 minutes) either way")
                           .arg(options.Value(QStringLiteral("--adjust")))
                           .arg(kMaxAdjustmentMinutes));
        c.adjustment = *adjust;
    }
    if (options.Has(QStringLiteral("--measure"))) {
        const QString text = options.Value(QStringLiteral("--measure"));
        if (text == QLatin1String("english"))
            c.measure = 0;
        else if (text == QLatin1String("metric"))
            c.measure = 1;
        else
            return bad(QStringLiteral("--measure \"%1\" is neither english nor metric").arg(text));
    }
    if (options.Has(QStringLiteral("--columns"))) c.columns = ColumnNames(options.Value(QStringLiteral("--columns")));
    return Status::Ok();
}

namespace {

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// The dialog's choices for the request the options made of the proposal, so that the export is
// built (and checked) as the window builds it.
DataSelectionChoices DialogChoicesOf(const ExportRequest& request, const ExportChoices& c, const QDateTime& studyStart,
                                     const QDateTime& studyStop) {
    DataSelectionChoices d;
    d.mode = c.mode;
    d.type = request.type;
    d.adjustmentText = QString::number(request.adjustmentMinutes);
    d.intervalText = QString::number(request.intervalMinutes);
    d.startDate = request.from.date;
    d.startHourText = TwoDigits(request.from.hour);
    d.startMinuteText = TwoDigits(request.from.minute);
    d.stopDate = request.to.date;
    d.stopHourText = TwoDigits(request.to.hour);
    d.stopMinuteText = TwoDigits(request.to.minute);
    d.splitShifted = request.splitShifted;
    d.includeTotals = request.includeTotals;
    d.utdfIntervalIndex = request.utdfIntervalMinutes == 15 ? 0 : 1;
    d.nodeText = QString::number(request.nodeNumber);
    d.utdfAllClasses = request.utdfAllClasses;
    d.peakPeriods = c.periods;
    d.peakPeriodName = c.periodName;
    d.columns = request.columns;
    d.studyStart = studyStart;
    d.studyStop = studyStop;
    return d;
}

}  // namespace

Status RequestFor(const StudySource& source, const ExportChoices& c, int measure, int studyNumber,
                  ExportRequest& request) {
    request = ProposeExportRequest(source, c.options, measure);
    // The study's own start and stop, before the options change the selection.
    const QDateTime studyStart = SelectionDateTime(request.from);
    const QDateTime studyStop = SelectionDateTime(request.to);
    if (c.from) request.from = *c.from;
    if (c.to) request.to = *c.to;
    request.adjustmentMinutes = c.adjustment;
    if (c.node) request.nodeNumber = *c.node;
    request.utdfIntervalMinutes = c.utdfInterval;
    if (!c.periods.isEmpty()) request.peakPeriods = c.periods;

    // Each message names what is at fault: an option given, or the file's own times.
    const QString from = PointText(request.from);
    const QString to = PointText(request.to);
    const QString study = QStringLiteral("study %1 (%2 to %3)")
                              .arg(studyNumber)
                              .arg(studyStart.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                   studyStop.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    QString problem;
    switch (CheckSelectionSpan(SelectionDateTime(request.from), SelectionDateTime(request.to), studyStart, studyStop)) {
        case SpanFault::None:
            break;
        case SpanFault::Reversed:
            if (c.from && c.to)
                problem = QStringLiteral("--from %1 is after --to %2 (study %3)").arg(from, to).arg(studyNumber);
            else if (c.from)
                problem = QStringLiteral("--from %1 is after the end of %2").arg(from, study);
            else if (c.to)
                problem = QStringLiteral("--to %1 is before the beginning of %2").arg(to, study);
            else
                problem = QStringLiteral(
                              "study %1 stops (%2) before it starts (%3): the file's time stamps are damaged; "
                              "--from and --to can choose the part to use")
                              .arg(studyNumber)
                              .arg(to, from);
            break;
        case SpanFault::AfterStudy:
            problem = QStringLiteral("--from %1 is after the end of %2").arg(from, study);
            break;
        case SpanFault::BeforeStudy:
            problem = QStringLiteral("--to %1 is before the beginning of %2").arg(to, study);
            break;
        case SpanFault::StartsTooEarly:
            problem = QStringLiteral("--from %1 is more than a day before %2").arg(from, study);
            break;
        case SpanFault::StopsTooLate:
            problem = QStringLiteral("--to %1 is more than a day after %2").arg(to, study);
            break;
    }
    if (!problem.isEmpty()) return BadInput(problem);

    if (c.columns) {
        for (ColumnItem& item : request.columns) item.ticked = false;
        for (const QString& name : *c.columns) {
            auto found = std::find_if(request.columns.begin(), request.columns.end(),
                                      [&name](const ColumnItem& item) { return item.label.trimmed() == name; });
            if (found == request.columns.end()) {
                QStringList known;
                for (const ColumnItem& item : request.columns)
                    known << QLatin1Char('"') + item.label + QLatin1Char('"');
                return BadInput(QStringLiteral("--columns: study %1 has no column \"%2\" (its columns: %3)")
                                    .arg(studyNumber)
                                    .arg(name, known.join(QStringLiteral(", "))));
            }
            found->ticked = true;
        }
    }
    StatusOr<ExportRequest> built =
        ExportRequestFrom(DialogChoicesOf(request, c, studyStart, studyStop), measure, request.locale);
    if (!built.ok()) return BadInput(QStringLiteral("study %1: %2").arg(studyNumber).arg(built.message()));
    request = std::move(built).value();
    return Status::Ok();
}

namespace {

// Exports the chosen studies of `path` to `out` (numbered for --study all). Every request is made
// before anything is written, so a bad option or study writes nothing.
Status ExportFile(const Options& options, const ExportChoices& choices, int measure, const QString& path,
                  const QString& out, const BatchPlan* plan) {
    StudyDocument document;
    ChosenStudies chosen;
    if (Status s = LoadChosenStudies(options, path, document, chosen); !s.ok()) return s;

    const int first = chosen.first;
    const int last = chosen.last;
    std::vector<ExportRequest> requests;
    for (int n = first; n <= last; ++n) {
        const StudySource source{document.Unit(), document.Data().events,
                                 document.Data().studies[static_cast<std::size_t>(n - 1)]};
        ExportRequest request;
        if (Status s = RequestFor(source, choices, measure, n, request); !s.ok()) return s;
        request.fileName = chosen.all ? NumberedOutput(out, n, ExportExtension(choices.type)) : out;
        requests.push_back(std::move(request));
    }
    QStringList outputs;
    for (const ExportRequest& request : requests) outputs << request.fileName;
    if (Status s = RefuseOutputsThatReplaceInput(outputs, path, plan); !s.ok()) return s;
    for (int n = first; n <= last; ++n) {
        const StudySource source{document.Unit(), document.Data().events,
                                 document.Data().studies[static_cast<std::size_t>(n - 1)]};
        const ExportOutcome outcome = ExportStudy(source, requests[static_cast<std::size_t>(n - first)]);
        for (const QString& written : outcome.writtenFiles) Out(written);
        if (!outcome.status.ok()) return BadInput(QStringLiteral("study %1: %2").arg(n).arg(outcome.status.message()));
    }
    return Status::Ok();
}

}  // namespace

Status RunExport(const QStringList& rawArgs) {
    const QStringList& args = rawArgs;
    // The PDF is the report's: the same command as `report --format pdf`.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--format=pdf") ||
            (args[i] == QLatin1String("--format") && i + 1 < args.size() && args[i + 1] == QLatin1String("pdf")))
            return RunReport(args);
    }
    const QStringList valued = {
        QStringLiteral("--format"),     QStringLiteral("--output"),  QStringLiteral("--study"),
        QStringLiteral("--interval"),   QStringLiteral("--from"),    QStringLiteral("--to"),
        QStringLiteral("--adjust"),     QStringLiteral("--node"),    QStringLiteral("--utdf-interval"),
        QStringLiteral("--measure"),    QStringLiteral("--columns"), QStringLiteral("--periods"),
        QStringLiteral("--output-dir"), QStringLiteral("--jobs"),    QStringLiteral("--period"),
    };
    const QStringList flags = {QStringLiteral("--totals"), QStringLiteral("--split"),
                               QStringLiteral("--utdf-all-classes")};
    const StatusOr<Options> parsed = ParseOptions(args, valued, flags);
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (options.positional.isEmpty()) return UsageFailure(QStringLiteral("export needs one FILE.cvd"));
    if (!options.Has(QStringLiteral("--format")))
        return UsageFailure(QStringLiteral("export needs --format csv|csv-var1|timestamps|utdf|periods|utdf-lanes"));
    const std::optional<ExportType> type = FormatOf(options.Value(QStringLiteral("--format")));
    if (type == ExportType::UtdfLanes && !options.Has(QStringLiteral("--period")))
        return UsageFailure(QStringLiteral("export --format utdf-lanes needs --period NAME"));
    BatchPlan plan;
    if (Status s = ReadBatchPlan(options, QStringLiteral("export"),
                                 ExportExtension(type.value_or(ExportType::CsvStandard)), plan);
        !s.ok())
        return s;
    const QString out = options.Value(QStringLiteral("--output"));
    if (!plan.batch && out.isEmpty()) return UsageFailure(QStringLiteral("export needs -o OUT"));

    ExportChoices choices;
    if (Status s = ReadChoices(options, choices); !s.ok()) return s;

    int measure = 0;
    if (choices.measure) {
        measure = *choices.measure;
    } else {
        Settings settings;
        SettingsStore(SettingsLocation::System()).LoadMain(settings);
        measure = settings.Measure;
    }
    if (!plan.batch) return ExportFile(options, choices, measure, options.positional.first(), out, nullptr);
    return RunBatch(plan, [&](const QString& input, std::function<Status()>&) {
        return ExportFile(options, choices, measure, input, plan.OutputFor(input), &plan);
    });
}

}  // namespace corvanta::cli
