// The turning-movement report of a 24-hour study in 5-minute intervals with 40 columns (18
// buttons: 13 movements and pedestrians in the base set and under two shift buttons, 288
// intervals): report building and PDF writing times (best of several runs) and the page count,
// then the same with the engineer's pages (peak period summary, intersection diagrams, volume
// chart) and what they add. Prints figures; asserts nothing.

#include "report.h"
#include "report_render.h"
#include "volume_chart_render.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace corvanta;

namespace {

constexpr int kButtons = 18;
constexpr int kRuns = 5;

void Define(StudyHeader& header, int set, int b, uint8_t type, const QString& name, int approach, int dataType) {
    ButtonRecord& r = header.sets[static_cast<std::size_t>(set)][static_cast<std::size_t>(b - 1)];
    r.enabled = 1;
    r.type = type;
    SetButtonName(r, name);
    r.approach = static_cast<uint8_t>(approach);
    r.dataType = static_cast<uint8_t>(dataType);
}

// 13 movements in each of three sets plus the pedestrians of set 0: 40 columns.
void BuildLayout(UnitData& unit, StudyHeader& header) {
    header.buttonCount = kButtons;
    AllocateSets(header);
    AllocateApproaches(header);
    const char* approaches[] = {"Northbound", "Southbound", "Eastbound", "Westbound"};
    for (int a = 0; a < 4; ++a) {
        header.approaches[static_cast<std::size_t>(a)].enabled = 1;
        SetApproachName(header.approaches[static_cast<std::size_t>(a)], QString::fromLatin1(approaches[a]));
    }
    const char* movements[] = {"Left", "Thru", "Right"};
    for (int set : {0, 17, 18}) {
        const uint8_t type = set == 0 ? kButtonTally : kButtonShiftedTally;
        for (int b = 1; b <= 12; ++b)
            Define(header, set, b, type, QString::fromLatin1(movements[(b - 1) % 3]), (b - 1) / 3 + 1, 1);
        Define(header, set, 13, type, QStringLiteral("U-Turn"), 0, 1);
    }
    Define(header, 0, 14, kButtonTally, QStringLiteral("Peds"), 0, 2);
    Define(header, 0, 17, kButtonShift, QStringLiteral("Trucks"), 0, 1);
    Define(header, 0, 18, kButtonShiftLock, QStringLiteral("Buses"), 0, 1);
    unit.mainHeader = header;
    unit.unitInfo.buttonCount = kButtons;
    std::snprintf(unit.unitInfo.model, sizeof unit.unitInfo.model, "Quadrelite");
    std::snprintf(unit.unitInfo.firmwareVersion, sizeof unit.unitInfo.firmwareVersion, "V3.08");
    unit.unitInfo.startYear = 26;
    unit.unitInfo.startMonth = 3;
    unit.unitInfo.startDay = 5;
}

template <typename F>
double BestMs(F&& run) {
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the volume chart is drawn by Qt Charts

    UnitData unit;
    STUDY_DATA study;
    BuildLayout(unit, study.header);
    // A Run record, then about 60,000 presses over 24 hours: movements in all three sets.
    EventList events;
    events.push_back({0, 0, 15});
    uint32_t state = 12345;
    const double day = 86400;
    for (double t = 1; t < day - 2; t += 1.4) {
        state = state * 1103515245u + 12345u;
        const int pick = static_cast<int>((state >> 16) % 100);
        if (pick < 8)
            events.push_back({t, 17, 17});  // trucks shift before the next press
        else if (pick == 8)
            events.push_back({t, 18, 18});  // buses lock on or off
        else
            events.push_back({t, static_cast<uint8_t>(1 + pick % 14), static_cast<uint8_t>(1 + pick % 14)});
    }
    events.push_back({day - 1, 0, 16});
    study.startStamp = StampFromTicks(0);
    study.stopStamp = StampFromTicks(static_cast<uint32_t>((day - 1) * 128));
    const StudySource source{unit, events, study};

    ReportRequest request = ProposeReportRequest(source, 0, {});
    request.selection.intervalMinutes = 5;
    request.options.intersectionSummary = true;
    int columns = 0;
    for (const ColumnItem& item : request.selection.columns) columns += item.ticked ? 1 : 0;

    ReportOutcome outcome;
    const double buildMs = BestMs([&] { outcome = BuildReport(source, request); });
    if (!outcome.ok()) {
        std::fprintf(stderr, "report not built: %s\n", qPrintable(outcome.message()));
        return 1;
    }
    ReportLayout layout;
    const double layoutMs = BestMs([&] { layout = LayoutReport(outcome.value()); });
    QByteArray pdf;
    const double pdfMs = BestMs(
        [&] { pdf = ReportPdfBytes(LayoutReport(outcome.value()), PdfInformation{QStringLiteral("Benchmark")}); });

    std::printf("24-hour study, 5-minute intervals: %zu intervals, %d columns, %zu tables, %zu presses\n",
                outcome.value().intervals, columns, outcome.value().pages.size(), events.size());
    std::printf("building the report data:      %8.2f ms (goal at most 50 ms)\n", buildMs);
    std::printf("laying out the sheets:         %8.2f ms\n", layoutMs);
    std::printf("writing the PDF (with layout): %8.2f ms (goal at most 1500 ms)\n", pdfMs);
    std::printf("pages: %zu, PDF size %lld bytes\n", layout.sheets.size(), static_cast<long long>(pdf.size()));

    // The same report with the engineer's pages after the tables.
    ReportRequest withPages = request;
    withPages.options.summaryPages = true;
    withPages.options.diagram = true;
    withPages.options.chart = true;
    ReportOutcome full;
    const double fullBuildMs = BestMs([&] { full = BuildReport(source, withPages); });
    if (!full.ok()) {
        std::fprintf(stderr, "report with its engineer's pages not built: %s\n", qPrintable(full.message()));
        return 1;
    }
    QByteArray fullPdf;
    ReportLayout fullLayout;
    const double fullPdfMs = BestMs([&] {
        fullLayout = LayoutReport(full.value(), PaintVolumeChart);
        fullPdf = ReportPdfBytes(fullLayout, PdfInformation{QStringLiteral("Benchmark")});
    });
    std::printf("with summary, diagram and chart pages (%zu periods counted of %zu):\n",
                static_cast<std::size_t>(std::count_if(full.value().peakPeriods.periods.begin(),
                                                       full.value().peakPeriods.periods.end(),
                                                       [](const PeriodResult& p) { return p.covered; })),
                full.value().peakPeriods.periods.size());
    std::printf("building the report data:      %8.2f ms\n", fullBuildMs);
    std::printf("writing the PDF (with layout): %8.2f ms\n", fullPdfMs);
    std::printf(
        "difference of the two PDFs:    %8.2f ms (two whole reports of over a second each: on a busy\n"
        "                               machine this difference is mostly noise; see below)\n",
        fullBuildMs + fullPdfMs - buildMs - pdfMs);

    // What the engineer's pages add, each part timed on its own so that the figure is not lost in
    // the tables' second: the report data (peak periods), the layout of the extra sheets, and a
    // PDF of those sheets alone (which also pays a PDF writer's fixed cost, so it errs high).
    ReportLayout plainLayout;
    const double plainLayoutMs = BestMs([&] { plainLayout = LayoutReport(outcome.value(), PaintVolumeChart); });
    const double fullLayoutMs = BestMs([&] { fullLayout = LayoutReport(full.value(), PaintVolumeChart); });
    ReportLayout extra = fullLayout;
    extra.sheets.assign(fullLayout.sheets.begin() + static_cast<std::ptrdiff_t>(plainLayout.sheets.size()),
                        fullLayout.sheets.end());
    QByteArray extraPdf;
    const double extraPdfMs =
        BestMs([&] { extraPdf = ReportPdfBytes(extra, PdfInformation{QStringLiteral("Benchmark")}); });
    const double addedMs =
        std::max(0.0, fullBuildMs - buildMs) + std::max(0.0, fullLayoutMs - plainLayoutMs) + extraPdfMs;
    std::printf("the engineer's pages add:      %8.2f ms (goal at most 150 ms); %zu more pages, %lld bytes alone\n",
                addedMs, extra.sheets.size(), static_cast<long long>(extraPdf.size()));
    std::printf("  report data %.2f ms, layout %.2f ms, their PDF %.2f ms\n", std::max(0.0, fullBuildMs - buildMs),
                std::max(0.0, fullLayoutMs - plainLayoutMs), extraPdfMs);
    // Each kind of page on its own: the PDF of its sheets alone.
    const auto addedBy = [&](bool summaryPages, bool diagram, bool chart) {
        ReportRequest one = request;
        one.options.summaryPages = summaryPages;
        one.options.diagram = diagram;
        one.options.chart = chart;
        const ReportOutcome built = BuildReport(source, one);
        ReportLayout sheets = LayoutReport(built.value(), PaintVolumeChart);
        sheets.sheets.erase(sheets.sheets.begin(),
                            sheets.sheets.begin() + static_cast<std::ptrdiff_t>(plainLayout.sheets.size()));
        return BestMs([&] { ReportPdfBytes(sheets, PdfInformation{QStringLiteral("Benchmark")}); });
    };
    std::printf("  their PDF: summary %.2f ms, diagrams %.2f ms, chart %.2f ms\n", addedBy(true, false, false),
                addedBy(false, true, false), addedBy(false, false, true));
    return 0;
}
