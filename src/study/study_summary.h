#pragma once
// What the data summary window shows for one study, as pure functions of the records: the button
// labels and counts of its grid, the model text, and the start and stop with their texts. No
// widgets, so that tests (and the command-line tool) read the same values the window shows.

#include "study_data.h"

#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace corvanta {

// The label of base-set record `recordIndex` (0-based) of a header: its name for an Undo Last
// Tally or Video Interval button; otherwise its name preceded by its approach's name and a space,
// when its approach number is not 0 and that approach has a name. Empty when the header holds no
// such record.
QString ButtonLabel(const StudyHeader& header, int recordIndex);

// The grid of the data summary window: 9 rows of "Button", "Count", "Button", "Count".
constexpr int kSummaryRows = 9;
constexpr int kSummaryColumns = 4;
using SummaryGrid = std::array<std::array<QString, kSummaryColumns>, kSummaryRows>;

// Row r (0-based) holds the label of base record r and the count of button r + 1; its right half
// holds the label of base record r + 9 and the count of button r + 10 for rows 0..4, and for rows
// 5..8 only when `mainButtonCount` (the main header's) is 18; otherwise it stays empty. Labels
// come from the study's own header.
SummaryGrid MakeSummaryGrid(const STUDY_DATA& study, int mainButtonCount);

// The chosen cells of the grid as tab-separated "Button<TAB>Count" lines, each ended by a line
// break, in button order (the left pair's rows, then the right pair's). A chosen cell stands for
// its whole pair; pairs with neither label nor count are left out. `cells` holds (row, column)
// pairs of the grid; none chooses the whole grid.
QString SummaryCopyText(const SummaryGrid& grid, const std::vector<std::pair<int, int>>& cells);

// The Model field: the unit's model without surrounding spaces, followed by "-18" when the main
// header has 18 buttons.
QString SummaryModelText(const UnitInfo& unit, int mainButtonCount);

// "hh:nn:ss" on the 24-hour clock (a study may start at any second), and the date as "dd/mm/yyyy" when `measure` is not
// 0, else "mm/dd/yyyy".
QString SummaryTimeText(double dateTime);
QString SummaryDateText(double dateTime, int measure);

// "YYYY-MM-DD HH:MM:SS", for listings and scripts.
QString IsoDateTimeText(double dateTime);

// True when at least one record of the study header's base set is enabled (reports and exports
// need one).
bool HasEnabledBaseRecord(const StudyHeader& header);

}  // namespace corvanta
