#include "time_stamp.h"
#include "decoder.h"
#include "study_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvanta {
namespace {

using testing::MakeUnit;

TEST(StampSeconds, ConvertsLittleEndianTicks) {
    struct Case {
        TimeStamp stamp;
        double seconds;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0.0},        {{0x80, 0x00, 0x00, 0x00}, 1.0},
        {{0x01, 0x00, 0x00, 0x00}, 0.0078125},  {{0x00, 0x01, 0x00, 0x00}, 2.0},
        {{0x00, 0x00, 0x00, 0x80}, 16777216.0}, {{0xFF, 0xFF, 0xFF, 0xFF}, 33554431.9921875},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(StampSeconds(c.stamp), c.seconds);
        EXPECT_EQ(StampFromTicks(StampTicks(c.stamp)), c.stamp);
    }
}

TEST(DateTime, EncodesDaysSince30December1899) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2015, 3, 5), 42068.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2015, 3, 5, 12, 0), 42068.5);
    // Values beyond their range roll over instead of failing.
    EXPECT_DOUBLE_EQ(EncodeDateTime(2015, 2, 31), EncodeDateTime(2015, 3, 3));
    EXPECT_DOUBLE_EQ(EncodeDateTime(2015, 13, 1), EncodeDateTime(2016, 1, 1));
    EXPECT_DOUBLE_EQ(EncodeDateTime(2015, 0, 1), EncodeDateTime(2014, 12, 1));
    EXPECT_DOUBLE_EQ(EncodeDateTime(2015, 3, 0), EncodeDateTime(2015, 2, 28));

    const CalendarTime c = DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 59.5));
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
    EXPECT_EQ(c.hour, 23);
    EXPECT_EQ(c.minute, 59);
    EXPECT_EQ(c.second, 59);
    EXPECT_EQ(c.millisecond, 500);
    // Nonsense gives the zero date instead of undefined behaviour.
    EXPECT_EQ(DecodeDateTime(std::nan("")).year, 1899);
    EXPECT_EQ(DecodeDateTime(1e300).year, 1899);
}

TEST(StampDateTime, CountsFromTheStartSecond) {
    const UnitInfo unit = MakeUnit();  // started 5 March 2015 09:41:59
    const CalendarTime c = DecodeDateTime(StampDateTime(StampFromTicks(128), unit, StartTimeOverride{}));
    EXPECT_EQ(c.year, 2015);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 5);
    EXPECT_EQ(c.hour, 9);
    EXPECT_EQ(c.minute, 42);
    EXPECT_EQ(c.second, 0);
}

TEST(StampDateTime, AddsAdjustmentMinutes) {
    const UnitInfo unit = MakeUnit();
    const double base = StampDateTime(StampFromTicks(0), unit, StartTimeOverride{});
    EXPECT_NEAR(StampDateTime(StampFromTicks(0), unit, StartTimeOverride{}, 90) - base, 90.0 / 1440.0, 1e-9);
    EXPECT_NEAR(StampDateTime(StampFromTicks(0), unit, StartTimeOverride{}, -15) - base, -15.0 / 1440.0, 1e-9);
}

TEST(StampDateTime, ActiveOverrideReplacesTheStoredStartTime) {
    UnitInfo unit = MakeUnit();
    unit.startMonth = 14;  // corrupt
    const StartTimeOverride override = MakeStartTimeOverride(6, 7, 21, 8, 30, 45);
    const CalendarTime c = DecodeDateTime(StampDateTime(StampFromTicks(128 * 60), unit, override));
    EXPECT_EQ(c.year, 2021);
    EXPECT_EQ(c.month, 6);
    EXPECT_EQ(c.day, 7);
    EXPECT_EQ(c.hour, 8);
    EXPECT_EQ(c.minute, 31);
    EXPECT_EQ(c.second, 45);  // the override's second counts too

    StartTimeOverride inactive = override;
    inactive.active = false;
    unit = MakeUnit();
    EXPECT_EQ(DecodeDateTime(StampDateTime(StampFromTicks(0), unit, inactive)).year, 2015);
}

TEST(StartTimeCheck, FlagsEveryImpossibleField) {
    struct Case {
        const char* name;
        void (*change)(UnitInfo&);
        bool corrupt;
    };
    const Case cases[] = {
        {"valid", [](UnitInfo&) {}, false},
        {"month 0", [](UnitInfo& u) { u.startMonth = 0; }, true},
        {"month 12", [](UnitInfo& u) { u.startMonth = 12; }, false},
        {"month 13", [](UnitInfo& u) { u.startMonth = 13; }, true},
        {"day 0", [](UnitInfo& u) { u.startDay = 0; }, true},
        {"day 31", [](UnitInfo& u) { u.startDay = 31; }, false},
        {"day 32", [](UnitInfo& u) { u.startDay = 32; }, true},
        {"year 99", [](UnitInfo& u) { u.startYear = 99; }, false},
        {"year 100", [](UnitInfo& u) { u.startYear = 100; }, true},
        {"hour 24", [](UnitInfo& u) { u.startHour = 24; }, true},
        {"minute 60", [](UnitInfo& u) { u.startMinute = 60; }, true},
        {"second 60", [](UnitInfo& u) { u.startSecond = 60; }, true},
        {"second 59", [](UnitInfo& u) { u.startSecond = 59; }, false},
    };
    for (const Case& c : cases) {
        UnitInfo unit = MakeUnit();
        c.change(unit);
        EXPECT_EQ(StartTimeIsCorrupt(unit), c.corrupt) << c.name;
    }
}

TEST(StartTimeCheck, OverrideFieldsWithoutNumbersTakeTheirDefaults) {
    const StartTimeOverride empty = MakeStartTimeOverride({}, {}, {}, {}, {}, {});
    EXPECT_TRUE(empty.active);
    EXPECT_EQ(empty.month, 1);
    EXPECT_EQ(empty.day, 1);
    EXPECT_EQ(empty.year, 0);
    EXPECT_EQ(empty.hour, 0);
    EXPECT_EQ(empty.minute, 0);
    EXPECT_EQ(empty.second, 0);
    // No range check beyond a byte: the dialog takes what it is given.
    const StartTimeOverride odd = MakeStartTimeOverride(25, 40, 300, -3, 61, 7);
    EXPECT_EQ(odd.month, 25);
    EXPECT_EQ(odd.day, 40);
    EXPECT_EQ(odd.year, 255);
    EXPECT_EQ(odd.hour, 0);
    EXPECT_EQ(odd.minute, 61);
    EXPECT_EQ(odd.second, 7);
}

}  // namespace
}  // namespace corvanta
