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
