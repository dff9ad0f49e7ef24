// The data summary window's texts as pure functions: button labels, the grid, the model, times
// and dates.

#include "study_summary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvanta {
namespace {

StudyHeader HeaderWith(int buttonCount) {
    StudyHeader header;
    header.buttonCount = static_cast<uint8_t>(buttonCount);
    AllocateSets(header);
    AllocateApproaches(header);
    SetApproachName(header.approaches[0], "Northbound");
    SetApproachName(header.approaches[1], "");  // approach 2 has no name
    return header;
}

TEST(StudySummary, ButtonLabels) {
    struct Case {
        const char* what;
        uint8_t type;
        uint8_t approach;
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        {"approach and name", kButtonTally, 1, "Left", "Northbound Left"},
        {"no approach", kButtonTally, 0, "Peds", "Peds"},
        {"approach without a name", kButtonTally, 2, "Thru", "Thru"},
        {"undo keeps its name alone", kButtonUndo, 1, "Undo", "Undo"},
        {"video interval keeps its name alone", kButtonVideoInterval, 1, "Interval", "Interval"},
        {"shift is labelled like a tally", kButtonShift, 1, "Trucks", "Northbound Trucks"},
        {"an approach number beyond the records", kButtonTally, 9, "Right", "Right"},
    };
    for (const Case& c : cases) {
        StudyHeader header = HeaderWith(18);
        ButtonRecord& record = header.sets[0][4];
        record.type = c.type;
        record.approach = c.approach;
        SetButtonName(record, QString::fromLatin1(c.name));
        EXPECT_EQ(ButtonLabel(header, 4), QString::fromLatin1(c.label)) << c.what;
    }
    StudyHeader none;
    EXPECT_EQ(ButtonLabel(none, 0), "");  // a header without sets
}

TEST(StudySummary, GridHoldsNineRowsAndTheRightHalfFollowsTheMainButtonCount) {
    STUDY_DATA study;
    study.header = HeaderWith(18);
    for (int b = 0; b < 18; ++b) {
        SetButtonName(study.header.sets[0][static_cast<std::size_t>(b)], QStringLiteral("B%1").arg(b + 1));
        study.buttonCounts[static_cast<std::size_t>(b)] = (b + 1) * 10;
    }
    const SummaryGrid eighteen = MakeSummaryGrid(study, 18);
    EXPECT_EQ(eighteen[0][0], "B1");
    EXPECT_EQ(eighteen[0][1], "10");
    EXPECT_EQ(eighteen[8][0], "B9");
    EXPECT_EQ(eighteen[0][2], "B10");
    EXPECT_EQ(eighteen[0][3], "100");
    EXPECT_EQ(eighteen[8][2], "B18");
    EXPECT_EQ(eighteen[8][3], "180");

    const SummaryGrid fourteen = MakeSummaryGrid(study, 14);
    EXPECT_EQ(fourteen[4][2], "B14");
    EXPECT_EQ(fourteen[4][3], "140");
    for (int r = 5; r < 9; ++r) {
        EXPECT_TRUE(fourteen[r][2].isEmpty()) << r;
        EXPECT_TRUE(fourteen[r][3].isEmpty()) << r;
        EXPECT_FALSE(fourteen[r][1].isEmpty()) << r;
    }
}

TEST(StudySummary, ModelTimesAndDates) {
    UnitInfo unit;
    std::strcpy(unit.model, "  Quadrelite    ");
    EXPECT_EQ(SummaryModelText(unit, 18), "Quadrelite-18");
    EXPECT_EQ(SummaryModelText(unit, 14), "Quadrelite");

    const double moment = EncodeDateTime(2015, 3, 5, 9, 41, 59.6);
    EXPECT_EQ(SummaryTimeText(moment), "09:41:59");  // seconds are not rounded up
    EXPECT_EQ(SummaryDateText(moment, 1), "05/03/2015");
    EXPECT_EQ(SummaryDateText(moment, 0), "03/05/2015");
    EXPECT_EQ(IsoDateTimeText(moment), "2015-03-05 09:41:59");
}

TEST(StudySummary, ReportsNeedAnEnabledBaseRecord) {
    StudyHeader header = HeaderWith(14);
    EXPECT_FALSE(HasEnabledBaseRecord(header));
    header.sets[1][3].enabled = 1;  // a shifted set does not count
    EXPECT_FALSE(HasEnabledBaseRecord(header));
    header.sets[0][13].enabled = 1;
    EXPECT_TRUE(HasEnabledBaseRecord(header));
}

}  // namespace
}  // namespace corvanta
