// The data selection dialog's rules without the dialog: layouts of each mode and export type, the
// peak hour options, the column width, what the dialog proposes for a study, the checks of
// "Continue >>" and the request made from checked values.

#include "data_selection.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace corvanta {
namespace {

using testing::Download;

TEST(DataSelectionLayout, EachModeAndTypeShowsItsAreas) {
    struct Case {
        SelectionMode mode;
        ExportType type;
        SelectionLayout expected;
    };
    //                                   type   start  csv    csvOn  utdf   report columns narrow
    const Case cases[] = {
        {SelectionMode::Print, ExportType::CsvStandard, {false, true, false, false, false, true, true, false}},
        {SelectionMode::Export, ExportType::CsvStandard, {true, true, true, true, false, false, true, true}},
        {SelectionMode::Export, ExportType::CsvVariation1, {true, true, true, true, false, false, true, true}},
        {SelectionMode::Export, ExportType::CsvTimestamps, {true, false, true, false, false, false, false, true}},
        {SelectionMode::Export, ExportType::Pdf, {true, true, false, false, false, true, true, false}},
        {SelectionMode::Export, ExportType::Utdf, {true, true, false, false, true, false, false, true}},
        // UTDF lanes: its peak period shown, the volume file's interval and classes off.
        {SelectionMode::Export,
         ExportType::UtdfLanes,
         {true, true, false, false, true, false, false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type) + 10 * static_cast<int>(c.mode));
        EXPECT_EQ(LayoutFor(c.mode, c.type), c.expected);
    }
}

TEST(DataSelectionRules, PeakHourOptionsFollowTheInterval) {
    const CheckBoxRule enabled{true, QString()};
    const CheckBoxRule phfOff{false, PeakHourFactorHint()};
    const CheckBoxRule peakOff{false, PeakHourHint()};
    struct Case {
        const char* interval;
        bool peakTicked;
        CheckBoxRule peak;
        CheckBoxRule phf;
    };
    const Case cases[] = {
        {"15", true, enabled, enabled},
        {"1", true, enabled, enabled},
        {"30", true, enabled, enabled},
        {" 20 ", true, enabled, enabled},
        {"60", true, enabled, phfOff},
        {"60", false, enabled, phfOff},
        {"7", true, peakOff, phfOff},
        {"0", true, peakOff, phfOff},
        {"90", true, peakOff, phfOff},
        {"120", true, peakOff, phfOff},
        {"-15", true, peakOff, phfOff},
        {"abc", true, peakOff, phfOff},
        {"", true, peakOff, phfOff},
        // Without "Peak Hour" there is no PHF to choose.
        {"15", false, enabled, CheckBoxRule{false, QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interval) + (c.peakTicked ? " ticked" : " unticked"));
        const PeakRules rules = PeakRulesFor(QString::fromLatin1(c.interval), c.peakTicked);
        EXPECT_EQ(rules.peakHour, c.peak);
        EXPECT_EQ(rules.peakHourFactor, c.phf);
    }
    EXPECT_EQ(PeakHourFactorHint(),
              "The report interval must evenly divide into 60, and be less than 60, in order to generate a PHF.");
    EXPECT_EQ(PeakHourHint(), "The report interval must evenly divide into 60 in order to generate a Peak Hour.");
}

TEST(DataSelectionRules, ColumnWidthAndApproachOptions) {
    EXPECT_FALSE(ColumnWidthAccepted(9));
    EXPECT_TRUE(ColumnWidthAccepted(10));
    EXPECT_TRUE(ColumnWidthAccepted(120));
    EXPECT_FALSE(ColumnWidthAccepted(121));
    EXPECT_EQ(ColumnWidthHint(40), "40 pixels");
    EXPECT_TRUE(ApproachOptionsEnabled(true));
    EXPECT_FALSE(ApproachOptionsEnabled(false));
}

// A study from 23:30 on the fixture day to 00:45 the next, with a Pedestrians button.
Download MidnightStudy(const char* comments) {
    Download d(14);
    d.Approach(1, "North");
    d.Define(0, 1, kButtonTally, "Left", 1, 2);
    d.Define(0, 2, kButtonTally, "Thru", 1, 1);
    d.Define(0, 3, kButtonTally, "  Pedestrians ", 0, 3, 2);
    for (int b = 4; b <= 14; ++b) d.Define(0, b, kButtonTally, "x", 0, 0, 1, false);
    SetHeaderComments(d.header, QString::fromLatin1(comments));
    d.unit.mainHeader = d.header;
    d.Run("23:30").Press(1, "23:40").Press(3, "+1 00:10").Marker(16, "+1 00:45");
    return d;
}

TEST(DataSelectionProposal, DatesTimesNodeAndColumnsOfTheStudy) {
    const Download d = MidnightStudy("1234");
    const DataSelectionProposal metric = ProposeDataSelection(d.Source(), 1);
    EXPECT_EQ(metric.studyStartText, "05/03/15 23:30:00");
    EXPECT_EQ(metric.studyStopText, "06/03/15 00:45:00");
    EXPECT_EQ(metric.dates, (std::vector<QDate>{QDate(2015, 3, 5), QDate(2015, 3, 6)}));
    EXPECT_EQ(metric.dateTexts, (QStringList{"05/03/15", "06/03/15"}));
    EXPECT_EQ(metric.startDateIndex, 0);
    EXPECT_EQ(metric.stopDateIndex, 1);
    EXPECT_EQ(metric.startHour, 23);
    EXPECT_EQ(metric.startMinute, 30);
    EXPECT_EQ(metric.stopHour, 0);
    EXPECT_EQ(metric.stopMinute, 45);
    EXPECT_EQ(metric.nodeNumber, 1234);
    EXPECT_EQ(metric.studyStart, QDateTime(QDate(2015, 3, 5), QTime(23, 30)));
    EXPECT_EQ(metric.studyStop, QDateTime(QDate(2015, 3, 6), QTime(0, 45)));
    // Columns in export order, all ticked; the sample is the longest own name, trimmed.
    ASSERT_EQ(metric.columns.items.size(), 3u);
    EXPECT_EQ(metric.columns.items[0].label, "North Thru");
    EXPECT_EQ(metric.columns.items[1].label, "North Left");
    EXPECT_TRUE(metric.columns.items[2].ticked);
    EXPECT_EQ(metric.columns.longestName, "Pedestrians");
    EXPECT_TRUE(metric.columns.dataTypePresent[DataType::Pedestrians]);
    EXPECT_FALSE(metric.columns.dataTypePresent[DataType::Bicycles]);

    const DataSelectionProposal english = ProposeDataSelection(d.Source(), 0);
    EXPECT_EQ(english.studyStartText, "03/05/15 23:30:00");
    EXPECT_EQ(english.dateTexts, (QStringList{"03/05/15", "03/06/15"}));

    EXPECT_EQ(ProposeDataSelection(MidnightStudy("Main and 5th").Source(), 0).nodeNumber, 0);
}

// Choices as the dialog proposes them for the midnight study, before the user changes anything.
DataSelectionChoices ProposedChoices(SelectionMode mode, ExportType type) {
    DataSelectionChoices c;
    c.mode = mode;
    c.type = type;
    c.startDate = QDate(2015, 3, 5);
    c.startHourText = "23";
    c.startMinuteText = "30";
    c.stopDate = QDate(2015, 3, 6);
    c.stopHourText = "00";
    c.stopMinuteText = "45";
    c.columns = {{"North Thru", 1, true}, {"North Left", 0, true}};
    c.studyStart = QDateTime(QDate(2015, 3, 5), QTime(23, 30));
    c.studyStop = QDateTime(QDate(2015, 3, 6), QTime(0, 45));
    return c;
}

// Sets the selection to run from `from` to `to` ("yyyy-MM-dd HH:mm").
void Select(DataSelectionChoices& c, const char* from, const char* to) {
    const QDateTime start = QDateTime::fromString(QString::fromLatin1(from), "yyyy-MM-dd HH:mm");
    const QDateTime stop = QDateTime::fromString(QString::fromLatin1(to), "yyyy-MM-dd HH:mm");
    c.startDate = start.date();
    c.startHourText = QString::number(start.time().hour());
    c.startMinuteText = QString::number(start.time().minute());
    c.stopDate = stop.date();
    c.stopHourText = QString::number(stop.time().hour());
    c.stopMinuteText = QString::number(stop.time().minute());
}

TEST(DataSelectionCheck, RefusesWhatCannotBeBuiltAndNamesTheControl) {
    using Change = std::function<void(DataSelectionChoices&)>;
    struct Case {
        const char* what;
        SelectionMode mode;
        ExportType type;
        Change change;
        const char* control;  // nullptr: accepted
    };
    const auto print = SelectionMode::Print;
    const auto exp = SelectionMode::Export;
    const Case cases[] = {
        {"as proposed, report", print, ExportType::CsvStandard, [](auto&) {}, nullptr},
        {"as proposed, csv", exp, ExportType::CsvStandard, [](auto&) {}, nullptr},
        {"report interval 60", print, ExportType::CsvStandard, [](auto& c) { c.intervalText = "60"; }, nullptr},
        {"report interval 7", print, ExportType::CsvStandard, [](auto& c) { c.intervalText = "7"; }, nullptr},
        {"report interval 61", print, ExportType::CsvStandard, [](auto& c) { c.intervalText = "61"; },
         "EditReportInterval"},
        {"report interval 0", print, ExportType::CsvStandard, [](auto& c) { c.intervalText = "0"; },
         "EditReportInterval"},
        {"report interval 7.5", print, ExportType::CsvStandard, [](auto& c) { c.intervalText = "7.5"; },
         "EditReportInterval"},
        {"report interval empty", print, ExportType::CsvStandard, [](auto& c) { c.intervalText = ""; },
         "EditReportInterval"},
        {"pdf interval 90", exp, ExportType::Pdf, [](auto& c) { c.intervalText = "90"; }, "EditReportInterval"},
        {"csv interval 90", exp, ExportType::CsvStandard, [](auto& c) { c.intervalText = "90"; }, nullptr},
        {"csv interval 1440", exp, ExportType::CsvVariation1, [](auto& c) { c.intervalText = "1440"; }, nullptr},
        {"csv interval 0", exp, ExportType::CsvStandard, [](auto& c) { c.intervalText = "0"; }, "EditReportInterval"},
        {"csv interval -5", exp, ExportType::CsvVariation1, [](auto& c) { c.intervalText = "-5"; },
         "EditReportInterval"},
        {"csv interval x", exp, ExportType::CsvStandard, [](auto& c) { c.intervalText = "x"; }, "EditReportInterval"},
        // Time stamps and UTDF do not use the interval edit (it is disabled for them).
        {"timestamps interval x", exp, ExportType::CsvTimestamps, [](auto& c) { c.intervalText = "x"; }, nullptr},
        {"utdf interval 0", exp, ExportType::Utdf, [](auto& c) { c.intervalText = "0"; }, nullptr},
        {"adjustment -5", exp, ExportType::CsvStandard, [](auto& c) { c.adjustmentText = "-5"; }, nullptr},
        {"adjustment empty", exp, ExportType::CsvStandard, [](auto& c) { c.adjustmentText = " "; }, nullptr},
        {"adjustment 5m", exp, ExportType::CsvStandard, [](auto& c) { c.adjustmentText = "5m"; },
         "EditAdjustmentMinutes"},
        {"start hour 24", exp, ExportType::CsvStandard, [](auto& c) { c.startHourText = "24"; }, "EditStartHour"},
        {"start minute 60", exp, ExportType::CsvStandard, [](auto& c) { c.startMinuteText = "60"; }, "EditStartMinute"},
        {"stop hour empty", exp, ExportType::Utdf, [](auto& c) { c.stopHourText = ""; }, "EditStopHour"},
        {"stop minute x", print, ExportType::CsvStandard, [](auto& c) { c.stopMinuteText = "x"; }, "EditStopMinute"},
        {"stop before start", exp, ExportType::CsvStandard,
         [](auto& c) {
             c.stopDate = c.startDate;
             c.stopHourText = "23";
             c.stopMinuteText = "29";
         },
         "EditStopHour"},
        {"stop at start", exp, ExportType::CsvStandard,
         [](auto& c) {
             c.stopDate = c.startDate;
             c.stopHourText = "23";
             c.stopMinuteText = "30";
         },
         nullptr},
        {"no start date", exp, ExportType::CsvStandard, [](auto& c) { c.startDate = QDate(); }, "ComboBoxStartDate"},
        // Time stamps use neither the selection nor the columns.
        {"timestamps stop before start", exp, ExportType::CsvTimestamps,
         [](auto& c) {
             c.stopDate = c.startDate;
             c.stopHourText = "1";
         },
         nullptr},
        {"no column", exp, ExportType::CsvStandard,
         [](auto& c) {
             for (auto& i : c.columns) i.ticked = false;
         },
         "CheckListBoxColumns"},
        {"no column, report", print, ExportType::CsvStandard,
         [](auto& c) {
             for (auto& i : c.columns) i.ticked = false;
         },
         "CheckListBoxColumns"},
        {"no column, utdf", exp, ExportType::Utdf,
         [](auto& c) {
             for (auto& i : c.columns) i.ticked = false;
         },
         nullptr},
        {"node x", exp, ExportType::Utdf, [](auto& c) { c.nodeText = "x"; }, "EditSynchroNode"},
        {"node x, csv", exp, ExportType::CsvStandard, [](auto& c) { c.nodeText = "x"; }, nullptr},
        // The ranges: an interval of a day at most, an adjustment of a year either way, a node of 0 or more.
        {"csv interval 1441", exp, ExportType::CsvStandard, [](auto& c) { c.intervalText = "1441"; },
         "EditReportInterval"},
        {"csv interval 99999", exp, ExportType::CsvVariation1, [](auto& c) { c.intervalText = "99999"; },
         "EditReportInterval"},
        {"adjustment a year", exp, ExportType::CsvStandard, [](auto& c) { c.adjustmentText = "527040"; }, nullptr},
        {"adjustment a year back", print, ExportType::CsvStandard, [](auto& c) { c.adjustmentText = "-527040"; },
         nullptr},
        {"adjustment beyond a year", exp, ExportType::CsvStandard, [](auto& c) { c.adjustmentText = "527041"; },
         "EditAdjustmentMinutes"},
        {"adjustment far back", print, ExportType::CsvStandard, [](auto& c) { c.adjustmentText = "-999999"; },
         "EditAdjustmentMinutes"},
        {"node 0", exp, ExportType::Utdf, [](auto& c) { c.nodeText = "0"; }, nullptr},
        {"node -1", exp, ExportType::Utdf, [](auto& c) { c.nodeText = "-1"; }, "EditSynchroNode"},
        // The selection overlaps the study (23:30 to 00:45) and reaches at most a day beyond it.
        {"a day before to a day after", print, ExportType::CsvStandard,
         [](auto& c) { Select(c, "2015-03-04 23:30", "2015-03-07 00:45"); }, nullptr},
        {"a minute more than a day before", exp, ExportType::CsvStandard,
         [](auto& c) { Select(c, "2015-03-04 23:29", "2015-03-06 00:45"); }, "EditStartHour"},
        {"a minute more than a day after", exp, ExportType::Utdf,
         [](auto& c) { Select(c, "2015-03-05 23:30", "2015-03-07 00:46"); }, "EditStopHour"},
        {"after the study", print, ExportType::CsvStandard,
         [](auto& c) { Select(c, "2015-03-06 00:46", "2015-03-06 02:00"); }, "EditStartHour"},
        {"before the study", exp, ExportType::CsvStandard,
         [](auto& c) { Select(c, "2015-03-05 20:00", "2015-03-05 23:29"); }, "EditStopHour"},
        {"the study's last minute only", exp, ExportType::CsvStandard,
         [](auto& c) { Select(c, "2015-03-06 00:45", "2015-03-06 00:45"); }, nullptr},
        {"timestamps ignore the selection", exp, ExportType::CsvTimestamps,
         [](auto& c) { Select(c, "2016-01-01 00:00", "2016-02-01 00:00"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataSelectionChoices choices = ProposedChoices(c.mode, c.type);
        c.change(choices);
        const std::optional<SelectionProblem> problem = CheckDataSelection(choices);
        if (!c.control) {
            EXPECT_FALSE(problem) << problem->message.toStdString();
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->control, c.control);
        EXPECT_FALSE(problem->message.isEmpty());
    }
}

TEST(DataSelectionCheck, IntervalMessagesSayWhatIsAllowed) {
    DataSelectionChoices report = ProposedChoices(SelectionMode::Print, ExportType::CsvStandard);
    report.intervalText = "61";
    EXPECT_EQ(CheckDataSelection(report)->message,
              "The interval \"61\" is not a whole number of minutes from 1 to 60.");
    DataSelectionChoices csv = ProposedChoices(SelectionMode::Export, ExportType::CsvStandard);
    csv.intervalText = "0";
    EXPECT_EQ(CheckDataSelection(csv)->message, "The interval \"0\" is not a whole number of minutes from 1 to 1440.");
}

TEST(DataSelectionCheck, RangeMessagesNameTheValueAndTheStudy) {
    DataSelectionChoices c = ProposedChoices(SelectionMode::Export, ExportType::CsvStandard);
    c.adjustmentText = "99999999";
    EXPECT_EQ(CheckDataSelection(c)->message,
              "The adjustment \"99999999\" is more than a year (527040 minutes) either way.");
    c = ProposedChoices(SelectionMode::Print, ExportType::CsvStandard);
    Select(c, "2015-01-01 00:00", "2015-03-05 23:45");
    EXPECT_EQ(
        CheckDataSelection(c)->message,
        "The start (2015-01-01 00:00) is more than a day before the study (2015-03-05 23:30 to 2015-03-06 00:45).");
    c = ProposedChoices(SelectionMode::Export, ExportType::Utdf);
    c.nodeText = "-1";
    EXPECT_EQ(CheckDataSelection(c)->message, "The Synchro node number \"-1\" is not a whole number of 0 or more.");
}

TEST(DataSelectionCheck, SpanRuleOfASelectionAndItsStudy) {
    const QDateTime start(QDate(2026, 10, 13), QTime(7, 0));
    const QDateTime stop(QDate(2026, 10, 13), QTime(11, 0));
    auto at = [](const char* text) { return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm"); };
    struct Case {
        const char* from;
        const char* to;
        SpanFault fault;
    };
    const Case cases[] = {
        {"2026-10-13 07:00", "2026-10-13 11:00", SpanFault::None},
        {"2026-10-12 07:00", "2026-10-14 11:00", SpanFault::None},  // a day either side
        {"2026-10-13 11:00", "2026-10-13 11:00", SpanFault::None},  // the last minute alone
        {"2026-10-13 09:00", "2026-10-13 08:00", SpanFault::Reversed},
        {"2026-10-13 11:01", "2026-10-13 12:00", SpanFault::AfterStudy},
        {"2026-10-13 05:00", "2026-10-13 06:59", SpanFault::BeforeStudy},
        {"2026-10-12 06:59", "2026-10-13 08:00", SpanFault::StartsTooEarly},
        {"2026-10-13 08:00", "2026-10-14 11:01", SpanFault::StopsTooLate},
        {"2026-06-05 00:00", "2026-10-13 09:00", SpanFault::StartsTooEarly},  // 130 days around a short study
        {"2026-10-13 08:00", "2027-02-20 00:00", SpanFault::StopsTooLate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
        EXPECT_EQ(CheckSelectionSpan(at(c.from), at(c.to), start, stop), c.fault);
    }
    // A study whose stop lies before its start (damaged time stamps) spans from the earlier to the later.
    EXPECT_EQ(CheckSelectionSpan(at("2026-10-13 08:00"), at("2026-10-13 09:00"), stop, start), SpanFault::None);
    EXPECT_EQ(CheckSelectionSpan(at("2026-10-15 08:00"), at("2026-10-15 09:00"), stop, start), SpanFault::AfterStudy);
}

TEST(DataSelectionRequest, CheckedChoicesBecomeTheExportRequest) {
    DataSelectionChoices c = ProposedChoices(SelectionMode::Export, ExportType::CsvVariation1);
    c.intervalText = " 5 ";
    c.adjustmentText = "-3";
    c.startHourText = "23";
    c.startMinuteText = "45";
    c.includeTotals = true;
    c.splitShifted = false;
    c.utdfIntervalIndex = 1;
    c.nodeText = "77";
    c.columns[0].ticked = false;
    const QLocale locale(QLocale::German);
    const ExportRequest r = ExportRequestOf(c, 1, locale);
    EXPECT_EQ(r.type, ExportType::CsvVariation1);
    EXPECT_EQ(r.intervalMinutes, 5);
    EXPECT_EQ(r.adjustmentMinutes, -3);
    EXPECT_EQ(r.from, (SelectionPoint{QDate(2015, 3, 5), 23, 45}));
    EXPECT_EQ(r.to, (SelectionPoint{QDate(2015, 3, 6), 0, 45}));
    EXPECT_TRUE(r.includeTotals);
    EXPECT_FALSE(r.splitShifted);
    EXPECT_EQ(r.utdfIntervalMinutes, 60);
    EXPECT_EQ(r.nodeNumber, 77);
    EXPECT_EQ(r.measure, 1);
    EXPECT_EQ(r.columns, c.columns);
    EXPECT_EQ(r.locale, locale);
    EXPECT_TRUE(r.fileName.isEmpty());

    c.utdfIntervalIndex = 0;
    c.nodeText = "";
    c.adjustmentText = "";
    const ExportRequest r2 = ExportRequestOf(c, 0, locale);
    EXPECT_EQ(r2.utdfIntervalMinutes, 15);
    EXPECT_EQ(r2.nodeNumber, 0);
    EXPECT_EQ(r2.adjustmentMinutes, 0);
}

// The dialog's proposal and the command line's (ProposeExportRequest) are one: the same start,
// stop and columns.
TEST(DataSelectionRequest, ProposalAgreesWithTheProposedRequest) {
    const Download d = MidnightStudy("12");
    const DataSelectionProposal p = ProposeDataSelection(d.Source(), 0);
    const ExportRequest proposed = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
    EXPECT_EQ(proposed.from,
              (SelectionPoint{p.dates[static_cast<std::size_t>(p.startDateIndex)], p.startHour, p.startMinute}));
    EXPECT_EQ(proposed.to,
              (SelectionPoint{p.dates[static_cast<std::size_t>(p.stopDateIndex)], p.stopHour, p.stopMinute}));
    EXPECT_EQ(proposed.columns, p.columns.items);
    EXPECT_EQ(proposed.nodeNumber, p.nodeNumber);
}

}  // namespace
}  // namespace corvanta
