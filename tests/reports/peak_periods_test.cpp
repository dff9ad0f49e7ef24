// Peak periods: the period list and its refusals, each period's peak hour against counts worked
// out by hand (inside, across and outside the selection, a short first interval, equal windows,
// over midnight, 5-minute intervals), the design figures of a count with trucks, a layout half of
// whose buttons place nowhere, and one period over the whole selection against the report.

#include "peak_periods.h"
#include "design_count_fixture.h"
#include "number_format.h"
#include "peak_summary_page.h"
#include "report.h"
#include "report_fixtures.h"
#include "report_test_fixture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

namespace corvanta {
namespace {

using testing::At;
using testing::DesignDownload;
using testing::Download;

TEST(PeakPeriodsTest, ReadsAndRefusesPeriodLists) {
    const StatusOr<PeakPeriodList> defaults = ParsePeakPeriods(PeakPeriodsText(DefaultPeakPeriods()));
    ASSERT_TRUE(defaults.ok()) << defaults.message().toStdString();
    EXPECT_EQ(*defaults, DefaultPeakPeriods());
    EXPECT_EQ(PeakPeriodsText(DefaultPeakPeriods()), "AM=06:00-10:00,Midday=10:00-15:00,PM=15:00-19:00");

    const StatusOr<PeakPeriodList> spaced = ParsePeakPeriods(QStringLiteral(" Night = 7:30 - 24:00 , AM=06:00-07:30"));
    ASSERT_TRUE(spaced.ok()) << spaced.message().toStdString();
    ASSERT_EQ(spaced->size(), 2u);
    EXPECT_EQ(spaced->at(0), (PeakPeriod{QStringLiteral("Night"), 450, 1440}));
    EXPECT_EQ(spaced->at(1), (PeakPeriod{QStringLiteral("AM"), 360, 450}));

    struct Bad {
        const char* text;
        const char* message;  // a part of the message
    };
    const Bad bad[] = {
        {"", "No peak period"},
        {"AM", "\"AM\" has no \"=\""},
        {"=06:00-10:00", "has no name"},
        {"AM=06:00", "is not a start and an end"},
        {"AM=6-10", "not HH:MM"},
        {"AM=06:60-10:00", "not HH:MM"},
        {"AM=24:00-24:00", "not HH:MM"},
        {"AM=10:00-06:00", "does not end after it starts"},
        {"AM=06:00-06:00", "does not end after it starts"},
        {"AM=06:00-10:00,am=15:00-19:00", "named twice"},
        {"AM=06:00-10:00,PM=09:59-19:00", "\"AM\" and \"PM\" overlap"},
        {"AM=06:00-10:00,,PM=15:00-19:00", "has no \"=\""},
    };
    for (const Bad& b : bad) {
        const StatusOr<PeakPeriodList> parse = ParsePeakPeriods(QString::fromLatin1(b.text));
        EXPECT_EQ(parse.code(), StatusCode::kInvalid) << b.text;
        EXPECT_TRUE(parse.message().contains(QLatin1String(b.message)))
            << b.text << ": " << parse.message().toStdString();
    }
    // Touching periods do not overlap.
    EXPECT_TRUE(ParsePeakPeriods(QStringLiteral("A=06:00-10:00,B=10:00-11:00")).ok());

    // A stored list is used as it reads; one edited out of shape gives way to the defaults.
    EXPECT_EQ(PeakPeriodsOrDefault(QStringLiteral("Night=22:00-24:00")),
              (PeakPeriodList{{QStringLiteral("Night"), 1320, 1440}}));
    EXPECT_EQ(PeakPeriodsOrDefault(QStringLiteral("AM=06:00-10:00,PM=09:00-19:00")), DefaultPeakPeriods());
}

// One counter "NBT" (the UTDF code places it northbound through) pressed in bursts.
struct Burst {
    const char* clock;
    int presses;
};

struct PeriodCase {
    const char* what;
    const char* from;  // the selection, "hh:mm" or "+1 hh:mm"
    const char* to;    // its last minute
    int interval;
    std::vector<Burst> bursts;
    const char* periods;
    // Expected for the first period.
    bool covered;
    const char* peak;  // "hh:mm-hh:mm"
    int volume;
    int periodTotal;
    double phf;
};

StatusOr<PeakPeriodSummary> RunCase(const PeriodCase& c) {
    Download d(18);
    d.Define(0, 1, kButtonTally, "NBT");
    d.Run("06:00");
    for (const Burst& b : c.bursts)
        for (int i = 0; i < b.presses; ++i) d.Press(1, Download::Seconds(b.clock) + 1 + i * 0.25);
    d.Marker(16, "+1 03:00");
    ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
    const auto point = [](const char* clock) {
        const DateTimeFields f = DateTimeFieldsOf(At(clock));
        return SelectionPoint{QDate(f.year, f.month, f.day), f.hour, f.minute};
    };
    request.from = point(c.from);
    request.to = point(c.to);
    request.intervalMinutes = c.interval;
    const StatusOr<PeakPeriodList> periods = ParsePeakPeriods(QString::fromLatin1(c.periods));
    EXPECT_TRUE(periods.ok()) << periods.message().toStdString();
    return PeakPeriodsOfSelection(d.Source(), request, periods.ok() ? *periods : PeakPeriodList{});
}

QString HourText(const PeriodResult& r) {
    return r.peakStart.toString(QStringLiteral("hh:mm")) + u'-' + r.peakEnd.toString(QStringLiteral("hh:mm"));
}

TEST(PeakPeriodsTest, PeakHourOfEachPeriodByTheReportsRule) {
    const PeriodCase cases[] = {
        // A heavier hour before the period (06:45-07:45 holds 260) is not the period's.
        {"inside, equal windows take the earliest",
         "06:00",
         "09:59",
         15,
         {{"06:50", 200}, {"07:05", 10}, {"07:20", 20}, {"07:35", 30}, {"07:50", 40}, {"08:05", 10}, {"08:20", 5}},
         "P=07:00-09:00",
         true,
         "07:00-08:00",
         100,
         115,
         100.0 / 160},
        {"across the selection's start",
         "07:00",
         "09:59",
         15,
         {{"07:05", 10}, {"07:20", 20}, {"07:35", 30}, {"07:50", 40}, {"08:05", 100}},
         "P=06:00-08:00",
         true,
         "07:00-08:00",
         100,
         100,
         100.0 / 160},
        {"less than an hour of it selected",
         "07:00",
         "08:29",
         15,
         {{"08:05", 10}},
         "P=08:00-10:00",
         false,
         "",
         0,
         0,
         0},
        {"outside the selection", "07:00", "09:59", 15, {{"08:05", 10}}, "P=15:00-19:00", false, "", 0, 0, 0},
        // 07:07 starts an 8-minute interval: no window may hold it, though it counts in the total.
        {"a short first interval",
         "07:07",
         "09:59",
         15,
         {{"07:08", 50}, {"07:20", 10}, {"07:35", 10}, {"07:50", 10}, {"08:05", 10}, {"08:20", 10}},
         "P=07:00-10:00",
         true,
         "07:15-08:15",
         40,
         100,
         1.0},
        {"a period that ends off an interval boundary",
         "07:00",
         "09:59",
         15,
         {{"07:05", 10}, {"07:20", 10}, {"07:35", 10}, {"07:50", 10}, {"08:05", 50}},
         "P=07:00-08:10",
         true,
         "07:00-08:00",
         40,
         90,
         1.0},
        {"the whole day over midnight",
         "23:00",
         "+1 00:59",
         15,
         {{"23:50", 10}, {"+1 00:05", 20}, {"+1 00:20", 5}},
         "Day=00:00-24:00",
         true,
         "23:30-00:30",
         35,
         35,
         35.0 / 80},
        // 5-minute intervals: the PHF takes the busiest quarter hour, not the busiest 5 minutes.
        {"5-minute intervals",
         "07:00",
         "07:59",
         5,
         {{"07:01", 12}, {"07:16", 4}, {"07:21", 4}, {"07:26", 4}, {"07:31", 6}, {"07:36", 6}, {"07:46", 12}},
         "P=07:00-08:00",
         true,
         "07:00-08:00",
         48,
         48,
         1.0},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.what);
        const StatusOr<PeakPeriodSummary> outcome = RunCase(c);
        ASSERT_TRUE(outcome.ok()) << outcome.message().toStdString();
        ASSERT_FALSE(outcome->periods.empty());
        const PeriodResult& r = outcome->periods[0];
        EXPECT_EQ(r.covered, c.covered);
        if (c.covered) {
            EXPECT_EQ(HourText(r), QLatin1String(c.peak));
        }
        EXPECT_EQ(r.volume, c.volume);
        EXPECT_EQ(r.periodTotal, c.periodTotal);
        EXPECT_NEAR(r.phf, c.phf, 1e-9);
    }
}

TEST(PeakPeriodsTest, OffPeakHourlyAverageAndRefusals) {
    const PeriodCase day{"",
                         "06:00",
                         "09:59",
                         15,
                         {{"06:05", 30}, {"07:05", 10}, {"08:05", 20}, {"09:50", 10}},
                         "P=07:00-08:00,Q=08:00-09:00",
                         true,
                         "07:00-08:00",
                         10,
                         10,
                         1.0};
    const StatusOr<PeakPeriodSummary> outcome = RunCase(day);
    ASSERT_TRUE(outcome.ok()) << outcome.message().toStdString();
    // Outside both periods: 06:00-07:00 and 09:00-10:00, 40 vehicles in 2 hours.
    EXPECT_EQ(outcome->offPeakVolume, 40);
    EXPECT_DOUBLE_EQ(outcome->offPeakHours, 2.0);
    EXPECT_DOUBLE_EQ(outcome->offPeakHourly, 20.0);
    EXPECT_EQ(outcome->intervals.size(), 16u);
    EXPECT_EQ(outcome->intervals[4].byApproach[0], 10);

    // A short first interval counts its own minutes in the off-peak hours.
    const PeriodCase shortFirst{"", "06:50", "07:59", 15, {{"06:55", 6}}, "P=07:00-08:00", true, "07:00-08:00",
                                0,  0,       0};
    const StatusOr<PeakPeriodSummary> s = RunCase(shortFirst);
    ASSERT_TRUE(s.ok());
    EXPECT_NEAR(s->offPeakHours, 10.0 / 60, 1e-12);
    EXPECT_NEAR(s->offPeakHourly, 36.0, 1e-9);
    EXPECT_EQ(s->intervals[0].minutes, 10);

    // Tables of an interval that does not divide the hour have no chart the quarter-hour peaks
    // stand on; a chain of another interval than 15 is refused by the computation itself, as is a
    // list of overlapping periods.
    PeriodCase odd = day;
    odd.interval = 7;
    const StatusOr<PeakPeriodSummary> refused = RunCase(odd);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.message().contains(QLatin1String("divides an hour")));
    const CountedSpan span{At("07:00"), At("08:00"), At("08:00")};
    const StatusOr<PeakPeriodSummary> fives = ComputePeakPeriods(
        StudyHeader{}, {}, testing::ChainOfCounts(5, {1, 2, 3, 4}), {{QStringLiteral("A"), 0, 600}}, span);
    EXPECT_FALSE(fives.ok());
    EXPECT_TRUE(fives.message().contains(QLatin1String("15-minute"))) << fives.message().toStdString();
    EXPECT_FALSE(ComputePeakPeriods(StudyHeader{}, {}, testing::ChainOfCounts(15, {1, 2, 3, 4}),
                                    {{QStringLiteral("A"), 0, 600}, {QStringLiteral("B"), 500, 700}}, span)
                     .ok());
}

// The summary page gives the off-peak average only when at least an hour lies outside the
// periods: a study that runs a few minutes past the last period would otherwise print an
// hourly average extrapolated from those minutes.
TEST(PeakPeriodsTest, SummaryPageTakesTheOffPeakAverageFromAWholeHourOnly) {
    const struct {
        double hours;
        int32_t volume;
        const char* note;
    } cases[] = {
        {2.0, 40, "Off-peak hourly average: 20.0 vehicles per hour (40 vehicles in 2 hours outside the periods)"},
        {1.0, 35, "Off-peak hourly average: 35.0 vehicles per hour (35 vehicles in 1 hours outside the periods)"},
        {16.0 / 60, 3,
         "Off-peak hourly average: not counted (3 vehicles in 0.27 hours outside the periods, less than an hour)"},
        {0.0, 0, "Off-peak hourly average: none (the selection lies within the periods)"},
    };
    for (const auto& c : cases) {
        PeakPeriodSummary summary;
        summary.offPeakHours = c.hours;
        summary.offPeakVolume = c.volume;
        summary.offPeakHourly = c.hours > 0 ? c.volume / c.hours : 0;
        const PeakSummaryPage page = BuildPeakSummaryPage(summary, QStringLiteral("."));
        ASSERT_FALSE(page.notes.isEmpty());
        EXPECT_EQ(page.notes.first().toStdString(), c.note) << c.hours;
    }
}

StatusOr<PeakPeriodSummary> DesignSummary(const Download& d, const char* periods) {
    ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
    request.intervalMinutes = 15;
    return PeakPeriodsOfSelection(d.Source(), request, ParsePeakPeriods(QString::fromLatin1(periods)).value());
}

TEST(PeakPeriodsTest, DesignFiguresOfACountWithTrucks) {
    const Download d = DesignDownload();
    const StatusOr<PeakPeriodSummary> outcome = DesignSummary(d, "AM=07:00-09:00,PM=15:00-19:00");
    ASSERT_TRUE(outcome.ok()) << outcome.message().toStdString();
    const PeakPeriodSummary& s = *outcome;
    ASSERT_EQ(s.periods.size(), 2u);
    EXPECT_FALSE(s.periods[1].covered);
    EXPECT_EQ(s.unplaced, QStringList{QStringLiteral("U-Turn")});

    const PeriodResult& am = s.periods[0];
    ASSERT_TRUE(am.covered);
    EXPECT_EQ(HourText(am), "07:15-08:15");
    EXPECT_EQ(am.periodTotal, 391);
    EXPECT_EQ(am.volume, 262);  // the U-turn's 1 counts for the intersection, on no approach
    EXPECT_EQ(am.heavy, 10);
    EXPECT_NEAR(am.phf, 262.0 / (4 * 77), 1e-12);
    EXPECT_NEAR(am.hvPercent, 100.0 * 10 / 262, 1e-12);

    struct Movement {
        int approach, turn;
        const char* name;
        int volume, heavy;
        double phf;
    };
    const Movement movements[] = {
        {0, 0, "Left", 36, 0, 36.0 / 48},  {0, 1, "Thru", 143, 8, 143.0 / 176}, {0, 2, "Right", 16, 0, 1.0},
        {1, 0, "Left", 4, 0, 1.0},         {1, 1, "Thru", 40, 0, 1.0},          {1, 2, "Right", 0, 0, 0},
        {2, 2, "Right", 14, 2, 14.0 / 16}, {3, 0, "Left", 8, 0, 1.0},           {3, 1, "Thru", 0, 0, 0},
    };
    for (const Movement& m : movements) {
        SCOPED_TRACE(::testing::Message() << "approach " << m.approach << " turn " << m.turn);
        const MovementResult& r =
            am.approaches[static_cast<std::size_t>(m.approach)].movements[static_cast<std::size_t>(m.turn)];
        EXPECT_EQ(r.name, QLatin1String(m.name));
        EXPECT_EQ(r.volume, m.volume);
        EXPECT_EQ(r.heavy, m.heavy);
        EXPECT_NEAR(r.phf, m.phf, 1e-12);
        EXPECT_NEAR(r.hvPercent, m.volume > 0 ? 100.0 * m.heavy / m.volume : 0.0, 1e-12);
    }
    const MovementResult& nbThru = am.approaches[0].movements[1];
    ASSERT_EQ(nbThru.classes.size(), 2u);
    EXPECT_EQ(nbThru.classes[0].name, "Base");
    EXPECT_EQ(nbThru.classes[0].volume, 135);
    EXPECT_FALSE(nbThru.classes[0].heavy);
    EXPECT_EQ(nbThru.classes[1].name, "Trucks");
    EXPECT_EQ(nbThru.classes[1].volume, 8);
    EXPECT_TRUE(nbThru.classes[1].heavy);
    EXPECT_NEAR(nbThru.classes[1].phf, 8.0 / 16, 1e-12);

    struct Approach {
        const char* name;
        int volume, heavy;
        double phf;
        int bicycles;
    };
    const Approach approaches[] = {{"Northbound", 195, 8, 195.0 / 240, 0},
                                   {"Southbound", 44, 0, 1.0, 0},
                                   {"Eastbound", 14, 2, 14.0 / 16, 2},
                                   {"Westbound", 8, 0, 1.0, 0}};
    for (std::size_t a = 0; a < 4; ++a) {
        SCOPED_TRACE(approaches[a].name);
        const ApproachResult& r = am.approaches[a];
        EXPECT_EQ(r.name, QLatin1String(approaches[a].name));
        EXPECT_EQ(r.volume, approaches[a].volume);
        EXPECT_EQ(r.movements[0].volume + r.movements[1].volume + r.movements[2].volume, r.volume);
        EXPECT_EQ(r.heavy, approaches[a].heavy);
        EXPECT_NEAR(r.phf, approaches[a].phf, 1e-12);
        EXPECT_EQ(r.bicycles, approaches[a].bicycles);
        EXPECT_EQ(r.bicyclesCounted, a == 2);
    }

    // Legs North, South, East, West: what enters (the approach coming from it), what leaves
    // (NB through north, NB left west, SB left east, EB right south ...) and the crosswalk.
    struct Leg {
        int entering, exiting, pedestrians;
    };
    const Leg legs[] = {{44, 143, 0}, {195, 62, 3}, {8, 20, 0}, {14, 36, 0}};
    for (std::size_t l = 0; l < 4; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ(am.legs[l].entering, legs[l].entering);
        EXPECT_EQ(am.legs[l].exiting, legs[l].exiting);
        EXPECT_EQ(am.legs[l].pedestrians, legs[l].pedestrians);
        EXPECT_EQ(am.legs[l].pedestriansCounted, l == 1);
    }
    // Everything that enters on a placed movement leaves.
    int entering = 0, exiting = 0;
    for (const LegResult& leg : am.legs) {
        entering += leg.entering;
        exiting += leg.exiting;
    }
    EXPECT_EQ(entering, exiting);

    // Unticked columns are left out: without the trucks the hour has no heavy vehicles.
    ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
    for (ColumnItem& item : request.columns) item.ticked = !item.label.startsWith(QLatin1String("Trucks"));
    const StatusOr<PeakPeriodSummary> noTrucks =
        PeakPeriodsOfSelection(d.Source(), request, ParsePeakPeriods(QStringLiteral("AM=07:00-09:00")).value());
    ASSERT_TRUE(noTrucks.ok());
    EXPECT_EQ(noTrucks->periods[0].heavy, 0);
    EXPECT_EQ(noTrucks->periods[0].volume, 252);
}

TEST(PeakPeriodsTest, ButtonsThatPlaceNowhereAreNamed) {
    // Half the buttons give no direction or movement the UTDF assignment reads.
    Download d(14);
    d.Approach(1, "Northbound").Approach(2, "Harbour Road").Approach(3, "EB");
    d.Define(0, 1, kButtonTally, "Left", 1)
        .Define(0, 2, kButtonTally, "Thru", 1)
        .Define(0, 3, kButtonTally, "Left", 2)       // an approach without a direction
        .Define(0, 4, kButtonTally, "Hard left", 3)  // a movement without a name the table knows
        .Define(0, 5, kButtonTally, "SBR")
        .Define(0, 6, kButtonTally, "Peds", 0, 0, 2)
        .Define(0, 7, kButtonTally, "Scooters", 1, 0, 4)
        .Define(0, 8, kButtonTally, "Thru", 3)
        .Define(0, 9, kButtonTally, "Carts", 1, 0, 9);  // a data type byte above 4: no vehicles
    d.Run("07:00");
    for (int b = 1; b <= 9; ++b) d.Press(b, Download::Seconds("07:10") + b);
    d.Marker(16, "08:30");
    const StatusOr<PeakPeriodSummary> outcome = DesignSummary(d, "AM=07:00-09:00");
    ASSERT_TRUE(outcome.ok()) << outcome.message().toStdString();
    const PeakPeriodSummary& s = *outcome;
    EXPECT_EQ(s.unplaced, (QStringList{"Left", "Hard left", "Peds", "Scooters", "Carts"}));
    const PeriodResult& am = s.periods[0];
    EXPECT_EQ(am.volume, 6);  // every vehicle, placed or not
    EXPECT_EQ(am.approaches[0].volume, 2);
    EXPECT_EQ(am.approaches[1].movements[2].name, "SBR");
    EXPECT_EQ(am.approaches[1].name, "SB");  // the button has no approach
    EXPECT_EQ(am.approaches[2].movements[1].volume, 1);
    EXPECT_EQ(am.approaches[2].name, "EB");
    EXPECT_EQ(s.intervals[0].unplaced, 2);
    EXPECT_EQ(s.intervals[0].total, 6);
}

TEST(PeakPeriodsTest, OnePeriodOverTheWholeSelectionIsTheReportsPeak) {
    // The vehicles page holds the base set only, so its peak total is the intersection's only
    // where no truck counts.
    const struct {
        const char* what;
        Download download;
        bool pagePeakIsAllVehicles;
    } studies[] = {{"hand-counted", testing::HandCountedDownload(), true}, {"with trucks", DesignDownload(), false}};
    for (const auto& study : studies) {
        SCOPED_TRACE(study.what);
        const Download& d = study.download;
        ReportRequest request = testing::HandCountedRequest(d);
        request.options.summaryPages = true;
        request.options.periods = {{QStringLiteral("Day"), 0, 1440}};
        const ReportOutcome outcome = BuildReport(d.Source(), request);
        ASSERT_TRUE(outcome.ok()) << outcome.message().toStdString();
        const PeriodResult& day = outcome.value().peakPeriods.periods.at(0);
        ASSERT_TRUE(day.covered);

        // The report's intersection peak on vehicles: every vehicle column of every set.
        IntervalChain chain;
        ASSERT_TRUE(BinStudy(d.Source(), SelectionOf(request.selection), 15, chain).ok());
        ReportColumns rc = BuildReportColumns(d.studies[0].header, request.selection.columns);
        const ReportStatistics stats = ComputeReportStatistics(chain, rc, MapDataTypes({}), 4);
        EXPECT_EQ(day.volume, stats.typePeaks[1].peakTotal);
        EXPECT_EQ(day.peakStart.toString("hh:mm"), TimeText(stats.typePeaks[1].peakStart));
        EXPECT_EQ(day.periodTotal, stats.typeTotals[1]);
        // And as the vehicles page prints it.
        const PAGE_LLIST& vehicles = outcome.value().pages.at(0);
        ASSERT_EQ(vehicles.headerTitle, "Vehicles");
        for (const ReportRow& row : vehicles.rows) {
            if (row.time == "Peak Hour") {
                EXPECT_EQ(row.counts.back(), day.peakStart.toString("hh:mm"));
            }
            if (row.time == "Peak Total" && study.pagePeakIsAllVehicles) {
                EXPECT_EQ(row.counts.back(), QString::number(day.volume));
            }
        }
    }
}

}  // namespace
}  // namespace corvanta
