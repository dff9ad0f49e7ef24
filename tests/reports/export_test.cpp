#include "export.h"
#include "csv_export.h"
#include "file_bytes.h"
#include "report_fixtures.h"
#include "utdf_export.h"
#include "windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace corvanta {
namespace {

using testing_files::ReadAll;

using testing::Download;

QByteArray Golden(const char* name) {
    const QByteArray bytes = ReadAll(QStringLiteral(REPORTS_GOLDEN_DIR "/") + QString::fromLatin1(name));
    EXPECT_FALSE(bytes.isEmpty()) << "missing golden file " << name;
    return bytes;
}

QDate FixtureDate() { return QDate(testing::kYear, testing::kMonth, testing::kDay); }

// The fixture of the golden files: a 14-button count at Main St & 1st Ave on Thursday 5 March
// 2015, from 07:00 to its Stop at 07:55, followed by a second study (Run 08:30, one press) that
// no export of the first may count.
//
// Buttons: 1-3 Left/Thru/Right of Northbound, 4-6 of Southbound, 7-9 of Eastbound, 10-12 of
// Westbound, 13 "Trucks" (Shift), 14 "Undo". Under Trucks, buttons 1-3 count Northbound trucks.
//
// The presses and how each was counted by hand into the 15-minute intervals:
//   07:00  NBL 07:01, NBL 07:03:30, NBT 07:05:10 (+1/128 s), SBT 07:07, EBR 07:12,
//          Trucks 07:13 then NBT 07:13:01 (a truck: Trucks NBT)       -> NBL 2 NBT 1 SBT 1 EBR 1 Tr-NBT 1 = 6
//   07:15  NBT 07:16, NBT 07:17, Undo 07:17:30 (takes one NBT back),
//          WBL 07:20, WBL 07:29:59.5                                  -> NBT 1 WBL 2 = 3
//   07:30  nothing                                                    -> 0
//   07:45  SBL 07:46, Trucks 07:50 then NBL 07:50:01 (Trucks NBL)     -> SBL 1 Tr-NBL 1 = 2
//   Stop at 07:55 ends the count; the next study's press at 08:31 is never counted.
// 30-minute intervals add pairs of these: 07:00 = NBL 2 NBT 2 SBT 1 EBR 1 WBL 2 Tr-NBT 1,
// 07:30 = SBL 1 Tr-NBL 1. One hour from 07:00 holds every base-set press: NBL 2 NBT 2 SBL 1
// SBT 1 EBR 1 WBL 2 (UTDF writes base-set counters only); 08:00 holds nothing.
// Time stamps are seconds after the Run at 07:00 (07:05:10 + 1/128 s is 310.0078125, written
// to six decimals as 310.007813).
Download GoldenDownload() {
    Download d(14);
    d.Approach(1, "Northbound").Approach(2, "Southbound").Approach(3, "Eastbound").Approach(4, "Westbound");
    const char* movements[] = {"Left", "Thru", "Right"};
    for (int b = 1; b <= 12; ++b) d.Define(0, b, kButtonTally, movements[(b - 1) % 3], (b - 1) / 3 + 1, b);
    d.Define(0, 13, kButtonShift, "Trucks", 0, 13);
    d.Define(0, 14, kButtonUndo, "Undo", 0, 14);
    for (int b = 1; b <= 3; ++b) d.Define(13, b, kButtonShiftedTally, movements[b - 1], 1, 14 + b);
    SetHeaderLocation(d.header, QStringLiteral("Main St & 1st Ave"));
    SetHeaderComments(d.header, QStringLiteral("1234"));
    d.unit.mainHeader = d.header;

    d.Run("07:00");
    d.Press(1, "07:01").Press(1, "07:03:30").Press(2, "07:05:10.0078125").Press(5, "07:07").Press(9, "07:12");
    d.Press(13, "07:13").Press(2, "07:13:01");
    d.Press(2, "07:16").Press(2, "07:17").Press(14, "07:17:30").Press(10, "07:20").Press(10, "07:29:59.5");
    d.Press(4, "07:46").Press(13, "07:50").Press(1, "07:50:01");
    d.Marker(16, "07:55");
    d.Run("08:30").Press(1, "08:31");
    return d;
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A name in the test's folder; an absolute path stays as it is.
    QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // The request of the golden files: 07:00 to 07:59 on the fixture day, English, every column.
    ExportRequest Request(const Download& d, ExportType type, const QString& name) const {
        ExportRequest request;
        request.type = type;
        request.fileName = Path(name);
        request.from = {FixtureDate(), 7, 0};
        request.to = {FixtureDate(), 7, 59};
        request.intervalMinutes = 15;
        request.splitShifted = false;
        request.includeTotals = false;
        request.nodeNumber = ProposedNodeNumber(d.studies[0].header);
        request.columns = ListColumnCandidates(d.studies[0].header).items;
        return request;
    }

    QTemporaryDir dir_;
};

TEST_F(ExportTest, GoldenFiles) {
    const Download d = GoldenDownload();
    {
        SCOPED_TRACE("standard, English, totals");
        ExportRequest request = Request(d, ExportType::CsvStandard, QStringLiteral("standard.csv"));
        request.includeTotals = true;
        const ExportOutcome outcome = ExportStudy(d.Source(), request);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message().toStdString();
        EXPECT_EQ(outcome.writtenFiles, QStringList{request.fileName});
        EXPECT_EQ(ReadAll(request.fileName), Golden("standard_english_totals.csv"));
    }
    {
        SCOPED_TRACE("standard, Metric, split with totals of each file's own columns");
        ExportRequest request = Request(d, ExportType::CsvStandard, QStringLiteral("split.csv"));
        request.measure = 1;
        request.splitShifted = true;
        request.includeTotals = true;
        const ExportOutcome outcome = ExportStudy(d.Source(), request);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message().toStdString();
        EXPECT_EQ(outcome.writtenFiles, (QStringList{Path("split.csv"), Path("split_Trucks.csv")}));
        EXPECT_EQ(ReadAll(Path("split.csv")), Golden("standard_metric_split.csv"));
        EXPECT_EQ(ReadAll(Path("split_Trucks.csv")), Golden("standard_metric_split_Trucks.csv"));
    }
    {
        SCOPED_TRACE("variation #1, 30-minute intervals");
        ExportRequest request = Request(d, ExportType::CsvVariation1, QStringLiteral("variation.csv"));
        request.intervalMinutes = 30;
        const ExportOutcome outcome = ExportStudy(d.Source(), request);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message().toStdString();
        EXPECT_EQ(ReadAll(request.fileName), Golden("variation1_30min.csv"));
    }
    {
        SCOPED_TRACE("time stamps: selection, interval and columns play no part");
        ExportRequest request = Request(d, ExportType::CsvTimestamps, QStringLiteral("stamps.csv"));
        request.intervalMinutes = 0;
        request.from = {};
        request.columns.clear();
        const ExportOutcome outcome = ExportStudy(d.Source(), request);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message().toStdString();
        EXPECT_EQ(ReadAll(request.fileName), Golden("timestamps.csv"));
    }
    {
        SCOPED_TRACE("UTDF, 15 minutes, node from the comments");
        ExportRequest request = Request(d, ExportType::Utdf, QStringLiteral("tmc.vol"));
        request.measure = 1;  // UTDF dates are month first whatever the setting
        const ExportOutcome outcome = ExportStudy(d.Source(), request);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message().toStdString();
        EXPECT_EQ(ReadAll(request.fileName), Golden("utdf_15.vol"));
    }
    {
        SCOPED_TRACE("UTDF, 60 minutes, 07:00 to 08:59");
        ExportRequest request = Request(d, ExportType::Utdf, QStringLiteral("tmc60.vol"));
        request.utdfIntervalMinutes = 60;
        request.to = {FixtureDate(), 8, 59};
        const ExportOutcome outcome = ExportStudy(d.Source(), request);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message().toStdString();
        EXPECT_EQ(ReadAll(request.fileName), Golden("utdf_60.vol"));
    }
}

TEST_F(ExportTest, UtdfVolumesIncludeShiftedClassesWhenAsked) {
    // The golden count's trucks (a Trucks NBT at 07:13, a Trucks NBL at 07:50) join their
    // movements; everything else is the base-set file.
    const Download d = GoldenDownload();
    ExportRequest request = Request(d, ExportType::Utdf, QStringLiteral("all.vol"));
    request.utdfAllClasses = true;
    const ExportOutcome outcome = ExportStudy(d.Source(), request);
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message().toStdString();
    QByteArray expected = Golden("utdf_15.vol");
    expected.replace("03/05/15,0700,1234,2,1,0,", "03/05/15,0700,1234,2,2,0,");
    expected.replace("03/05/15,0745,1234,0,0,0,1,", "03/05/15,0745,1234,1,0,0,1,");
    EXPECT_EQ(ReadAll(request.fileName), expected);

    // Off by default, as the proposal takes it from the export options.
    EXPECT_FALSE(ProposeExportRequest(d.Source(), ExportOptions{}, 0).utdfAllClasses);
    ExportOptions all;
    all.UtdfAllClasses = true;
    EXPECT_TRUE(ProposeExportRequest(d.Source(), all, 0).utdfAllClasses);
}

TEST_F(ExportTest, StopMinuteIsIncludedToItsLastSecond) {
    const Download d = GoldenDownload();
    ExportRequest request = Request(d, ExportType::CsvStandard, QStringLiteral("hour.csv"));
    request.to = {FixtureDate(), 8, 0};
    ASSERT_TRUE(ExportStudy(d.Source(), request).status.ok());
    const QList<QByteArray> lines = ReadAll(request.fileName).split('\n');
    QList<QByteArray> times;
    for (const QByteArray& line : lines)
        if (line.startsWith("03/05/15 ")) times << line.mid(9, 5);
    EXPECT_EQ(times, (QList<QByteArray>{"07:00", "07:15", "07:30", "07:45", "08:00"}));
}

TEST_F(ExportTest, AdjustmentMovesSelectionAndStudyTogether) {
    const Download d = GoldenDownload();
    ExportRequest request = Request(d, ExportType::CsvStandard, QStringLiteral("adjusted.csv"));
    // The study really ran from 07:10. The typed selection 07:00 to 07:59 moves with it to 07:10
    // to 08:09:59, so the first interval is 07:10 to 07:15 (study times 07:00 to 07:05: NBL 2)
    // and 07:15 holds study times 07:05 to 07:20 (NBT 3 less the undone one, SBT, EBR, Tr-NBT).
    request.adjustmentMinutes = 10;
    ASSERT_TRUE(ExportStudy(d.Source(), request).status.ok());
    const QByteArray bytes = ReadAll(request.fileName);
    EXPECT_TRUE(bytes.contains("\"Start Time:\",\"07:10\"\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n03/05/15 07:10,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n03/05/15 07:15,0,2,0,0,1,0,0,0,1,0,0,0,0,1,0\r\n"));
    // SBL at 07:56 falls in 07:45, the truck at 08:00:01 in 08:00.
    EXPECT_TRUE(bytes.endsWith(
        "\r\n03/05/15 07:45,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0\r\n03/05/15 08:00,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0\r\n"));
}

// Split files: a layout of 18 buttons with shift buttons 3, 5 and 6.
Download SplitDownload() {
    Download d(18);
    d.Define(0, 1, kButtonTally, "Left", 0, 1);
    d.Define(0, 3, kButtonShift, "A/B", 0, 3);
    d.Define(0, 5, kButtonShift, "Heavy", 0, 5);
    d.Define(0, 6, kButtonShiftLock, "Heavy", 0, 6);
    d.Define(3, 1, kButtonShiftedTally, "Left", 0, 4);
    d.Define(5, 1, kButtonShiftedTally, "Left", 0, 5);
    d.Define(6, 1, kButtonShiftedTally, "Left", 0, 6);
    d.Run("07:00").Press(1, "07:01").Press(3, "07:02").Press(1, "07:03");
    // The study's own header names shift 3 differently: file names come from the main header.
    SetButtonName(d.studies[0].header.sets[0][2], QStringLiteral("Study name"));
    return d;
}

TEST_F(ExportTest, SplitFilesByButtonSet) {
    struct Case {
        const char* name;
        std::vector<int> tickedSets;  // sets whose column stays ticked
        QStringList files;
    };
    const Case cases[] = {
        {"sets 0 and 3: the chosen name, then the shift button's name with / replaced",
         {0, 3},
         {"count.csv", "count_A_B.csv"}},
        {"no base-set column: the first set with columns takes the chosen name",
         {3, 5},
         {"count.csv", "count_Heavy.csv"}},
        {"two shift buttons of one name: the later file gets its set number",
         {0, 5, 6},
         {"count.csv", "count_Heavy.csv", "count_Heavy_6.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Download d = SplitDownload();
        QTemporaryDir dir;
        ExportRequest request = Request(d, ExportType::CsvStandard, dir.filePath("count.csv"));
        request.splitShifted = true;
        for (ColumnItem& item : request.columns)
            item.ticked = std::find(c.tickedSets.begin(), c.tickedSets.end(), item.slot / 18) != c.tickedSets.end();
        const ExportOutcome outcome = ExportStudy(d.Source(), request);
        ASSERT_TRUE(outcome.status.ok()) << outcome.status.message().toStdString();
        QStringList expected;
        for (const QString& file : c.files) expected << dir.filePath(file);
        EXPECT_EQ(outcome.writtenFiles, expected);
        QStringList onDisk = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        QStringList names = c.files;
        names.sort();
        EXPECT_EQ(onDisk, names);
    }
    EXPECT_EQ(SplitFileName(QStringLiteral("out/x.y/report"), QStringLiteral("T")),
              QStringLiteral("out/x.y/report_T.csv"));
    EXPECT_EQ(SplitFileName(QStringLiteral("a.b.csv"), QStringLiteral("<T>")), QStringLiteral("a.b__T_.csv"));
}

TEST_F(ExportTest, TimestampsFormatsAndFirstStop) {
    Download d(18);
    d.Define(0, 1, kButtonTally, "Left");
    d.Run("07:00").Press(1, 3600 + 2.015625).Press(1, 3600 + 12.5).Press(0, 3600 + 3.0);
    d.Marker(17, "07:01").Marker(16, "07:02");  // a time-out ends the file as a Stop does
    d.Press(1, "07:03");
    d.Marker(19, "07:04");
    const QByteArray bytes = TimestampCsvBytes(d.Source(), Request(d, ExportType::CsvTimestamps, "t.csv"));
    const QByteArray body = bytes.mid(bytes.indexOf("\"Description\"\r\n") + 15);
    EXPECT_EQ(body, QByteArray("0,15,\"Run\"\r\n"
                               "2.015625,1,\"Left\"\r\n"
                               "12.5,1,\"Left\"\r\n"
                               "3,25,\"Unknown\"\r\n"
                               "60,17,\"Timed out\"\r\n"));
    // Other descriptions, and a comma decimal separator quoted so it keeps its cell.
    Download e(18);
    e.Run("07:00").Marker(19, "07:00:00.5").Marker(18, "07:01");
    ExportRequest request = Request(e, ExportType::CsvTimestamps, "t.csv");
    request.locale = QLocale(QLocale::German, QLocale::Germany);
    const QByteArray other = TimestampCsvBytes(e.Source(), request);
    EXPECT_TRUE(
        other.endsWith("\"0,5\",19,\"UART deactivated (unit disconnected from the PC)\"\r\n"
                       "60,18,\"UART activated (unit connected to the PC)\"\r\n"))
        << other.toStdString();
}

TEST_F(ExportTest, RefusesBadRequestsWithoutWriting) {
    const Download d = GoldenDownload();
    struct Case {
        const char* name;
        std::function<void(ExportRequest&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"PDF belongs to the report", [](ExportRequest& r) { r.type = ExportType::Pdf; }, "PDF"},
        {"interval 0", [](ExportRequest& r) { r.intervalMinutes = 0; }, "at least 1"},
        {"negative interval", [](ExportRequest& r) { r.intervalMinutes = -15; }, "at least 1"},
        {"stop before start",
         [](ExportRequest& r) {
             r.to = {FixtureDate(), 6, 59};
         },
         "before it starts"},
        {"no start date", [](ExportRequest& r) { r.from.date = QDate(); }, "start date"},
        {"splitting with no column",
         [](ExportRequest& r) {
             r.splitShifted = true;
             for (ColumnItem& item : r.columns) item.ticked = false;
         },
         "No column"},
        {"no file name", [](ExportRequest& r) { r.fileName.clear(); }, "file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRequest request = Request(d, ExportType::CsvStandard, QStringLiteral("refused.csv"));
        c.change(request);
        const ExportOutcome outcome = ExportStudy(d.Source(), request);
        EXPECT_FALSE(outcome.status.ok());
        EXPECT_EQ(outcome.status.code(), StatusCode::kInvalid);
        EXPECT_TRUE(outcome.status.message().contains(QLatin1String(c.reason)))
            << outcome.status.message().toStdString();
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Export error!"));
        EXPECT_TRUE(outcome.writtenFiles.isEmpty());
        EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(ExportTest, FailedWriteIsReportedAndKeepsEarlierFiles) {
    const Download d = GoldenDownload();
    // An earlier export stays intact when the new one cannot be written.
    ExportRequest request = Request(d, ExportType::CsvStandard, QStringLiteral("kept.csv"));
    ASSERT_TRUE(ExportStudy(d.Source(), request).status.ok());
    const QByteArray before = ReadAll(request.fileName);
    for (ExportType type : {ExportType::CsvStandard, ExportType::CsvTimestamps, ExportType::Utdf}) {
        ExportRequest failing = Request(d, type, QStringLiteral("missing-folder/out.csv"));
        const ExportOutcome outcome = ExportStudy(d.Source(), failing);
        EXPECT_FALSE(outcome.status.ok());
        EXPECT_EQ(outcome.status.code(), StatusCode::kCannotOpen);  // the folder is missing
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages[0], ExportFileErrorMessage());
        EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Error opening file for writing!"));
        EXPECT_TRUE(outcome.status.message().contains(QStringLiteral("missing-folder/out.csv")));
    }
    EXPECT_EQ(ReadAll(request.fileName), before);

    // A split export stops at the file that fails and keeps the ones written before it.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("split_Trucks.csv")));  // a folder in the way
    ExportRequest split = Request(d, ExportType::CsvStandard, QStringLiteral("split.csv"));
    split.splitShifted = true;
    const ExportOutcome outcome = ExportStudy(d.Source(), split);
    EXPECT_FALSE(outcome.status.ok());
    EXPECT_EQ(outcome.writtenFiles, QStringList{Path("split.csv")});
    EXPECT_EQ(outcome.messages, StudyMessages{ExportFileErrorMessage()});
    EXPECT_TRUE(QFileInfo(Path("split.csv")).isFile());

    // An existing file is replaced as a whole.
    request.includeTotals = true;
    ASSERT_TRUE(ExportStudy(d.Source(), request).status.ok());
    EXPECT_EQ(ReadAll(request.fileName), Golden("standard_english_totals.csv"));
}

TEST(ProposeExportRequest, StartsFromTheOptionsAndTheStudy) {
    Download d = GoldenDownload();
    ExportOptions options;
    options.ExportType = 4;
    options.SplitShifted = false;
    options.ColumnTotals = true;
    options.ReportInterval = 5;
    const ExportRequest request = ProposeExportRequest(d.Source(), options, 1);
    EXPECT_EQ(request.type, ExportType::Utdf);
    EXPECT_FALSE(request.splitShifted);
    EXPECT_TRUE(request.includeTotals);
    EXPECT_EQ(request.intervalMinutes, 5);
    EXPECT_EQ(request.measure, 1);
    EXPECT_EQ(request.nodeNumber, 1234);
    EXPECT_EQ(request.from, (SelectionPoint{FixtureDate(), 7, 0}));
    EXPECT_EQ(request.to, (SelectionPoint{FixtureDate(), 7, 55}));
    ASSERT_EQ(request.columns.size(), 15u);
    for (const ColumnItem& item : request.columns) EXPECT_TRUE(item.ticked);
    EXPECT_EQ(request.locale, QLocale());
    EXPECT_TRUE(request.fileName.isEmpty());

    SetHeaderComments(d.studies[0].header, QStringLiteral("Main and 5th"));
    EXPECT_EQ(ProposedNodeNumber(d.studies[0].header), 0);
    SetHeaderLocation(d.studies[0].header, QStringLiteral("Main: 5th/6th?"));
    EXPECT_EQ(ProposedExportFileName(d.studies[0].header), QStringLiteral("Main_ 5th_6th_"));
    EXPECT_EQ(ExportTypeText(ExportType::CsvVariation1), QStringLiteral("CSV, Standard (Variation #1)"));
}

// Reads a CSV file back with Python's csv module and returns its rows.
std::optional<QJsonArray> ParseWithPython(const QString& path) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return std::nullopt;
    QProcess process;
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                                          "    print(json.dumps(list(csv.reader(f))))\n"),
                           path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << process.readAllStandardError().toStdString();
        return QJsonArray();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

QStringList Row(const QJsonArray& rows, int index) {
    QStringList cells;
    for (const QJsonValue& cell : rows.at(index).toArray()) cells << cell.toString();
    return cells;
}

TEST_F(ExportTest, QuotedValuesKeepTheirCellsInACsvReader) {
    Download d(14);
    d.Approach(1, QString::fromUtf8("Süd").toLatin1().constData());
    d.Define(0, 1, kButtonTally, "Left, \"hard\"", 1, 1);
    d.Define(0, 2, kButtonTally, "Thru", 0, 2);
    d.Define(0, 13, kButtonShift, "Trucks, heavy", 0, 13);
    d.Define(13, 2, kButtonShiftedTally, "Thru \"x\"", 0, 3);
    SetHeaderLocation(d.header, QString::fromUtf8("Main St, \"North\" side – Café"));
    SetHeaderComments(d.header, QStringLiteral("AM, peak"));
    d.Run("07:00").Press(1, "07:01").Press(13, "07:02").Press(2, "07:03").Press(2, "07:04").Marker(16, "07:10");

    ExportRequest request = Request(d, ExportType::CsvStandard, QStringLiteral("quoted.csv"));
    request.includeTotals = true;
    request.to = {FixtureDate(), 7, 14};
    ASSERT_TRUE(ExportStudy(d.Source(), request).status.ok());
    const QByteArray bytes = ReadAll(request.fileName);
    // Windows-1252 text: the en dash and the accented letters are single bytes.
    EXPECT_TRUE(bytes.contains("\"Location:\",\"Main St, \"\"North\"\" side \x96 Caf\xE9\"\r\n"));
    EXPECT_TRUE(
        bytes.contains("Time,\"S\xFC"
                       "d Left, \"\"hard\"\"\",Thru,\"Trucks, heavy Thru \"\"x\"\"\",Total\r\n"));

    const std::optional<QJsonArray> rows = ParseWithPython(request.fileName);
    if (!rows) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(rows->size(), 11);
    EXPECT_EQ(Row(*rows, 3), (QStringList{"Location:", QString::fromUtf8("Main St, \"North\" side – Café")}));
    EXPECT_EQ(Row(*rows, 4), (QStringList{"Comments:", "AM, peak"}));
    EXPECT_EQ(Row(*rows, 9), (QStringList{"Time", QString::fromUtf8("Süd Left, \"hard\""), "Thru",
                                          "Trucks, heavy Thru \"x\"", "Total"}));
    EXPECT_EQ(Row(*rows, 10), (QStringList{"03/05/15 07:00", "1", "1", "1", "3"}));

    ExportRequest stamps = Request(d, ExportType::CsvTimestamps, QStringLiteral("quoted-stamps.csv"));
    ASSERT_TRUE(ExportStudy(d.Source(), stamps).status.ok());
    const std::optional<QJsonArray> stampRows = ParseWithPython(stamps.fileName);
    ASSERT_TRUE(stampRows);
    ASSERT_EQ(stampRows->size(), 16);
    EXPECT_EQ(Row(*stampRows, 11), (QStringList{"60", "1", "Left, \"hard\""}));
    EXPECT_EQ(Row(*stampRows, 12), (QStringList{"120", "13", "Trucks, heavy"}));
    EXPECT_EQ(Row(*stampRows, 15), (QStringList{"600", "16", "Stop"}));
}

TEST(AssignUtdfFields, MatchesButtonAndApproachNames) {
    struct Case {
        const char* name;
        const char* button;
        const char* approach;  // "" for none
        const char* field;     // "" for no field
    };
    const Case cases[] = {
        {"a field code in lower case", "nbl", "", "NBL"},
        {"a field code on any approach", "NBT", "Main St", "NBT"},
        {"a button-name alias without an approach", "north left", "", "NBL"},
        {"a long alias", "Westbound Right", "", "WBR"},
        {"a short alias", "ET", "", "EBT"},
        {"a movement on a direction", "Left", "Northbound", "NBL"},
        {"a short movement on a short direction", "r", "e", "EBR"},
        {"a movement on an unknown approach", "Left", "Main St", ""},
        {"an alias on a named approach", "North Left", "Main St", ""},
        {"a trailing space", "NBL ", "", ""},
        {"a movement without an approach", "Left", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Download d(18);
        d.Approach(2, c.approach);
        d.Define(0, 5, kButtonTally, c.button, c.approach[0] != '\0' ? 2 : 0);
        const UtdfFieldButtons fields = AssignUtdfFields(d.header);
        for (int f = 0; f < kUtdfFields; ++f) {
            const bool expected = QLatin1String(c.field) == QLatin1String(kUtdfFieldNames[static_cast<std::size_t>(f)]);
            EXPECT_EQ(fields[static_cast<std::size_t>(f)], expected ? 5 : 0)
                << kUtdfFieldNames[static_cast<std::size_t>(f)];
        }
    }
}

TEST(AssignUtdfFields, TheHighestMatchingTallyWins) {
    Download d(18);
    d.Define(0, 2, kButtonTally, "NBT").Define(0, 7, kButtonTally, "NBT");
    d.Define(0, 9, kButtonTally, "SBT", 0, 0, 1, false);  // disabled
    d.Define(0, 10, kButtonShift, "SBL");                 // not a tally
    const UtdfFieldButtons fields = AssignUtdfFields(d.header);
    EXPECT_EQ(fields[1], 7);
    EXPECT_EQ(fields[3], 0);
    EXPECT_EQ(fields[4], 0);
}

TEST_F(ExportTest, UtdfWithoutMatchesAndHourlyLines) {
    Download d(18);
    d.Define(0, 1, kButtonTally, "Cars");
    d.Run("07:00").Press(1, "07:30");
    ExportRequest request = Request(d, ExportType::Utdf, QStringLiteral("none.vol"));
    request.utdfIntervalMinutes = 30;  // anything but 15 is 60
    request.to = {FixtureDate(), 9, 0};
    request.nodeNumber = 0;
    ASSERT_TRUE(ExportStudy(d.Source(), request).status.ok());
    EXPECT_EQ(ReadAll(request.fileName), QByteArray("Turning Movement Count\n"
                                                    "Collected By: EX PM\n"
                                                    "60 Minute Counts\n"
                                                    "DATE,TIME,INTID,NBL,NBT,NBR,SBL,SBT,SBR,EBL,EBT,EBR,WBL,WBT,WBR\n"
                                                    "03/05/15,0700,0,,,,,,,,,,,,\n"
                                                    "03/05/15,0800,0,,,,,,,,,,,,\n"
                                                    "03/05/15,0900,0,,,,,,,,,,,,\n"
                                                    ",,,,,,,,,,,,,,,\n"));
}

}  // namespace
}  // namespace corvanta
