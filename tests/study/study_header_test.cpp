#include "study_header.h"
#include "study_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvanta {
namespace {

using testing::HeaderBytes;
using testing::MakeHeader;

StudyHeader FilledHeader() {
    StudyHeader header = MakeHeader(18, "Oak Ave & 1st St");
    for (std::size_t i = 0; i < kHeaderReserved1Size; ++i) header.reserved1[i] = static_cast<uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < kHeaderReserved2Size; ++i) header.reserved2[i] = static_cast<uint8_t>(0xF0 - i);
    header.headerCount = 3;
    header.writerVersion = {2, 7, 1, 9};
    header.videoMode = 1;
    header.videoInterval = 5;
    header.videoStart = 45000.25;
    header.videoStop = 45000.75;
    return header;
}

TEST(StudyHeaderBlock, WritesEveryFieldAtItsOffset) {
    const StudyHeader header = FilledHeader();
    uint8_t block[kStudyHeaderSize];
    std::memset(block, 0xCC, sizeof block);
    WriteStudyHeaderBlock(header, block);
    QByteArray expected = HeaderBytes(header, 3, 18);
    std::memset(expected.data() + 1475, 0, 8);  // the writer stores zero in the reference bytes
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block), kStudyHeaderSize), expected);
}

TEST(StudyHeaderBlock, RoundTripKeepsReservedBytesAndIgnoresReferences) {
    const StudyHeader original = FilledHeader();
    const QByteArray bytes = HeaderBytes(original, 3, 18);  // references hold 0xAB
    StudyHeader read;
    ReadStudyHeaderBlock(reinterpret_cast<const uint8_t*>(bytes.constData()), read);
    read.sets = original.sets;
    read.approaches = original.approaches;
    EXPECT_EQ(read, original);

    uint8_t again[kStudyHeaderSize];
    WriteStudyHeaderBlock(read, again);
    EXPECT_EQ(std::memcmp(again + 256, bytes.constData() + 256, kHeaderReserved1Size), 0);
    EXPECT_EQ(std::memcmp(again + 1505, bytes.constData() + 1505, kHeaderReserved2Size), 0);
}

TEST(StudyHeaderBlock, TextsAreClosedInsideTheirField) {
    QByteArray bytes(kStudyHeaderSize, 'x');
    StudyHeader read;
    ReadStudyHeaderBlock(reinterpret_cast<const uint8_t*>(bytes.constData()), read);
    EXPECT_EQ(HeaderLocation(read), QString(127, u'x'));
    EXPECT_EQ(HeaderComments(read), QString(127, u'x'));
}

TEST(StudyHeaderSets, AllocationFollowsTheButtonCount) {
    StudyHeader header;
    for (int n : {0, 1, 14, 18}) {
        header.buttonCount = static_cast<uint8_t>(n);
        ASSERT_TRUE(AllocateSets(header));
        EXPECT_EQ(header.sets.size(), n < 1 ? 0u : static_cast<std::size_t>(n + 1)) << n;
        EXPECT_TRUE(HasCompleteSets(header)) << n;
    }
    EXPECT_EQ(header.sets[18][17], ButtonRecord{});
}

TEST(StudyHeaderSets, StudyCopyOwnsItsSetsAndHasNoHeaderCount) {
    StudyHeader source = FilledHeader();
    StudyHeader copy;
    ASSERT_TRUE(CopyHeaderForStudy(source, copy));
    EXPECT_EQ(copy.headerCount, 0);
    EXPECT_TRUE(copy.sets == source.sets);
    EXPECT_TRUE(copy.approaches == source.approaches);
    EXPECT_EQ(HeaderLocation(copy), QStringLiteral("Oak Ave & 1st St"));
    EXPECT_EQ(std::memcmp(copy.reserved1, source.reserved1, kHeaderReserved1Size), 0);
    copy.sets[0][0].enabled = 0;
    SetApproachName(copy.approaches[0], QStringLiteral("Changed"));
    EXPECT_EQ(source.sets[0][0].enabled, 1);
    EXPECT_EQ(ApproachName(source.approaches[0]), QStringLiteral("Southbound"));
}

TEST(StudyHeaderSets, CopyOfAHeaderWithoutSetsGetsZeroedSetsAndApproaches) {
    StudyHeader source;
    source.buttonCount = 14;  // sets never allocated
    StudyHeader copy;
    ASSERT_TRUE(CopyHeaderForStudy(source, copy));
    ASSERT_TRUE(HasCompleteSets(copy));
    EXPECT_EQ(copy.sets[14][13], ButtonRecord{});
    EXPECT_EQ(copy.approaches.size(), 8u);
}

TEST(StudyHeaderSets, TakeHeaderFieldsKeepsTheTargetsHeaderCount) {
    StudyHeader target = MakeHeader(14);
    target.headerCount = 4;
    const StudyHeader source = FilledHeader();
    ASSERT_TRUE(TakeHeaderFields(target, source));
    EXPECT_EQ(target.headerCount, 4);
    EXPECT_EQ(target.buttonCount, 18);
    EXPECT_TRUE(target.sets == source.sets);
    EXPECT_EQ(target.videoStart, source.videoStart);
}

TEST(StudyHeaderText, LocationIsCutTo127Bytes) {
    StudyHeader header;
    SetHeaderLocation(header, QString(200, u'a'));
    EXPECT_EQ(HeaderLocation(header).size(), 127);
    SetHeaderComments(header, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(static_cast<uint8_t>(header.comments[3]), 0xE9);  // Windows-1252
    EXPECT_EQ(HeaderComments(header), QStringLiteral("Caf\u00e9"));
}

TEST(WriterVersion, IsTheProgramVersion) {
    EXPECT_EQ(ProgramWriterVersion(), (WriterVersion{2, 8, 0, 22}));
    EXPECT_GT(CompareWriterVersion({2, 8, 0, 23}, ProgramWriterVersion()), 0);
    EXPECT_LT(CompareWriterVersion({2, 7, 9, 99}, ProgramWriterVersion()), 0);
    EXPECT_EQ(CompareWriterVersion({2, 8, 0, 22}, ProgramWriterVersion()), 0);
}

}  // namespace
}  // namespace corvanta
