#pragma once
// The rules of the data selection dialog, without widgets: which areas each mode and export type
// shows and enables, when the peak hour options can be chosen (with the hints that say why not),
// what the dialog proposes for a study (start and stop, date lists, node number, columns), and
// how the values typed into it are checked and become an ExportRequest. The dialog only shows
// what these functions decide; the command-line export builds its request from the same
// proposal, so both reach ExportStudy the same way.

#include "export.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvanta {

// Print mode is the dialog in front of a report, export mode in front of an export.
enum class SelectionMode { Print, Export };

// Which areas of the dialog are shown and enabled.
struct SelectionLayout {
    bool exportTypeShown = false;  // the export type list
    bool startStopShown = true;    // the start/stop selection
    bool csvOptionsShown = false;  // "Split shifted data..." and "Include totals"
    bool csvOptionsEnabled = false;
    bool utdfOptionsShown = false;          // UTDF interval and node number
    bool reportOptionsShown = false;        // the report options
    bool columnsAndIntervalEnabled = true;  // the column list and the interval edit
    bool narrow = false;                    // the dialog without the report options' width
    // The UTDF interval and "Include shifted classes": the lanes file is always one hour of every class.
    bool utdfVolumeOptionsEnabled = true;
    bool peakPeriodShown = false;  // UTDF lanes: the choice of the peak period

    bool operator==(const SelectionLayout&) const = default;
};

// The width the narrow layout takes off the dialog's designed width, in pixels.
constexpr int kNarrowLayoutReduction = 217;

// The layout of print mode (the report options, full width), or of export mode with `type`.
SelectionLayout LayoutFor(SelectionMode mode, ExportType type);

// A check box's state as the rules set it: enabled or not, and its hint ("" for none).
struct CheckBoxRule {
    bool enabled = true;
    QString hint;

    bool operator==(const CheckBoxRule&) const = default;
};

// The hints of the peak hour options when the interval does not allow them.
QString PeakHourFactorHint();  // "The report interval must evenly divide into 60, and be less than 60, ..."
QString PeakHourHint();        // "The report interval must evenly divide into 60 in order to ..."

// The interval text as the rules read it: its integer value, 0 when it is not a number.
int IntervalRuleValue(const QString& intervalText);

struct PeakRules {
    CheckBoxRule peakHour;
    CheckBoxRule peakHourFactor;

    bool operator==(const PeakRules&) const = default;
};
// "Peak Hour" and "Peak Hour Factor (PHF)" for an interval text and the tick of "Peak Hour":
// an interval that does not divide 60 (or is not 1..60) disables both, each with its hint;
// 60 disables the PHF with its hint; otherwise both are enabled. The PHF is enabled only while
// "Peak Hour" is ticked too (without a hint: the reason is in plain sight).
PeakRules PeakRulesFor(const QString& intervalText, bool peakHourTicked);

// "Approach %", "Overall Approach %" and "Print intersection summary": enabled exactly when
// "Group by approach" is ticked.
inline bool ApproachOptionsEnabled(bool groupByApproachTicked) { return groupByApproachTicked; }

// The column width control accepts 10 to 120 pixels; its hint is the value and " pixels".
bool ColumnWidthAccepted(int pixels);
QString ColumnWidthHint(int pixels);

// The ranges that the dialog and the command line accept alike.
constexpr int kMinIntervalMinutes = 1;
constexpr int kMaxReportIntervalMinutes = 60;         // reports and the PDF
constexpr int kMaxExportIntervalMinutes = 24 * 60;    // the standard CSV layouts: one day
constexpr int kMaxAdjustmentMinutes = 366 * 24 * 60;  // a year (a leap year) either way
constexpr int kSelectionMarginDays = 1;               // how far a selection may reach beyond its study

// The largest interval of a report (print mode or the PDF) or of an export type.
int MaxIntervalMinutes(SelectionMode mode, ExportType type);
// An adjustment of at most a year either way.
inline bool AdjustmentAllowed(long long minutes) {
    return minutes >= -kMaxAdjustmentMinutes && minutes <= kMaxAdjustmentMinutes;
}
// A UTDF node number: 0 or more.
inline bool NodeNumberAllowed(long long node) { return node >= 0; }

// The range of one numbered option, shared by the dialog and the command line so that both
// accept the same values and say the same about the rest: "--interval \"0\" is not ..." on the
// command line, "The interval \"0\" is not ...." in the dialog.
struct OptionRange {
    const char* flag;  // the command line's option, "--interval"
    const char* name;  // the dialog's word for it, "interval"
    int least;
    int most;
    const char* unit;     // "minutes"; nullptr when the range is said in full by `wording`
    const char* wording;  // for such a range: what a value must be, "1, 2 or 3"
};
// The report interval (1..60 for reports and the PDF, up to a day for the standard CSV layouts).
OptionRange IntervalRange(SelectionMode mode, ExportType type);
OptionRange SubtotalRange();     // "Subtotal every": 0 (no subtotals) or more intervals
OptionRange ColumnWidthRange();  // 10..120 pixels
OptionRange PhfDecimalsRange();  // 1, 2 or 3
// The value of `text` when it is a whole number within `range`.
std::optional<int> ValueInRange(const OptionRange& range, const QString& text);
// What is wrong with `text`, after the option's name: "\"0\" is not a whole number of minutes from 1 to 60".
QString OutOfRangeText(const OptionRange& range, const QString& text);
// The same for the command line ("--interval ...") and for the dialog ("The interval ....").
QString OptionOutOfRangeMessage(const OptionRange& range, const QString& text);
QString DialogOutOfRangeMessage(const OptionRange& range, const QString& text);

// What the stop of a selection means, as the dialog says it: its minute counts whole (a stop
// of 18:59 takes presses up to 18:59:59), as SelectionOf applies it for every front end.
QString StopMinuteNote();

// The date and time of a selection point to the minute (an hour or minute past its range rolls over).
QDateTime SelectionDateTime(const SelectionPoint& point);

// What is wrong with a selection from `from` to `to` (to the minute) of a study that runs from
// `studyStart` to `studyStop` (the study's own times, to the minute). A selection must not stop
// before it starts, must overlap the study, and may reach at most kSelectionMarginDays beyond
// either end of it (a study whose stop lies before its start is taken from the earlier to the
// later of the two), so that a mistyped date cannot make a report of months of empty intervals.
enum class SpanFault {
    None,
    Reversed,        // `to` is before `from`
    AfterStudy,      // `from` is after the study's end
    BeforeStudy,     // `to` is before the study's beginning
    StartsTooEarly,  // `from` is more than the margin before the study's beginning
    StopsTooLate,    // `to` is more than the margin after the study's end
};
SpanFault CheckSelectionSpan(const QDateTime& from, const QDateTime& to, const QDateTime& studyStart,
                             const QDateTime& studyStop);

// What the dialog proposes for a study when it is prepared.
struct DataSelectionProposal {
    QString studyStartText;  // "dd/mm/yy hh:nn:ss" (metric) or "mm/dd/yy hh:nn:ss"
    QString studyStopText;
    std::vector<QDate> dates;  // every day from the start's to the stop's
    QStringList dateTexts;     // the same as "dd/mm/yy" (metric) or "mm/dd/yy"
    int startDateIndex = 0;    // the first day
    int stopDateIndex = 0;     // the last day
    int startHour = 0;
    int startMinute = 0;
    int stopHour = 0;
    int stopMinute = 0;
    int nodeNumber = 0;        // the comments read as a decimal integer, else 0
    ColumnCandidates columns;  // every candidate ticked, the width sample, the data types
    QDateTime studyStart;      // the study's own start and stop to the minute, for the span rule
    QDateTime studyStop;
};
// The proposal for `source`'s study, with dates written by `measure` (0 month first).
DataSelectionProposal ProposeDataSelection(const StudySource& source, int measure);

// The dialog's values as typed, after "Continue >>".
struct DataSelectionChoices {
    SelectionMode mode = SelectionMode::Export;
    ExportType type = ExportType::CsvStandard;  // export mode only
    QString adjustmentText = QStringLiteral("0");
    QString intervalText = QStringLiteral("15");
    QDate startDate;
    QString startHourText = QStringLiteral("00");
    QString startMinuteText = QStringLiteral("00");
    QDate stopDate;
    QString stopHourText = QStringLiteral("00");
    QString stopMinuteText = QStringLiteral("00");
    bool splitShifted = true;
    bool includeTotals = false;
    int utdfIntervalIndex = 0;  // 0 "15 Minutes", otherwise 60
    QString nodeText = QStringLiteral("0");
    bool utdfAllClasses = false;   // UTDF "Include shifted classes in volumes"
    QString peakPeriods;           // peak periods CSV and UTDF lanes: the periods setting ("" the default)
    QString peakPeriodName;        // UTDF lanes: the period whose peak hour is written
    bool subtotalsTicked = false;  // reports and the PDF: "Subtotal every" and its number
    QString subtotalText = QStringLiteral("4");
    std::vector<ColumnItem> columns;
    // The study's own start and stop (from the proposal); the span rule is checked when both are valid.
    QDateTime studyStart;
    QDateTime studyStop;
};

// What is wrong with the choices, if anything: the message for the user and the objectName of
// the control to put right.
struct SelectionProblem {
    QString message;
    QString control;

    bool operator==(const SelectionProblem&) const = default;
};

// Checks the choices in the order of the dialog's controls. Only what the chosen mode and type
// use is checked: the adjustment (a whole number of minutes within a year either way, empty for
// 0), the interval (a whole number from 1 to MaxIntervalMinutes), the start and stop hours (0..23)
// and minutes (0..59) with the stop not before the start and the span rule (CheckSelectionSpan),
// at least one ticked column (reports, standard CSV layouts and peak periods), the number after a ticked
// "Subtotal every" (reports and the PDF: SubtotalRange), the UTDF node number (a whole number of
// 0 or more, empty for 0) and, for UTDF lanes, the period's name (one of the periods, FindPeakPeriod).
std::optional<SelectionProblem> CheckDataSelection(const DataSelectionChoices& choices);

// The export request of checked choices (no file name yet) for `measure`, in `locale`; ExportRequestFrom
// (src/flows/request_flow.h) checks them first, for the window and the command line alike.
ExportRequest ExportRequestOf(const DataSelectionChoices& choices, int measure, const QLocale& locale);

// The minutes of a checked interval text (15 when it is not a number, as the settings store it).
int IntervalMinutesOf(const QString& intervalText);

}  // namespace corvanta
