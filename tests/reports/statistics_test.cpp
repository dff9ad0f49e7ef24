#include "statistics.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace corvanta {
namespace {

using testing::At;
using testing::ChainOfCounts;
using testing::Download;

PeakValues SingleColumnPeak(const IntervalChain& chain, int windowLength) {
    const PeakColumn column{0, 0};
    return FindPeakHour(chain, std::span<const PeakColumn>(&column, 1), windowLength)[0];
}

TEST(FindPeakHour, PeakHourCases) {
    struct Case {
        const char* name;
        int interval;
        std::vector<int> counts;
        int32_t peakTotal;
        const char* peakHour;  // as printed
        int32_t peakMaxInterval;
        const char* factor;  // as printed
    };
    const Case cases[] = {
        {"15-minute: windows of 100 and 130, the second wins", 15, {10, 20, 30, 40, 40}, 130, "07:15", 40, "0.8"},
        {"two equal best windows: the earlier is the peak", 15, {10, 10, 10, 10, 10}, 40, "07:00", 10, "1.0"},
        {"a late peak", 15, {0, 0, 5, 10, 10, 10, 15}, 45, "07:45", 15, "0.8"},
        {"three 15-minute intervals hold no full window", 15, {10, 20, 30}, 0, "-", 0, "-"},
        {"60-minute intervals: a window of one", 60, {5, 9, 7}, 9, "08:00", 9, "1.0"},
        {"20-minute intervals: a window of three", 20, {1, 2, 3, 4}, 9, "07:20", 4, "0.8"},
        {"7-minute intervals: a window of eight", 7, {1, 1, 1, 1, 1, 1, 1, 1, 2}, 9, "07:07", 2, "0.6"},
        {"a column that never counts", 15, {0, 0, 0, 0, 0}, 0, "-", 0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntervalChain chain = ChainOfCounts(c.interval, c.counts);
        ASSERT_EQ(chain.size(), c.counts.size());
        const PeakValues peak = SingleColumnPeak(chain, PeakWindowLength(c.interval));
        EXPECT_EQ(peak.peakTotal, c.peakTotal);
        EXPECT_EQ(peak.peakMaxInterval, c.peakMaxInterval);
        EXPECT_EQ(FormatPeakHour(peak), QString::fromLatin1(c.peakHour));
        EXPECT_EQ(FormatPeakHourFactor(peak, QStringLiteral(".")), QString::fromLatin1(c.factor));
    }
}

TEST(FindPeakHour, NoWindowHoldsAShortFirstInterval) {
    // Presses of one button in each interval of a selection from `from`; the first interval of a
    // selection off a boundary runs only to the boundary.
    struct Case {
        const char* from;
        int interval;
        std::vector<int> counts;
        std::size_t firstWhole;
        int32_t peakTotal;
        const char* peakHour;
        const char* factor;
    };
    const Case cases[] = {
        // An 8-minute 07:07 interval with 50 would win a 53-minute window; it is no window's part.
        {"07:07", 15, {50, 10, 10, 10, 10}, 1, 40, "07:15", "1.0"},
        {"07:07", 15, {50, 10, 10, 10}, 1, 0, "-", "-"},  // three whole intervals: no hour
        {"07:00", 15, {50, 10, 10, 10, 10}, 0, 80, "07:00", "0.4"},
        {"07:30", 60, {90, 5, 7}, 1, 7, "09:00", "1.0"},
        {"07:05", 5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 12, "07:05", "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " / " + std::to_string(c.interval));
        Download d(18);
        d.Define(0, 1, kButtonTally, "Left");
        d.Run("07:00");
        const double from = At(c.from);
        // Interval k starts at the selection's start (k = 0) or at the k-th boundary after it.
        const double length = c.interval / 1440.0;
        const double firstBoundary = std::ceil(from / length - 1e-9) * length;
        const bool off = firstBoundary > from + 1e-9;
        const auto startOf = [&](std::size_t k) {
            if (k == 0) return from;
            return off ? firstBoundary + static_cast<double>(k - 1) * length : from + static_cast<double>(k) * length;
        };
        for (std::size_t k = 0; k < c.counts.size(); ++k)
            for (int i = 0; i < c.counts[k]; ++i) d.Press(1, (startOf(k) - At("06:00")) * 86400.0 + 1 + i * 0.25);
        const double to = startOf(c.counts.size() - 1) + length - 1.0 / 86400;
        IntervalChain chain;
        ASSERT_TRUE(BinStudy(d.Source(), {from, to, 0}, c.interval, chain).ok());
        ASSERT_EQ(chain.size(), c.counts.size());
        EXPECT_EQ(FirstWholeInterval(chain), c.firstWhole);
        const PeakValues peak = SingleColumnPeak(chain, PeakWindowLength(c.interval));
        EXPECT_EQ(peak.peakTotal, c.peakTotal);
        EXPECT_EQ(FormatPeakHour(peak), QString::fromLatin1(c.peakHour));
        EXPECT_EQ(FormatPeakHourFactor(peak, QStringLiteral(".")), QString::fromLatin1(c.factor));
    }
}

TEST(FindPeakHour, FactorOfTheTextbookCase) {
    const IntervalChain chain = ChainOfCounts(15, {10, 20, 30, 40, 40});
    const PeakValues peak = SingleColumnPeak(chain, 4);
    EXPECT_EQ(peak.peakHourFactor, 0.8125f);
    EXPECT_EQ(peak.peakStart, At("07:15"));
    EXPECT_EQ(FormatPeakHourFactor(peak, QStringLiteral(",")), QStringLiteral("0,8"));
    // The report's "PHF decimals" option.
    EXPECT_EQ(FormatPeakHourFactor(peak, QStringLiteral("."), 2), QStringLiteral("0.81"));
    EXPECT_EQ(FormatPeakHourFactor(peak, QStringLiteral("."), 3), QStringLiteral("0.813"));
    EXPECT_EQ(PeakWindowLength(15), 4);
    EXPECT_EQ(PeakWindowLength(7), 8);
    EXPECT_EQ(PeakWindowLength(60), 1);
    EXPECT_EQ(PeakWindowLength(90), 0);
}

TEST(FindPeakHour, GroupsKeepTheirOwnWindows) {
    // Two columns of different groups: group 1 peaks early, group 2 late, all together in between.
    Download d(18);
    d.Define(0, 1, kButtonTally, "Cars").Define(0, 2, kButtonTally, "Peds", 0, 0, 2);
    d.Run("07:00");
    const int cars[] = {8, 1, 1, 1, 0, 0};
    const int peds[] = {0, 0, 3, 3, 3, 9};
    const double start = Download::Seconds("07:00");
    for (int k = 0; k < 6; ++k) {
        for (int i = 0; i < cars[k]; ++i) d.Press(1, start + k * 900 + 1 + i);
        for (int i = 0; i < peds[k]; ++i) d.Press(2, start + k * 900 + 100 + i);
    }
    IntervalChain chain;
    ASSERT_TRUE(BinStudy(d.Source(), {At("07:00"), At("08:29:59"), 0}, 15, chain).ok());
    const PeakColumn columns[] = {{0, 1}, {1, 2}};
    const GroupPeaks peaks = FindPeakHour(chain, columns, 4);
    EXPECT_EQ(peaks[1].peakTotal, 11);
    EXPECT_EQ(peaks[1].peakStart, At("07:00"));
    EXPECT_EQ(peaks[1].peakMaxInterval, 8);
    EXPECT_EQ(peaks[2].peakTotal, 18);
    EXPECT_EQ(peaks[2].peakStart, At("07:30"));
    EXPECT_EQ(peaks[2].peakMaxInterval, 9);
    // All together per interval 8, 1, 4, 4, 3, 9: windows 17, 12, 20.
    EXPECT_EQ(peaks[0].peakTotal, 20);
    EXPECT_EQ(peaks[0].peakStart, At("07:30"));
    EXPECT_EQ(peaks[0].peakMaxInterval, 9);
    EXPECT_EQ(peaks[3].peakTotal, 0);
}

TEST(ComputeReportStatistics, IntersectionColumnAndApproachPasses) {
    Download d(18);
    d.Approach(1, "Northbound").Approach(2, "Southbound");
    d.Define(0, 1, kButtonTally, "Left", 1, 1, 1);
    d.Define(0, 2, kButtonTally, "Thru", 1, 2, 1);
    d.Define(0, 3, kButtonTally, "Left", 2, 3, 1);
    d.Define(0, 4, kButtonTally, "Peds", 0, 4, 2);
    d.Run("07:00");
    // Per 15-minute interval, counts of buttons 1..4.
    const int counts[5][4] = {{1, 2, 0, 1}, {3, 0, 1, 0}, {0, 4, 0, 2}, {2, 2, 2, 0}, {1, 0, 0, 5}};
    const double start = Download::Seconds("07:00");
    for (int k = 0; k < 5; ++k)
        for (int b = 0; b < 4; ++b)
            for (int i = 0; i < counts[k][b]; ++i) d.Press(b + 1, start + k * 900 + 1 + b * 60 + i);
    IntervalChain chain;
    ASSERT_TRUE(BinStudy(d.Source(), {At("07:00"), At("08:14:59"), 0}, 15, chain).ok());

    ReportColumns report = BuildReportColumns(d.header, ListColumnCandidates(d.header).items);
    ASSERT_EQ(report.columns.size(), 4u);
    ReportStatistics stats = ComputeReportStatistics(chain, report, MapDataTypes({}), 4);

    // Column totals: Left 7, Thru 8, SB Left 3, Peds 8.
    EXPECT_EQ(report.columns[0].total, 7);
    EXPECT_EQ(report.columns[1].total, 8);
    EXPECT_EQ(report.columns[2].total, 3);
    EXPECT_EQ(report.columns[3].total, 8);
    // Left: windows 6, 6, the first wins; max 3. Thru: windows 8, 6; max 4.
    EXPECT_EQ(report.columns[0].peakTotal, 6);
    EXPECT_EQ(report.columns[0].peakStart, At("07:00"));
    EXPECT_EQ(report.columns[0].peakMaxInterval, 3);
    EXPECT_EQ(report.columns[0].peakHourFactor, 0.5f);
    EXPECT_EQ(report.columns[1].peakMaxInterval, 4);
    // Peds: windows 3, 7 → 07:15.
    EXPECT_EQ(report.columns[3].peakTotal, 7);
    EXPECT_EQ(report.columns[3].peakStart, At("07:15"));

    EXPECT_EQ(stats.typeTotals[0], 26);
    EXPECT_EQ(stats.typeTotals[1], 18);
    EXPECT_EQ(stats.typeTotals[2], 8);
    // Vehicles per interval 3, 4, 4, 6, 1: windows 17, 15 → 07:00, max 6.
    EXPECT_EQ(stats.typePeaks[1].peakTotal, 17);
    EXPECT_EQ(stats.typePeaks[1].peakMaxInterval, 6);
    // All per interval 4, 4, 6, 6, 6: windows 20, 22 → 07:15.
    EXPECT_EQ(stats.typePeaks[0].peakTotal, 22);
    EXPECT_EQ(stats.typePeaks[0].peakStart, At("07:15"));

    // Approaches: Northbound (Left + Thru) 15, Southbound 3, Other (Peds) 8.
    EXPECT_EQ(stats.approachStats[0][1].total, 15);
    EXPECT_EQ(stats.approachStats[1][1].total, 15);
    EXPECT_EQ(stats.approachStats[0][2].total, 3);
    EXPECT_EQ(stats.approachStats[0][0].total, 8);
    EXPECT_EQ(stats.approachStats[2][0].total, 8);
    EXPECT_EQ(stats.approachStats[1][0].total, 0);
    // Northbound per interval 3, 3, 4, 4, 1: windows 14, 12.
    EXPECT_EQ(stats.approachStats[0][1].peak.peakTotal, 14);
    EXPECT_EQ(stats.approachStats[0][1].peak.peakMaxInterval, 4);

    // With data type 2 in the main table the pedestrians count with the vehicles.
    ReportColumns merged = BuildReportColumns(d.header, ListColumnCandidates(d.header).items);
    stats = ComputeReportStatistics(chain, merged, MapDataTypes({false, true, false, false}), 4);
    EXPECT_EQ(stats.typeTotals[1], 26);
    EXPECT_EQ(stats.typeTotals[2], 0);
    EXPECT_EQ(stats.typePeaks[1], stats.typePeaks[0]);
    EXPECT_EQ(stats.approachStats[1][0].total, 8);
}

TEST(Percent, RuleAndFormat) {
    const QString dot = QStringLiteral(".");
    EXPECT_EQ(FormatPercentage(Percent(1, 0), dot), QStringLiteral("0"));
    EXPECT_EQ(FormatPercentage(Percent(0, 0.5L), dot), QStringLiteral("0"));
    EXPECT_EQ(FormatPercentage(Percent(0, 7), dot), QStringLiteral("0.0"));
    EXPECT_EQ(FormatPercentage(Percent(1, 3), dot), QStringLiteral("33.3"));
    EXPECT_EQ(FormatPercentage(Percent(2, 3), dot), QStringLiteral("66.7"));
    EXPECT_EQ(FormatPercentage(Percent(7, 7), dot), QStringLiteral("100.0"));
    EXPECT_EQ(FormatPercentage(Percent(1, 8), QStringLiteral(",")), QStringLiteral("12,5"));
    // Halves round away from zero.
    EXPECT_EQ(FormatPercentage(Percent(1, 400), dot), QStringLiteral("0.3"));
    EXPECT_EQ(FormatOneDecimal(-0.25L, dot), QStringLiteral("-0.3"));
    EXPECT_EQ(FormatOneDecimal(-0.04L, dot), QStringLiteral("0.0"));
}

TEST(PeakRowsShown, IntervalOptionsAndChainLength) {
    struct Case {
        int interval;
        bool peak;
        bool factor;
        std::size_t intervals;
        PeakRows expected;
    };
    const Case cases[] = {
        {15, true, true, 5, {true, true}},     {15, true, true, 4, {true, true}},
        {15, true, true, 3, {false, false}},  // no full window
        {15, true, false, 5, {true, false}},   {15, false, true, 5, {false, false}},
        {60, true, true, 3, {true, false}},                                           // PHF only below 60 minutes
        {20, true, true, 3, {true, true}},     {7, true, true, 100, {false, false}},  // 7 does not divide 60
        {90, true, true, 100, {false, false}}, {0, true, true, 100, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        EXPECT_EQ(PeakRowsShown(c.interval, c.peak, c.factor, c.intervals), c.expected);
    }
}

}  // namespace
}  // namespace corvanta
