#include "little_endian.h"

#include <gtest/gtest.h>

#include <array>

namespace corvanta {
namespace {

TEST(LittleEndian, ReadsTheLowByteFirst) {
    const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x84, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(le::ReadU16(bytes), 0x0201);
    EXPECT_EQ(le::ReadU32(bytes), 0x84030201u);
    EXPECT_EQ(le::ReadI32(bytes), static_cast<int32_t>(0x84030201u));
    EXPECT_EQ(le::ReadU64(bytes), 0x8807060584030201ull);
    EXPECT_EQ(le::ReadLowBytes(bytes, 1), 0x01u);
    EXPECT_EQ(le::ReadLowBytes(bytes, 3), 0x030201u);
    EXPECT_EQ(le::ReadLowBytes(bytes, 4), 0x84030201u);
}

TEST(LittleEndian, WritesWhatItReads) {
    std::array<uint8_t, 8> out{};
    le::WriteU16(out.data(), 0xBEEF);
    EXPECT_EQ(out[0], 0xEF);
    EXPECT_EQ(out[1], 0xBE);
    le::WriteI32(out.data(), -2);
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[3], 0xFF);
    EXPECT_EQ(le::ReadI32(out.data()), -2);
    le::WriteU64(out.data(), 0x0102030405060708ull);
    EXPECT_EQ(out[0], 0x08);
    EXPECT_EQ(out[7], 0x01);
}

TEST(LittleEndian, DoublesAsTheirEightBytes) {
    // 1.0 is 0x3FF0000000000000; a day and a half since the epoch of the date-times is 1.5.
    const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(le::ReadF64(one), 1.0);
    for (const double value : {0.0, -1.5, 45432.625, 1e300}) {
        uint8_t bytes[8];
        le::WriteF64(bytes, value);
        EXPECT_EQ(le::ReadF64(bytes), value);
    }
}

}  // namespace
}  // namespace corvanta
