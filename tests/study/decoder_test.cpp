#include "decoder.h"
#include "study_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvanta {
namespace {

using testing::kRun;
using testing::kSerialOn;
using testing::kStop;
using testing::kTimedOut;
using testing::MakeHeader;
using testing::MakeUnit;
using testing::MakeUnitData;
using testing::RawImageBuilder;

struct Rec {
    uint8_t code;
    double seconds;
};

enum class Msg { None, Invalid, OldUnit };

struct StudyExpect {
    double start;
    double stop;
    int presses;  // counted presses over all buttons
    bool beganWithRun;
    std::size_t firstRecord;  // the record that opened the study
};

struct DecodeCase {
    std::string name;
    std::string firmware;
    int buttons;
    std::vector<Rec> records;
    std::vector<StudyExpect> studies;
    std::vector<std::size_t> neutralised;  // records whose code becomes the neutral code
    Msg message;
    std::size_t events;
};

RawImageBuilder Build(const std::vector<Rec>& records) {
    RawImageBuilder b;
    for (const Rec& r : records) b.At(r.code, r.seconds);
    return b;
}

StudyMessages Expected(Msg m) {
    switch (m) {
        case Msg::None:
            return {};
        case Msg::Invalid:
            return {InvalidDataMessage()};
        case Msg::OldUnit:
            return {OldUnitMessage()};
    }
    return {};
}

const std::vector<DecodeCase>& Cases() {
    static const std::vector<DecodeCase> cases = {
        {"empty image", "V3.04", 18, {}, {}, {}, Msg::None, 0},
        {"run then stop", "V3.04", 18, {{kRun, 0}, {kStop, 5}}, {}, {0, 1}, Msg::None, 2},
        {"presses without run",
         "V3.04",
         18,
         {{1, 10}, {2, 12}, {kStop, 20}},
         {{10, 20, 2, false, 0}},
         {},
         Msg::None,
         3},
        {"run run presses stop",
         "V3.04",
         18,
         {{kRun, 0}, {kRun, 5}, {1, 6}, {2, 7}, {kStop, 8}},
         {{5, 8, 2, true, 1}},
         {0},
         Msg::None,
         5},
        {"stop without study", "V3.04", 18, {{kStop, 1}, {3, 2}, {kStop, 3}}, {{2, 3, 1, false, 1}}, {0}, Msg::None, 3},
        {"timed out and connection without study",
         "V2.07",
         14,
         {{kTimedOut, 1}, {kSerialOn, 2}},
         {},
         {0, 1},
         Msg::None,
         2},
        {"timed out stops at last key",
         "V3.04",
         18,
         {{kRun, 0}, {1, 10}, {2, 20}, {kTimedOut, 900}},
         {{0, 20, 2, true, 0}},
         {},
         Msg::None,
         4},
        {"connection stops at last key",
         "V3.04",
         18,
         {{kRun, 0}, {1, 10}, {2, 20}, {kSerialOn, 900}},
         {{0, 20, 2, true, 0}},
         {},
         Msg::None,
         4},
        {"end of image closes the study",
         "V3.04",
         18,
         {{kRun, 0}, {1, 10}, {1, 30}},
         {{0, 30, 2, true, 0}},
         {},
         Msg::None,
         3},
        {"run closes the open study",
         "V3.04",
         18,
         {{kRun, 0}, {1, 1}, {kRun, 10}, {2, 11}, {kStop, 12}},
         {{0, 10, 1, true, 0}, {10, 12, 1, true, 2}},
         {},
         Msg::None,
         5},
        {"empty study between two",
         "V3.04",
         18,
         {{kRun, 0}, {1, 1}, {kStop, 2}, {kRun, 3}, {kStop, 4}, {kRun, 5}, {2, 6}, {kStop, 7}},
         {{0, 2, 1, true, 0}, {5, 7, 1, true, 5}},
         {3, 4},
         Msg::None,
         8},
        {"empty study whose run closed the study before",
         "V3.04",
         18,
         {{kRun, 0}, {1, 1}, {kRun, 10}, {kStop, 11}, {2, 20}, {kStop, 21}},
         {{0, 10, 1, true, 0}, {20, 21, 1, false, 4}},
         {},
         Msg::None,
         6},
        {"empty study whose run closed the study before, closed by a run",
         "V3.04",
         18,
         {{kRun, 0}, {1, 1}, {kRun, 10}, {kRun, 12}, {2, 13}, {kStop, 14}},
         {{0, 10, 1, true, 0}, {12, 14, 1, true, 3}},
         {},
         Msg::None,
         6},
        {"two empty studies after a study",
         "V3.04",
         18,
         {{kRun, 0}, {1, 1}, {kRun, 10}, {kRun, 11}, {kSerialOn, 12}, {2, 20}, {kStop, 21}},
         {{0, 10, 1, true, 0}, {20, 21, 1, false, 5}},
         {},
         Msg::None,
         7},
        {"empty study whose run closed the study before, at the end",
         "V2.07",
         14,
         {{kRun, 0}, {1, 1}, {kRun, 10}, {19, 11}},
         {{0, 10, 1, true, 0}},
         {},
         Msg::None,
         4},
        {"empty study at the end",
         "V2.07",
         14,
         {{kRun, 0}, {1, 1}, {kStop, 2}, {kRun, 10}, {19, 11}},
         {{0, 2, 1, true, 0}},
         {3, 4},
         Msg::None,
         5},
        {"run at the very end",
         "V3.04",
         18,
         {{kRun, 0}, {1, 1}, {kStop, 2}, {kRun, 3}},
         {{0, 2, 1, true, 0}},
         {3},
         Msg::None,
         4},
        {"empty study of the old neutral code", "V2.07", 18, {{kRun, 0}, {kStop, 1}}, {}, {0, 1}, Msg::None, 2},
        {"code 19 is invalid with 14 buttons on 3.04",
         "V3.04",
         14,
         {{kRun, 0}, {19, 1}, {1, 2}, {kStop, 3}},
         {{0, 1, 0, true, 0}},
         {},
         Msg::Invalid,
         2},
        {"code 25 is invalid before 3.04",
         "V3.02",
         18,
         {{kRun, 0}, {1, 1}, {25, 2}, {2, 3}, {kStop, 4}},
         {{0, 2, 1, true, 0}},
         {},
         Msg::Invalid,
         3},
        {"code 25 is neutral from 3.04",
         "V3.04",
         18,
         {{kRun, 0}, {1, 1}, {25, 2}, {2, 3}, {kStop, 4}},
         {{0, 4, 2, true, 0}},
         {},
         Msg::None,
         5},
        {"code 0 is a press without a button",
         "V3.04",
         18,
         {{kRun, 0}, {1, 1}, {0, 2}, {2, 3}},
         {{0, 2, 1, true, 0}},
         {},
         Msg::Invalid,
         3},
        {"code 23 opens a study and is invalid",
         "V3.04",
         18,
         {{23, 1}, {1, 2}},
         {{1, 1, 0, false, 0}},
         {},
         Msg::Invalid,
         1},
        {"code above 25 stops before the record",
         "V3.04",
         18,
         {{kRun, 0}, {1, 1}, {2, 2}, {27, 3}, {3, 4}, {kStop, 5}},
         {{0, 2, 2, true, 0}},
         {},
         Msg::Invalid,
         3},
        {"code 31 as first record", "V3.04", 18, {{31, 0}, {1, 1}}, {}, {}, Msg::Invalid, 0},
        {"upper buttons from 3.04 with 18",
         "V3.04",
         18,
         {{19, 1}, {20, 2}, {21, 3}, {22, 4}, {kStop, 5}},
         {{1, 5, 4, false, 0}},
         {},
         Msg::None,
         5},
        {"upper buttons before 3.04 with 18",
         "V2.07",
         18,
         {{19, 1}, {20, 2}, {21, 3}, {22, 4}, {kStop, 5}},
         {{3, 5, 2, false, 2}},
         {},
         Msg::None,
         5},
        {"code 21 is invalid with 14 buttons",
         "V2.07",
         14,
         {{1, 1}, {21, 2}, {2, 3}},
         {{1, 2, 1, false, 0}},
         {},
         Msg::Invalid,
         2},
        {"old unit decodes nothing", "V1.05", 14, {{kRun, 0}, {1, 1}, {kStop, 2}}, {}, {}, Msg::OldUnit, 0},
    };
    return cases;
}

TEST(DecodeRawImage, EdgeCases) {
    for (const DecodeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        RawImageBuilder builder = Build(c.records);
        std::vector<uint8_t> raw = builder.bytes();
        UnitData unit = MakeUnitData(MakeUnit(c.firmware.c_str(), c.buttons), c.buttons);
        ProcessedData out;
        const DecodeResult result = DecodeRawImage(raw, unit, false, out);

        EXPECT_EQ(result.messages, Expected(c.message));
        EXPECT_EQ(out.events.size(), c.events);
        ASSERT_EQ(out.studies.size(), c.studies.size());
        EXPECT_EQ(out.displayed, c.studies.empty() ? -1 : 0);
        for (std::size_t i = 0; i < c.studies.size(); ++i) {
            SCOPED_TRACE("study " + std::to_string(i + 1));
            const StudyExpect& e = c.studies[i];
            const STUDY_DATA& s = out.studies[i];
            EXPECT_DOUBLE_EQ(StampSeconds(s.startStamp), e.start);
            EXPECT_DOUBLE_EQ(StampSeconds(s.stopStamp), e.stop);
            int presses = 0;
            for (int count : s.buttonCounts) presses += count;
            EXPECT_EQ(presses, e.presses);
            EXPECT_EQ(s.rawOffset, static_cast<int32_t>(builder.offset(e.firstRecord)));
            EXPECT_EQ(s.startRecordLength,
                      e.beganWithRun ? RecordLength(builder.bytes()[builder.offset(e.firstRecord)]) : 0);
            EXPECT_EQ(out.events.at(s.firstEvent).keyCode, builder.code(e.firstRecord));
            EXPECT_EQ(s.header.headerCount, 0);
            EXPECT_EQ(s.header.buttonCount, c.buttons);
        }

        const uint8_t neutral = NeutralCode(c.firmware >= "V3.04");
        std::vector<bool> isHeader(raw.size(), false);
        for (std::size_t r = 0; r < builder.records(); ++r) {
            const std::size_t at = builder.offset(r);
            isHeader[at] = true;
            const bool expectNeutral = std::find(c.neutralised.begin(), c.neutralised.end(), r) != c.neutralised.end();
            const uint8_t expected =
                expectNeutral ? static_cast<uint8_t>((builder.bytes()[at] & 0xE0) + neutral) : builder.bytes()[at];
            EXPECT_EQ(raw[at], expected) << "record " << r;
        }
        // Only header bytes change: the time bytes pass through, so the stamps decode alike.
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (!isHeader[i]) {
                EXPECT_EQ(raw[i], builder.bytes()[i]) << "byte " << i;
            }
    }
}

TEST(DecodeRawImage, DecodingAgainFindsTheSameStudies) {
    for (const DecodeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> raw = Build(c.records).bytes();
        UnitData unit = MakeUnitData(MakeUnit(c.firmware.c_str(), c.buttons), c.buttons);
        ProcessedData first;
        DecodeRawImage(raw, unit, false, first);
        const std::vector<uint8_t> afterFirst = raw;
        ProcessedData second;
        const DecodeResult again = DecodeRawImage(raw, unit, false, second);
        EXPECT_EQ(raw, afterFirst);
        EXPECT_EQ(again.messages, Expected(c.message));
        ASSERT_EQ(second.studies.size(), first.studies.size());
        for (std::size_t i = 0; i < first.studies.size(); ++i) {
            EXPECT_EQ(second.studies[i].startStamp, first.studies[i].startStamp);
            EXPECT_EQ(second.studies[i].stopStamp, first.studies[i].stopStamp);
            EXPECT_EQ(second.studies[i].buttonCounts, first.studies[i].buttonCounts);
            EXPECT_EQ(second.studies[i].rawOffset, first.studies[i].rawOffset);
            EXPECT_EQ(second.studies[i].rawLength, first.studies[i].rawLength);
        }
    }
}

TEST(DecodeRawImage, EventsCarryStampButtonAndCode) {
    std::vector<uint8_t> raw = RawImageBuilder().Run(1).Press(3, 2.5).Press(22, 4).Stop(300).bytes();
    UnitData unit = MakeUnitData(MakeUnit("V3.04", 18), 18);
    ProcessedData out;
    DecodeRawImage(raw, unit, false, out);
    ASSERT_EQ(out.events.size(), 4u);
    EXPECT_DOUBLE_EQ(out.events[0].seconds, 1);
    EXPECT_EQ(out.events[0].button, 0);
    EXPECT_EQ(out.events[0].keyCode, kRun);
    EXPECT_DOUBLE_EQ(out.events[1].seconds, 2.5);
    EXPECT_EQ(out.events[1].button, 3);
    EXPECT_EQ(out.events[2].button, 18);
    EXPECT_EQ(out.events[2].keyCode, 22);
    EXPECT_DOUBLE_EQ(out.events[3].seconds, 300);
    ASSERT_EQ(out.studies.size(), 1u);
    EXPECT_EQ(out.studies[0].buttonCounts[2], 1);
    EXPECT_EQ(out.studies[0].buttonCounts[17], 1);
    EXPECT_EQ(out.studies[0].rawLength, static_cast<int32_t>(raw.size()));
    const EventRange range = StudyEvents(out.studies, out.events, 0);
    EXPECT_EQ(range.begin, 0u);
    EXPECT_EQ(range.end, 4u);
}

TEST(DecodeRawImage, BackwardsStampIsCountedAndDecodingGoesOn) {
    // Stamp 16 ticks in four bytes, then a record with the single time byte 05: 16 → 5 ticks.
    RawImageBuilder b;
    b.Bytes({0xEF, 0x10, 0x00, 0x00, 0x00}).Bytes({0x81, 0x05}).Bytes({0x82, 0x06}).Bytes({0x90, 0x20});
    std::vector<uint8_t> raw = b.bytes();
    UnitData unit = MakeUnitData(MakeUnit("V3.04", 18), 18);
    ProcessedData out;
    const DecodeResult result = DecodeRawImage(raw, unit, false, out);
    EXPECT_EQ(result.backwardsStamps, 1);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].text,
              QStringLiteral("Invalid data encountered!\r\n\r\nThere was 1 \"backwards\" timestamp encountered.  "
                             "Please notify Stelvora.\r\n"));
    EXPECT_EQ(result.messages[0].title, QStringLiteral("Invalid data!"));
    ASSERT_EQ(out.studies.size(), 1u);
    EXPECT_EQ(StampTicks(out.studies[0].stopStamp), 0x20u);
    EXPECT_EQ(out.events.size(), 4u);
    EXPECT_EQ(BackwardsStampsMessage(3).text,
              QStringLiteral("Invalid data encountered!\r\n\r\nThere were 3 \"backwards\" timestamps encountered.  "
                             "Please notify Stelvora.\r\n"));
}

TEST(DecodeRawImage, BackwardsReplacesTheInvalidMessage) {
    std::vector<uint8_t> raw =
        RawImageBuilder().Record(kRun, 1000).Record(1, 900, 1).Record(1, 800, 1).Record(0, 801, 1).bytes();
    UnitData unit = MakeUnitData(MakeUnit("V3.04", 18), 18);
    ProcessedData out;
    const DecodeResult result = DecodeRawImage(raw, unit, false, out);
    EXPECT_TRUE(result.invalid);
    EXPECT_EQ(result.messages, StudyMessages{BackwardsStampsMessage(2)});
}

TEST(DecodeRawImage, MessagesAreQuotedExactly) {
    EXPECT_EQ(InvalidDataMessage().text, QStringLiteral("Invalid data encountered!  Not all data was processed!\r\n"));
    EXPECT_EQ(OldUnitMessage().text,
              QStringLiteral("Old units (less than version 2) are not supported by this software.  Could not process "
                             "data!\r\n"));
    EXPECT_EQ(OldUnitMessage().title, QStringLiteral("Old unit detected!"));
    EXPECT_EQ(SetsAllocationMessage().text,
              QStringLiteral("Error!  Could not allocate memory for study's button information!\n\nYour system may be "
                             "out of memory."));
    EXPECT_EQ(SetsAllocationMessage().title, QStringLiteral("Error: Could not allocate memory!"));
    EXPECT_EQ(SetsAllocationMessage().icon, MessageIcon::Error);
}

TEST(DecodeRawImage, LastRecordCutShortContributesNothing) {
    RawImageBuilder b;
    b.Run(0).Press(1, 1).Bytes({0xE2, 0x01, 0x02});  // declares four time bytes, holds two
    std::vector<uint8_t> raw = b.bytes();
    UnitData unit = MakeUnitData(MakeUnit("V3.04", 18), 18);
    ProcessedData out;
    const DecodeResult result = DecodeRawImage(raw, unit, false, out);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(out.events.size(), 2u);
    ASSERT_EQ(out.studies.size(), 1u);
    EXPECT_DOUBLE_EQ(StampSeconds(out.studies[0].stopStamp), 1);
    EXPECT_EQ(out.studies[0].rawLength, static_cast<int32_t>(b.offset(2)));
    // A single trailing byte is no record at all.
    raw = RawImageBuilder().Run(0).Press(1, 1).Bytes({0x81}).bytes();
    DecodeRawImage(raw, unit, false, out);
    EXPECT_EQ(out.events.size(), 2u);
}

TEST(DecodeRawImage, DataPointerOverrideMovesThePointerInsteadOfReporting) {
    const UnitInfo base = MakeUnit("V3.04", 18, 1);  // 264-byte pages
    RawImageBuilder b;
    for (int i = 0; i < 200; ++i) b.Press(1 + i % 12, i);  // well past one page
    b.Record(28, 500 * 128);
    std::vector<uint8_t> raw = b.bytes();
    const std::size_t bad = b.offset(200);
    ASSERT_GT(bad, 264u);

    UnitData unit = MakeUnitData(base, 18);
    ProcessedData out;
    DecodeResult result = DecodeRawImage(raw, unit, true, out);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(result.dataPointerMoved);
    EXPECT_EQ(result.invalidOffset, bad);
    EXPECT_EQ(unit.unitInfo.fullPages, bad / 264);
    EXPECT_EQ(unit.unitInfo.lastPageBytes, bad % 264);
    ASSERT_EQ(out.studies.size(), 1u);

    // Without the override: the message, and the pointer stays.
    unit = MakeUnitData(base, 18);
    result = DecodeRawImage(raw, unit, false, out);
    EXPECT_EQ(result.messages, StudyMessages{InvalidDataMessage()});
    EXPECT_EQ(unit.unitInfo.fullPages, base.fullPages);

    // A press without a button marks its own record.
    raw = RawImageBuilder().Press(1, 1).Press(0, 2).bytes();
    unit = MakeUnitData(base, 18);
    DecodeRawImage(raw, unit, true, out);
    EXPECT_EQ(unit.unitInfo.fullPages, 0);
    EXPECT_EQ(unit.unitInfo.lastPageBytes, 5u);

    // Backwards stamps are reported and the pointer is left alone.
    raw = RawImageBuilder().Record(1, 1000).Record(1, 900, 1).Record(31, 0).bytes();
    unit = MakeUnitData(base, 18);
    result = DecodeRawImage(raw, unit, true, out);
    EXPECT_EQ(result.messages, StudyMessages{BackwardsStampsMessage(1)});
    EXPECT_FALSE(result.dataPointerMoved);
    EXPECT_EQ(unit.unitInfo.fullPages, base.fullPages);
    EXPECT_EQ(unit.unitInfo.lastPageBytes, base.lastPageBytes);
}

TEST(DecodeRawImage, SavedFlagIsClearedOnlyForDownloads) {
    std::vector<uint8_t> raw;
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    ProcessedData out;
    EXPECT_TRUE(DecodeRawImage(raw, unit, false, out).clearSaved);
    unit.fromFile = true;
    EXPECT_FALSE(DecodeRawImage(raw, unit, false, out).clearSaved);
}

UnitData WithStudyHeaders(int count) {
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    SetHeaderLocation(unit.mainHeader, QStringLiteral("Main"));
    unit.mainHeader.headerCount = count;
    for (int i = 0; i < count; ++i) {
        StudyHeader h = MakeHeader(18, ("Site " + std::to_string(i + 1)).c_str());
        h.sets[0][0].type = kButtonUndo;
        h.videoInterval = static_cast<uint8_t>(i + 1);
        unit.studyHeaders.push_back(h);
    }
    return unit;
}

std::vector<uint8_t> Studies(int count) {
    RawImageBuilder b;
    for (int s = 0; s < count; ++s) b.Run(100 * s).Press(s % 12 + 1, 100 * s + 1).Stop(100 * s + 2);
    return b.bytes();
}

TEST(DecodeRawImage, StudiesTakePerStudyHeadersWhileThereAreEnough) {
    std::vector<uint8_t> raw = Studies(3);
    UnitData unit = WithStudyHeaders(2);
    ProcessedData out;
    DecodeRawImage(raw, unit, false, out);
    ASSERT_EQ(out.studies.size(), 3u);
    EXPECT_EQ(HeaderLocation(out.studies[0].header), QStringLiteral("Site 1"));
    EXPECT_EQ(HeaderLocation(out.studies[1].header), QStringLiteral("Site 2"));
    EXPECT_EQ(HeaderLocation(out.studies[2].header), QStringLiteral("Main"));
    EXPECT_EQ(out.studies[1].header.sets[0][0].type, kButtonUndo);
    EXPECT_EQ(out.studies[1].header.videoInterval, 2);
    // Three studies and two headers: nothing changes.
    EXPECT_EQ(unit.mainHeader.headerCount, 2);
    EXPECT_EQ(unit.studyHeaders.size(), 2u);
}

TEST(DecodeRawImage, PerStudyHeadersFollowTheNumberOfStudies) {
    struct Case {
        const char* name;
        int studies;
        int headersBefore;
        int headersAfter;
        const char* mainLocationAfter;
    };
    const Case cases[] = {
        {"one study of several headers: main takes header 1", 1, 3, 0, "Site 1"},
        {"no study of several headers", 0, 3, 0, "Site 1"},
        {"several studies, no headers: headers are made", 3, 0, 3, "Main"},
        {"fewer studies than headers: trimmed", 2, 4, 2, "Main"},
        {"more studies than headers: kept", 3, 2, 2, "Main"},
        {"one study, no headers", 1, 0, 0, "Main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> raw = Studies(c.studies);
        UnitData unit = WithStudyHeaders(c.headersBefore);
        ProcessedData out;
        DecodeRawImage(raw, unit, false, out);
        EXPECT_EQ(unit.mainHeader.headerCount, c.headersAfter);
        EXPECT_EQ(unit.studyHeaders.size(), static_cast<std::size_t>(c.headersAfter));
        EXPECT_EQ(HeaderLocation(unit.mainHeader), QString::fromLatin1(c.mainLocationAfter));
        EXPECT_EQ(unit.mainHeader.headerCount == 0 ? 0 : 1, c.headersAfter == 0 ? 0 : 1);
    }
}

TEST(DecodeRawImage, MadePerStudyHeadersCopyOnlyTheButtons) {
    std::vector<uint8_t> raw = Studies(3);
    UnitData unit = WithStudyHeaders(0);
    ProcessedData out;
    DecodeRawImage(raw, unit, false, out);
    ASSERT_EQ(unit.studyHeaders.size(), 3u);
    for (const StudyHeader& h : unit.studyHeaders) {
        EXPECT_EQ(h.buttonCount, 18);
        EXPECT_TRUE(h.sets == unit.mainHeader.sets);
        EXPECT_TRUE(h.approaches == unit.mainHeader.approaches);
        EXPECT_EQ(HeaderLocation(h), QString());
        EXPECT_EQ(h.videoInterval, 0);
        EXPECT_EQ(h.headerCount, 0);
    }
    // The studies themselves took the main header.
    EXPECT_EQ(HeaderLocation(out.studies[2].header), QStringLiteral("Main"));
}

TEST(DecodeRawImage, OneStudyLeftTakesOverHeaderOnesSetsAndApproaches) {
    std::vector<uint8_t> raw = Studies(1);
    UnitData unit = WithStudyHeaders(2);
    unit.studyHeaders[0].buttonCount = 14;
    AllocateSets(unit.studyHeaders[0]);
    unit.studyHeaders[0].sets[0][13].enabled = 1;
    SetApproachName(unit.studyHeaders[0].approaches[0], QStringLiteral("North leg"));
    ProcessedData out;
    DecodeRawImage(raw, unit, false, out);
    EXPECT_EQ(unit.mainHeader.headerCount, 0);
    EXPECT_EQ(unit.mainHeader.buttonCount, 14);
    EXPECT_TRUE(HasCompleteSets(unit.mainHeader));
    EXPECT_EQ(unit.mainHeader.sets[0][13].enabled, 1);
    EXPECT_EQ(ApproachName(unit.mainHeader.approaches[0]), QStringLiteral("North leg"));
}

TEST(RetimeVideoStudies, IntervalPressesCarryTheStartOfTheIntervalTheyClose) {
    // Run, press, interval press, press, interval press, press, Stop.
    std::vector<uint8_t> raw =
        RawImageBuilder().Run(0).Press(1, 5).Press(12, 7).Press(2, 9).Press(12, 11).Press(3, 13).Stop(15).bytes();
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    unit.mainHeader.videoMode = 1;
    unit.mainHeader.videoInterval = 15;
    unit.mainHeader.videoStart = 42068.25;
    unit.mainHeader.sets[0][11].type = kButtonVideoInterval;
    ProcessedData out;
    DecodeRawImage(raw, unit, false, out);
    RetimeVideoStudies(out.studies, out.events);
    const double expected[] = {0, 0, 0, 900, 900, 1800, 1800};
    ASSERT_EQ(out.events.size(), std::size(expected));
    for (std::size_t i = 0; i < out.events.size(); ++i) EXPECT_DOUBLE_EQ(out.events[i].seconds, expected[i]) << i;
    EXPECT_DOUBLE_EQ(out.studies[0].header.videoStop, 42068.25 + 2641.0 / 86400.0);
}

TEST(RetimeVideoStudies, LeavesOtherStudiesAndDisabledIntervalButtonsAlone) {
    std::vector<uint8_t> raw =
        RawImageBuilder().Run(0).Press(12, 7).Stop(8).Run(20).Press(12, 27).Press(1, 28).Stop(29).bytes();
    UnitData unit = WithStudyHeaders(2);
    for (StudyHeader& h : unit.studyHeaders) {
        h.sets[0][11].type = kButtonVideoInterval;
        h.videoInterval = 10;
    }
    unit.studyHeaders[1].videoMode = 1;
    unit.studyHeaders[1].sets[0][11].enabled = 0;  // disabled: closes no interval
    ProcessedData out;
    DecodeRawImage(raw, unit, false, out);
    RetimeVideoStudies(out.studies, out.events);
    ASSERT_EQ(out.events.size(), 7u);
    EXPECT_DOUBLE_EQ(out.events[1].seconds, 7);  // the first study is no video study
    EXPECT_DOUBLE_EQ(out.events[4].seconds, 0);
    EXPECT_DOUBLE_EQ(out.events[5].seconds, 0);
    EXPECT_DOUBLE_EQ(out.studies[1].header.videoStop, out.studies[1].header.videoStart + 541.0 / 86400.0);
}

TEST(StudyDateTimes, VideoStudiesShowTheirVideoTimes) {
    std::vector<uint8_t> raw = RawImageBuilder().Run(60).Press(1, 120).Stop(180).bytes();
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    ProcessedData out;
    DecodeRawImage(raw, unit, false, out);
    ASSERT_EQ(out.studies.size(), 1u);
    STUDY_DATA& study = out.studies[0];
    const double base = EncodeDateTime(2015, 3, 5, 9, 41, 59);  // the unit's start, to the second
    EXPECT_NEAR(StudyStartDateTime(study, unit), base + 60 / 86400.0, 1e-9);
    EXPECT_NEAR(StudyStopDateTime(study, unit, 30), base + 180 / 86400.0 + 30 / 1440.0, 1e-9);
    unit.startTimeOverride = MakeStartTimeOverride(1, 2, 20, 3, 4, 5);
    EXPECT_NEAR(StudyStartDateTime(study, unit), EncodeDateTime(2020, 1, 2, 3, 4, 5) + 60 / 86400.0, 1e-9);
    study.header.videoMode = 1;
    study.header.videoStart = 44000.25;
    study.header.videoStop = 44000.5;
    EXPECT_EQ(StudyStartDateTime(study, unit), 44000.25);
    EXPECT_EQ(StudyStopDateTime(study, unit), 44000.5);
}

TEST(KeyCodeTable, NeutralCodeIsIgnoredAndNeutralisingKeepsLengthAndBit7) {
    for (bool fw304 : {false, true}) {
        const auto table = KeyCodeTable(fw304, 18);
        EXPECT_EQ(table[NeutralCode(fw304)].action, KeyAction::Ignored);
    }
    uint8_t header = 0xEF;  // Run, four time bytes, bit 7
    NeutraliseRecord(header, 25);
    EXPECT_EQ(header, 0xE0 + 25);
    header = 0x30;  // Stop, two time bytes, bit 7 clear
    NeutraliseRecord(header, 20);
    EXPECT_EQ(header, 0x20 + 20);
}

TEST(PrepareDownloadHeaders, TakesTheDefaultLayoutForTheUnitsButtons) {
    ButtonTable table;
    ResetButtonTable(table);
    for (int s = 0; s <= 18; ++s)
        for (int b = 0; b < 18; ++b) table.buttons[s][b].exportOrder = static_cast<uint16_t>(s * 100 + b);
    SetApproachName(table.approaches[2], QStringLiteral("Northbound"));
    struct Case {
        const char* firmware;
        int unitButtons;
        int expected;
    };
    for (const Case& c : {Case{"V3.04", 18, 18}, Case{"V3.04", 14, 14}, Case{"V3.02", 18, 14}, Case{"V2.07", 18, 14}}) {
        SCOPED_TRACE(c.firmware);
        UnitData unit = WithStudyHeaders(3);
        unit.unitInfo = MakeUnit(c.firmware, c.unitButtons);
        ASSERT_TRUE(PrepareDownloadHeaders(unit, table, 10, 45000.5));
        EXPECT_TRUE(unit.studyHeaders.empty());
        EXPECT_EQ(unit.mainHeader.headerCount, 0);
        EXPECT_EQ(HeaderLocation(unit.mainHeader), QString());
        EXPECT_EQ(unit.mainHeader.buttonCount, c.expected);
        ASSERT_TRUE(HasCompleteSets(unit.mainHeader));
        EXPECT_EQ(unit.mainHeader.sets[3][5].exportOrder, 305);
        EXPECT_EQ(unit.mainHeader.sets[c.expected][c.expected - 1].exportOrder, c.expected * 100 + c.expected - 1);
        EXPECT_EQ(ApproachName(unit.mainHeader.approaches[2]), QStringLiteral("Northbound"));
        EXPECT_EQ(unit.mainHeader.videoInterval, 10);
        EXPECT_EQ(unit.mainHeader.videoStart, 45000.5);
    }
}

}  // namespace
}  // namespace corvanta
