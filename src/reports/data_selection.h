#pragma once
// The rules of the data selection dialog, without widgets: which areas each mode and export type
// shows and enables, when the peak hour options can be chosen (with the hints that say why not),
// what the dialog proposes for a study (start and stop, date lists, node number, columns), and
// how the values typed into it are checked and become an ExportRequest. The dialog only shows
// what these functions decide; the command-line export builds its request from the same
// proposal, so both reach ExportStudy the same way.

#include "export.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvanta {

// Print mode is the dialog in front of a report, export mode in front of an export.
enum class SelectionMode { Print, Export };

// Which areas of the dialog are shown and enabled.
struct SelectionLayout {
    bool exportTypeShown = false;        // the export type list
    bool startStopShown = true;          // the start/stop selection
    bool csvOptionsShown = false;        // "Split shifted data..." and "Include totals"
    bool csvOptionsEnabled = false;
    bool utdfOptionsShown = false;       // UTDF interval and node number
    bool reportOptionsShown = false;     // the report options
    bool columnsAndIntervalEnabled = true;   // the column list and the interval edit
    bool narrow = false;                 // the dialog without the report options' width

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
QString PeakHourFactorHint();   // "The report interval must evenly divide into 60, and be less than 60, ..."
QString PeakHourHint();         // "The report interval must evenly divide into 60 in order to ..."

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

// What the dialog proposes for a study when it is prepared.
struct DataSelectionProposal {
    QString studyStartText;        // "dd/mm/yy hh:nn" (metric) or "mm/dd/yy hh:nn"
    QString studyStopText;
    std::vector<QDate> dates;      // every day from the start's to the stop's
    QStringList dateTexts;         // the same as "dd/mm/yy" (metric) or "mm/dd/yy"
    int startDateIndex = 0;        // the first day
    int stopDateIndex = 0;         // the last day
    int startHour = 0;
    int startMinute = 0;
    int stopHour = 0;
    int stopMinute = 0;
    int nodeNumber = 0;            // the comments read as a decimal integer, else 0
    ColumnCandidates columns;      // every candidate ticked, the width sample, the data types
};
// The proposal for `source`'s study, with dates written by `measure` (0 month first).
DataSelectionProposal ProposeDataSelection(const StudySource& source, int measure);

// The dialog's values as typed, after "Continue >>".
struct DataSelectionChoices {
    SelectionMode mode = SelectionMode::Export;
    ExportType type = ExportType::CsvStandard;   // export mode only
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
    int utdfIntervalIndex = 0;                   // 0 "15 Minutes", otherwise 60
    QString nodeText = QStringLiteral("0");
    bool utdfAllClasses = false;                 // UTDF "Include shifted classes in volumes"
    QString peakPeriods;                         // peak periods CSV: the periods setting ("" the default)
    std::vector<ColumnItem> columns;
};

// What is wrong with the choices, if anything: the message for the user and the objectName of
// the control to put right.
struct SelectionProblem {
    QString message;
    QString control;

    bool operator==(const SelectionProblem&) const = default;
};

// Checks the choices in the order of the dialog's controls. Only what the chosen mode and type
// use is checked: the adjustment (a whole number of minutes, empty for 0), the interval (a whole
// number from 1 to 60 for reports, PDF and the peak periods CSV, at least 1 for the standard CSV
// layouts), the start and stop hours (0..23) and minutes (0..59) with the stop not before the
// start, at least one ticked column (reports, standard CSV layouts and peak periods), and the
// UTDF node number (a whole number, empty for 0).
std::optional<SelectionProblem> CheckDataSelection(const DataSelectionChoices& choices);

// The export request of checked choices (no file name yet) for `measure`, in `locale`.
ExportRequest ExportRequestOf(const DataSelectionChoices& choices, int measure, const QLocale& locale);

// The minutes of a checked interval text (15 when it is not a number, as the settings store it).
int IntervalMinutesOf(const QString& intervalText);

}  // namespace corvanta
