#include "layout_editing.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

// The places of the 18 buttons on the 183 x 300 picture (left, top, right, bottom).
TEST(HotSpots, MatchTheButtonsOfThe183By300Picture) {
    const HotSpots expected = {{
        {46, 93, 72, 119, HotSpotColour::Black},
        {77, 93, 103, 119, HotSpotColour::Red},
        {108, 93, 134, 119, HotSpotColour::Black},
        {139, 125, 165, 151, HotSpotColour::Black},
        {139, 157, 165, 183, HotSpotColour::Red},
        {139, 189, 165, 215, HotSpotColour::Black},
        {108, 221, 134, 247, HotSpotColour::Black},
        {77, 221, 103, 247, HotSpotColour::Red},
        {46, 221, 72, 247, HotSpotColour::Black},
        {15, 189, 41, 215, HotSpotColour::Black},
        {15, 157, 41, 183, HotSpotColour::Red},
        {15, 125, 41, 151, HotSpotColour::Black},
        {101, 45, 127, 71, HotSpotColour::Red},
        {144, 45, 170, 71, HotSpotColour::Red},
        {15, 93, 41, 119, HotSpotColour::Blue},
        {139, 93, 165, 119, HotSpotColour::Blue},
        {139, 221, 165, 247, HotSpotColour::Blue},
        {15, 221, 41, 247, HotSpotColour::Blue},
    }};
    const HotSpots spots = ComputeHotSpots(183, 300);
    for (int b = 0; b < kMaxButtons; ++b) EXPECT_EQ(spots[b], expected[b]) << "button " << b + 1;
}

TEST(HotSpots, LargePictureKeepsTheButtonsApartAndInside) {
    const HotSpots spots = ComputeHotSpots(343, 563);
    for (int a = 0; a < kMaxButtons; ++a) {
        EXPECT_GE(spots[a].left, 0);
        EXPECT_LE(spots[a].right, 343);
        EXPECT_LE(spots[a].bottom, 563);
        for (int b = a + 1; b < kMaxButtons; ++b) {
            const bool apart = spots[a].right < spots[b].left || spots[b].right < spots[a].left ||
                               spots[a].bottom < spots[b].top || spots[b].bottom < spots[a].top;
            EXPECT_TRUE(apart) << a + 1 << " overlaps " << b + 1;
        }
    }
}

TEST(HitTest, FindsButtonsAndNothingBetweenThem) {
    const HotSpots spots = ComputeHotSpots(183, 300);
    struct Case {
        int x, y, buttons, expected;
    };
    const Case cases[] = {
        {46, 93, 18, 1},    // top-left corner of button 1, edges count
        {72, 119, 18, 1},   // bottom-right corner
        {59, 106, 18, 1},   // middle
        {74, 106, 18, 0},   // between 1 and 2
        {59, 122, 18, 0},   // between rows
        {110, 50, 18, 13},  // A
        {150, 60, 18, 14},  // B
        {20, 100, 18, 15},  // top-left corner button
        {20, 100, 14, 0},   // ... not on a 14-button unit
        {150, 230, 18, 17}, {5, 5, 18, 0}, {-1, 1000, 18, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(HitTest(spots, c.buttons, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(HitTest, HighestButtonWinsWhereRectanglesMeet) {
    HotSpots spots{};
    spots[2] = {0, 0, 10, 10};
    spots[6] = {10, 10, 20, 20};
    EXPECT_EQ(HitTest(spots, 18, 10, 10), 7);
    EXPECT_EQ(HitTest(spots, 18, 5, 5), 3);
}

TEST(ButtonLabels, NumbersWithAAndB) {
    EXPECT_EQ(ButtonLabel(1), "1");
    EXPECT_EQ(ButtonLabel(12), "12");
    EXPECT_EQ(ButtonLabel(13), "A");
    EXPECT_EQ(ButtonLabel(14), "B");
    EXPECT_EQ(ButtonLabel(15), "15");
    EXPECT_EQ(ButtonTypeText(kButtonShiftedTally), "Tally");
    EXPECT_EQ(ButtonTypeText(kButtonVideoInterval), "Video Interval");
}

TEST(TypedName, DataTypeFollowsWordsForPedestriansAndBicycles) {
    const DataTypeNames defaults = {"Vehicles", "Pedestrians", "Bicycles", "Other"};
    const DataTypeNames bikeFirst = {"Cars", "Bikes", "Trucks", "Pedestrian traffic"};
    const DataTypeNames noSuchNames = {"Cars", "Trucks", "Buses", "Other"};
    struct Case {
        const char* typed;
        const DataTypeNames* names;
        int expected;  // the record starts with data type 1
    };
    const Case cases[] = {
        {"bikes", &defaults, 3},   {"Bicycle", &defaults, 3},   {"PEDESTRIANS", &defaults, 2},
        {"ped", &defaults, 2},     {"Bike path", &defaults, 1}, {"Peds crossing", &defaults, 1},
        {"Left", &defaults, 1},    {"BIKE", &bikeFirst, 2},     {"Peds", &bikeFirst, 4},
        {"Peds", &noSuchNames, 1}, {"bikes", &noSuchNames, 1},
    };
    for (const Case& c : cases) {
        ButtonRecord record;
        record.dataType = 1;
        SetTypedName(record, QString::fromLatin1(c.typed), *c.names);
        EXPECT_EQ(ButtonName(record), QString::fromLatin1(c.typed));
        EXPECT_EQ(record.dataType, c.expected) << c.typed;
    }
}

TEST(TypedName, KeepsSixtyThreeCharacters) {
    ButtonRecord record;
    SetTypedName(record, QString(80, u'x'), {"Vehicles", "Pedestrians", "Bicycles", "Other"});
    EXPECT_EQ(ButtonName(record), QString(63, u'x'));
}

TEST(ExportOrder, HeldToOneThroughNTimesNPlusOne) {
    struct Case {
        const char* text;
        int buttons, expected;
    };
    const Case cases[] = {
        {"0", 18, 1}, {"500", 18, 342}, {"342", 18, 342}, {"17", 18, 17},   {"abc", 18, 1},
        {"", 18, 1},  {"-4", 18, 1},    {"250", 14, 210}, {" 12 ", 18, 12}, {"99999999999999", 18, 342}};
    for (const Case& c : cases) EXPECT_EQ(ParseExportOrder(c.text, c.buttons), c.expected) << c.text;
}

ButtonTable TallyTable() {
    ButtonTable table;
    for (int s = 0; s < kButtonSets; ++s)
        for (int b = 0; b < kMaxButtons; ++b) {
            table.buttons[s][b].enabled = s == 0 ? 1 : 0;
            table.buttons[s][b].approach = static_cast<uint8_t>(b % 5);
            SetButtonName(table.buttons[s][b], QStringLiteral("N%1.%2").arg(s).arg(b + 1));
        }
    return table;
}

TEST(ButtonGrid, ShiftedRowsFollowEnabledShiftButtons) {
    ButtonTable table = TallyTable();
    EXPECT_EQ(ButtonGridRows(table, 18).size(), 18u);

    table.buttons[0][4].type = kButtonShift;  // button 5
    auto rows = ButtonGridRows(table, 18);
    ASSERT_EQ(rows.size(), 18u + 17u);
    for (std::size_t i = 18; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].set, 5);
        EXPECT_NE(rows[i].button, 4);
        EXPECT_EQ(GridCellText(table, rows[i], kColumnType), "Shifted-5");
    }
    EXPECT_EQ(GridCellText(table, rows[18], kColumnLabel), "1");
    EXPECT_EQ(GridCellText(table, rows[22], kColumnLabel), "6");  // 5 is left out
    EXPECT_EQ(rows[22].RecordIndex(18), 5 * 18 + 5);

    table.buttons[0][12].type = kButtonShiftLock;  // A, after 5
    rows = ButtonGridRows(table, 18);
    ASSERT_EQ(rows.size(), 18u + 34u);
    EXPECT_EQ(GridCellText(table, rows.back(), kColumnType), "Shifted-A");

    table.buttons[0][4].enabled = 0;
    EXPECT_EQ(ButtonGridRows(table, 18).size(), 18u + 17u);
    table.buttons[0][12].type = kButtonTally;
    EXPECT_EQ(ButtonGridRows(table, 18).size(), 18u);
    EXPECT_EQ(ButtonGridRows(table, 14).size(), 14u);
}

TEST(ButtonGrid, EditingRulesAndColours) {
    ButtonTable table = TallyTable();
    table.buttons[0][0].type = kButtonUndo;
    table.buttons[0][1].type = kButtonVideoInterval;
    table.buttons[0][2].enabled = 0;
    table.buttons[0][3].type = kButtonShift;
    table.buttons[4][0].enabled = 1;
    const ButtonGridRow undo{0, 0}, video{0, 1}, off{0, 2}, tally{0, 6}, shifted{4, 0};

    EXPECT_EQ(GridCellText(table, undo, kColumnName), "Undo");
    EXPECT_EQ(GridCellText(table, video, kColumnName), "Video Interval");
    struct Case {
        ButtonGridRow row;
        int column;
        bool editable;
        CellShade shade;
    };
    const Case cases[] = {
        {tally, kColumnLabel, false, CellShade::Silver},  {tally, kColumnEnabled, true, CellShade::White},
        {tally, kColumnType, true, CellShade::White},     {tally, kColumnName, true, CellShade::Aqua},
        {tally, kColumnOrder, true, CellShade::White},    {undo, kColumnName, false, CellShade::Silver},
        {undo, kColumnOrder, false, CellShade::Silver},   {undo, kColumnType, true, CellShade::White},
        {video, kColumnName, false, CellShade::Silver},   {off, kColumnEnabled, true, CellShade::Silver},
        {off, kColumnName, false, CellShade::Silver},     {off, kColumnType, false, CellShade::Silver},
        {shifted, kColumnType, false, CellShade::Silver}, {shifted, kColumnName, true, CellShade::White},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GridCellEditable(table, c.row, c.column), c.editable)
            << c.row.set << "/" << c.row.button << " " << c.column;
        EXPECT_EQ(GridCellShade(table, c.row, c.column), c.shade)
            << c.row.set << "/" << c.row.button << " " << c.column;
    }
    EXPECT_EQ(ApproachShade(2), CellShade::Lime);
    EXPECT_EQ(ApproachShade(3), CellShade::Red);
    EXPECT_EQ(ApproachShade(4), CellShade::Yellow);
    EXPECT_EQ(ApproachShade(5), CellShade::White);
}

}  // namespace
}  // namespace corvanta
