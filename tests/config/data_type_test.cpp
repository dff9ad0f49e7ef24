#include "button_table.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvanta {
namespace {

TEST(DataType, NumbersStandForTheTypesAsStored) {
    struct Case {
        int code;
        std::optional<DataType> fromCode;    // a stored or typed number
        std::optional<DataType> fromRecord;  // a button record's byte (-1: no such byte)
    };
    const Case cases[] = {
        {-1, std::nullopt, std::nullopt},
        {0, std::nullopt, DataType::Vehicles},  // not yet assigned counts with the main type
        {1, DataType::Vehicles, DataType::Vehicles},
        {2, DataType::Pedestrians, DataType::Pedestrians},
        {3, DataType::Bicycles, DataType::Bicycles},
        {4, DataType::Other, DataType::Other},
        {5, std::nullopt, std::nullopt},
        {255, std::nullopt, std::nullopt},
        {256, std::nullopt, std::nullopt},  // would wrap to 0 as a byte
        {257, std::nullopt, std::nullopt},  // would wrap to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(DataTypeFromCode(c.code), c.fromCode);
        if (c.code >= 0 && c.code <= 255) {
            EXPECT_EQ(RecordDataType(static_cast<uint8_t>(c.code)), c.fromRecord);
        }
        if (c.fromCode) {
            EXPECT_EQ(DataTypeCode(*c.fromCode), c.code);
        }
    }
}

// Each data type has a value of its own, at the place its stored number gives, and two sets are
// equal exactly when every type's value is.
TEST(PerDataType, EachTypeHasItsOwnValue) {
    const PerDataType<int> values{10, 20, 30, 40};
    const struct {
        DataType type;
        int value;
        DataTypeSet alone;
    } cases[] = {
        {DataType::Vehicles, 10, {true, false, false, false}},
        {DataType::Pedestrians, 20, {false, true, false, false}},
        {DataType::Bicycles, 30, {false, false, true, false}},
        {DataType::Other, 40, {false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DataTypeCode(c.type));
        EXPECT_EQ(values[c.type], c.value);
        DataTypeSet set;
        EXPECT_FALSE(set[c.type]);  // empty until set
        set[c.type] = true;
        EXPECT_EQ(set, c.alone);
        for (const DataType other : kDataTypes) EXPECT_EQ(set[other], other == c.type);
        // The value of a stored number is the value of its type.
        EXPECT_EQ(values[*DataTypeFromCode(DataTypeCode(c.type))], c.value);
    }
    PerDataType<int> changed = values;
    changed[DataType::Other] = 41;
    EXPECT_NE(changed, values);
    EXPECT_EQ(changed[DataType::Bicycles], 30);
}

TEST(DataType, NamesAreTheUsersInStoredOrder) {
    const DataTypeNames names = {QStringLiteral("Cars"), QStringLiteral("Walkers"), QStringLiteral("Cycles"),
                                 QStringLiteral("Scooters")};
    EXPECT_EQ(DataTypeName(names, DataType::Vehicles), QStringLiteral("Cars"));
    EXPECT_EQ(DataTypeName(names, DataType::Pedestrians), QStringLiteral("Walkers"));
    EXPECT_EQ(DataTypeName(names, DataType::Bicycles), QStringLiteral("Cycles"));
    EXPECT_EQ(DataTypeName(names, DataType::Other), QStringLiteral("Scooters"));
}

TEST(DataType, FirstDataTypeNamedFindsTheFirstNameWithAPrefix) {
    struct Case {
        const char* what;
        DataTypeNames names;
        std::optional<DataType> bikes;  // prefixes "BIK", "BIC"
    };
    const Case cases[] = {
        {"defaults", {"Vehicles", "Pedestrians", "Bicycles", "Other"}, DataType::Bicycles},
        {"case is ignored", {"Vehicles", "Pedestrians", "Other", "bikes"}, DataType::Other},
        {"the first name wins over the first prefix", {"Cars", "Bicycles", "Bikes", ""}, DataType::Pedestrians},
        {"a prefix inside a name does not count", {"Cars", "E-bikes", "Walkers", ""}, std::nullopt},
        {"no such name", {"Cars", "Walkers", "", ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirstDataTypeNamed(c.names, {"BIK", "BIC"}), c.bikes);
    }
}

}  // namespace
}  // namespace corvanta
