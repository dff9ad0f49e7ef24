#include "firmware_image.h"
#include "sim_test_util.h"

#include <QFile>

#include <gtest/gtest.h>

namespace corvanta::sim {
namespace {

struct Carried {
    const char* file;
    const char* version;
    int buttons;
};
const Carried kCarried[] = {
    {"quadrelite_g3_b14_v304.hex", "V3.04", 14},
    {"quadrelite_g3_b18_v304.hex", "V3.04", 18},
    {"quadrelite_g2_v207.hex", "V2.07", 14},
};

QByteArray ReadCarried(const char* file) {
    QFile f(QStringLiteral(CORVANTA_SOURCE_DIR "/resources/firmware/") + QLatin1String(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return f.readAll();
}

TEST(FirmwareImage, CommittedImagesAreWhatTheGeneratorMakes) {
    for (const Carried& c : kCarried) EXPECT_EQ(ReadCarried(c.file), BuildFirmwareHex(c.version, c.buttons)) << c.file;
}

TEST(FirmwareImage, ImagesHaveTheAgreedForm) {
    for (const Carried& c : kCarried) {
        const QByteArray hex = ReadCarried(c.file);
        EXPECT_TRUE(hex.endsWith(":00000001FF\r\n")) << c.file;
        EXPECT_EQ(hex.count("\r\n"), hex.count('\n')) << "every line ends in CR LF: " << c.file;
        QByteArray memory(kProgramMemorySize, char(0xFF));
        for (const QByteArray& line : hex.split('\n')) {
            if (line.isEmpty()) continue;
            const QByteArray b = QByteArray::fromHex(line.mid(1).trimmed());
            if (b[3] != 0) continue;
            const int length = uint8_t(b[0]);
            const int address = (uint8_t(b[1]) << 8) | uint8_t(b[2]);
            EXPECT_TRUE(length == 16 || length == 32) << line.toStdString();
            EXPECT_LE(address + length, 8192);
            memory.replace(address, length, b.mid(4, length));
        }
        FirmwareSignature sig;
        ASSERT_TRUE(ReadSignature(memory, &sig)) << c.file;
        EXPECT_EQ(sig.version, c.version);
        EXPECT_EQ(sig.buttonCount, c.buttons);
        EXPECT_EQ(memory, BuildProgramMemory(c.version, c.buttons));

        // At least one block starts at an address that is not a multiple of 64 (after the gap).
        std::vector<test::LoaderBlock> blocks;
        ASSERT_TRUE(test::HexBlocks(hex, &blocks));
        EXPECT_LE(blocks.size(), 128u);
        int unaligned = 0;
        for (const auto& block : blocks) unaligned += block.address % 64 != 0;
        EXPECT_GE(unaligned, 1) << c.file;
    }
    EXPECT_NE(BuildFirmwareHex("V3.04", 14), BuildFirmwareHex("V3.04", 18));
}

TEST(FirmwareImage, SignatureReading) {
    QByteArray memory(kProgramMemorySize, char(0xFF));
    FirmwareSignature sig;
    EXPECT_FALSE(ReadSignature(memory, &sig)) << "erased memory";
    EXPECT_FALSE(ReadSignature(QByteArray(100, 'x'), &sig)) << "short memory";
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"QLFW V3.04 B18", true}, {"QLFW V2.07 B14", true},  {"QLFW V3.04 B16", false},
        {"QLFW V3.04B18", false}, {"QLFX V3.04 B18", false}, {"QLFW  B18", false},
    };
    for (const auto& c : cases) {
        memory.fill(char(0xFF));
        memory.replace(kSignatureAddress, int(strlen(c.text)) + 1, QByteArray(c.text, int(strlen(c.text)) + 1));
        EXPECT_EQ(ReadSignature(memory, &sig), c.valid) << c.text;
    }
    memory = BuildProgramMemory("V3.04", 18);
    memory[kSignatureAddress + 14] = 'x';  // the terminating NUL overwritten: none in the field
    EXPECT_FALSE(ReadSignature(memory, &sig));
}

}  // namespace
}  // namespace corvanta::sim
