// The report tables: pages, keys, rows and every statistic cell against values worked out by hand,
// the row styles, the one-page fitting and label length, and a selection over midnight.

#include "report.h"
#include "design_count_fixture.h"
#include "report_fixtures.h"
#include "report_test_fixture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <string>

namespace corvanta {
namespace {

using testing::At;
using testing::Download;

// The printed row of `title` on `page` as "title|cell|cell|..." in printed column order.
std::string PrintedRow(const PAGE_LLIST& page, const QString& title, bool byApproach = true) {
    const std::vector<std::size_t> order = PrintedColumnOrder(page, byApproach);
    for (const ReportRow& row : page.rows) {
        if (row.time != title) continue;
        QStringList cells{PrintedRowHeader(row)};
        for (std::size_t c : order) cells << row.counts[c];
        return cells.join(u'|').toStdString();
    }
    return "(no row " + title.toStdString() + ")";
}

std::string PrintedHeaders(const PAGE_LLIST& page, bool byApproach = true) {
    QStringList cells;
    for (std::size_t c : PrintedColumnOrder(page, byApproach)) {
        QString cell = PrintedColumnHeader(page.keys[c], byApproach);
        if (byApproach) cell = PrintedApproachHeader(page.keys[c]) + u'/' + cell;
        cells << cell.replace(u'\n', u'^');
    }
    return cells.join(u'|').toStdString();
}

TEST(ReportTest, PagesFollowSetAndMappedDataTypeWithTheSummaryLast) {
    Download d = testing::HandCountedDownload();
    ReportRequest request = testing::HandCountedRequest(d);
    request.options.intersectionSummary = true;
    ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok()) << built.message().toStdString();
    const std::vector<PAGE_LLIST>& pages = built.value().pages;
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].headerTitle, "Vehicles");
    EXPECT_EQ(pages[1].headerTitle, "Trucks - Vehicles");  // the set 5 page stands with its data type
    EXPECT_EQ(pages[2].headerTitle, "Pedestrians");
    EXPECT_EQ(pages[3].headerTitle, "Intersection Summary");
    EXPECT_EQ(pages[1].set, 5);
    EXPECT_EQ(pages[0].columnCount, 3);
    EXPECT_EQ((std::vector<int>{pages[0].columns[0].position, pages[0].columns[2].position}), (std::vector<int>{1, 3}));
    // Width: 3 columns + 2 approaches + the grand total, 40 pixels each, plus 100.
    EXPECT_EQ(pages[0].width, 6 * 40 + 100);
    EXPECT_EQ(built.value().maxPageWidth, 340);
    EXPECT_EQ(built.value().maxPageColumns, 6);

    // "Pedestrians" merged into the main table: one page of both, named by both.
    request.options.includeType[DataType::Pedestrians] = true;
    request.options.intersectionSummary = false;
    built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok());
    ASSERT_EQ(built.value().pages.size(), 2u);
    EXPECT_EQ(built.value().pages[0].headerTitle, "Vehicles + Pedestrians");
    EXPECT_EQ(built.value().pages[0].columnCount, 4);
    EXPECT_EQ(built.value().pages[1].headerTitle, "Trucks - Vehicles + Pedestrians");

    // Only base-set vehicle columns: one page, no summary even when asked.
    request.selection.columns = testing::Ticked(d, {"Northbound Left", "Northbound Thru", "Southbound Right"});
    request.options.intersectionSummary = true;
    built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok());
    ASSERT_EQ(built.value().pages.size(), 1u);
    EXPECT_FALSE(built.value().pages[0].isSummary);
}

TEST(ReportTest, IntervalSubtotalAndStatisticRowsOfAPage) {
    Download d = testing::HandCountedDownload();
    ReportRequest request = testing::HandCountedRequest(d);
    request.options.intervalsPerSubtotal = 2;
    const ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok()) << built.message().toStdString();
    const PAGE_LLIST& page = built.value().pages[0];

    EXPECT_EQ(PrintedHeaders(page), "Northbound/Left|Northbound/Thru|Northbound/Total|Southbound/Right|Grand/Total");
    QStringList times;
    for (const ReportRow& row : page.rows) times << row.time;
    EXPECT_EQ(times.join(u',').toStdString(),
              "07:00,07:15,Subtotal0,07:30,07:45,Subtotal1,08:00,Total,Table %,Intersection %,Approach %,"
              "Total Approach %,Peak Hour,Peak Total,Peak Factor (PHF)");

    const std::pair<const char*, const char*> rows[] = {
        {"07:00", "07:00|10|1|11|0|11"},
        {"Subtotal0", "Subtotal|30|2|32|0|32"},
        {"Subtotal1", "Subtotal|70|2|72|0|72"},
        {"08:00", "08:00|40|1|41|4|45"},
        {"Total", "Total|140|5|145|4|149"},
        // Of the page total 149.
        {"Table %", "Table %|94.0|3.4|97.3|2.7|100.0"},
        // Every cell of the 149 vehicles, so that Left and Thru add up to Northbound.
        {"Intersection %", "Intersection %|94.0|3.4|97.3|2.7|100.0"},
        {"Approach %", "Approach %|96.6|3.4|100.0|100.0|-"},
        {"Total Approach %", "Total Approach %|96.6|3.4|100.0|100.0|-"},
        // Left 10 20 30 40 40: the hour from 07:15 (130, PHF 130 / 160); Thru 1 a quarter: the
        // first hour; Right only 4 at 08:00 (4 / 16); the page 11 21 31 41 45: 138 / 180.
        {"Peak Hour", "Peak Hour|07:15|07:00|07:15|07:15|07:15"},
        {"Peak Total", "Peak Total|130|4|134|4|138"},
        {"Peak Factor (PHF)", "Peak Factor (PHF)|0.8|1.0|0.8|0.3|0.8"},
    };
    for (const auto& [title, expected] : rows)
        EXPECT_EQ(PrintedRow(page, QString::fromLatin1(title)), expected) << title;

    // The trucks page counts nothing: zeros, percentages 0, no peak hour.
    const PAGE_LLIST& trucks = built.value().pages[1];
    EXPECT_EQ(PrintedRow(trucks, "Total"), "Total|0|0");
    EXPECT_EQ(PrintedRow(trucks, "Table %"), "Table %|0|0");
    EXPECT_EQ(PrintedRow(trucks, "Peak Hour"), "Peak Hour|-|-");
    EXPECT_EQ(PrintedRow(trucks, "Peak Factor (PHF)"), "Peak Factor (PHF)|-|-");
}

TEST(ReportTest, IntersectionSummaryByDataTypeAndApproach) {
    Download d = testing::HandCountedDownload();
    ReportRequest request = testing::HandCountedRequest(d);
    request.options.intersectionSummary = true;
    const ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok());
    const PAGE_LLIST& summary = built.value().pages.back();
    ASSERT_TRUE(summary.isSummary);
    // Approach names are cut to the label length M = 40 div 7 = 5, as column names are.
    EXPECT_EQ(PrintedHeaders(summary), "Vehicles/NB|Vehicles/SB|Vehicles/Total|Pedestrians/NB|Grand/Total");
    QStringList times;
    for (const ReportRow& row : summary.rows) times << row.time;
    EXPECT_EQ(times.join(u',').toStdString(),
              "Total,Intersection %,Total Approach %,Peak Hour,Peak Total,Peak Factor (PHF)");
    EXPECT_EQ(PrintedRow(summary, "Total"), "Total|145|4|149|2|151");
    EXPECT_EQ(PrintedRow(summary, "Intersection %"), "Intersection %|96.0|2.6|98.7|1.3|100.0");
    // Of each approach's counts of every data type: Northbound 145 vehicles and 2 pedestrians.
    EXPECT_EQ(PrintedRow(summary, "Total Approach %"), "Total Approach %|98.6|100.0|-|1.4|-");
    EXPECT_EQ(PrintedRow(summary, "Peak Hour"), "Peak Hour|07:15|07:15|07:15|07:00|07:15");
    EXPECT_EQ(PrintedRow(summary, "Peak Total"), "Peak Total|134|4|138|2|138");
    EXPECT_EQ(PrintedRow(summary, "Peak Factor (PHF)"), "Peak Factor (PHF)|0.8|0.3|0.8|0.3|0.8");
}

TEST(ReportTest, CellKeysAndTheirOrderWithAndWithoutApproaches) {
    Download d = testing::HandCountedDownload();
    ReportRequest request = testing::HandCountedRequest(d);
    ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok());
    const PAGE_LLIST& page = built.value().pages[0];
    // Cell order: the columns, one approach total (Southbound has a single column), the grand total.
    std::vector<std::pair<std::string, std::string>> keys;
    for (const ReportColumnKey& key : page.keys)
        keys.emplace_back(key.approach.toStdString(), key.column.toStdString());
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::string>>{{"1Northbound", "0001Left"},
                                                                      {"1Northbound", "0002Thru"},
                                                                      {"2Southbound", "0003Right"},
                                                                      {"1Northbound", "ZZTotal"},
                                                                      {"ZGrand", "ZZTotal"}}));
    const std::vector<ReportCell> cells = PageCells(page);
    ASSERT_EQ(cells.size(), page.rows.size() * 5);
    EXPECT_EQ(cells[0], (ReportCell{"07:00", "0001Left", "1Northbound", "10"}));
    EXPECT_EQ(cells[4], (ReportCell{"07:00", "ZZTotal", "ZGrand", "11"}));

    // Without approaches: the approach name over the name, only the grand total.
    request.options.byApproach = false;
    request.options.approachPercentRow = false;
    request.options.totalApproachPercentRow = false;
    built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok());
    const PAGE_LLIST& plain = built.value().pages[0];
    ASSERT_EQ(plain.keys.size(), 4u);
    // M = 40 div 7 = 5: approach names abbreviated by rule rather than cut.
    EXPECT_EQ(plain.keys[0].column, "NB\r\nLeft");
    EXPECT_EQ(PrintedHeaders(plain, false), "NB^Left|NB^Thru|SB^Right|Total");
    EXPECT_EQ(PrintedRow(plain, "Total", false), "Total|140|5|4|149");
    EXPECT_EQ(PrintedRow(plain, "Intersection %", false), "Intersection %|92.7|3.3|2.6|98.7");
}

TEST(ReportTest, OnePageFittingShrinksColumnsAndCutsLongNames) {
    EXPECT_EQ(FitColumns(60, true, 20 * 60 + 100, 20), (ColumnFit{45, 6}));  // (1018.2 - 100) / 20
    EXPECT_EQ(FitColumns(60, false, 20 * 60 + 100, 20), (ColumnFit{60, 8}));
    EXPECT_EQ(FitColumns(40, true, 900, 20), (ColumnFit{40, 5}));  // it fits already
    EXPECT_EQ(FitColumns(120, true, 1019, 8), (ColumnFit{114, 16}));

    // 18 columns without an approach: 18 + 1 approach + the grand total = 20 cells.
    Download d(18);
    for (int b = 1; b <= 18; ++b)
        d.Define(0, b, kButtonTally, QStringLiteral("Movement %1").arg(b).toLatin1().constData());
    d.Run("07:00").Press(1, "07:01").Marker(16, "07:59");
    ReportRequest request = ProposeReportRequest(d.Source(), 0, {});
    request.options.columnWidth = 60;
    request.options.onePage = true;
    const ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(built.value().maxPageColumns, 20);
    EXPECT_EQ(built.value().fit, (ColumnFit{45, 6}));
    EXPECT_EQ(built.value().pages[0].keys[0].column, "0001Movem...");
    EXPECT_EQ(PrintedColumnHeader(built.value().pages[0].keys[0], true), "Movem...");
    EXPECT_EQ(PrintedApproachHeader(built.value().pages[0].keys[0]), "Other");
}

TEST(ReportTest, RowStylesByIndex) {
    struct Case {
        const char* time;
        std::size_t r;
        int every;
        RowStyle style;
    };
    const RowStyle plain{}, shaded{false, false, true}, boldIndex{true, false, false}, tall{true, true, false},
        tallShaded{true, true, true};
    const Case cases[] = {
        // Subtotal every 4: rows 0..3 intervals, 4 the subtotal; (r + 1) mod 5 even is silver.
        {"07:00", 0, 4, plain},
        {"07:15", 1, 4, shaded},
        {"07:30", 2, 4, plain},
        {"07:45", 3, 4, shaded},
        {"Subtotal0", 4, 4, tall},
        {"08:00", 5, 4, plain},
        {"08:15", 6, 4, shaded},
        {"08:30", 9, 4, boldIndex},  // at a subtotal's place without one
        {"Total", 11, 4, tallShaded},
        {"Total", 12, 4, tall},
        // No subtotals: odd rows silver.
        {"07:00", 0, 0, plain},
        {"07:15", 1, 0, shaded},
        {"Total", 3, 0, tallShaded},
        // Statistic rows other than "Total" are neither bold nor shaded.
        {"Table %", 1, 0, plain},
        {"Intersection %", 3, 4, plain},
        {"Approach %", 5, 0, plain},
        {"Total Approach %", 1, 0, plain},
        {"Peak Hour", 3, 0, plain},
        {"Peak Total", 9, 4, plain},
        {"Peak Factor (PHF)", 1, 2, plain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowStyleOf(QString::fromLatin1(c.time), c.r, c.every), c.style) << c.time << " r=" << c.r;
}

TEST(ReportTest, SelectionOverMidnightKeepsItsDaysApart) {
    Download d(18);
    d.Define(0, 1, kButtonTally, "Left", 1).Approach(1, "Northbound");
    d.Run("23:30").Press(1, "23:31").Press(1, "23:50").Press(1, "+1 00:05").Press(1, "+1 00:40");
    d.Marker(16, "+1 00:44");
    ReportRequest request = ProposeReportRequest(d.Source(), 1, {});
    request.options.intervalsPerSubtotal = 0;
    const ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok()) << built.message().toStdString();
    const PAGE_LLIST& page = built.value().pages[0];
    std::vector<std::string> intervals;
    for (const ReportRow& row : page.rows) {
        if (row.kind != RowKind::Interval) continue;
        intervals.push_back((row.dayLabel.isEmpty() ? "" : "[" + row.dayLabel.toStdString() + "] ") +
                            row.time.toStdString() + "=" + row.counts[0].toStdString());
    }
    EXPECT_EQ(intervals, (std::vector<std::string>{"[Thursday 05/03/2015] 23:30=1", "23:45=1",
                                                   "[Friday 06/03/2015] 00:00=1", "00:15=0", "00:30=1"}));
    const QString text = ReportText(built.value());
    EXPECT_TRUE(text.contains("Thursday 05/03/2015\n23:30\t1\t1\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Friday 06/03/2015\n00:00\t1\t1\n")) << text.toStdString();
    EXPECT_EQ(built.value().studyDate, "Thursday 05 March, 2015");
}

TEST(ReportTest, PeakWindowsStartAtTheFirstIntervalBoundary) {
    // A study started at 07:07: its 07:07 row holds 8 minutes. A window that held it would be a
    // 53-minute "hour" (30 + 10 + 10 + 10 = 60 from 07:07) with a PHF taken from an 8-minute count.
    Download d(18);
    d.Define(0, 1, kButtonTally, "Left", 1).Approach(1, "Northbound");
    d.Run("07:07");
    for (const char* clock : {"07:08", "07:20", "07:35", "07:50", "08:05"}) {
        const int presses = clock == std::string("07:08") ? 30 : 10;
        for (int i = 0; i < presses; ++i) d.Press(1, Download::Seconds(clock) + i * 0.5);
    }
    d.Marker(16, "08:14:30");
    ReportRequest request = ProposeReportRequest(d.Source(), 0, {});
    request.options.intervalsPerSubtotal = 0;
    const ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok()) << built.message().toStdString();
    const PAGE_LLIST& page = built.value().pages[0];
    // The rows stay as they are, the short one first.
    EXPECT_EQ(page.rows.front().time, "07:07");
    EXPECT_EQ(page.rows.front().counts[0], "30");
    EXPECT_EQ(PrintedRow(page, "Peak Hour"), "Peak Hour|07:15|07:15");
    EXPECT_EQ(PrintedRow(page, "Peak Total"), "Peak Total|40|40");
    EXPECT_EQ(PrintedRow(page, "Peak Factor (PHF)"), "Peak Factor (PHF)|1.0|1.0");

    // Without a whole hour after the boundary there are no peak rows at all.
    request.selection.to = {request.selection.to.date, 7, 59};
    const ReportOutcome shorter = BuildReport(d.Source(), request);
    ASSERT_TRUE(shorter.ok());
    EXPECT_FALSE(shorter.value().options.peakHour);
}

TEST(ReportTest, IntersectionPercentRowAddsUpAndPhfDecimals) {
    // Trucks on a page of their own: every Intersection % cell of a page takes the same
    // denominator, so an approach's movements add up to its total.
    const Download d = testing::DesignDownload();
    ReportRequest request = testing::HandCountedRequest(d);
    request.options.phfDecimals = 2;
    const ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok()) << built.message().toStdString();
    int checkedPages = 0;
    for (const PAGE_LLIST& page : built.value().pages) {
        if (page.dataType != 1) continue;
        ++checkedPages;
        SCOPED_TRACE(page.headerTitle.toStdString());
        const ReportRow* row = nullptr;
        for (const ReportRow& r : page.rows)
            if (r.time == "Intersection %") row = &r;
        ASSERT_NE(row, nullptr);
        std::map<QString, double> movements, totals;
        double grand = -1;
        for (std::size_t c = 0; c < page.keys.size(); ++c) {
            const double value = row->counts[c].toDouble();
            if (page.keys[c].approach == "ZGrand")
                grand = value;
            else if (page.keys[c].total)
                totals[page.keys[c].approach] = value;
            else
                movements[page.keys[c].approach] += value;
        }
        double sumOfApproaches = 0;
        for (const auto& [approach, sum] : movements) {
            const double total = totals.count(approach) ? totals[approach] : sum;
            EXPECT_NEAR(sum, total, 0.15) << approach.toStdString();
            sumOfApproaches += total;
        }
        EXPECT_NEAR(sumOfApproaches, grand, 0.25);
        for (const ReportRow& r : page.rows)
            if (r.time == "Peak Factor (PHF)")
                for (const QString& cell : r.counts)
                    if (cell != "-") {
                        EXPECT_EQ(cell.size() - cell.indexOf(u'.'), 3) << cell.toStdString();
                    }
    }
    EXPECT_EQ(checkedPages, 2);  // the vehicles and the trucks
    // 07:15-08:15 holds 252 base-set vehicles, the busiest quarter 72: 252 / 288.
    EXPECT_EQ(PrintedRow(built.value().pages[0], "Peak Factor (PHF)")
                  .substr(PrintedRow(built.value().pages[0], "Peak Factor (PHF)").rfind('|') + 1),
              "0.88");
}

TEST(ReportTest, ReportVariablesAndText) {
    Download d = testing::HandCountedDownload();
    ReportRequest request = testing::HandCountedRequest(d);
    request.options.intervalsPerSubtotal = 0;
    request.texts.reportTitle.clear();
    request.texts.companyName = "Stelvora Traffic";
    const ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok());
    const ReportData& r = built.value();
    EXPECT_EQ(r.reportTitle, "Standard Report");
    EXPECT_EQ(r.unitTypeVersion, "Quadrelite-18 V3.04");
    EXPECT_EQ(r.unitSerialNumber, "1234567890");
    EXPECT_EQ(r.printedDateTime, "03/05/15 at 12:30");
    EXPECT_EQ(r.studyDate, "Thursday March 05, 2015");
    EXPECT_EQ(r.intervalText, "15 minutes");
    EXPECT_EQ(r.location, "Main St / 5th");
    EXPECT_TRUE(r.programName.startsWith("Corvanta v"));

    const QStringList lines = ReportText(r).split(u'\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "Vehicles");
    EXPECT_EQ(lines[1], "\tNorthbound\t\t\tSouthbound\tGrand");
    EXPECT_EQ(lines[2], "\tLeft\tThru\tTotal\tRight\tTotal");
    EXPECT_EQ(lines[3], "07:00\t10\t1\t11\t0\t11");
    EXPECT_TRUE(lines.contains("Peak Factor (PHF)\t0.8\t1.0\t0.8\t0.3\t0.8"));

    // A 14-button unit prints its model and firmware as they come.
    Download small(14);
    small.Define(0, 1, kButtonTally, "Left").Run("07:00").Press(1, "07:01").Marker(16, "07:20");
    const ReportOutcome fourteen = BuildReport(small.Source(), ProposeReportRequest(small.Source(), 0, {}));
    ASSERT_TRUE(fourteen.ok());
    EXPECT_EQ(fourteen.value().unitTypeVersion, "QuadreliteV3.04");
}

TEST(ReportTest, RefusesWhatCannotBeReported) {
    Download d = testing::HandCountedDownload();
    struct Case {
        const char* what;
        std::function<void(ReportRequest&)> change;
    };
    const Case cases[] = {
        {"interval 0", [](ReportRequest& r) { r.selection.intervalMinutes = 0; }},
        {"interval 61", [](ReportRequest& r) { r.selection.intervalMinutes = 61; }},
        {"no column",
         [](ReportRequest& r) {
             for (ColumnItem& c : r.selection.columns) c.ticked = false;
         }},
        {"stop before start",
         [](ReportRequest& r) {
             r.selection.to = {r.selection.from.date, 6, 0};
         }},
        {"no date", [](ReportRequest& r) { r.selection.from.date = QDate(); }},
    };
    for (const Case& c : cases) {
        ReportRequest request = testing::HandCountedRequest(d);
        c.change(request);
        const ReportOutcome built = BuildReport(d.Source(), request);
        EXPECT_FALSE(built.ok()) << c.what;
        EXPECT_EQ(built.code(), StatusCode::kInvalid) << c.what;
        EXPECT_FALSE(built.message().isEmpty()) << c.what;
        EXPECT_THROW((void)built.value(), std::bad_optional_access) << c.what;  // nothing was built
    }
}

TEST(ReportTest, DialogRulesDecideTheRunOptions) {
    ReportOptions ticked;
    ticked.MainIncludeType2 = ticked.MainIncludeType3 = true;
    const DataTypeSet present{false, true, false, false};
    ReportRunOptions o = ReportRunOptionsFor(ticked, true, "15", present);
    EXPECT_EQ(o.includeType,
              (DataTypeSet{false, true, false, false}));  // no type 3 among the columns: its box is disabled
    EXPECT_TRUE(o.intersectionSummary);
    EXPECT_EQ(o.intervalsPerSubtotal, 4);
    EXPECT_TRUE(o.peakHourFactor);

    ticked.GroupByApproach = false;
    ticked.Subtotals = false;
    o = ReportRunOptionsFor(ticked, true, "60", present);
    EXPECT_FALSE(o.intersectionSummary);
    EXPECT_FALSE(o.approachPercentRow);
    EXPECT_FALSE(o.totalApproachPercentRow);
    EXPECT_EQ(o.intervalsPerSubtotal, 0);
    EXPECT_TRUE(o.peakHour);
    EXPECT_FALSE(o.peakHourFactor);  // 60 minutes: no PHF
    EXPECT_FALSE(ReportRunOptionsFor(ticked, false, "7", present).peakHour);
    EXPECT_EQ(SubtotalIntervalOf("x"), 4);
    EXPECT_EQ(SubtotalIntervalOf("6"), 6);
}

}  // namespace
}  // namespace corvanta
