#include "columns.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvanta {
namespace {

using testing::Download;

std::vector<QString> Labels(const std::vector<ColumnItem>& items) {
    std::vector<QString> labels;
    for (const ColumnItem& item : items) labels.push_back(item.label);
    return labels;
}

std::vector<QString> Texts(std::initializer_list<const char*> texts) {
    std::vector<QString> result;
    for (const char* text : texts) result.push_back(QString::fromLatin1(text));
    return result;
}

TEST(ListColumnCandidates, OrdersByExportOrder) {
    struct Case {
        const char* name;
        std::vector<int> orders;  // exportOrder of base buttons 1, 2, ... (names "B1", "B2", ...)
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"ascending orders are sorted", {4, 3, 2, 1}, {"B4", "B3", "B2", "B1"}},
        {"equal orders keep button order", {2, 1, 1}, {"B2", "B3", "B1"}},
        {"order 0 goes last and is passed over by later ones", {5, 0, 7, 3}, {"B4", "B1", "B2", "B3"}},
        {"all orders 0 keep button order", {0, 0, 0}, {"B1", "B2", "B3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Download d(18);
        for (std::size_t i = 0; i < c.orders.size(); ++i) {
            const int b = static_cast<int>(i) + 1;
            d.Define(0, b, kButtonTally, QStringLiteral("B%1").arg(b).toLatin1().constData());
            d.Button(0, b).exportOrder = static_cast<uint16_t>(c.orders[i]);
        }
        std::vector<QString> expected;
        for (const char* label : c.expected) expected.push_back(QString::fromLatin1(label));
        EXPECT_EQ(Labels(ListColumnCandidates(d.header).items), expected);
    }
}

TEST(ListColumnCandidates, TakesTalliesAndShiftedTalliesUnderShiftButtons) {
    Download d(18);
    d.Approach(1, "Northbound").Approach(2, "");
    d.Define(0, 1, kButtonTally, "Left", 1, 1);
    d.Define(0, 2, kButtonTally, "Thru", 2, 2);           // approach without a name
    d.Define(0, 3, kButtonTally, "Off", 0, 3, 1, false);  // disabled
    d.Define(0, 4, kButtonUndo, "Undo", 0, 4);
    d.Define(0, 5, kButtonShiftedTally, "Base shifted", 0, 5);  // never a column in the base set
    d.Define(0, 16, kButtonTally, "Peds", 0, 16, 2);
    d.Define(0, 17, kButtonShift, "Trucks", 0, 17);
    d.Define(0, 18, kButtonShiftLock, "", 0, 18);  // a lock without a name
    d.Define(17, 1, kButtonShiftedTally, "Left", 1, 20, 3);
    d.Define(17, 3, kButtonTally, "Right", 0, 21);  // a plain tally counts in any set
    d.Define(17, 4, kButtonShiftedTally, "Off", 0, 22, 1, false);
    d.Define(16, 1, kButtonShiftedTally, "Under a tally", 0, 23);  // button 16 is no shift
    d.Define(18, 2, kButtonShiftedTally, "Thru", 2, 24, 4);

    const ColumnCandidates candidates = ListColumnCandidates(d.header);
    EXPECT_EQ(Labels(candidates.items),
              Texts({"Northbound Left", "Thru", "Peds", "Trucks Northbound Left", "Trucks Right", "Thru"}));
    std::vector<int> itemSlots;
    for (const ColumnItem& item : candidates.items) {
        itemSlots.push_back(item.slot);
        EXPECT_TRUE(item.ticked);
    }
    EXPECT_EQ(itemSlots, (std::vector<int>{0, 1, 15, 17 * 18 + 0, 17 * 18 + 2, 18 * 18 + 1}));
    EXPECT_EQ(candidates.longestName, QStringLiteral("Right"));
    EXPECT_EQ(candidates.dataTypePresent, (DataTypeSet{false, true, true, true}));
}

TEST(ListColumnCandidates, LongestNameIsTrimmedAndTheFirstOfEqualLength) {
    Download d(18);
    d.Define(0, 1, kButtonTally, "  Thru  ", 0, 1, 1);
    d.Define(0, 2, kButtonTally, "Left", 0, 2, 1);
    d.Define(0, 3, kButtonTally, "Rght", 0, 3, 1);
    const ColumnCandidates candidates = ListColumnCandidates(d.header);
    EXPECT_EQ(candidates.longestName, QStringLiteral("Thru"));
    EXPECT_FALSE(candidates.dataTypePresent[DataType::Pedestrians]);
}

TEST(BuildColumns, ReportAndExportColumnsFromTickedItems) {
    Download d(18);
    d.Approach(1, "Northbound").Approach(3, "Eastbound");
    d.Define(0, 1, kButtonTally, "Left", 1, 1, 0);  // data type 0 counts as 1
    d.Define(0, 2, kButtonTally, "Peds", 0, 2, 2);
    d.Define(0, 3, kButtonTally, "Thru", 3, 3, 1);
    d.Define(0, 17, kButtonShift, "Trucks", 0, 17);
    d.Define(17, 1, kButtonShiftedTally, "Left", 1, 4, 3);
    std::vector<ColumnItem> items = ListColumnCandidates(d.header).items;
    ASSERT_EQ(items.size(), 4u);
    items[2].ticked = false;                                        // "Eastbound Thru"
    items.push_back({QStringLiteral("stray"), 18 * 19 + 5, true});  // a slot the header has no record for

    const ReportColumns report = BuildReportColumns(d.header, items);
    ASSERT_EQ(report.columns.size(), 3u);
    EXPECT_EQ(report.columns[0].name, QStringLiteral("Left"));
    EXPECT_EQ(report.columns[0].dataType, 1);
    EXPECT_EQ(report.columns[0].approach, 1);
    EXPECT_EQ(report.columns[1].name, QStringLiteral("Peds"));
    EXPECT_EQ(report.columns[1].dataType, 2);
    EXPECT_EQ(report.columns[2].name, QStringLiteral("Left"));  // the record's own name, not its label
    EXPECT_EQ(report.columns[2].slot, 17 * 18);
    EXPECT_EQ(report.columns[2].dataType, 3);
    for (const COLUMN_LLIST& column : report.columns) {
        EXPECT_TRUE(column.included);
        EXPECT_EQ(column.total, 0);
        EXPECT_EQ(column.peakTotal, 0);
    }
    EXPECT_EQ(report.approachLists[0], (std::vector<std::size_t>{1}));
    EXPECT_EQ(report.approachLists[1], (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(report.approachLists[3].empty());

    const ColumnList exported = BuildExportColumns(items);
    ASSERT_EQ(exported.size(), 4u);
    EXPECT_EQ(exported[0].name, QStringLiteral("Northbound Left"));
    EXPECT_EQ(exported[2].name, QStringLiteral("Trucks Northbound Left"));
    EXPECT_EQ(exported[2].slot, 17 * 18);
    EXPECT_EQ(exported[0].dataType, 0);
}

TEST(MapDataTypes, IncludedTypesCountWithTheMainType) {
    const MappedDataTypes none = MapDataTypes({});
    EXPECT_EQ(none, (MappedDataTypes{DataType::Vehicles, DataType::Pedestrians, DataType::Bicycles, DataType::Other}));
    const MappedDataTypes type2 = MapDataTypes({false, true, false, false});
    EXPECT_EQ(MappedType(type2, 2), 1);
    EXPECT_EQ(MappedType(type2, 3), 3);
    EXPECT_EQ(MappedType(type2, 0), 1);  // not yet assigned: the main type
    EXPECT_EQ(MappedType(MapDataTypes({false, false, true, true}), 4), 1);
    // Vehicles in the set changes nothing.
    EXPECT_EQ(MapDataTypes({true, false, false, false}), none);
    // A code no data type has counts with the main type, whatever is included.
    for (const int code : {-1, 5, 9, 255, 256})
        for (const MappedDataTypes& mapped : {none, type2, MapDataTypes({true, true, true, true})}) {
            SCOPED_TRACE(code);
            EXPECT_EQ(MappedType(mapped, code), 1);
        }
}

TEST(BuildColumns, ADataTypeByteAboveFourIsKeptAndOffersNoType) {
    Download d(18);
    d.Define(0, 1, kButtonTally, "Carts", 0, 1, 9);
    d.Define(0, 2, kButtonTally, "Peds", 0, 2, 2);
    const ColumnCandidates candidates = ListColumnCandidates(d.header);
    EXPECT_EQ(candidates.dataTypePresent, (DataTypeSet{false, true, false, false}));
    const ReportColumns report = BuildReportColumns(d.header, candidates.items);
    ASSERT_EQ(report.columns.size(), 2u);
    EXPECT_EQ(report.columns[0].dataType, 9);
    EXPECT_EQ(MappedType(MapDataTypes({}), report.columns[0].dataType), 1);
}

}  // namespace
}  // namespace corvanta
