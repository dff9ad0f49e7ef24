// The definitions behind the engineer's figures, each against a count whose presses the test
// builds and whose expected figures the test works out on its own: the off-peak hours are the time
// the count ran, peak hours and PHF come from quarter hours whatever the tables' interval, HV% is
// "n/a" where no heavy class was counted, and the approaches follow the layout's order.

#include "number_format.h"
#include "peak_period_export.h"
#include "peak_periods.h"
#include "peak_summary_page.h"
#include "report.h"
#include "report_fixtures.h"
#include "report_render.h"
#include "volume_chart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

namespace corvanta {
namespace {

using testing::At;
using testing::Download;

SelectionPoint PointAt(const char* clock) {
    const DateTimeFields f = DateTimeFieldsOf(At(clock));
    return {QDate(f.year, f.month, f.day), f.hour, f.minute};
}

// Seconds after midnight of "hh:mm" or "hh:mm:ss".
double ClockSeconds(const char* clock) { return (At(clock) - At("00:00")) * 86400.0; }

struct Burst {
    const char* clock;
    int presses;  // a quarter of a second apart
};

// One "NBT" counter (the UTDF name places it northbound through), pressed in bursts.
Download BurstCount(const char* run, const char* stop, const std::vector<Burst>& bursts) {
    Download d(18);
    d.Define(0, 1, kButtonTally, "NBT");
    d.Run(run);
    for (const Burst& b : bursts)
        for (int i = 0; i < b.presses; ++i) d.Press(1, Download::Seconds(b.clock) + i * 0.25);
    d.Marker(16, stop);
    return d;
}

TEST(PeakFiguresTest, OffPeakHoursAreTheTimeTheCountRan) {
    const struct Case {
        const char* what;
        const char* run;
        const char* stop;
        const char* from;          // the selection; nullptr: the study's own
        const char* to;            // its last minute, counted whole
        int periodFrom, periodTo;  // minutes of the day
        std::vector<Burst> bursts;
    } cases[] = {
        // 06:00-07:00 and 08:00-08:07:30 lie outside the period: 217 vehicles in 1.125 hours.
        {"the study stops 7.5 minutes into the last interval",
         "06:00",
         "08:07:30",
         nullptr,
         nullptr,
         420,
         480,
         {{"06:05", 200}, {"07:10", 50}, {"08:02", 17}}},
        {"the study starts 7.5 minutes into the first interval",
         "06:07:30",
         "08:00",
         "06:00",
         "07:59",
         420,
         480,
         {{"06:10", 105}, {"07:20", 40}}},
        {"a selection reaching past the study's stop",
         "06:00",
         "07:30",
         "06:00",
         "08:59",
         360,
         420,
         {{"06:30", 60}, {"07:05", 30}}},
        {"a selection that ends before the study stops",
         "06:00",
         "09:00",
         "06:00",
         "07:44",
         360,
         420,
         {{"06:30", 60}, {"07:05", 30}, {"07:50", 99}}},
    };
    for (const Case& c : cases) {
        const PeakPeriod p{QStringLiteral("P"), c.periodFrom, c.periodTo};
        const Download d = BurstCount(c.run, c.stop, c.bursts);
        ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
        if (c.from != nullptr) request.from = PointAt(c.from);
        if (c.to != nullptr) request.to = PointAt(c.to);

        // Worked out here: the counted time is the selection (its last minute whole) cut to the study.
        const double selectionFrom = request.from.hour * 3600.0 + request.from.minute * 60.0;
        const double selectionEnd = request.to.hour * 3600.0 + request.to.minute * 60.0 + 60.0;
        const double countedFrom = std::max(selectionFrom, ClockSeconds(c.run));
        const double countedTo = std::min(selectionEnd, ClockSeconds(c.stop));
        const double inPeriod =
            std::max(0.0, std::min(countedTo, p.toMinute * 60.0) - std::max(countedFrom, p.fromMinute * 60.0));
        const double offPeakSeconds = countedTo - countedFrom - inPeriod;
        int offPeakVolume = 0;
        for (const Burst& b : c.bursts) {
            const double at = ClockSeconds(b.clock);
            const bool selected = at >= selectionFrom && at < selectionEnd;
            const bool inside = at >= p.fromMinute * 60.0 && at < p.toMinute * 60.0;
            if (selected && !inside) offPeakVolume += b.presses;
        }
        const double hourly = offPeakVolume * 3600.0 / offPeakSeconds;

        for (const int interval : {5, 15, 60}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << interval << "-minute tables");
            request.intervalMinutes = interval;
            const StatusOr<PeakPeriodSummary> s = PeakPeriodsOfSelection(d.Source(), request, {p});
            ASSERT_TRUE(s.ok()) << s.message().toStdString();
            EXPECT_EQ(s->offPeakVolume, offPeakVolume);
            EXPECT_NEAR(s->offPeakHours, offPeakSeconds / 3600.0, 1e-9);
            EXPECT_NEAR(s->offPeakHourly, hourly, 1e-6);
        }
    }
    // As the page prints the first case: 192.9 vehicles an hour, not the 173.6 of 1.25 hours.
    const Download d = BurstCount("06:00", "08:07:30", cases[0].bursts);
    const ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
    const StatusOr<PeakPeriodSummary> s =
        PeakPeriodsOfSelection(d.Source(), request, {{QStringLiteral("P"), 7 * 60, 8 * 60}});
    ASSERT_TRUE(s.ok());
    const QString note = BuildPeakSummaryPage(*s, QStringLiteral(".")).notes.value(0);
    EXPECT_TRUE(note.contains(QString::number(217 / 1.125, 'f', 1) + QStringLiteral(" vehicles per hour")))
        << note.toStdString();
}

// Quarter-hour counts from 07:00, spread over each quarter.
constexpr std::array<int, 8> kQuarters = {100, 300, 500, 600, 700, 200, 100, 50};

Download QuarterCount() {
    Download d(18);
    d.Approach(1, "Northbound");
    d.Define(0, 1, kButtonTally, "Thru", 1);
    SetHeaderLocation(d.header, QStringLiteral("Quarry Rd / Elm St"));
    d.unit.mainHeader = d.header;
    d.Run("07:00");
    const double start = Download::Seconds("07:00");
    for (std::size_t k = 0; k < kQuarters.size(); ++k)
        for (int i = 0; i < kQuarters[k]; ++i)
            d.Press(1, start + 900.0 * static_cast<double>(k) + 1 + i * (898.0 / kQuarters[k]));
    d.Marker(16, "08:59:59");
    return d;
}

TEST(PeakFiguresTest, PeakHourAndPhfComeFromQuarterHoursWhateverTheTablesInterval) {
    // The busiest four consecutive quarters and their PHF, worked out here.
    std::size_t best = 0;
    int bestVolume = -1;
    for (std::size_t k = 0; k + 4 <= kQuarters.size(); ++k) {
        const int v = std::accumulate(kQuarters.begin() + static_cast<std::ptrdiff_t>(k),
                                      kQuarters.begin() + static_cast<std::ptrdiff_t>(k + 4), 0);
        if (v > bestVolume) {
            bestVolume = v;
            best = k;
        }
    }
    const int busiestQuarter = *std::max_element(kQuarters.begin() + static_cast<std::ptrdiff_t>(best),
                                                 kQuarters.begin() + static_cast<std::ptrdiff_t>(best + 4));
    const double phf = bestVolume / (4.0 * busiestQuarter);
    const QTime peakStart = QTime(7, 0).addSecs(static_cast<int>(best) * 900);
    ASSERT_EQ(peakStart, QTime(7, 15));  // off the clock hour, so that 60-minute bins cannot find it

    const Download d = QuarterCount();
    const PeakPeriodList periods = {{QStringLiteral("AM"), 7 * 60, 9 * 60}};
    for (const int interval : {1, 3, 5, 15, 20, 60}) {
        SCOPED_TRACE(::testing::Message() << interval << "-minute tables");
        ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
        request.intervalMinutes = interval;
        const StatusOr<PeakPeriodSummary> s = PeakPeriodsOfSelection(d.Source(), request, periods);
        ASSERT_TRUE(s.ok()) << s.message().toStdString();
        const PeriodResult& am = s->periods.at(0);
        ASSERT_TRUE(am.covered);
        EXPECT_EQ(am.peakStart.time(), peakStart);
        EXPECT_EQ(am.volume, bestVolume);
        EXPECT_NEAR(am.phf, phf, 1e-12);
        EXPECT_NEAR(am.approaches[0].movements[1].phf, phf, 1e-12);
        // The chart keeps the tables' interval.
        EXPECT_EQ(s->intervalMinutes, interval);
        EXPECT_EQ(s->intervals.size(), static_cast<std::size_t>((120 + interval - 1) / interval));
        int charted = 0;
        for (const IntervalVehicles& v : s->intervals) charted += v.total;
        EXPECT_EQ(charted, std::accumulate(kQuarters.begin(), kQuarters.end(), 0));

        // The report's pages and the periods export say the same, at every interval the report takes.
        ReportRequest report = ProposeReportRequest(d.Source(), 0, ReportTexts{});
        report.selection.intervalMinutes = interval;
        report.options.summaryPages = true;
        report.options.diagram = true;
        report.options.periods = periods;
        const ReportOutcome built = BuildReport(d.Source(), report);
        ASSERT_TRUE(built.ok()) << built.message().toStdString();
        EXPECT_EQ(built.value().peakPeriods.periods.at(0).volume, bestVolume);
        EXPECT_NEAR(built.value().peakPeriods.periods.at(0).phf, phf, 1e-12);
        const ReportLayout layout = LayoutReport(built.value());
        int basisNotes = 0;
        for (const ReportSheet& sheet : layout.sheets)
            for (const SheetText& t : sheet.texts)
                basisNotes += t.text.contains(QStringLiteral("PHF from 15-minute counts"));
        EXPECT_EQ(basisNotes, 2);  // the summary page and the diagram

        QTemporaryDir dir;
        request.type = ExportType::PeakPeriods;
        request.peakPeriods = PeakPeriodsText(periods);
        request.fileName = dir.filePath(QStringLiteral("periods.csv"));
        const ExportOutcome exported = ExportStudy(d.Source(), request);
        ASSERT_TRUE(exported.status.ok()) << exported.status.message().toStdString();
        QFile csv(request.fileName);
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        const QString intersection =
            QStringLiteral("AM,2015-03-05 %1,2015-03-05 %2,Intersection,Intersection,All,%3,%4,")
                .arg(peakStart.toString(QStringLiteral("hh:mm")),
                     peakStart.addSecs(3600).toString(QStringLiteral("hh:mm")))
                .arg(bestVolume)
                .arg(phf, 0, 'f', 2);
        EXPECT_TRUE(QString::fromUtf8(csv.readAll()).contains(intersection)) << intersection.toStdString();
    }
}

// Left, through and right on one approach, with or without a "Trucks" shift.
Download TurnsCount(bool trucksShift, int trucks) {
    Download d(18);
    d.Approach(1, "Northbound");
    const char* turns[] = {"Left", "Thru", "Right"};
    for (int t = 0; t < 3; ++t) d.Define(0, t + 1, kButtonTally, turns[t], 1);
    if (trucksShift) {
        d.Define(0, 15, kButtonShift, "Trucks");
        for (int t = 0; t < 3; ++t) d.Define(15, t + 1, kButtonShiftedTally, turns[t], 1);
    }
    d.unit.mainHeader = d.header;
    d.Run("07:00");
    const double start = Download::Seconds("07:00");
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 25; ++i) d.Press(2, start + k * 900 + 1 + i);
    for (int i = 0; i < trucks; ++i) {
        d.Press(15, start + 100 + i * 2);
        d.Press(2, start + 100.5 + i * 2);
    }
    d.Marker(16, "07:59:59");
    return d;
}

TEST(PeakFiguresTest, HeavyShareIsNotAvailableWhereNoHeavyClassWasCounted) {
    const struct {
        const char* what;
        bool shift;
        int trucks;
        const char* shown;     // the pages and the text lines
        const char* csvField;  // the periods export
    } cases[] = {
        {"a layout without a shift", false, 0, "n/a", ""},
        {"a shift, and no truck came", true, 0, "0.0", "0.0"},
        {"a shift, and 10 trucks in 110 vehicles", true, 10, "9.1", "9.1"},
    };
    const PeakPeriodList periods = {{QStringLiteral("AM"), 7 * 60, 8 * 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Download d = TurnsCount(c.shift, c.trucks);
        ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
        const StatusOr<PeakPeriodSummary> s = PeakPeriodsOfSelection(d.Source(), request, periods);
        ASSERT_TRUE(s.ok()) << s.message().toStdString();
        ASSERT_EQ(s->periods.at(0).volume, 100 + c.trucks);
        const QString shown = QLatin1String(c.shown);

        const PeakSummaryPage page = BuildPeakSummaryPage(*s, QStringLiteral("."));
        const QString figures = page.blocks.at(0).figures;
        EXPECT_TRUE(figures.contains(QStringLiteral("HV ") + shown + (c.shift ? QStringLiteral("%") : QString())))
            << figures.toStdString();
        const auto hvRow = std::find_if(page.blocks[0].table.rows.begin(), page.blocks[0].table.rows.end(),
                                        [](const SummaryRow& r) { return r.title == QLatin1String("HV%"); });
        ASSERT_NE(hvRow, page.blocks[0].table.rows.end());
        EXPECT_EQ(hvRow->cells.value(1), shown);                                  // northbound through
        EXPECT_EQ(hvRow->cells.value(3), shown);                                  // the approach
        EXPECT_EQ(hvRow->cells.last(), shown);                                    // the intersection
        EXPECT_EQ(hvRow->cells.value(0), c.shift ? QStringLiteral("-") : shown);  // a left turn without vehicles

        // The trucks all come in the first quarter.
        const QString phf = QString::number((100.0 + c.trucks) / (4 * (25.0 + c.trucks)), 'f', 2);
        const QString lines = PeakPeriodTextLines(*s, QStringLiteral("."));
        EXPECT_TRUE(lines.contains(QStringLiteral("\tThru\t%1\t%2\t%3\n").arg(100 + c.trucks).arg(phf, shown)))
            << lines.toStdString();
        const QString csv = QString::fromUtf8(PeakPeriodCsvBytes(*s));
        EXPECT_TRUE(csv.contains(QStringLiteral(",Intersection,Intersection,All,%1,%2,%3\r\n")
                                     .arg(100 + c.trucks)
                                     .arg(phf, QLatin1String(c.csvField))))
            << csv.toStdString();

        ReportRequest report = ProposeReportRequest(d.Source(), 0, ReportTexts{});
        report.options.diagram = true;
        report.options.periods = periods;
        const ReportOutcome built = BuildReport(d.Source(), report);
        ASSERT_TRUE(built.ok()) << built.message().toStdString();
        const ReportLayout layout = LayoutReport(built.value());
        bool inBox = false;
        for (const SheetText& t : layout.sheets.back().texts) inBox |= t.text == shown;
        EXPECT_TRUE(inBox);
    }
}

TEST(PeakFiguresTest, ApproachesFollowTheLayoutAndTheWordsSayWhichClassesCount) {
    // The layout numbers its approaches west, north, east, south.
    Download d(18);
    const char* names[] = {"Westbound", "Northbound", "Eastbound", "Southbound"};
    for (int a = 0; a < 4; ++a) d.Approach(a + 1, names[a]);
    for (int a = 0; a < 4; ++a) d.Define(0, a + 1, kButtonTally, "Thru", a + 1);
    d.Define(0, 15, kButtonShift, "Buses");
    for (int a = 0; a < 4; ++a) d.Define(15, a + 1, kButtonShiftedTally, "Thru", a + 1);
    d.unit.mainHeader = d.header;
    d.Run("07:00");
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < 10 * (a + 1); ++i) d.Press(a + 1, Download::Seconds("07:00") + a * 200 + i * 3);
    d.Press(15, Download::Seconds("07:30"));
    d.Press(2, Download::Seconds("07:30:01"));
    d.Marker(16, "07:59:59");
    ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
    const StatusOr<PeakPeriodSummary> s =
        PeakPeriodsOfSelection(d.Source(), request, {{QStringLiteral("AM"), 420, 480}});
    ASSERT_TRUE(s.ok()) << s.message().toStdString();

    const QStringList order = {"Westbound", "Northbound", "Eastbound", "Southbound"};
    const PeakSummaryPage page = BuildPeakSummaryPage(*s, QStringLiteral("."));
    const SummaryTable& table = page.blocks.at(0).table;
    QStringList groups;
    for (const QString& g : table.groups) groups << g.section(u'\n', 0, 0);
    EXPECT_EQ(groups, order + QStringList{"Intersection"});

    QStringList exported;
    for (const QString& line : QString::fromUtf8(PeakPeriodCsvBytes(*s)).split(QStringLiteral("\r\n")))
        if (line.contains(QStringLiteral(",Thru,All,"))) exported << line.section(u',', 3, 3);
    EXPECT_EQ(exported, order);

    QStringList stacked;
    for (const VolumeChartSeries& series : VolumeChartOf(*s).series) stacked << series.name;
    EXPECT_EQ(stacked, order);

    // One word for one thing: every class, the base class, and the layout's own shifted class.
    QStringList titles;
    for (const SummaryRow& row : table.rows) titles << row.title;
    EXPECT_EQ(titles.mid(0, 3), (QStringList{"Cars (base class)", "Buses", "All vehicles"}));
    const auto cell = [&](int row, int column) {
        return table.rows.at(static_cast<std::size_t>(row)).cells.value(column);
    };
    // Northbound through (the second group's through, column 5): 20 cars and 1 bus.
    EXPECT_EQ(cell(0, 5), "20");
    EXPECT_EQ(cell(1, 5), "1");
    EXPECT_EQ(cell(2, 5), "21");
    EXPECT_TRUE(page.blocks[0].figures.contains(QStringLiteral("All vehicles 101")))
        << page.blocks[0].figures.toStdString();
}

}  // namespace
}  // namespace corvanta
