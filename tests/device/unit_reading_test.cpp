// Reading an answering unit as both front ends do (ReadConnectedUnit): one silence across the
// info and the timeout, the unit taken over only when all of it was read, and the failing step
// named in the outcome and its text.

#include "unit_reading.h"
#include "scripted_unit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvanta {
namespace {

TEST(ReadConnectedUnit, ReadsThroughLostRepliesAndKeepsTheUnitOnFailure) {
    struct Case {
        const char* what;
        // Whether the reply to `letter` with `args` is lost, given the replies seen so far.
        std::function<bool(char letter, const QByteArray& args, int replies)> lost;
        InfoResult info;
        TimeoutReadResult timeout;
    };
    const Case cases[] = {
        {"every second reply lost", [](char, const QByteArray&, int n) { return n % 2 == 0; }, InfoResult::kOk,
         TimeoutReadResult::kOk},
        {"the timeout byte never answered",
         [](char l, const QByteArray& args, int) { return l == 'G' && args == QByteArray("\x3A\x00", 2); },
         InfoResult::kOk, TimeoutReadResult::kNotRead},
        {"silent after the status", [](char l, const QByteArray&, int) { return l != 'S'; }, InfoResult::kSerialNotRead,
         TimeoutReadResult::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedUnitLink f;
        f.unit.firmware = "V3.08";  // with health counters
        int replies = 0;
        int64_t lastAnswer = 0;
        f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
            if (c.lost(l, args, replies++))
                r.clear();
            else
                lastAnswer = f.clock.nowMs();
        };
        UnitReading unit;
        std::strcpy(unit.info.serialNumber, "earlier");
        unit.timeoutMinutes = 9;
        const UnitReadOutcome outcome = ReadConnectedUnit(f.link, unit, f.clock);
        EXPECT_EQ(outcome.info, InfoStatus(c.info));
        EXPECT_EQ(outcome.timeout, TimeoutStatus(c.timeout));
        if (outcome.ok()) {
            EXPECT_EQ(outcome.Text(), QString());
            EXPECT_STREQ(unit.info.serialNumber, "QL24-00042");
            EXPECT_STREQ(unit.info.unitId, "Main & 5th");
            EXPECT_EQ(unit.timeoutMinutes, 15);
            continue;
        }
        EXPECT_EQ(outcome.Text(),
                  c.info != InfoResult::kOk ? InfoStatus(c.info).message() : TimeoutStatus(c.timeout).message());
        EXPECT_STREQ(unit.info.serialNumber, "earlier");
        EXPECT_EQ(unit.timeoutMinutes, 9);
        // Given up once the unit had left everything unanswered for the silence, not before.
        const int64_t silentFor = f.clock.nowMs() - lastAnswer;
        EXPECT_GE(silentFor, kSilenceBeforeGivingUpMs);
        EXPECT_LT(silentFor, kSilenceBeforeGivingUpMs + 1000);
    }
}

}  // namespace
}  // namespace corvanta
