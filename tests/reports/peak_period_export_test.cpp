// The peak-period figures as the report's text lines and as the long CSV, for the count with
// trucks worked out by hand in design_count_fixture.h.

#include "peak_period_export.h"
#include "design_count_fixture.h"
#include "report.h"
#include "report_test_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

namespace corvanta {
namespace {

using testing::DesignDownload;
using testing::Download;

PeakPeriodSummary Summary(const Download& d, const PeakPeriodList& periods) {
    ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
    request.intervalMinutes = 15;
    const StatusOr<PeakPeriodSummary> outcome = PeakPeriodsOfSelection(d.Source(), request, periods);
    EXPECT_TRUE(outcome.ok()) << outcome.message().toStdString();
    return outcome.ok() ? *outcome : PeakPeriodSummary{};
}

const PeakPeriodList kAmPm = {{QStringLiteral("AM"), 7 * 60, 9 * 60}, {QStringLiteral("PM"), 15 * 60, 19 * 60}};

const char* const kTextLines =
    "Period\tPeak hour\tAll vehicles\tPHF\tHV%\tPeriod total\n"
    "AM\t07:15-08:15\t262\t0.85\t3.8\t391\n"
    "PM\tnot counted\n"
    "\n"
    "Period\tApproach\tMovement\tVolume\tPHF\tHV%\n"
    "AM\tNorthbound\tLeft\t36\t0.75\t0.0\n"
    "AM\tNorthbound\tThru\t143\t0.81\t5.6\n"
    "AM\tNorthbound\tRight\t16\t1.00\t0.0\n"
    "AM\tSouthbound\tLeft\t4\t1.00\t0.0\n"
    "AM\tSouthbound\tThru\t40\t1.00\t0.0\n"
    "AM\tSouthbound\tRight\t0\t-\t-\n"
    "AM\tEastbound\tLeft\t0\t-\t-\n"
    "AM\tEastbound\tThru\t0\t-\t-\n"
    "AM\tEastbound\tRight\t14\t0.88\t14.3\n"
    "AM\tWestbound\tLeft\t8\t1.00\t0.0\n"
    "AM\tWestbound\tThru\t0\t-\t-\n"
    "AM\tWestbound\tRight\t0\t-\t-\n";

TEST(PeakPeriodExportTest, TextLinesOfEachPeriodAndPlacedMovement) {
    const Download d = DesignDownload();
    EXPECT_EQ(PeakPeriodTextLines(Summary(d, kAmPm), QStringLiteral(".")).toStdString(), kTextLines);
    // The system's decimal separator is the tables' one.
    EXPECT_TRUE(PeakPeriodTextLines(Summary(d, kAmPm), QStringLiteral(",")).contains(u"\t0,85\t3,8\t391"));
}

TEST(PeakPeriodExportTest, ReportTextCarriesTheLinesOnlyWithTheEngineersPages) {
    const Download d = DesignDownload();
    ReportRequest request = testing::HandCountedRequest(d);
    request.options.periods = kAmPm;
    const struct {
        bool summary, diagram, chart, lines;
    } cases[] = {{false, false, false, false},
                 {true, false, false, true},
                 {false, true, false, true},
                 {false, false, true, false}};
    for (const auto& c : cases) {
        request.options.summaryPages = c.summary;
        request.options.diagram = c.diagram;
        request.options.chart = c.chart;
        const ReportOutcome outcome = BuildReport(d.Source(), request);
        ASSERT_TRUE(outcome.ok()) << outcome.message().toStdString();
        const QString text = ReportText(outcome.value());
        EXPECT_EQ(text.endsWith(QLatin1String("\n\n") + QLatin1String(kTextLines)), c.lines)
            << c.summary << c.diagram << c.chart;
        EXPECT_EQ(text.contains(QLatin1String("Peak hour")), c.lines);
    }
}

TEST(PeakPeriodExportTest, CsvRowsPerPeriodMovementAndClass) {
    const Download d = DesignDownload();
    const QByteArray csv = PeakPeriodCsvBytes(Summary(d, kAmPm));
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_TRUE(csv.endsWith("\r\n"));
    // Header, 12 movements x (All, Base, Trucks), 4 approach totals, bicycles, pedestrians and the
    // intersection; the PM is not counted and has no rows.
    EXPECT_EQ(lines.size() - 1, 1 + 36 + 4 + 3);
    EXPECT_EQ(lines[0], "Period,Peak start,Peak end,Approach,Movement,Class,Volume,PHF,HV%\r");
    const char* const expected[] = {
        "AM,2015-03-05 07:15,2015-03-05 08:15,Northbound,Thru,All,143,0.81,5.6\r\n"
        "AM,2015-03-05 07:15,2015-03-05 08:15,Northbound,Thru,Base,135,0.84,\r\n"
        "AM,2015-03-05 07:15,2015-03-05 08:15,Northbound,Thru,Trucks,8,0.50,\r\n",
        "AM,2015-03-05 07:15,2015-03-05 08:15,Northbound,Total,All,195,0.81,4.1\r\n",
        "AM,2015-03-05 07:15,2015-03-05 08:15,Southbound,Right,All,0,-,-\r\n",
        "AM,2015-03-05 07:15,2015-03-05 08:15,Eastbound,Total,All,14,0.88,14.3\r\n"
        "AM,2015-03-05 07:15,2015-03-05 08:15,Eastbound,Bicycles,All,2,,\r\n",
        "AM,2015-03-05 07:15,2015-03-05 08:15,South leg,Pedestrians,All,3,,\r\n"
        "AM,2015-03-05 07:15,2015-03-05 08:15,Intersection,Intersection,All,262,0.85,3.8\r\n",
    };
    for (const char* rows : expected) EXPECT_TRUE(csv.contains(rows)) << rows;
    EXPECT_TRUE(csv.endsWith("Intersection,Intersection,All,262,0.85,3.8\r\n"));

    // Names with a quote or a comma keep their own cell.
    PeakPeriodSummary quoted = Summary(d, {{QStringLiteral("Early \"AM\", school"), 7 * 60, 9 * 60}});
    EXPECT_TRUE(PeakPeriodCsvBytes(quoted).contains("\r\n\"Early \"\"AM\"\", school\",2015-03-05 07:15,"));
}

// The whole file as it is written: UTF-8 text (a period's name beyond ASCII), CR LF line ends, and
// a name with a comma and quotes in one quoted cell.
TEST(PeakPeriodExportTest, CsvBytesAreTheGoldenFile) {
    const Download d = DesignDownload();
    const PeakPeriodList periods = {{QString::fromUtf8("Früh \"AM\", Schule"), 7 * 60, 9 * 60},
                                    {QStringLiteral("PM"), 15 * 60, 19 * 60}};
    QFile golden(QStringLiteral(REPORTS_GOLDEN_DIR "/peak_periods.csv"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << "missing golden file peak_periods.csv";
    EXPECT_EQ(PeakPeriodCsvBytes(Summary(d, periods)), golden.readAll());
}

}  // namespace
}  // namespace corvanta
