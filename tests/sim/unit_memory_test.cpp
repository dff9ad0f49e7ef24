#include "unit_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanta::sim {
namespace {

TEST(UnitMemory, GeometryByMemorySizeCode) {
    struct Case {
        int code, pageSize, pageCount;
    };
    const Case cases[] = {{1, 264, 2048},   {4, 528, 4096}, {8, 528, 8192},
                          {16, 1056, 8192}, {0, 264, 2048}, {3, 264, 2048}};
    for (const Case& c : cases) {
        EXPECT_EQ(PageSizeForCode(c.code), c.pageSize) << c.code;
        EXPECT_EQ(PageCountForCode(c.code), c.pageCount) << c.code;
    }
}

TEST(UnitMemory, FirmwareVersionText) {
    int a = 0, b = 0, c = 0;
    EXPECT_TRUE(ParseFirmwareVersion("V3.04", &a, &b, &c));
    EXPECT_EQ(a * 100 + b * 10 + c, 304);
    EXPECT_TRUE(ParseFirmwareVersion("X12.07", &a, &b, &c));
    EXPECT_EQ(a, 12);
    for (const char* bad : {"", "V3", "V3.4", "V3.0x", "3.04", "V3.045", "Vx.04", "V3.04567"})
        EXPECT_FALSE(ParseFirmwareVersion(bad, &a, &b, &c)) << bad;
    EXPECT_FALSE(UsesNewKeyCodes("V3.03"));
    EXPECT_FALSE(UsesNewKeyCodes("V2.99"));
    EXPECT_TRUE(UsesNewKeyCodes("V3.04"));
    EXPECT_TRUE(UsesNewKeyCodes("V3.10"));
    EXPECT_TRUE(UsesNewKeyCodes("V4.00"));
}

TEST(UnitMemory, KeyCodesByFirmware) {
    struct Case {
        RecordKind kind;
        int button;
        const char* firmware;
        int buttons;
        int code;
    };
    const Case cases[] = {
        {RecordKind::Press, 1, "V3.08", 18, 1},
        {RecordKind::Press, 14, "V3.08", 14, 14},
        {RecordKind::Press, 15, "V3.04", 18, 19},
        {RecordKind::Press, 16, "V3.04", 18, 20},
        {RecordKind::Press, 17, "V3.04", 18, 21},
        {RecordKind::Press, 18, "V3.08", 18, 22},
        {RecordKind::Press, 17, "V3.03", 18, 21},
        {RecordKind::Press, 18, "V2.07", 18, 22},
        {RecordKind::Press, 15, "V3.03", 18, -1},  // no code before 3.04
        {RecordKind::Press, 16, "V2.07", 18, -1},
        {RecordKind::Press, 15, "V3.08", 14, -1},  // not on a 14-button unit
        {RecordKind::Press, 0, "V3.08", 18, -1},
        {RecordKind::Run, 0, "V3.08", 18, 15},
        {RecordKind::Stop, 0, "V2.07", 14, 16},
        {RecordKind::TimedOut, 0, "V3.08", 18, 17},
        {RecordKind::SerialActivated, 0, "V3.08", 18, 18},
        {RecordKind::SerialDeactivated, 0, "V3.03", 14, 19},
        {RecordKind::SerialDeactivated, 0, "V3.04", 14, -1},
        {RecordKind::Neutral, 0, "V3.03", 14, 20},
        {RecordKind::Neutral, 0, "V3.04", 14, 25},
        {RecordKind::RawCode, 26, "V3.08", 18, 26},
        {RecordKind::RawCode, 32, "V3.08", 18, -1},
    };
    for (const Case& c : cases) {
        const StatusOr<uint8_t> code = KeyCodeFor(c.kind, c.button, c.firmware, c.buttons);
        const std::string what = std::to_string(int(c.kind)) + " button " + std::to_string(c.button) + " " + c.firmware;
        ASSERT_EQ(code.ok(), c.code >= 0) << what;
        if (code.ok()) {
            EXPECT_EQ(*code, c.code) << what;
            EXPECT_TRUE(code.message().isEmpty()) << what;
        } else {
            EXPECT_EQ(code.code(), StatusCode::kInvalid) << what;
            EXPECT_FALSE(code.message().isEmpty()) << what;
        }
    }
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

TEST(UnitMemory, RecordEncodingCarriesTheChangedLowBytes) {
    struct Case {
        const char* what;
        std::vector<UnitRecord> records;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"first record carries four bytes", {{15, 0x00000010}}, Bytes({0x6F, 0x10, 0, 0, 0})},
        {"same high bytes: one time byte", {{15, 0x10}, {1, 0x7F}}, Bytes({0x6F, 0x10, 0, 0, 0, 0x01, 0x7F})},
        {"equal stamp still carries one byte", {{1, 0x200}, {2, 0x200}}, Bytes({0x61, 0, 2, 0, 0, 0x02, 0})},
        {"byte 1 changes: two bytes", {{1, 0x0F0}, {3, 0x110}}, Bytes({0x61, 0xF0, 0, 0, 0, 0x23, 0x10, 0x01})},
        {"byte 2 changes: three bytes", {{1, 0x00FFFF}, {4, 0x010000}}, Bytes({0x61, 0xFF, 0xFF, 0, 0, 0x44, 0, 0, 1})},
        {"byte 3 changes: four bytes",
         {{1, 0x00FFFFFF}, {22, 0x01000000}},
         Bytes({0x61, 0xFF, 0xFF, 0xFF, 0, 0x76, 0, 0, 0, 1})},
        {"low byte may go back when a higher one moves",
         {{1, 0x1FF}, {2, 0x201}},
         Bytes({0x61, 0xFF, 1, 0, 0, 0x22, 0x01, 0x02})},
        {"code keeps five bits, bit 7 clear", {{31, 5}}, Bytes({0x7F, 5, 0, 0, 0})},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeRecords(c.records, 1 << 20), c.bytes) << c.what;
}

TEST(UnitMemory, RecordingStopsWhenMemoryIsFull) {
    std::vector<UnitRecord> records;
    for (uint32_t i = 0; i < 10; ++i) records.push_back({1, i});
    size_t written = 0;
    // 5 + 9 × 2 = 23 bytes in all; 12 bytes hold the first record and three more, not half a fifth.
    QByteArray bytes = EncodeRecords(records, 12, &written);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(bytes.size(), 11);
    bytes = EncodeRecords(records, 23, &written);
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(bytes.size(), 23);
    EXPECT_TRUE(EncodeRecords(records, 4, &written).isEmpty());
    EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace corvanta::sim
