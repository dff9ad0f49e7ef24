#include "header_editing.h"

#include "decoder.h"
#include "study_fixtures.h"

#include <gtest/gtest.h>

#include <numeric>

namespace corvanta {
namespace {

using testing::kRun;
using testing::kStop;
using testing::kTimedOut;
using testing::MakeHeader;
using testing::MakeUnit;
using testing::MakeUnitData;
using testing::RawImageBuilder;

// Five studies an hour apart; study i (counted from 1) holds i presses of button i.
RawImageBuilder FiveStudies() {
    RawImageBuilder b;
    for (int i = 1; i <= 5; ++i) {
        const double start = i * 3600.0;
        b.Run(start);
        for (int p = 0; p < i; ++p) b.Press(i, start + 10 + p);
        b.Stop(start + 600);
    }
    return b;
}

struct Decoded {
    UnitData unit;
    std::vector<uint8_t> raw;
    ProcessedData data;
    MergePassResult merge;
};

Decoded MergeAndDecode(RawImageBuilder builder, const std::vector<bool>& ticked, const char* firmware = "V3.04") {
    Decoded d;
    d.unit = MakeUnitData(MakeUnit(firmware), 18);
    d.raw = builder.bytes();
    d.merge = MergePass(d.raw, d.unit, MergeMarksFromTicks(ticked), false);
    DecodeRawImage(d.raw, d.unit, false, d.data);
    return d;
}

// Presses per study, in study order.
std::vector<int> PressesPerStudy(const ProcessedData& data) {
    std::vector<int> presses;
    for (const STUDY_DATA& study : data.studies)
        presses.push_back(std::accumulate(study.buttonCounts.begin(), study.buttonCounts.end(), 0));
    return presses;
}

TEST(MergeMarks, RunsOfTicksMarkAllButTheirLast) {
    EXPECT_EQ(MergeMarksFromTicks({false, true, true, false, false}), (std::vector<uint8_t>{0, 1, 0, 0, 0}));
    EXPECT_EQ(MergeMarksFromTicks({false, true, true, true, false}), (std::vector<uint8_t>{0, 1, 1, 0, 0}));
    EXPECT_EQ(MergeMarksFromTicks({true, false, true, false, true}), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(MergeMarksFromTicks({}).empty());
}

TEST(MergePass, JoinsNeighbouringStudiesOfFive) {
    struct Case {
        const char* name;
        std::vector<bool> ticked;
        std::vector<int> presses;  // per resulting study
        int neutralised;
    };
    const Case cases[] = {
        {"none", {false, false, false, false, false}, {1, 2, 3, 4, 5}, 0},
        {"lone tick", {false, true, false, false, false}, {1, 2, 3, 4, 5}, 0},
        {"two", {false, true, true, false, false}, {1, 5, 4, 5}, 2},
        {"three", {false, true, true, true, false}, {1, 9, 5}, 4},
        {"four", {true, true, true, true, false}, {10, 5}, 6},
        {"all five", {true, true, true, true, true}, {15}, 8},
        {"two pairs", {true, true, false, true, true}, {3, 3, 9}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = MergeAndDecode(FiveStudies(), c.ticked);
        EXPECT_FALSE(d.merge.invalid);
        EXPECT_TRUE(d.merge.messages.empty());
        EXPECT_EQ(d.merge.neutralised, c.neutralised);
        EXPECT_EQ(PressesPerStudy(d.data), c.presses);
    }
}

TEST(MergePass, JoinedStudyRunsFromFirstStartToLastStop) {
    const Decoded d = MergeAndDecode(FiveStudies(), {false, true, true, true, false});
    ASSERT_EQ(d.data.studyCount(), 3);
    const STUDY_DATA& joined = d.data.studies[1];
    EXPECT_DOUBLE_EQ(StampSeconds(joined.startStamp), 2 * 3600.0);
    EXPECT_DOUBLE_EQ(StampSeconds(joined.stopStamp), 4 * 3600.0 + 600);
    EXPECT_EQ(joined.buttonCounts[1], 2);
    EXPECT_EQ(joined.buttonCounts[2], 3);
    EXPECT_EQ(joined.buttonCounts[3], 4);
    // The former study 5 is now the third.
    EXPECT_EQ(d.data.studies[2].buttonCounts[4], 5);
}

TEST(MergePass, EmptyStudiesDoNotCount) {
    // An empty study between 1 and 2 is no study (the first decoding neutralised its records):
    // ticking 1 and 2 joins the counted ones.
    RawImageBuilder b;
    b.Run(100).Press(1, 110).Stop(200);
    b.Run(300).Stop(400);
    b.Run(500).Press(2, 510).At(kTimedOut, 600);
    b.Run(700).Press(3, 710).Stop(800);
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    std::vector<uint8_t> raw = b.bytes();
    ProcessedData data;
    DecodeRawImage(raw, unit, false, data);
    ASSERT_EQ(PressesPerStudy(data), (std::vector<int>{1, 1, 1}));
    MergePass(raw, unit, MergeMarksFromTicks({true, true, false}), false);
    DecodeRawImage(raw, unit, false, data);
    EXPECT_EQ(PressesPerStudy(data), (std::vector<int>{2, 1}));
}

TEST(MergePass, InvalidDataStopsTheWalk) {
    RawImageBuilder b;
    b.Run(100).Press(1, 110).Stop(200).Bytes({0x1F, 0x00}).Run(300).Press(2, 310).Stop(400);
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    std::vector<uint8_t> raw = b.bytes();
    const MergePassResult result = MergePass(raw, unit, {1, 0}, false);
    EXPECT_TRUE(result.invalid);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], InvalidDataMessage());
    EXPECT_EQ(result.neutralised, 1);  // the Stop of study 1, before the bad record

    UnitData overridden = MakeUnitData(MakeUnit(), 18);
    std::vector<uint8_t> raw2 = b.bytes();
    const MergePassResult moved = MergePass(raw2, overridden, {}, true);
    EXPECT_TRUE(moved.dataPointerMoved);
    EXPECT_TRUE(moved.messages.empty());
    EXPECT_EQ(RecordedBytes(overridden.unitInfo), static_cast<long long>(raw2.size()));
}

TEST(MergePass, OldUnitIsNotWalked) {
    UnitData unit = MakeUnitData(MakeUnit("V1.09"), 14);
    std::vector<uint8_t> raw = FiveStudies().bytes();
    const std::vector<uint8_t> before = raw;
    const MergePassResult result = MergePass(raw, unit, {1, 1, 1, 1, 0}, false);
    EXPECT_TRUE(result.oldUnit);
    EXPECT_EQ(raw, before);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], OldUnitMessage());
}

TEST(MergePass, OlderFirmwareUsesItsNeutralCode) {
    RawImageBuilder b = FiveStudies();
    const Decoded d = MergeAndDecode(b, {true, true, false, false, false}, "V2.07");
    EXPECT_EQ(d.raw[b.offset(2)] & 0x1F, 20);  // the Stop of study 1
    EXPECT_EQ(PressesPerStudy(d.data), (std::vector<int>{3, 3, 4, 5}));
}

TEST(HeaderEdit, TableRoundTripAndTidying) {
    StudyHeader header = MakeHeader(18);
    header.sets[0][2].type = kButtonUndo;
    header.sets[0][6].type = kButtonShift;
    ButtonTable table = TableFromHeader(header);
    EXPECT_EQ(table.buttonCount, 18);
    EXPECT_EQ(table.buttons[0][5], header.sets[0][5]);
    EXPECT_EQ(table.approaches[1], header.approaches[1]);

    // The editor enabled records everywhere, also where no shift button stands.
    for (int s = 1; s <= 18; ++s)
        for (int b = 0; b < 18; ++b) table.buttons[s][b].enabled = 1;
    table.buttons[0][4].type = kButtonVideoInterval;
    HeaderEditResult edit{table, QStringLiteral("15"),        45000.5,
                          true,  QStringLiteral("Elsewhere"), QStringLiteral("PM")};
    ASSERT_TRUE(ApplyHeaderEdit(header, edit, false));

    EXPECT_EQ(ButtonName(header.sets[0][2]), "Undo");
    EXPECT_EQ(ButtonName(header.sets[0][4]), "Video Interval");
    for (int s = 1; s <= 18; ++s)
        for (int b = 0; b < 18; ++b) EXPECT_EQ(header.sets[s][b].enabled, s == 7 && b != 6 ? 1 : 0) << s << "/" << b;
    // Buttons mode: location and comments stay.
    EXPECT_EQ(HeaderLocation(header), "Main St");
    EXPECT_EQ(HeaderComments(header), "AM peak");
    EXPECT_EQ(header.videoInterval, 15);
    EXPECT_EQ(header.videoMode, 1);
    EXPECT_DOUBLE_EQ(header.videoStart, 45000.5);

    edit.location = QString(200, u'L');
    edit.videoIntervalText = QStringLiteral("abc");
    edit.videoPanelShown = false;
    ASSERT_TRUE(ApplyHeaderEdit(header, edit, true));
    EXPECT_EQ(HeaderLocation(header), QString(127, u'L'));
    EXPECT_EQ(HeaderComments(header), "PM");
    EXPECT_EQ(header.videoInterval, 0);
    EXPECT_EQ(header.videoMode, 0);
}

TEST(HeaderEdit, VideoIntervalButtonMakesAVideoStudy) {
    // A header edited with a Video Interval button, while the video panel shows, re-times the
    // study by its intervals.
    RawImageBuilder b;
    b.Run(100).Press(1, 110).Press(5, 120).Press(1, 130).Press(5, 140).Press(1, 150).Stop(200);
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    HeaderEditResult edit{TableFromHeader(unit.mainHeader), QStringLiteral("5"), 42000.0, true, {}, {}};
    edit.table.buttons[0][4].type = kButtonVideoInterval;
    ASSERT_TRUE(ApplyHeaderEdit(unit.mainHeader, edit, false));
    EXPECT_EQ(unit.mainHeader.videoMode, 1);

    std::vector<uint8_t> raw = b.bytes();
    ProcessedData data;
    DecodeRawImage(raw, unit, false, data);
    RetimeVideoStudies(data.studies, data.events);
    ASSERT_EQ(data.studyCount(), 1);
    const STUDY_DATA& study = data.studies[0];
    EXPECT_EQ(study.header.videoMode, 1);
    EXPECT_DOUBLE_EQ(study.header.videoStart, 42000.0);
    EXPECT_DOUBLE_EQ(study.header.videoStop, 42000.0 + (600 + 300 - 59) / 86400.0);
    EXPECT_EQ(data.events.back().seconds, 600);
}

TEST(HeaderList, AppliesRowsToStudiesAndPerStudyHeaders) {
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    std::vector<uint8_t> raw = FiveStudies().bytes();
    ProcessedData data;
    DecodeRawImage(raw, unit, false, data);
    ASSERT_EQ(data.studyCount(), 5);
    ASSERT_EQ(unit.studyHeaders.size(), 5u);

    data.studies[2].header.sets[0][0].type = kButtonUndo;  // "Edit Buttons" on study 3
    std::vector<HeaderListRow> rows;
    for (int i = 0; i < 5; ++i) rows.push_back({QStringLiteral("Loc %1").arg(i + 1), QStringLiteral("C%1").arg(i + 1)});
    rows[1].location = QString(300, u'x');
    ApplyHeaderList(unit, data.studies, rows);
    EXPECT_EQ(HeaderLocation(unit.studyHeaders[0]), "Loc 1");
    EXPECT_EQ(HeaderLocation(unit.studyHeaders[1]), QString(127, u'x'));
    EXPECT_EQ(HeaderComments(unit.studyHeaders[4]), "C5");
    EXPECT_EQ(unit.studyHeaders[2].sets[0][0].type, kButtonUndo);
    EXPECT_EQ(unit.mainHeader.headerCount, 5);
    EXPECT_EQ(HeaderLocation(unit.mainHeader), "Main St");

    // The next decoding gives each study its header.
    DecodeRawImage(raw, unit, false, data);
    EXPECT_EQ(HeaderLocation(data.studies[3].header), "Loc 4");
}

TEST(HeaderList, SingleStudyGoesToTheMainHeader) {
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    RawImageBuilder b;
    b.Run(100).Press(1, 110).Stop(200);
    std::vector<uint8_t> raw = b.bytes();
    ProcessedData data;
    DecodeRawImage(raw, unit, false, data);
    ASSERT_EQ(data.studyCount(), 1);
    ApplyHeaderList(unit, data.studies, {{QStringLiteral("Only"), QStringLiteral("One")}});
    EXPECT_EQ(HeaderLocation(unit.mainHeader), "Only");
    EXPECT_EQ(HeaderComments(unit.mainHeader), "One");
    EXPECT_TRUE(unit.studyHeaders.empty());
}

TEST(HeaderList, EditForAllStudiesKeepsEachStudysOwnRecords) {
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    std::vector<uint8_t> raw = FiveStudies().bytes();
    ProcessedData data;
    DecodeRawImage(raw, unit, false, data);
    StudyHeader main = MakeHeader(18, "Everywhere");
    main.sets[0][3].type = kButtonShiftLock;
    main.videoInterval = 9;
    ApplyHeaderToAllStudies(data.studies, main);
    for (const STUDY_DATA& study : data.studies) {
        EXPECT_EQ(HeaderLocation(study.header), "Everywhere");
        EXPECT_EQ(study.header.videoInterval, 9);
        EXPECT_EQ(study.header.sets, main.sets);
        EXPECT_EQ(study.header.headerCount, 0);
    }
}

}  // namespace
}  // namespace corvanta
