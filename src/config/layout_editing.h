#pragma once
// The rules of the button layout editor that need no window: where the 18 buttons sit on the
// picture of the unit and which one a point hits, the button labels and type list, the rows of
// the button grid and which of their cells may be edited and in which colour, and how typed
// names and orders are taken into a record.

#include "button_table.h"

#include <QString>

#include <array>
#include <vector>

namespace corvanta {

// Colour of a button on the unit.
enum class HotSpotColour { Black, Red, Blue };

// One button's place on the picture; a point is on it when left <= x <= right and
// top <= y <= bottom.
struct HotSpot {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    HotSpotColour colour = HotSpotColour::Black;

    bool operator==(const HotSpot&) const = default;
};
using HotSpots = std::array<HotSpot, kMaxButtons>;

// The places of buttons 1..18 (index 0 is button 1) on a picture of the unit `width` x `height`
// pixels: a 5 x 5 grid whose border cells hold buttons 1..12 clockwise from the top and 15..18 in
// the corners, and buttons A (13) and B (14) above it.
HotSpots ComputeHotSpots(int width, int height);

// The button (1..buttonCount) under the point, the highest-numbered when several match; 0 when
// the point is between buttons.
int HitTest(const HotSpots& spots, int buttonCount, int x, int y);

// The label of button 1..18: its number, "A" for 13 and "B" for 14.
QString ButtonLabel(int button);

// The type list of the editor, in its order: "Tally" 0, "Undo Last Tally" 1, "Shift" 2,
// "Shift Lock" 3, "Video Interval" 5.
struct ButtonTypeEntry {
    const char* text;
    uint8_t code;
};
extern const std::array<ButtonTypeEntry, 5> kButtonTypeList;
// The entry text of a type code; "Tally" for a code not in the list (the program's shifted tally, 4).
QString ButtonTypeText(int code);
// What a disabled record shows as its type in the panels.
inline const char* kButtonDisabledText = "Button Disabled";

// True for Shift and Shift Lock.
inline bool IsShiftType(int type) { return type == kButtonShift || type == kButtonShiftLock; }
// True for an enabled Shift or Shift Lock record: its shifted set is in use.
inline bool IsEnabledShift(const ButtonRecord& record) { return record.enabled && IsShiftType(record.type); }
// True for the types whose name is fixed ("Undo", "Video Interval").
inline bool HasFixedName(int type) { return type == kButtonUndo || type == kButtonVideoInterval; }

// The name a record shows: "Undo" for an undo button, "Video Interval" for a video-interval
// button, else its own name.
QString DisplayedName(const ButtonRecord& record);

// Stores a typed name (its first 63 characters) and, when the whole name is a word for
// pedestrians or bicycles ("PED", "PEDS", "PEDESTRIAN", "PEDESTRIANS"; "BIKE", "BIKES", "BICYCLE",
// "BICYCLES", any case), the number of the first data type name beginning "PED" (resp. "BIKE" or
// "BICYCLE"). Other names, or no such data type name, leave the data type as it was.
void SetTypedName(ButtonRecord& record, const QString& name, const DataTypeNames& dataTypeNames);

// A typed export order: its decimal number (1 when it is none) held to 1..N*(N+1).
int ParseExportOrder(const QString& text, int buttonCount);

// One row of the button grid: the record [set][button] (button counted from 0).
struct ButtonGridRow {
    int set = 0;
    int button = 0;

    bool operator==(const ButtonGridRow&) const = default;
    // The record number the row remembers: set * N + button.
    int RecordIndex(int buttonCount) const { return set * buttonCount + button; }
};

// The rows of the button grid below its heading: buttons 1..N of set 0, then, for every enabled
// Shift or Shift Lock button s in button order, the N-1 records of its set but its own.
std::vector<ButtonGridRow> ButtonGridRows(const ButtonTable& table, int buttonCount);

// Columns of the button grid.
enum ButtonGridColumn { kColumnLabel = 0, kColumnEnabled = 1, kColumnType = 2, kColumnName = 3, kColumnOrder = 4 };
constexpr int kButtonGridColumns = 5;

// The texts of a grid row: "#" (for a shifted row the label of its button), "Type" ("Shifted-"
// and the shift button's label for shifted rows) and "Name" and "Order".
QString GridCellText(const ButtonTable& table, const ButtonGridRow& row, int column);

// Whether a cell of a grid row may be edited: the check box always; nothing else of a disabled
// record; "Type" only in set 0; "Name" and "Order" not for Undo and Video Interval records; "#"
// never.
bool GridCellEditable(const ButtonTable& table, const ButtonGridRow& row, int column);

// Cell colours of the grids.
enum class CellShade { White, Silver, Aqua, Lime, Red, Yellow };
// The colour of an approach: 1 aqua, 2 lime, 3 red (with white text), 4 yellow, else white.
CellShade ApproachShade(int approach);
// The colour of a grid cell: silver when it cannot be edited, a name cell by its record's
// approach (not for Undo and Video Interval records), else white.
CellShade GridCellShade(const ButtonTable& table, const ButtonGridRow& row, int column);

}  // namespace corvanta
