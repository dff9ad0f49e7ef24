// Study data files written by older program versions and by units older than firmware 2.0.0.

#include "decoder.h"
#include "file_compat.h"
#include "study_file.h"
#include "study_fixtures.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstring>

namespace corvanta {
namespace {

using testing::CvdBuilder;
using testing::CvdHeaderPart;
using testing::MakeHeader;
using testing::MakeUnit;
using testing::RawImageBuilder;

StudyFileContext Context() {
    StudyFileContext context;
    context.videoIntervalSetting = 15;
    context.now = 45000;
    return context;
}

std::vector<uint8_t> SomeStudy() { return RawImageBuilder().Run(0).Press(1, 1).Press(14, 2).Stop(3).bytes(); }

ReadResult Read(const CvdBuilder& f, UnitData& unit) {
    return ReadStudyFileBytes(f.Build(), QStringLiteral("old.cvd"), Context(), unit);
}

TEST(OldFiles, Version0WithoutButtonSetsGetsTheDefaultLayout) {
    CvdBuilder f;
    f.unit = MakeUnit("V2.07", 14);
    f.main.header.writerVersion = {0, 0, 0, 0};
    f.main.header.buttonCount = 0;
    f.main.writeSets = false;
    f.main.writeApproaches = false;
    f.raw = SomeStudy();
    UnitData unit;
    const ReadResult read = Read(f, unit);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    EXPECT_EQ(read.rawImage, f.raw);  // nothing was read between the header and the image
    const StudyHeader& h = unit.mainHeader;
    EXPECT_EQ(h.buttonCount, 14);
    ASSERT_TRUE(HasCompleteSets(h));
    for (std::size_t s = 0; s <= 14; ++s)
        for (std::size_t r = 0; r < 14; ++r) {
            EXPECT_EQ(h.sets[s][r].enabled, 0);
            EXPECT_EQ(h.sets[s][r].approach, r < 12 ? r / 3 + 1 : 0) << s << "," << r;
        }
    ASSERT_EQ(h.approaches.size(), 8u);
    for (std::size_t a = 0; a < 8; ++a) {
        EXPECT_EQ(ApproachName(h.approaches[a]), QString::fromLatin1(kDefaultApproachNames[a]));
        EXPECT_EQ(h.approaches[a].enabled, a < 4 ? 1 : 0);
    }
}

TEST(OldFiles, Version0With18ButtonsNumbersApproachesUpToButton16) {
    CvdBuilder f;
    f.unit = MakeUnit("V3.04", 18);
    f.main.header = MakeHeader(18);
    f.main.header.writerVersion = {0, 0, 0, 0};
    f.main.writeApproaches = false;
    UnitData unit;
    ASSERT_EQ(Read(f, unit).status.code(), StatusCode::kOk);
    EXPECT_EQ(unit.mainHeader.sets[3][15].approach, 6);
    EXPECT_EQ(unit.mainHeader.sets[3][16].approach, 0);
    EXPECT_EQ(unit.mainHeader.sets[0][0].enabled, 1);  // the stored sets are kept
}

TEST(OldFiles, PerStudyHeaderWithoutButtonsCopiesTheMainSets) {
    CvdBuilder f;
    f.unit = MakeUnit("V3.04", 18);
    f.main.header = MakeHeader(18);
    f.main.header.writerVersion = {2, 8, 0, 22};
    f.headerCount = 2;
    CvdHeaderPart empty;
    empty.header = MakeHeader(18, "Second");
    empty.writtenButtonCount = 0;
    empty.writeSets = false;
    f.studyHeaders = {CvdHeaderPart{MakeHeader(14, "First")}, empty};
    f.raw = SomeStudy();
    UnitData unit;
    const ReadResult read = Read(f, unit);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    EXPECT_EQ(read.rawImage, f.raw);
    ASSERT_EQ(unit.studyHeaders.size(), 2u);
    EXPECT_EQ(unit.studyHeaders[0].buttonCount, 14);
    EXPECT_EQ(unit.studyHeaders[1].buttonCount, 18);
    EXPECT_TRUE(unit.studyHeaders[1].sets == unit.mainHeader.sets);
    EXPECT_EQ(HeaderLocation(unit.studyHeaders[1]), QStringLiteral("Second"));
}

TEST(OldFiles, PerStudyHeaderWithoutButtonsIn2302HasFourteenStored) {
    for (WriterVersion version : {WriterVersion{2, 3, 0, 2}, WriterVersion{2, 4, 0, 2}}) {
        CvdBuilder f;
        f.unit = MakeUnit("V3.04", 18);
        f.main.header = MakeHeader(18);
        f.main.header.writerVersion = version;
        f.headerCount = 2;
        CvdHeaderPart stored;
        stored.header = MakeHeader(14, "Stored");
        stored.header.sets[0][4].exportOrder = 999;
        stored.writtenButtonCount = 0;  // 0 in the header, yet 15 x 14 records follow
        f.studyHeaders = {stored, CvdHeaderPart{MakeHeader(18, "Next")}};
        f.raw = SomeStudy();
        UnitData unit;
        const ReadResult read = Read(f, unit);
        ASSERT_EQ(read.status.code(), StatusCode::kOk);
        EXPECT_EQ(read.rawImage, f.raw);
        EXPECT_EQ(unit.studyHeaders[0].buttonCount, 14);
        EXPECT_EQ(unit.studyHeaders[0].sets[0][4].exportOrder, 999);
        EXPECT_EQ(HeaderLocation(unit.studyHeaders[1]), QStringLiteral("Next"));
    }
    // Version 2.5.0.2 is no longer one of them: the main sets are copied.
    CvdBuilder f;
    f.unit = MakeUnit("V3.04", 18);
    f.main.header = MakeHeader(18);
    f.main.header.writerVersion = {2, 5, 0, 2};
    f.headerCount = 2;
    CvdHeaderPart empty{MakeHeader(18)};
    empty.writtenButtonCount = 0;
    empty.writeSets = false;
    f.studyHeaders = {empty, empty};
    f.raw = SomeStudy();
    UnitData unit;
    const ReadResult read = Read(f, unit);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    EXPECT_EQ(read.rawImage, f.raw);
    EXPECT_EQ(unit.studyHeaders[0].buttonCount, 18);
}

TEST(OldFiles, FileWithoutSetsLeavesPerStudySetsZeroed) {
    CvdBuilder f;
    f.unit = MakeUnit("V2.07", 14);
    f.main.header.writerVersion = {0, 0, 0, 0};
    f.main.header.buttonCount = 0;
    f.main.writeSets = false;
    f.main.writeApproaches = false;
    f.headerCount = 2;
    CvdHeaderPart part;
    SetHeaderLocation(part.header, QStringLiteral("A"));
    part.writeSets = false;
    part.writeApproaches = false;
    f.studyHeaders = {part, part};
    f.raw = SomeStudy();
    UnitData unit;
    const ReadResult read = Read(f, unit);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    EXPECT_EQ(read.rawImage, f.raw);
    for (const StudyHeader& h : unit.studyHeaders) {
        EXPECT_EQ(h.buttonCount, 14);
        ASSERT_TRUE(HasCompleteSets(h));
        EXPECT_EQ(h.sets[0][0].enabled, 0);
        EXPECT_EQ(h.sets[0][0].approach, 1);
        EXPECT_EQ(ApproachName(h.approaches[3]), QStringLiteral("Eastbound"));
    }
}

TEST(OldFiles, FourteenButtonFileDecodesItsButtons) {
    CvdBuilder f;
    f.unit = MakeUnit("V2.07", 14, 4);
    f.main.header = MakeHeader(14);
    f.main.header.writerVersion = {2, 7, 0, 1};
    f.raw = RawImageBuilder().Run(0).Press(14, 1).Press(21, 2).bytes();
    UnitData unit;
    const ReadResult read = Read(f, unit);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    std::vector<uint8_t> raw = read.rawImage;
    ProcessedData out;
    const DecodeResult result = DecodeRawImage(raw, unit, false, out);
    EXPECT_EQ(result.messages, StudyMessages{InvalidDataMessage()});  // code 21 needs 18 buttons
    ASSERT_EQ(out.studies.size(), 1u);
    EXPECT_EQ(out.studies[0].buttonCounts[13], 1);
}

void Name(StudyHeader& h, int set, int record, const char* name) {
    SetButtonName(h.sets[static_cast<std::size_t>(set)][static_cast<std::size_t>(record)], QString::fromLatin1(name));
}
QString NameOf(const StudyHeader& h, int set, int record) {
    return ButtonName(h.sets[static_cast<std::size_t>(set)][static_cast<std::size_t>(record)]);
}

StudyHeader NamesWithApproaches() {
    StudyHeader h = MakeHeader(14);
    Name(h, 0, 0, "North Right Turn");
    Name(h, 0, 1, "North Straight Thru");
    Name(h, 0, 2, "North Left Turn");
    Name(h, 0, 3, "East Right Turn");
    Name(h, 0, 4, "EAST Straight Thru");
    Name(h, 0, 5, "east Left Turn");
    Name(h, 0, 6, "Right Turn");  // no shared text before a space: approach 3 keeps its name
    Name(h, 0, 7, "Straight Thru");
    Name(h, 0, 8, "Left Turn");
    Name(h, 0, 9, "South Bound Right");
    Name(h, 0, 10, "South Bound Thru");
    Name(h, 0, 11, "South Bound Left");
    Name(h, 0, 12, "Trucks");
    Name(h, 13, 0, "Trucks North Right Turn");
    Name(h, 13, 4, "Trucks East Straight Thru");
    Name(h, 13, 7, "Trucks Straight Thru");
    return h;
}

void ExpectMigrated(const StudyHeader& h) {
    EXPECT_EQ(ApproachName(h.approaches[0]), QStringLiteral("North"));
    EXPECT_EQ(ApproachName(h.approaches[1]), QStringLiteral("East"));
    EXPECT_EQ(ApproachName(h.approaches[2]), QStringLiteral("Northbound"));
    EXPECT_EQ(ApproachName(h.approaches[3]), QStringLiteral("South Bound"));
    const char* base[] = {"Right", "Thru", "Left", "Right", "Thru", "Left",
                          "Right", "Thru", "Left", "Right", "Thru", "Left"};
    for (int r = 0; r < 12; ++r) EXPECT_EQ(NameOf(h, 0, r), QString::fromLatin1(base[r])) << r;
    EXPECT_EQ(NameOf(h, 0, 12), QStringLiteral("Trucks"));
    EXPECT_EQ(NameOf(h, 13, 0), QStringLiteral("Right"));
    EXPECT_EQ(NameOf(h, 13, 4), QStringLiteral("Thru"));
    EXPECT_EQ(NameOf(h, 13, 7), QStringLiteral("Thru"));
}

TEST(OldFiles, Versions20To22MoveApproachNamesOutOfButtonNames) {
    for (WriterVersion version : {WriterVersion{2, 0, 0, 1}, WriterVersion{2, 2, 9, 9}}) {
        CvdBuilder f;
        f.unit = MakeUnit("V2.07", 14);
        f.main.header = NamesWithApproaches();
        f.main.header.writerVersion = version;
        f.headerCount = 2;
        f.studyHeaders = {CvdHeaderPart{NamesWithApproaches()}, CvdHeaderPart{NamesWithApproaches()}};
        f.raw = SomeStudy();
        UnitData unit;
        ASSERT_EQ(Read(f, unit).status.code(), StatusCode::kOk);
        ExpectMigrated(unit.mainHeader);
        ExpectMigrated(unit.studyHeaders[0]);
        ExpectMigrated(unit.studyHeaders[1]);
    }
    // Version 2.3 keeps the names as stored.
    CvdBuilder f;
    f.unit = MakeUnit("V2.07", 14);
    f.main.header = NamesWithApproaches();
    f.main.header.writerVersion = {2, 3, 0, 0};
    UnitData unit;
    ASSERT_EQ(Read(f, unit).status.code(), StatusCode::kOk);
    EXPECT_EQ(NameOf(unit.mainHeader, 0, 0), QStringLiteral("North Right Turn"));
}

// Old records: a clock record sets digits 1-3, a key record sets digit 0 and carries an old key.
std::vector<uint8_t> OldImage() {
    return {253, 0,   1, 0,  // digits 1..3 = 0, 1, 0: 57600 sixteenths
            10,  25,         // Run at digit 0 = 10
            20,  5,          // button 1
            30,  0,          // old key 0: dropped
            254, 2,          // digit 1 = 2
            40,  7,          // button 2
            255, 255,        // filler
            50,  26,         // Stop
            60};             // a lone last byte is no record
}

uint32_t Stamp(int d0, int d1, int d2, int d3) {
    return static_cast<uint32_t>((d0 + 240 * (d1 + 240 * (d2 + 240 * d3))) * 8);
}

std::array<uint8_t, 12> ClockBlock() {
    // The old clock read one hour (57600 sixteenths) at 5 March 2015 10:41:59 on the PC.
    std::array<uint8_t, 12> block{0, 0, 1, 0};
    qToLittleEndian<double>(EncodeDateTime(2015, 3, 5, 10, 41, 59), block.data() + 4);
    return block;
}

TEST(OldUnits, ImageIsConvertedToCurrentRecords) {
    CvdBuilder f;
    f.unit = MakeUnit("V1.05", 14, 1);
    f.unit.startYear = 0;
    f.oldClockBlock = ClockBlock();
    f.main.header = MakeHeader(14);
    f.main.header.writerVersion = {2, 1, 0, 0};
    f.raw = OldImage();
    UnitData unit;
    const ReadResult read = Read(f, unit);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    EXPECT_TRUE(read.oldUnitConverted);
    EXPECT_STREQ(unit.unitInfo.firmwareVersion, "V2.00c");
    EXPECT_EQ(RecordedBytes(unit.unitInfo), static_cast<long long>(read.rawImage.size()));
    EXPECT_FALSE(unit.oldClockBlock.has_value());
    // Start time: the PC time minus the clock reading.
    EXPECT_EQ(unit.unitInfo.startYear, 15);
    EXPECT_EQ(unit.unitInfo.startMonth, 3);
    EXPECT_EQ(unit.unitInfo.startDay, 5);
    EXPECT_EQ(unit.unitInfo.startHour, 9);
    EXPECT_EQ(unit.unitInfo.startMinute, 41);
    EXPECT_EQ(unit.unitInfo.startSecond, 59);

    // Run at 10 + 240 * 240 sixteenths: stamp 0x00070850, three bytes (byte 2 differs from 0).
    const uint32_t run = Stamp(10, 0, 1, 0);
    const uint32_t one = Stamp(20, 0, 1, 0);
    const uint32_t two = Stamp(40, 2, 1, 0);
    const uint32_t stop = Stamp(50, 2, 1, 0);
    const std::vector<uint8_t> expected = {
        static_cast<uint8_t>(15 + 64 + 128), static_cast<uint8_t>(run),     static_cast<uint8_t>(run >> 8),
        static_cast<uint8_t>(run >> 16),     static_cast<uint8_t>(1 + 128), static_cast<uint8_t>(one),
        static_cast<uint8_t>(2 + 32 + 128),  static_cast<uint8_t>(two),     static_cast<uint8_t>(two >> 8),
        static_cast<uint8_t>(16 + 128),      static_cast<uint8_t>(stop)};
    EXPECT_EQ(read.rawImage, expected);

    std::vector<uint8_t> raw = read.rawImage;
    ProcessedData out;
    EXPECT_TRUE(DecodeRawImage(raw, unit, false, out).messages.empty());
    ASSERT_EQ(out.studies.size(), 1u);
    EXPECT_EQ(StampTicks(out.studies[0].startStamp), run);
    EXPECT_EQ(StampTicks(out.studies[0].stopStamp), stop);
    EXPECT_EQ(out.studies[0].buttonCounts[0], 1);
    EXPECT_EQ(out.studies[0].buttonCounts[1], 1);
}

TEST(OldUnits, KeyMapCoversEveryOldCode) {
    const int mapped[][2] = {{5, 1},   {7, 2},   {8, 3},   {13, 4},  {15, 5}, {20, 6},  {23, 7},
                             {22, 8},  {21, 9},  {16, 10}, {14, 11}, {9, 12}, {12, 13}, {24, 14},
                             {25, 15}, {26, 16}, {27, 17}, {29, 18}, {30, 19}};
    for (int old = 0; old <= 36; ++old) {
        std::vector<uint8_t> image = {1, static_cast<uint8_t>(old)};
        UnitInfo unit = MakeUnit("V1.05", 14, 1);
        OldClockBlock clock;
        ASSERT_TRUE(ConvertOldUnitImage(image, unit, clock)) << old;
        int expected = 0;
        for (const auto& m : mapped)
            if (m[0] == old) expected = m[1];
        if (expected == 0) {
            EXPECT_TRUE(image.empty()) << old;
        } else {
            ASSERT_EQ(image.size(), 2u) << old;
            EXPECT_EQ(image[0], expected + 128) << old;
            EXPECT_EQ(image[1], 8) << old;
        }
    }
}

TEST(OldUnits, BadImageIsLeftAsItWasAndReportedAsOldUnit) {
    const std::vector<std::vector<uint8_t>> bad = {
        {10, 25, 245, 0},  // 240..252 are no record
        {10, 37},          // old key above 36
        {255, 0},          // filler must be 255 255
    };
    for (const auto& image : bad) {
        CvdBuilder f;
        f.unit = MakeUnit("V1.05", 14, 1);
        f.oldClockBlock = ClockBlock();
        f.main.header = MakeHeader(14);
        f.main.header.writerVersion = {2, 1, 0, 0};
        f.raw = image;
        UnitData unit;
        const ReadResult read = Read(f, unit);
        ASSERT_EQ(read.status.code(), StatusCode::kOk);
        EXPECT_FALSE(read.oldUnitConverted);
        EXPECT_EQ(read.rawImage, image);
        EXPECT_STREQ(unit.unitInfo.firmwareVersion, "V1.05");
        std::vector<uint8_t> raw = read.rawImage;
        ProcessedData out;
        EXPECT_EQ(DecodeRawImage(raw, unit, false, out).messages, StudyMessages{OldUnitMessage()});
        EXPECT_TRUE(out.studies.empty());

        // Saved again, the file keeps its clock block and reads as before.
        const QByteArray again = DownloadFileBytes(unit, raw, false);
        UnitData reread;
        const ReadResult second = ReadStudyFileBytes(again, QStringLiteral("again.cvd"), Context(), reread);
        ASSERT_EQ(second.status.code(), StatusCode::kOk);
        EXPECT_EQ(second.rawImage, image);
        EXPECT_EQ(reread.oldClockBlock, f.oldClockBlock);
    }
}

TEST(OldUnits, ConversionAbove600000BytesIsAnError) {
    // Every key record of a new second needs two bytes; 300001 of them exceed the limit.
    std::vector<uint8_t> image;
    for (int i = 0; i < 300001; ++i) {
        image.push_back(static_cast<uint8_t>(i % 240));
        image.push_back(5);
    }
    UnitInfo unit = MakeUnit("V1.05", 14, 1);
    const std::vector<uint8_t> before = image;
    EXPECT_FALSE(ConvertOldUnitImage(image, unit, OldClockBlock{}));
    EXPECT_EQ(image, before);
    EXPECT_STREQ(unit.firmwareVersion, "V1.05");
}

}  // namespace
}  // namespace corvanta
