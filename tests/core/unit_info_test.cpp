#include "unit_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvanta {
namespace {

UnitInfo SampleUnit() {
    UnitInfo info;
    std::strcpy(info.model, "Quadrelite");
    std::strcpy(info.firmwareVersion, "V3.04");
    std::strcpy(info.serialNumber, "QL01234");
    std::strcpy(info.unitId, "North gate");
    info.clockExtra[0] = 0xA1;
    info.clockExtra[1] = 0xA2;
    info.unitMinute = 11;
    info.unitHour = 12;
    info.unitDay = 13;
    info.unitMonth = 4;
    info.unitYear = 24;
    info.startSecond = 21;
    info.startMinute = 22;
    info.startHour = 23;
    info.startDay = 24;
    info.startMonth = 5;
    info.startYear = 25;
    info.fullPages = 0x1234;
    info.lastPageBytes = 0x0107;
    info.memorySizeCode = 8;
    return info;
}

// The stored block, byte by byte: the state fields follow the texts from byte 69 on, in the
// same order as in the unit's status reply from byte 65 on.
TEST(UnitInfoBlock, FieldsAtTheirOffsets) {
    uint8_t block[kUnitInfoBlockSize];
    std::memset(block, 0xEE, sizeof block);
    WriteUnitInfoBlock(SampleUnit(), block);
    struct Field {
        std::size_t offset;
        uint8_t value;
    };
    const Field fields[] = {
        {0, 'Q'}, {16, 0},  {17, 'V'},  {21, '4'},  {25, 'Q'},  {36, 'N'},  {68, 0},  {69, 0xA1}, {70, 0xA2},
        {71, 11}, {72, 12}, {73, 13},   {74, 4},    {75, 24},   {76, 21},   {77, 22}, {78, 23},   {79, 24},
        {80, 5},  {81, 25}, {82, 0x34}, {83, 0x12}, {84, 0x07}, {85, 0x01}, {86, 8},
    };
    for (const Field& f : fields) EXPECT_EQ(block[f.offset], f.value) << "offset " << f.offset;

    UnitInfo back;
    ReadUnitInfoBlock(block, back);
    uint8_t again[kUnitInfoBlockSize];
    WriteUnitInfoBlock(back, again);
    EXPECT_EQ(std::memcmp(block, again, sizeof block), 0);
    EXPECT_STREQ(back.unitId, "North gate");
}

TEST(UnitInfoBlock, TextsEndInsideTheirFields) {
    uint8_t block[kUnitInfoBlockSize];
    std::memset(block, 'x', sizeof block);
    UnitInfo info;
    ReadUnitInfoBlock(block, info);
    EXPECT_EQ(std::strlen(info.model), sizeof info.model - 1);
    EXPECT_EQ(std::strlen(info.firmwareVersion), sizeof info.firmwareVersion - 1);
    EXPECT_EQ(std::strlen(info.serialNumber), sizeof info.serialNumber - 1);
    EXPECT_EQ(std::strlen(info.unitId), sizeof info.unitId - 1);
}

TEST(UnitState, StatusAndBlockShareTheLayout) {
    const UnitInfo sample = SampleUnit();
    uint8_t block[kUnitInfoBlockSize] = {};
    WriteUnitInfoBlock(sample, block);
    UnitInfo fromState;
    ReadUnitState(block + kBlockStateOffset, fromState);
    uint8_t state[kUnitStateSize];
    WriteUnitState(fromState, state);
    EXPECT_EQ(std::memcmp(state, block + kBlockStateOffset, kUnitStateSize), 0);
    EXPECT_EQ(fromState.fullPages, sample.fullPages);
    EXPECT_EQ(fromState.startYear, sample.startYear);
    EXPECT_EQ(fromState.memorySizeCode, sample.memorySizeCode);
}

}  // namespace
}  // namespace corvanta
