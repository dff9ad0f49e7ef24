// The export and report requests built from a user's choices: one table of choices, valid and
// out of range, through the builder that the data selection dialog and corvanta-cli both call,
// and the option ranges that give both front ends their messages.

#include "request_flow.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvanta {
namespace {

// A CSV export of two columns on 2026-10-13 07:00 to 08:59, as the dialog leaves it.
DataSelectionChoices CsvChoices() {
    DataSelectionChoices c;
    c.mode = SelectionMode::Export;
    c.type = ExportType::CsvStandard;
    c.startDate = QDate(2026, 10, 13);
    c.startHourText = QStringLiteral("07");
    c.stopDate = QDate(2026, 10, 13);
    c.stopHourText = QStringLiteral("08");
    c.stopMinuteText = QStringLiteral("59");
    c.columns = {{QStringLiteral("Southbound Thru"), 0, true}, {QStringLiteral("Eastbound Peds"), 1, false}};
    c.studyStart = QDateTime(QDate(2026, 10, 13), QTime(7, 0));
    c.studyStop = QDateTime(QDate(2026, 10, 13), QTime(8, 59));
    return c;
}

TEST(ExportRequestFromTest, ChoicesBecomeTheRequestOrTheFirstProblem) {
    struct Case {
        const char* name;
        std::function<void(DataSelectionChoices&)> change;
        const char* problem;  // the refusal's message; nullptr: built
    };
    const Case cases[] = {
        {"as proposed", [](DataSelectionChoices&) {}, nullptr},
        {"a day of minutes", [](DataSelectionChoices& c) { c.intervalText = "1440"; }, nullptr},
        {"past a day", [](DataSelectionChoices& c) { c.intervalText = "1441"; },
         "The interval \"1441\" is not a whole number of minutes from 1 to 1440."},
        {"PDF is a report",
         [](DataSelectionChoices& c) {
             c.type = ExportType::Pdf;
             c.intervalText = "61";
         },
         "The interval \"61\" is not a whole number of minutes from 1 to 60."},
        {"report interval",
         [](DataSelectionChoices& c) {
             c.mode = SelectionMode::Print;
             c.intervalText = "0";
         },
         "The interval \"0\" is not a whole number of minutes from 1 to 60."},
        {"UTDF has no interval",
         [](DataSelectionChoices& c) {
             c.type = ExportType::Utdf;
             c.intervalText = "x";
         },
         nullptr},
        {"adjustment past a year", [](DataSelectionChoices& c) { c.adjustmentText = "527041"; },
         "The adjustment \"527041\" is more than a year (527040 minutes) either way."},
        {"stop before start", [](DataSelectionChoices& c) { c.stopHourText = "06"; },
         "The stop (2026-10-13 06:59) is before the start (2026-10-13 07:00)."},
        {"beyond the study's margin", [](DataSelectionChoices& c) { c.stopDate = QDate(2026, 10, 15); },
         "The stop (2026-10-15 08:59) is more than a day after the study (2026-10-13 07:00 to 2026-10-13 08:59)."},
        {"no column", [](DataSelectionChoices& c) { c.columns[0].ticked = false; }, "Tick at least one column."},
        {"negative node",
         [](DataSelectionChoices& c) {
             c.type = ExportType::Utdf;
             c.nodeText = "-1";
         },
         "The Synchro node number \"-1\" is not a whole number of 0 or more."},
        // "Subtotal every" belongs to reports: an export ignores it, a report refuses a bad number.
        {"export ignores subtotals",
         [](DataSelectionChoices& c) {
             c.subtotalsTicked = true;
             c.subtotalText = "-1";
         },
         nullptr},
        {"report subtotal below 0",
         [](DataSelectionChoices& c) {
             c.mode = SelectionMode::Print;
             c.subtotalsTicked = true;
             c.subtotalText = "-1";
         },
         "The subtotal \"-1\" is not a whole number of intervals (0 for none)."},
        {"PDF subtotal not a number",
         [](DataSelectionChoices& c) {
             c.type = ExportType::Pdf;
             c.subtotalsTicked = true;
             c.subtotalText = "four";
         },
         "The subtotal \"four\" is not a whole number of intervals (0 for none)."},
        {"unticked subtotal is not read",
         [](DataSelectionChoices& c) {
             c.mode = SelectionMode::Print;
             c.subtotalText = "four";
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSelectionChoices choices = CsvChoices();
        c.change(choices);
        const StatusOr<ExportRequest> built = ExportRequestFrom(choices, 0, QLocale::c());
        if (c.problem) {
            ASSERT_FALSE(built.ok());
            EXPECT_EQ(built.code(), StatusCode::kInvalid);
            EXPECT_EQ(built.message(), QString::fromUtf8(c.problem));
        } else {
            EXPECT_TRUE(built.ok()) << built.message().toStdString();
        }
    }
}

TEST(ExportRequestFromTest, TextsBecomeNumbersAsTheDialogReadsThem) {
    DataSelectionChoices choices = CsvChoices();
    choices.type = ExportType::Utdf;
    choices.adjustmentText = QStringLiteral(" ");  // blank: no adjustment
    choices.nodeText = QString();                  // blank: node 0
    choices.utdfIntervalIndex = 1;                 // "60 Minutes"
    choices.intervalText = QStringLiteral("30");
    const StatusOr<ExportRequest> built = ExportRequestFrom(choices, 1, QLocale::c());
    ASSERT_TRUE(built.ok()) << built.message().toStdString();
    EXPECT_EQ(built->type, ExportType::Utdf);
    EXPECT_EQ(built->adjustmentMinutes, 0);
    EXPECT_EQ(built->nodeNumber, 0);
    EXPECT_EQ(built->utdfIntervalMinutes, 60);
    EXPECT_EQ(built->intervalMinutes, 30);
    EXPECT_EQ(built->from, (SelectionPoint{QDate(2026, 10, 13), 7, 0}));
    EXPECT_EQ(built->to, (SelectionPoint{QDate(2026, 10, 13), 8, 59}));
    EXPECT_EQ(built->measure, 1);
    EXPECT_EQ(built->peakPeriods, ExportRequest{}.peakPeriods);  // no periods chosen: the default
    EXPECT_EQ(built->columns, choices.columns);
}

TEST(ReportOptionsFromTest, RangesAreCheckedAndTheDialogsRulesApplied) {
    struct Case {
        const char* name;
        std::function<void(ReportOptionChoices&)> change;
        const char* problem;  // nullptr: built
        int intervalsPerSubtotal;
    };
    const Case cases[] = {
        {"first run", [](ReportOptionChoices&) {}, nullptr, 4},
        {"subtotal every 3", [](ReportOptionChoices& c) { c.subtotalText = "3"; }, nullptr, 3},
        {"subtotal 0: none", [](ReportOptionChoices& c) { c.subtotalText = "0"; }, nullptr, 0},
        {"unticked subtotal is not read",
         [](ReportOptionChoices& c) {
             c.ticked.Subtotals = false;
             c.subtotalText = "x";
         },
         nullptr, 0},
        {"subtotal below 0", [](ReportOptionChoices& c) { c.subtotalText = "-1"; },
         "The subtotal \"-1\" is not a whole number of intervals (0 for none).", 0},
        {"interval 60", [](ReportOptionChoices& c) { c.intervalText = "60"; }, nullptr, 4},
        {"interval 61", [](ReportOptionChoices& c) { c.intervalText = "61"; },
         "The interval \"61\" is not a whole number of minutes from 1 to 60.", 0},
        {"interval not a number", [](ReportOptionChoices& c) { c.intervalText = "abc"; },
         "The interval \"abc\" is not a whole number of minutes from 1 to 60.", 0},
        {"column width 10", [](ReportOptionChoices& c) { c.ticked.ColumnWidth = 10; }, nullptr, 4},
        {"column width 120", [](ReportOptionChoices& c) { c.ticked.ColumnWidth = 120; }, nullptr, 4},
        {"column width 9", [](ReportOptionChoices& c) { c.ticked.ColumnWidth = 9; },
         "The column width \"9\" is not a whole number of pixels from 10 to 120.", 0},
        {"column width 121", [](ReportOptionChoices& c) { c.ticked.ColumnWidth = 121; },
         "The column width \"121\" is not a whole number of pixels from 10 to 120.", 0},
        {"3 PHF decimals", [](ReportOptionChoices& c) { c.ticked.PhfDecimals = 3; }, nullptr, 4},
        {"4 PHF decimals", [](ReportOptionChoices& c) { c.ticked.PhfDecimals = 4; },
         "The number of PHF decimals \"4\" is not 1, 2 or 3.", 0},
        {"0 PHF decimals", [](ReportOptionChoices& c) { c.ticked.PhfDecimals = 0; },
         "The number of PHF decimals \"0\" is not 1, 2 or 3.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportOptionChoices choices;
        c.change(choices);
        const StatusOr<ReportRunOptions> run = ReportOptionsFrom(choices);
        if (c.problem) {
            ASSERT_FALSE(run.ok());
            EXPECT_EQ(run.message(), QString::fromUtf8(c.problem));
        } else {
            ASSERT_TRUE(run.ok()) << run.message().toStdString();
            EXPECT_EQ(run->intervalsPerSubtotal, c.intervalsPerSubtotal);
            EXPECT_EQ(run->columnWidth, choices.ticked.ColumnWidth);
            EXPECT_EQ(run->phfDecimals, choices.ticked.PhfDecimals);
        }
    }
}

// The run options follow the dialog's enabling rules, whatever was ticked.
TEST(ReportOptionsFromTest, DisabledBoxesDoNotCount) {
    ReportOptionChoices choices;
    choices.intervalText = QStringLiteral("60");  // no PHF at 60 minutes
    choices.ticked.GroupByApproach = false;       // no approach rows, no intersection summary
    choices.summaryTicked = true;
    choices.ticked.MainIncludeType3 = true;  // type 3 not among the columns
    choices.dataTypePresent[DataType::Pedestrians] = true;
    choices.ticked.MainIncludeType2 = true;
    const StatusOr<ReportRunOptions> run = ReportOptionsFrom(choices);
    ASSERT_TRUE(run.ok()) << run.message().toStdString();
    EXPECT_TRUE(run->peakHour);
    EXPECT_FALSE(run->peakHourFactor);
    EXPECT_FALSE(run->approachPercentRow);
    EXPECT_FALSE(run->intersectionSummary);
    EXPECT_TRUE(run->includeType[DataType::Pedestrians]);
    EXPECT_FALSE(run->includeType[DataType::Bicycles]);
}

TEST(ReportRequestFromTest, SelectionAndOptionsAreBothChecked) {
    const ReportTexts texts{QStringLiteral("Survey Co"), QStringLiteral("Main St"), QStringLiteral("/data/count.cvd")};
    DataSelectionChoices selection = CsvChoices();
    selection.mode = SelectionMode::Print;
    ReportOptionChoices options;

    const StatusOr<ReportRequest> built = ReportRequestFrom(selection, options, 0, QLocale::c(), texts);
    ASSERT_TRUE(built.ok()) << built.message().toStdString();
    EXPECT_EQ(built->selection, ExportRequestFrom(selection, 0, QLocale::c()).value());
    EXPECT_EQ(built->options, ReportOptionsFrom(options).value());
    EXPECT_EQ(built->texts.companyName, "Survey Co");

    selection.stopHourText = QStringLiteral("06");
    EXPECT_EQ(ReportRequestFrom(selection, options, 0, QLocale::c(), texts).message(),
              "The stop (2026-10-13 06:59) is before the start (2026-10-13 07:00).");
    selection = CsvChoices();
    selection.mode = SelectionMode::Print;
    options.ticked.PhfDecimals = 5;
    EXPECT_EQ(ReportRequestFrom(selection, options, 0, QLocale::c(), texts).message(),
              "The number of PHF decimals \"5\" is not 1, 2 or 3.");
}

// The command line says the same as the dialog, under the option's own name; these are the
// messages corvanta-cli has always printed.
TEST(OptionRangeTest, CommandLineMessagesNameTheOption) {
    struct Case {
        OptionRange range;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {IntervalRange(SelectionMode::Export, ExportType::CsvStandard), "99999",
         "--interval \"99999\" is not a whole number of minutes from 1 to 1440"},
        {IntervalRange(SelectionMode::Export, ExportType::PeakPeriods), "61",
         "--interval \"61\" is not a whole number of minutes from 1 to 60"},
        {IntervalRange(SelectionMode::Print, ExportType::CsvStandard), "0",
         "--interval \"0\" is not a whole number of minutes from 1 to 60"},
        {SubtotalRange(), "-1", "--subtotal \"-1\" is not a whole number of intervals (0 for none)"},
        {ColumnWidthRange(), "121", "--column-width \"121\" is not a whole number of pixels from 10 to 120"},
        {PhfDecimalsRange(), "4", "--phf-decimals \"4\" is not 1, 2 or 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(ValueInRange(c.range, QString::fromLatin1(c.text)).has_value());
        EXPECT_EQ(OptionOutOfRangeMessage(c.range, QString::fromLatin1(c.text)), QString::fromLatin1(c.message));
    }
    // The ends of each range are inside it; blanks and fractions are not numbers.
    EXPECT_EQ(ValueInRange(SubtotalRange(), "0"), 0);
    EXPECT_EQ(ValueInRange(ColumnWidthRange(), " 120 "), 120);
    EXPECT_EQ(ValueInRange(PhfDecimalsRange(), "1"), 1);
    EXPECT_FALSE(ValueInRange(PhfDecimalsRange(), "").has_value());
    EXPECT_FALSE(ValueInRange(ColumnWidthRange(), "40.5").has_value());
}

}  // namespace
}  // namespace corvanta
