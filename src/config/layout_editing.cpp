#include "layout_editing.h"

#include <algorithm>

namespace corvanta {

namespace {

// Grid cell (column, row) of each of buttons 1..12 and 15..18; buttons 13 and 14 sit above.
struct GridPlace {
    int column;
    int row;
};
constexpr std::array<GridPlace, kMaxButtons> kGridPlaces = {{
    {1, 0},
    {2, 0},
    {3, 0},  // 1..3 along the top
    {4, 1},
    {4, 2},
    {4, 3},  // 4..6 down the right
    {3, 4},
    {2, 4},
    {1, 4},  // 7..9 along the bottom, right to left
    {0, 3},
    {0, 2},
    {0, 1},  // 10..12 up the left
    {-1, -1},
    {-1, -1},  // A and B
    {0, 0},
    {4, 0},
    {4, 4},
    {0, 4},  // 15..18 corners, clockwise from the top left
}};
constexpr std::array<HotSpotColour, kMaxButtons> kColours = {
    HotSpotColour::Black, HotSpotColour::Red,   HotSpotColour::Black, HotSpotColour::Black, HotSpotColour::Red,
    HotSpotColour::Black, HotSpotColour::Black, HotSpotColour::Red,   HotSpotColour::Black, HotSpotColour::Black,
    HotSpotColour::Red,   HotSpotColour::Black, HotSpotColour::Red,   HotSpotColour::Red,   HotSpotColour::Blue,
    HotSpotColour::Blue,  HotSpotColour::Blue,  HotSpotColour::Blue,
};

// A product cut toward zero.
int Cut(double value) { return static_cast<int>(value); }

bool IsOneOf(const QString& upper, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return upper == QLatin1String(w); });
}

}  // namespace

const std::array<ButtonTypeEntry, 5> kButtonTypeList = {{
    {"Tally", kButtonTally},
    {"Undo Last Tally", kButtonUndo},
    {"Shift", kButtonShift},
    {"Shift Lock", kButtonShiftLock},
    {"Video Interval", kButtonVideoInterval},
}};

HotSpots ComputeHotSpots(int width, int height) {
    const int buttonHeight = Cut(height * 0.0870337);
    const int buttonWidth = Cut(width * 0.1428571);
    int margin = Cut(width * 0.1049562);
    if (margin % 2 != 0) ++margin;
    const int left = margin / 2;
    const int right = left + width - margin;
    const int top = Cut(height * 0.2912966);
    const int bottom = Cut(height * 0.5595026 + top);
    const int gapX = (right - left - 5 * buttonWidth) / 6;
    const int gapY = (bottom - top - 5 * buttonHeight) / 6;

    HotSpots spots{};
    for (int b = 0; b < kMaxButtons; ++b) {
        int x = 0;
        int y = 0;
        if (b == 12 || b == 13) {
            x = Cut(width * (b == 12 ? 0.5568513 : 0.7900874));
            y = Cut(height * 0.1509769);
        } else {
            x = left + gapX + kGridPlaces[b].column * (buttonWidth + gapX);
            y = top + gapY + kGridPlaces[b].row * (buttonHeight + gapY);
        }
        spots[b] = {x, y, x + buttonWidth, y + buttonHeight, kColours[b]};
    }
    return spots;
}

int HitTest(const HotSpots& spots, int buttonCount, int x, int y) {
    for (int b = std::min(buttonCount, kMaxButtons); b >= 1; --b) {
        const HotSpot& s = spots[b - 1];
        if (s.left <= x && x <= s.right && s.top <= y && y <= s.bottom) return b;
    }
    return 0;
}

QString ButtonLabel(int button) {
    if (button == 13) return QStringLiteral("A");
    if (button == 14) return QStringLiteral("B");
    return QString::number(button);
}

QString ButtonTypeText(int code) {
    for (const ButtonTypeEntry& entry : kButtonTypeList)
        if (entry.code == code) return QString::fromLatin1(entry.text);
    return QString::fromLatin1(kButtonTypeList[0].text);
}

QString DisplayedName(const ButtonRecord& record) {
    if (record.type == kButtonUndo) return QStringLiteral("Undo");
    if (record.type == kButtonVideoInterval) return QStringLiteral("Video Interval");
    return ButtonName(record);
}

void SetTypedName(ButtonRecord& record, const QString& name, const DataTypeNames& dataTypeNames) {
    const QString kept = name.left(kButtonNameSize - 1);
    SetButtonName(record, kept);
    const QString upper = kept.toUpper();
    std::optional<DataType> dataType;
    if (IsOneOf(upper, {"PED", "PEDS", "PEDESTRIAN", "PEDESTRIANS"}))
        dataType = FirstDataTypeNamed(dataTypeNames, {"PED"});
    else if (IsOneOf(upper, {"BIKE", "BIKES", "BICYCLE", "BICYCLES"}))
        dataType = FirstDataTypeNamed(dataTypeNames, {"BIKE", "BICYCLE"});
    if (dataType) record.dataType = DataTypeCode(*dataType);
}

int ParseExportOrder(const QString& text, int buttonCount) {
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok);
    const long long maximum = static_cast<long long>(buttonCount) * (buttonCount + 1);
    if (!ok) return 1;
    return static_cast<int>(std::clamp<long long>(value, 1, std::max<long long>(maximum, 1)));
}

std::vector<ButtonGridRow> ButtonGridRows(const ButtonTable& table, int buttonCount) {
    const int n = std::clamp(buttonCount, 0, kMaxButtons);
    std::vector<ButtonGridRow> rows;
    // At most each button once unshifted and once under each other button's shift.
    rows.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int b = 0; b < n; ++b) rows.push_back({0, b});
    for (int s = 1; s <= n; ++s) {
        if (!IsEnabledShift(table.buttons[0][s - 1])) continue;
        for (int k = 0; k < n; ++k)
            if (k != s - 1) rows.push_back({s, k});
    }
    return rows;
}

QString GridCellText(const ButtonTable& table, const ButtonGridRow& row, int column) {
    const ButtonRecord& record = table.buttons[row.set][row.button];
    switch (column) {
        case kColumnLabel:
            return ButtonLabel(row.button + 1);
        case kColumnType:
            return row.set == 0 ? ButtonTypeText(record.type) : QStringLiteral("Shifted-") + ButtonLabel(row.set);
        case kColumnName:
            return row.set == 0 ? DisplayedName(record) : ButtonName(record);
        case kColumnOrder:
            return QString::number(record.exportOrder);
        default:
            return {};
    }
}

bool GridCellEditable(const ButtonTable& table, const ButtonGridRow& row, int column) {
    const ButtonRecord& record = table.buttons[row.set][row.button];
    if (column == kColumnEnabled) return true;
    if (column == kColumnLabel || !record.enabled) return false;
    if (column == kColumnType) return row.set == 0;
    if (column == kColumnName || column == kColumnOrder) return !HasFixedName(record.type);
    return false;
}

CellShade ApproachShade(int approach) {
    switch (approach) {
        case 1:
            return CellShade::Aqua;
        case 2:
            return CellShade::Lime;
        case 3:
            return CellShade::Red;
        case 4:
            return CellShade::Yellow;
        default:
            return CellShade::White;
    }
}

CellShade GridCellShade(const ButtonTable& table, const ButtonGridRow& row, int column) {
    const ButtonRecord& record = table.buttons[row.set][row.button];
    if (!record.enabled || !GridCellEditable(table, row, column)) return CellShade::Silver;
    if (column == kColumnName) return ApproachShade(record.approach);
    return CellShade::White;
}

}  // namespace corvanta
