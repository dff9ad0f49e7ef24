#include "binning.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvanta {
namespace {

using testing::At;
using testing::ChainText;
using testing::Download;

// Buttons of the binning layout: 1..12 and 18 count, 13 undoes, 14 shifts one press, 15 locks
// the shift, 16 is a disabled tally, 17 a video interval button (counts nothing).
constexpr int kUndo = 13;
constexpr int kShift = 14;
constexpr int kLock = 15;
constexpr int kDisabled = 16;
constexpr int kVideo = 17;

Download BinningLayout() {
    Download d(18);
    for (int b = 1; b <= 12; ++b) d.Define(0, b, kButtonTally, "T");
    d.Define(0, 18, kButtonTally, "T");
    d.Define(0, kUndo, kButtonUndo, "Undo");
    d.Define(0, kShift, kButtonShift, "Shift");
    d.Define(0, kLock, kButtonShiftLock, "Lock");
    d.Define(0, kDisabled, kButtonTally, "Off", 0, 0, 1, false);
    d.Define(0, kVideo, kButtonVideoInterval, "Video");
    return d;
}

// One record of a case: R a Run (a new study), P a press of `value` (0: a record without a
// button), M a marker with key code `value`.
struct Step {
    char kind;
    int value;
    const char* clock;
};

struct BinCase {
    const char* name;
    int interval;
    const char* from;
    const char* to;
    std::vector<Step> steps;
    const char* expected;
};

TEST(BinStudy, IntervalsAndCountingRules) {
    const BinCase cases[] = {
        {"intervals start on multiples counted from midnight; 07:14:59.99 is still in 07:00",
         15,
         "07:00",
         "07:44:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'P', 1, "07:14:59.9921875"}, {'P', 2, "07:15"}, {'P', 3, "07:44:59"}},
         "07:00{b1=2} 07:15{b2=1} 07:30{b3=1}"},
        {"a start off the grid gives a short first interval; earlier presses are skipped",
         15,
         "07:03",
         "07:44:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:02"}, {'P', 2, "07:05"}, {'P', 3, "07:15"}},
         "07:03{b2=1} 07:15{b3=1} 07:30{}"},
        {"a start within 0.43 s before a multiple takes that multiple's interval",
         15,
         "07:14:59.75",
         "07:44:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:20"}},
         "07:14:59{b1=1} 07:30{}"},
        {"a start 0.5 s before a multiple gives a first interval of half a second",
         15,
         "07:14:59.5",
         "07:44:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:20"}},
         "07:14:59{} 07:15{b1=1} 07:30{}"},
        {"quiet minutes leave empty intervals",
         5,
         "07:00",
         "07:29:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'P', 1, "07:21"}},
         "07:00{b1=1} 07:05{} 07:10{} 07:15{} 07:20{b1=1} 07:25{}"},
        {"a selection before the study starts with empty intervals",
         15,
         "06:00",
         "07:29:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}},
         "06:00{} 06:15{} 06:30{} 06:45{} 07:00{b1=1} 07:15{}"},
        {"the leading gap stops at the selection stop",
         15,
         "06:00",
         "06:29:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}},
         "06:00{} 06:15{}"},
        {"a press within 0.43 s before the start counts, one 0.5 s before does not",
         15,
         "07:00",
         "07:29:59",
         {{'R', 0, "06:50"}, {'P', 2, "06:59:59.5"}, {'P', 1, "06:59:59.75"}},
         "07:00{b1=1} 07:15{}"},
        {"a shift lock before the selection is skipped",
         15,
         "07:00",
         "07:14:59",
         {{'R', 0, "06:50"}, {'P', kLock, "06:55"}, {'P', 1, "07:01"}},
         "07:00{b1=1}"},
        {"tally, undo, undo takes back one press",
         15,
         "07:00",
         "07:14:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'P', 1, "07:02"}, {'P', kUndo, "07:03"}, {'P', kUndo, "07:04"}},
         "07:00{b1=1}"},
        {"an undo in the next interval takes from the previous one",
         15,
         "07:00",
         "07:29:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:14:59.5"}, {'P', kUndo, "07:15:00.5"}},
         "07:00{} 07:15{}"},
        {"an undo takes from the current interval first",
         15,
         "07:00",
         "07:29:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:10"}, {'P', 1, "07:16"}, {'P', kUndo, "07:17"}},
         "07:00{b1=1} 07:15{}"},
        {"an undo two intervals after its tally changes nothing",
         15,
         "07:00",
         "07:44:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:05"}, {'P', kUndo, "07:31"}},
         "07:00{b1=1} 07:15{} 07:30{}"},
        {"a shift counts the next tally only",
         15,
         "07:00",
         "07:14:59",
         {{'R', 0, "07:00"}, {'P', kShift, "07:01"}, {'P', 1, "07:02"}, {'P', 1, "07:03"}},
         "07:00{b1=1,14/b1=1}"},
        {"a pending shift wins over a lock, the lock stays until pressed again",
         15,
         "07:00",
         "07:14:59",
         {{'R', 0, "07:00"},
          {'P', kLock, "07:01"},
          {'P', 1, "07:02"},
          {'P', kShift, "07:03"},
          {'P', 2, "07:04"},
          {'P', 3, "07:05"},
          {'P', kLock, "07:06"},
          {'P', 4, "07:07"}},
         "07:00{b4=1,14/b2=1,15/b1=1,15/b3=1}"},
        {"an undo takes a shifted tally back from its set",
         15,
         "07:00",
         "07:14:59",
         {{'R', 0, "07:00"}, {'P', 2, "07:01"}, {'P', kShift, "07:02"}, {'P', 1, "07:03"}, {'P', kUndo, "07:04"}},
         "07:00{b2=1}"},
        {"a shift press disarms the undo",
         15,
         "07:00",
         "07:14:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'P', kShift, "07:02"}, {'P', kUndo, "07:03"}},
         "07:00{b1=1}"},
        {"disabled, video and buttonless presses count nothing and keep a pending shift",
         15,
         "07:00",
         "07:14:59",
         {{'R', 0, "07:00"},
          {'P', kShift, "07:01"},
          {'P', kDisabled, "07:02"},
          {'P', kVideo, "07:03"},
          {'P', 0, "07:04"},
          {'P', 1, "07:05"}},
         "07:00{14/b1=1}"},
        {"an undo reads the press before it: after a disabled press nothing is taken back",
         15,
         "07:00",
         "07:14:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'P', kDisabled, "07:02"}, {'P', kUndo, "07:03"}},
         "07:00{b1=1}"},
        {"a Stop ends the scan; the trailing gap still reaches the selection stop",
         15,
         "07:00",
         "07:59:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'M', 16, "07:10"}, {'R', 0, "07:20"}, {'P', 2, "07:21"}},
         "07:00{b1=1} 07:15{} 07:30{} 07:45{}"},
        {"a time-out ends the scan",
         15,
         "07:00",
         "07:29:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'M', 17, "07:10"}, {'R', 0, "07:12"}, {'P', 2, "07:13"}},
         "07:00{b1=1} 07:15{}"},
        {"a connection to the PC ends the scan",
         15,
         "07:00",
         "07:29:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'M', 18, "07:10"}, {'P', 2, "07:13"}},
         "07:00{b1=1} 07:15{}"},
        {"a study closed by the next Run counts the next study's presses",
         15,
         "07:00",
         "07:44:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'R', 0, "07:20"}, {'P', 2, "07:21"}},
         "07:00{b1=1} 07:15{b2=1} 07:30{}"},
        {"a press after the selection stop ends the scan",
         15,
         "07:00",
         "07:14:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:01"}, {'P', 1, "07:20"}},
         "07:00{b1=1}"},
        {"the grid runs on past midnight",
         60,
         "23:30",
         "+1 01:29:59",
         {{'R', 0, "23:30"}, {'P', 1, "23:45"}, {'P', 2, "+1 00:10"}},
         "23:30{b1=1} 00:00{b2=1} 01:00{}"},
        {"a stop before the start gives the first interval alone",
         15,
         "07:30",
         "07:00:59",
         {{'R', 0, "07:00"}, {'P', 1, "07:31"}},
         "07:30{}"},
    };
    for (const BinCase& c : cases) {
        SCOPED_TRACE(c.name);
        Download d = BinningLayout();
        for (const Step& step : c.steps) {
            if (step.kind == 'R')
                d.Run(step.clock);
            else if (step.kind == 'P')
                d.Press(step.value, step.clock);
            else
                d.Marker(static_cast<uint8_t>(step.value), step.clock);
        }
        IntervalChain chain;
        const Status binned = BinStudy(d.Source(0), {At(c.from), At(c.to), 0}, c.interval, chain);
        ASSERT_TRUE(binned.ok()) << binned.message().toStdString();
        EXPECT_EQ(ChainText(chain), c.expected);
        EXPECT_EQ(chain.intervalMinutes(), c.interval);
    }
}

TEST(BinStudy, RebinningReplacesThePreviousChain) {
    Download d = BinningLayout();
    d.Run("07:00").Press(1, "07:01").Press(1, "07:20");
    IntervalChain chain;
    ASSERT_TRUE(BinStudy(d.Source(), {At("07:00"), At("07:29:59"), 0}, 5, chain).ok());
    ASSERT_TRUE(BinStudy(d.Source(), {At("07:00"), At("07:29:59"), 0}, 15, chain).ok());
    EXPECT_EQ(ChainText(chain), "07:00{b1=1} 07:15{b1=1}");
}

TEST(BinStudy, AdjustmentMovesTheStudyTimes) {
    Download d = BinningLayout();
    d.Run("07:00").Press(1, "07:01").Press(2, "07:16");
    IntervalChain chain;
    // Five minutes earlier: the presses fall at 06:56 and 07:11.
    const double minute = 1.0 / 1440;
    ASSERT_TRUE(BinStudy(d.Source(), {At("06:45") - 5 * minute, At("07:29:59") - 5 * minute, -5}, 15, chain).ok());
    EXPECT_EQ(ChainText(chain), "06:40{} 06:45{b1=1} 07:00{b2=1} 07:15{}");
}

TEST(BinStudy, VideoStudyCountsFromItsVideoStart) {
    Download d = BinningLayout();
    d.Run("07:00");
    d.studies[0].header.videoMode = 1;
    d.studies[0].header.videoStart = At("08:00");
    // Video studies carry interval times, the Run record too: seconds since the video start.
    d.events[0].seconds = 0;
    d.Press(1, 0.0).Press(2, 900.0).Press(2, 900.0);
    IntervalChain chain;
    ASSERT_TRUE(BinStudy(d.Source(), {At("08:00"), At("08:29:59"), 0}, 15, chain).ok());
    EXPECT_EQ(ChainText(chain), "08:00{b1=1} 08:15{b2=2}");
}

TEST(BinStudy, PressesLandAtTheirStampDateTimeWhateverTheStartSecond) {
    // The unit started at 06:59:30; the press is 45 seconds later. Where it lands follows the
    // date-time the study library gives its stamp.
    Download d = BinningLayout();
    d.unit.unitInfo.startHour = 6;
    d.unit.unitInfo.startMinute = 59;
    d.unit.unitInfo.startSecond = 30;
    d.Run("06:00").Press(1, 45.0);
    const double pressTime = StampDateTime(StampFromTicks(45 * 128), d.unit);
    IntervalChain chain;
    ASSERT_TRUE(BinStudy(d.Source(), {At("06:45"), At("07:14:59"), 0}, 15, chain).ok());
    ASSERT_EQ(chain.size(), 2u);
    const std::size_t expected = pressTime < At("07:00") ? 0 : 1;
    EXPECT_EQ(chain.count(expected, 0), 1);
    EXPECT_EQ(chain.count(1 - expected, 0), 0);
}

TEST(BinStudy, RefusesIntervalsBelowOneMinute) {
    Download d = BinningLayout();
    d.Run("07:00").Press(1, "07:01");
    for (int interval : {0, -15}) {
        IntervalChain chain;
        ASSERT_TRUE(BinStudy(d.Source(), {At("07:00"), At("07:14:59"), 0}, 15, chain).ok());
        const Status refused = BinStudy(d.Source(), {At("07:00"), At("07:14:59"), 0}, interval, chain);
        EXPECT_EQ(refused.code(), StatusCode::kInvalid);
        EXPECT_TRUE(chain.empty());
        EXPECT_TRUE(refused.message().contains(QStringLiteral("at least 1"))) << refused.message().toStdString();
    }
}

TEST(BinStudy, RefusesSelectionsTooLargeToHold) {
    Download d = BinningLayout();
    d.Run("07:00").Press(1, "07:01");
    IntervalChain chain;
    // Three years of one-minute intervals of 18 buttons would need gigabytes of counters.
    const Status tooLarge = BinStudy(d.Source(), {At("07:00"), At("07:00") + 3 * 365, 0}, 1, chain);
    EXPECT_EQ(tooLarge.code(), StatusCode::kInvalid);
    EXPECT_TRUE(tooLarge.message().contains(QStringLiteral("too many intervals"))) << tooLarge.message().toStdString();
    EXPECT_EQ(BinStudy(d.Source(), {std::nan(""), At("07:00"), 0}, 15, chain).code(), StatusCode::kInvalid);
}

TEST(BinStudy, CountsOnlyInTheSlotsOfItsButtonCount) {
    // A 14-button study: slots run to 14 * 15 - 1, and a press of a button beyond 14 counts nothing.
    Download d(14);
    d.Define(0, 1, kButtonTally, "T").Define(0, 14, kButtonShift, "Shift");
    d.Run("07:00").Press(14, "07:01").Press(1, "07:02").Press(16, "07:03");
    IntervalChain chain;
    ASSERT_TRUE(BinStudy(d.Source(), {At("07:00"), At("07:14:59"), 0}, 15, chain).ok());
    EXPECT_EQ(chain.slotsPerInterval(), 14 * 15);
    EXPECT_EQ(chain.count(0, CounterSlot(1, 14, 14)), 1);
    EXPECT_EQ(ChainText(chain), "07:00{14/b1=1}");
}

}  // namespace
}  // namespace corvanta
