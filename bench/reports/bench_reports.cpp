// Binning, standard CSV export and report statistics of a 24-hour study of 18 buttons with two
// shifted sets and 1,000,000 key presses (the default memory full), against one plain pass over
// the event list; then peak periods over the largest memory full, ten weeks of one-minute intervals.
// Prints figures (best of several runs); asserts nothing.

#include "csv_export.h"
#include "export.h"
#include "peak_periods.h"
#include "statistics.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace corvanta;

namespace {

constexpr int kButtons = 18;
constexpr int kPresses = 1'000'000;
constexpr int kRuns = 7;

// Buttons 1..15 count movements of four approaches (and pedestrians), 16 undoes, 17 is the
// "Trucks" shift and 18 the "Buses" shift lock; under both, buttons 1..15 count again.
void BuildLayout(StudyHeader& header) {
    header.buttonCount = kButtons;
    AllocateSets(header);
    AllocateApproaches(header);
    const char* approaches[] = {"Northbound", "Southbound", "Eastbound", "Westbound"};
    for (int a = 0; a < 4; ++a) {
        header.approaches[static_cast<std::size_t>(a)].enabled = 1;
        SetApproachName(header.approaches[static_cast<std::size_t>(a)], QString::fromLatin1(approaches[a]));
    }
    const char* movements[] = {"Left", "Thru", "Right"};
    auto define = [&](int set, int b, uint8_t type, const QString& name, int approach, int order, int dataType) {
        ButtonRecord& r = header.sets[static_cast<std::size_t>(set)][static_cast<std::size_t>(b - 1)];
        r.enabled = 1;
        r.type = type;
        SetButtonName(r, name);
        r.approach = static_cast<uint8_t>(approach);
        r.exportOrder = static_cast<uint16_t>(order);
        r.dataType = static_cast<uint8_t>(dataType);
    };
    for (int set : {0, 17, 18}) {
        const uint8_t type = set == 0 ? kButtonTally : kButtonShiftedTally;
        for (int b = 1; b <= 12; ++b)
            define(set, b, type, QString::fromLatin1(movements[(b - 1) % 3]), (b - 1) / 3 + 1, set * 20 + b, 1);
        define(set, 13, type, QStringLiteral("Peds N"), 0, set * 20 + 13, 2);
        define(set, 14, type, QStringLiteral("Peds S"), 0, set * 20 + 14, 2);
        define(set, 15, type, QStringLiteral("Bikes"), 0, set * 20 + 15, 3);
    }
    define(0, 16, kButtonUndo, QStringLiteral("Undo"), 0, 0, 1);
    define(0, 17, kButtonShift, QStringLiteral("Trucks"), 0, 0, 1);
    define(0, 18, kButtonShiftLock, QStringLiteral("Buses"), 0, 0, 1);
}

template <typename F>
double BestMilliseconds(F&& run) {
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    }
    return best;
}

}  // namespace

int main() {
    UnitData unit;
    std::strcpy(unit.unitInfo.model, "Quadrelite");
    std::strcpy(unit.unitInfo.firmwareVersion, "V3.08");
    std::strcpy(unit.unitInfo.serialNumber, "1234567890");
    unit.unitInfo.startYear = 24;
    unit.unitInfo.startMonth = 6;
    unit.unitInfo.startDay = 4;  // counting starts at midnight of 4 June 2024
    BuildLayout(unit.mainHeader);

    // A million presses spread over 24 hours: mostly tallies, now and then a shift, a lock or an undo.
    EventList events;
    events.reserve(kPresses + 2);
    std::mt19937 random(20240604);
    std::uniform_int_distribution<int> movement(1, 15);
    std::uniform_int_distribution<int> roll(0, 999);
    const uint32_t dayTicks = 86400u * 128u;
    events.push_back({0.0, 0, 15});
    for (int i = 0; i < kPresses; ++i) {
        const uint32_t ticks = static_cast<uint32_t>(static_cast<uint64_t>(i + 1) * (dayTicks - 256) / kPresses);
        const int r = roll(random);
        const int button = r < 40 ? 17 : r < 45 ? 18 : r < 60 ? 16 : movement(random);
        events.push_back({ticks * kSecondsPerTick, static_cast<uint8_t>(button), static_cast<uint8_t>(button)});
    }
    events.push_back({(dayTicks - 128) * kSecondsPerTick, 0, 16});

    StudyList studies(1);
    STUDY_DATA& study = studies[0];
    study.firstEvent = 0;
    study.startStamp = StampFromTicks(0);
    study.stopStamp = StampFromTicks(dayTicks - 128);
    CopyHeaderForStudy(unit.mainHeader, study.header);
    const StudySource source{unit, events, study};

    QTemporaryDir dir;
    ExportRequest request;
    request.type = ExportType::CsvStandard;
    request.fileName = dir.filePath(QStringLiteral("day.csv"));
    request.intervalMinutes = 1;
    request.from = {QDate(2024, 6, 4), 0, 0};
    request.to = {QDate(2024, 6, 4), 23, 59};
    request.splitShifted = false;
    request.includeTotals = true;
    request.columns = ListColumnCandidates(study.header).items;

    // One plain pass: every event read once, its button counted.
    std::array<int64_t, 256> perButton{};
    const double plain = BestMilliseconds([&] {
        perButton.fill(0);
        for (const TallyEvent& event : events) ++perButton[event.button];
    });

    IntervalChain chain;
    const BinSelection selection = SelectionOf(request);
    if (const Status binned = BinStudy(source, selection, 1, chain); !binned.ok()) {
        std::fprintf(stderr, "binning failed: %s\n", qPrintable(binned.message()));
        return 1;
    }
    // Checked above: every pass bins the same selection.
    const double binOnly = BestMilliseconds([&] { static_cast<void>(BinStudy(source, selection, 1, chain)); });
    const ColumnList exportColumns = BuildExportColumns(request.columns);
    qsizetype csvBytes = 0;
    const double csvOnly = BestMilliseconds(
        [&] { csvBytes = StandardCsvFiles(source, request, chain, exportColumns).front().bytes.size(); });
    bool exported = true;
    const double binAndCsv = BestMilliseconds([&] { exported = exported && ExportStudy(source, request).status.ok(); });

    ReportColumns report = BuildReportColumns(study.header, request.columns);
    ReportStatistics stats;
    const double statistics = BestMilliseconds([&] {
        report = BuildReportColumns(study.header, request.columns);
        stats = ComputeReportStatistics(chain, report, MapDataTypes({}), PeakWindowLength(1));
    });

    // Peak periods over the same study with 1-minute tables: the peaks' own 15-minute binning included.
    StatusOr<PeakPeriodSummary> periods;
    const double peakPeriods = BestMilliseconds([&] {
        periods = PeakPeriodsOfTables(source, SelectionOf(request), request.columns, chain, DefaultPeakPeriods());
    });

    std::printf("study: %d presses over 24 hours, %d buttons, %zu columns, %zu one-minute intervals\n", kPresses,
                kButtons, report.columns.size(), chain.size());
    std::printf("one plain pass over %zu events:          %8.2f ms\n", events.size(), plain);
    std::printf("binning into 1-minute intervals:          %8.2f ms\n", binOnly);
    std::printf("standard CSV bytes (%lld bytes):        %8.2f ms\n", static_cast<long long>(csvBytes), csvOnly);
    std::printf("binning + standard CSV written to disk:   %8.2f ms  (goal <= 80 ms)%s\n", binAndCsv,
                exported ? "" : "  EXPORT FAILED");
    std::printf("statistics over all columns and intervals:%8.2f ms  (goal <= 20 ms)\n", statistics);
    std::printf("peak periods (AM, Midday, PM):            %8.2f ms  (goal <= 20 ms)%s\n", peakPeriods,
                periods.ok() ? "" : "  NOT COMPUTED");
    std::printf("ratio binning + CSV / plain pass:         %8.1f\n", binAndCsv / plain);
    std::printf("ratio binning alone / plain pass:         %8.1f\n", binOnly / plain);
    std::printf("check: %d counted in all, peak hour total %d, %lld presses of button 1\n", stats.typeTotals[0],
                stats.typePeaks[0].peakTotal, static_cast<long long>(perButton[1]));

    // The largest memory full (8192 pages of 1056 bytes, two bytes a press) at a busy
    // intersection's 2,500 presses an hour, day and night: about ten weeks, every minute an interval.
    constexpr int64_t kLargestMemoryPresses = int64_t{8192} * 1056 / 2;
    constexpr double kPressesPerHour = 2500;
    const int64_t spanTicks = static_cast<int64_t>(kLargestMemoryPresses / kPressesPerHour * 3600 * 128);
    const int days = static_cast<int>(spanTicks / dayTicks) + 1;
    EventList full;
    full.reserve(static_cast<std::size_t>(kLargestMemoryPresses) + 2);
    full.push_back({0.0, 0, 15});
    for (int64_t i = 0; i < kLargestMemoryPresses; ++i) {
        const int64_t ticks = (i + 1) * spanTicks / kLargestMemoryPresses;
        const int r = roll(random);
        const int button = r < 40 ? 17 : r < 45 ? 18 : r < 60 ? 16 : movement(random);
        full.push_back(
            {static_cast<double>(ticks) * kSecondsPerTick, static_cast<uint8_t>(button), static_cast<uint8_t>(button)});
    }
    full.push_back({static_cast<double>(spanTicks + 128) * kSecondsPerTick, 0, 16});
    STUDY_DATA& fullStudy = studies[0];
    fullStudy.stopStamp = StampFromTicks(static_cast<uint32_t>(spanTicks + 128));
    const StudySource fullSource{unit, full, fullStudy};
    ExportRequest fullRequest = request;
    fullRequest.to = {QDate(2024, 6, 4).addDays(days - 1), 23, 59};
    IntervalChain fullChain;
    if (const Status binned = BinStudy(fullSource, SelectionOf(fullRequest), 1, fullChain); !binned.ok()) {
        std::fprintf(stderr, "binning failed: %s\n", qPrintable(binned.message()));
        return 1;
    }
    StatusOr<PeakPeriodSummary> fullPeriods;
    const double fullPeakPeriods = BestMilliseconds([&] {
        fullPeriods = PeakPeriodsOfTables(fullSource, SelectionOf(fullRequest), fullRequest.columns, fullChain,
                                          DefaultPeakPeriods());
    });
    std::printf("largest memory full: %lld presses over %d days, %zu one-minute intervals\n",
                static_cast<long long>(kLargestMemoryPresses), days, fullChain.size());
    // The same without the peaks' own 15-minute binning, beside the binning alone.
    IntervalChain fullQuarters;
    const BinSelection fullSelection = SelectionOf(fullRequest);
    const double quarterBinning =
        BestMilliseconds([&] { static_cast<void>(BinStudy(fullSource, fullSelection, 15, fullQuarters)); });
    const CountedSpan fullSpan = CountedSpanOf(fullSource, fullSelection);
    StatusOr<PeakPeriodSummary> quarterPeriods;
    const double computeOnly = BestMilliseconds([&] {
        quarterPeriods =
            ComputePeakPeriods(fullStudy.header, fullRequest.columns, fullQuarters, DefaultPeakPeriods(), fullSpan);
    });
    std::printf("peak periods (AM, Midday, PM):            %8.2f ms  (goal <= 20 ms)%s\n", fullPeakPeriods,
                fullPeriods.ok() ? "" : "  NOT COMPUTED");
    std::printf("  of which the 15-minute binning:         %8.2f ms\n", quarterBinning);
    std::printf("  the summary from it alone:              %8.2f ms%s\n", computeOnly,
                quarterPeriods.ok() ? "" : "  NOT COMPUTED");
    return 0;
}
