#pragma once
// Report and export columns. A column is one counted movement: one button in one button set,
// with its own counter slot in every interval. This file decides which button/set combinations
// are columns, their order and labels in the column list, and turns the ticked items into the
// column lists of a report or an export, with the mapped data types and approach lists by which
// the statistics group them.

#include "data_type.h"
#include "study_header.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvanta {

// One item of the column list: the candidate's label, its counter slot and whether it is ticked.
struct ColumnItem {
    QString label;
    int slot = 0;  // (button - 1) + buttonCount * set
    bool ticked = true;

    bool operator==(const ColumnItem&) const = default;
};

// The column list of a study, with what the dialog shows beside it.
struct ColumnCandidates {
    std::vector<ColumnItem> items;  // every candidate, ticked, in column order
    // The longest of the candidates' own button names with surrounding blanks removed (the
    // first found when several are equally long): the sample of the report's column width.
    QString longestName;
    // The data types other than Vehicles that a candidate has (the dialog enables the option that
    // merges each into the main table). Vehicles is never set.
    DataTypeSet dataTypePresent;
};

// True when button `button` (1-based) of `set` is a column: its record in that set is enabled
// and a Tally, or (in a shifted set s > 0) a Shifted Tally under a base-set Shift or Shift Lock
// button s. False for buttons or sets the header does not hold.
bool IsColumnCandidate(const StudyHeader& header, int set, int button);

// The label of a candidate: the shift button's base-set name and a space (shifted sets only,
// when that name is not empty), the approach name and a space (when the record has an approach
// whose name is not empty), then the record's own name.
QString ColumnLabel(const StudyHeader& header, int set, int button);

// Every candidate of the study header, set by set and button by button, placed by exportOrder:
// a candidate goes before the first listed one whose exportOrder is greater than its own
// (listed ones with exportOrder 0 are passed over); one with exportOrder 0, or with no greater
// one listed, goes last. Equal orders keep the set-then-button order.
ColumnCandidates ListColumnCandidates(const StudyHeader& header);

// One column of a report or export run. Statistics fields start at zero; the statistics fill
// them, the report pages use position and subtotal.
struct COLUMN_LLIST {
    QString name;                 // report: the record's own name; export: the candidate's label
    int32_t slot = 0;             // counter slot in every interval
    int32_t dataType = 0;         // the record's dataType, 0 read as 1 (report only)
    bool included = false;        // made from a ticked item
    double peakStart = 0;         // start of the column's own peak hour
    int32_t peakTotal = 0;        // count in that peak hour
    float peakHourFactor = 0;     // the column's PHF
    int32_t peakMaxInterval = 0;  // largest single interval inside the peak hour
    int32_t subtotal = 0;         // running sum of the report's subtotal rows
    int32_t total = 0;            // count over the whole selection
    int32_t approach = 0;         // the record's approach 0..8 (report only)
    int32_t position = 0;         // 1-based place on its report page
};
using ColumnList = std::vector<COLUMN_LLIST>;

// Number of approach lists: approach 0 ("Other", columns without an approach) and 1..8.
constexpr int kApproachLists = 9;
// For each approach number, the indices into the column list of the columns of that approach, in
// column-list order.
using ApproachLists = std::array<std::vector<std::size_t>, kApproachLists>;

// The columns of a report run with their approach lists.
struct ReportColumns {
    ColumnList columns;
    ApproachLists approachLists;
};

// One column per ticked item, in list order: slot from the item, name, dataType (0 read as 1)
// and approach from the record of button (slot mod N) + 1 in set slot div N. Items whose slot
// the header holds no record for are left out. A record approach above 8 is listed under 0.
ReportColumns BuildReportColumns(const StudyHeader& header, const std::vector<ColumnItem>& items);

// One column per ticked item, in list order, with slot and name = the item's label.
ColumnList BuildExportColumns(const std::vector<ColumnItem>& items);

// The data type each data type's columns are counted under: itself, or Vehicles for a type
// included in the main table (Vehicles in `includedInMain` changes nothing).
using MappedDataTypes = PerDataType<DataType>;
MappedDataTypes MapDataTypes(const DataTypeSet& includedInMain);
// The code (1..4) of the mapped type of a column's dataType; a code outside 1..4 counts as
// Vehicles (0 is the not yet assigned type).
int MappedType(const MappedDataTypes& mapped, int dataType);

}  // namespace corvanta
