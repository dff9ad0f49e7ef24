// Reads any bytes as option bytes and a study data file, and makes the report of its first
// studies as `corvanta-cli report` does: the selection options applied by the command line's own
// code, the report options from the dialog's first-run state changed by report options, the
// tables built, then written as text and (when asked) as PDF through the library's writers. A
// selection the command line refuses must be refused with a message, and so must a report that
// cannot be built. A written text file holds exactly the report's text; a written PDF starts
// with "%PDF-", ends with "%%EOF" and has a sheet; a failed write says why and leaves no file
// behind; nothing but the reports' files is ever left in the output folder.
//
// Byte 0 of the options: bit 0 the PDF too, bit 1 --one-page, bit 2 --no-by-approach, bit 3
// --summary, bit 4 --summary-pages, bit 5 --diagram, bit 6 --chart (with the PDF: the chart
// drawn by Qt Charts, as the command draws it). Byte 15: bits 0..2 --subtotal, bit 3 --no-peak,
// bit 4 --no-phf, bit 5 --no-column-totals, bits 6..7 --phf-decimals.

#include "cli_selection_input.h"

#include "columns.h"
#include "report.h"
#include "report_render.h"
#include "study_document.h"
#include "volume_chart_render.h"

#include <QApplication>

using namespace corvanta;
using namespace corvanta::fuzz;

namespace {

// A PDF of a long selection runs to many sheets; a day of quarter hours keeps an input well under a
// second while every kind of page still comes up.
constexpr int kMaxIntervals = 100;
constexpr int kMaxStudies = 2;

// Laying out measures text, and the volume chart is drawn by Qt Charts: both need an application.
void NeedApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "report_fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The boxes of the dialog on a first run, changed as the command's report options change them.
ReportOptions TickedOptions(const OptionBytes& o, int interval) {
    ReportOptions t;
    t.ReportInterval = interval;
    t.OnePage = (o.b[0] & 0x02) != 0;
    t.GroupByApproach = (o.b[0] & 0x04) == 0;
    t.SummaryPages = (o.b[0] & 0x10) != 0;
    t.Diagram = (o.b[0] & 0x20) != 0;
    t.Chart = (o.b[0] & 0x40) != 0;
    const int subtotal = o.b[15] & 7;
    t.Subtotals = subtotal > 0;
    t.SubtotalInterval = subtotal;
    t.Peak = (o.b[15] & 0x08) == 0;
    t.PeakHourFactor = (o.b[15] & 0x10) == 0;
    t.ColumnTotals = (o.b[15] & 0x20) == 0;
    t.PhfDecimals = 1 + (o.b[15] >> 6) % 3;
    return t;
}

void ReportOne(const OptionBytes& o, const StudySource& source, int number) {
    cli::Options options;
    AddSelectionOptions(o, source, options);
    cli::ExportChoices selection;
    selection.mode = SelectionMode::Print;  // as `report` reads it
    if (const Status s =
            cli::ReadSelectionChoices(options, IntervalRange(SelectionMode::Print, ExportType::Pdf), selection);
        !s.ok()) {
        if (cli::ExitCodeFor(s) != cli::kExitBadInput) __builtin_trap();
        return;
    }
    ReportRequest request;
    if (const Status s = cli::RequestFor(source, selection, selection.measure.value_or(0), number, request.selection);
        !s.ok()) {
        if (cli::ExitCodeFor(s) != cli::kExitBadInput) __builtin_trap();
        return;
    }
    BoundSelection(request.selection, request.selection.intervalMinutes, kMaxIntervals);
    const ReportOptions ticked = TickedOptions(o, selection.options.ReportInterval);
    request.options = ReportRunOptionsFor(ticked, (o.b[0] & 0x08) != 0, QString::number(ticked.ReportInterval),
                                          ListColumnCandidates(source.study.header).dataTypePresent);
    request.texts.fileName = QStringLiteral("/data/study.cvd");
    request.texts.printedAt = 46000.5;

    const ReportOutcome built = BuildReport(source, request);
    if (!built.ok()) {
        if (built.message().trimmed().isEmpty()) __builtin_trap();
        return;
    }

    const QString out = ScratchFolder() + QStringLiteral("/out");
    EmptyFolder(out);
    QDir().mkpath(out);
    QSet<QString> expected;

    const QString textPath = out + QStringLiteral("/report.txt");
    const ReportFileResult text = WriteReportText(built.value(), textPath);
    if (text.ok()) {
        const QByteArray bytes = ReadWhole(textPath);
        if (bytes.isEmpty() || bytes != ReportText(built.value()).toUtf8()) __builtin_trap();
        expected.insert(textPath);
    } else if (text.message().trimmed().isEmpty() || QFile::exists(textPath)) {
        __builtin_trap();
    }

    if (o.b[0] & 0x01) {
        const QString pdfPath = out + QStringLiteral("/report.pdf");
        const ReportFileResult pdf = WriteReportPdf(
            built.value(), pdfPath, {}, built.value().options.chart ? PaintVolumeChart : VolumeChartPainter{});
        if (pdf.ok()) {
            const QByteArray bytes = ReadWhole(pdfPath);
            if (pdf.value() < 1 || !bytes.startsWith("%PDF-") || !bytes.trimmed().endsWith("%%EOF")) __builtin_trap();
            expected.insert(pdfPath);
        } else if (pdf.message().trimmed().isEmpty() || QFile::exists(pdfPath)) {
            __builtin_trap();
        }
    }
    if (FilesIn(out) != expected) __builtin_trap();
}

}  // namespace

// Fontconfig keeps the font list it reads on first use for the life of the process; LeakSanitizer
// would count it against the first input that lays a report out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size <= kOptionBytes) return 0;
    NeedApplication();
    ForEachInputStudy(data, size, kMaxStudies, ReportOne);
    return 0;
}
