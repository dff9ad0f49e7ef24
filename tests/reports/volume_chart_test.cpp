// The volume chart's content: a step per interval, one layer per approach with vehicles (named as
// the layout names it) and "Other" for the unplaced, a band per counted peak hour in minutes from
// the first day's midnight.

#include "volume_chart.h"
#include "diagram_fixtures.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(VolumeChartTest, LayersFollowTheApproachesAndBandsTheCountedPeaks) {
    PeakPeriodSummary summary = testing::ChartSummary(15);
    summary.periods.push_back(testing::UncountedPeriod("Night"));
    summary.periods[0].approaches[0].name = QStringLiteral("Main St NB");
    // A period ahead of them that was not counted holds only the directions' codes: the names
    // still come from the counted ones.
    PeriodResult early = testing::UncountedPeriod("Early");
    for (std::size_t d = 0; d < kDirections; ++d)
        early.approaches[d].name = DirectionCode(static_cast<ApproachDirection>(d));
    summary.periods.insert(summary.periods.begin(), early);
    // No westbound vehicles at all: no westbound layer.
    for (IntervalVehicles& v : summary.intervals) {
        v.total -= v.byApproach[3];
        v.byApproach[3] = 0;
    }
    const VolumeChartModel chart = VolumeChartOf(summary);
    ASSERT_EQ(chart.starts.size(), 52u);
    EXPECT_EQ(chart.starts.front(), 360);
    EXPECT_EQ(chart.ends.back(), 19 * 60);
    for (std::size_t k = 0; k < chart.starts.size(); ++k) EXPECT_EQ(chart.ends[k] - chart.starts[k], 15);

    std::vector<QString> names;
    for (const VolumeChartSeries& s : chart.series) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Main St NB"), QStringLiteral("Southbound"),
                                           QStringLiteral("Eastbound"), QStringLiteral("Other")}));
    int32_t highest = 0;
    for (std::size_t k = 0; k < chart.starts.size(); ++k) {
        int32_t stack = 0;
        for (const VolumeChartSeries& s : chart.series) stack += s.values[k];
        EXPECT_EQ(stack, summary.intervals[k].total) << k;
        highest = std::max(highest, stack);
    }
    EXPECT_EQ(chart.highestTotal, highest);

    ASSERT_EQ(chart.peaks.size(), 2u);  // the night period is not counted
    EXPECT_EQ(chart.peaks[0].label, QStringLiteral("AM 07:30-08:30"));
    EXPECT_EQ(chart.peaks[0].fromMinute, 450);
    EXPECT_EQ(chart.peaks[0].toMinute, 510);
    EXPECT_EQ(chart.peaks[1].label, QStringLiteral("PM 16:45-17:45"));
}

TEST(VolumeChartTest, SelectionPastMidnightRunsOnPast1440AndAShortFirstIntervalKeepsItsLength) {
    PeakPeriodSummary summary;
    summary.intervalMinutes = 15;
    IntervalVehicles first{QDate(2015, 3, 5), QTime(23, 52), 8, {3, 0, 0, 0}, 0, 3};
    IntervalVehicles second{QDate(2015, 3, 6), QTime(0, 0), 15, {5, 1, 0, 0}, 0, 6};
    summary.intervals = {first, second};
    const VolumeChartModel chart = VolumeChartOf(summary);
    EXPECT_EQ(chart.starts, (std::vector<double>{23 * 60 + 52, 1440}));
    EXPECT_EQ(chart.ends, (std::vector<double>{1440, 1455}));
    ASSERT_EQ(chart.series.size(), 2u);
    EXPECT_EQ(chart.series[0].name, QStringLiteral("NB"));  // no period names the approaches
    EXPECT_TRUE(chart.peaks.empty());
}

}  // namespace
}  // namespace corvanta
