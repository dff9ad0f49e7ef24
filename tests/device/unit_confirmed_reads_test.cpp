// The unit's EEPROM bytes carry no checksum: the identity (serial number, unit ID, timeout) and
// the health counters count only once two reads agree, against a scripted unit whose chosen
// replies are changed.

#include "fake_serial_port.h"
#include "scripted_unit.h"
#include "serial_link.h"
#include "unit_commands.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

// The records start after the port was opened.
struct Fixture : test::ScriptedUnitLink {
    Fixture() { port->ClearRecords(); }
};

int addressOf(const QByteArray& args) { return static_cast<uint8_t>(args[0]) | static_cast<uint8_t>(args[1]) << 8; }

// The EEPROM replies carry no checksum: a byte counts once two reads agree. A changed reply is
// outvoted by the next two; a byte that never reads the same twice fails the field (and changes
// nothing) instead of being taken as it came.
TEST(ReadUnitInfo, IdentityBytesCountOnlyWhenTwoReadsAgree) {
    struct Case {
        const char* what;
        int address;       // the EEPROM byte whose replies are changed
        int changedReads;  // its first replies changed, each to another value; -1 all of them
        InfoResult info;
        TimeoutReadResult timeout;
    };
    const Case cases[] = {
        {"a serial number byte changed once", 4, 1, InfoResult::kOk, TimeoutReadResult::kOk},
        {"a serial number byte changed three times", 0, 3, InfoResult::kOk, TimeoutReadResult::kOk},
        {"a unit ID byte changed twice", 12, 2, InfoResult::kOk, TimeoutReadResult::kOk},
        {"the timeout changed once", kTimeoutAddress, 1, InfoResult::kOk, TimeoutReadResult::kOk},
        {"a serial number byte never the same", 7, -1, InfoResult::kSerialUnconfirmed, TimeoutReadResult::kOk},
        {"a unit ID byte never the same", 30, -1, InfoResult::kUnitIdUnconfirmed, TimeoutReadResult::kOk},
        {"the timeout never the same", kTimeoutAddress, -1, InfoResult::kOk, TimeoutReadResult::kUnconfirmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        int changed = 0;
        f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
            if (l != 'G' || addressOf(args) != c.address || (c.changedReads >= 0 && changed >= c.changedReads)) return;
            ++changed;
            r[0] = static_cast<char>(static_cast<uint8_t>(r[0]) ^ changed);  // another value each time
        };
        const StatusOr<UnitInfoRead> read = ReadUnitInfo(f.link, f.clock);
        EXPECT_EQ(read.status(), InfoStatus(c.info));
        if (read.ok()) {
            EXPECT_STREQ(read->info.serialNumber, "QL24-00042");
            EXPECT_STREQ(read->info.unitId, "Main & 5th");
        }
        const StatusOr<uint8_t> minutes = ReadTimeout(f.link);
        EXPECT_EQ(minutes.status(), TimeoutStatus(c.timeout));
        if (minutes.ok()) {
            EXPECT_EQ(*minutes, 15);
        }
    }
}

// The health counters are EEPROM bytes without a checksum too: a changed reply is outvoted, and a
// counter with a byte that never reads the same twice is marked unconfirmed (its value 0), never
// shown as it came; the other counters are still read exactly.
TEST(ReadUnitInfo, HealthCountersCountOnlyWhenTwoReadsAgree) {
    enum Counter { kButton1, kButton2, kCommMinutes, kFlashWrites, kPageRewrites, kResetCounter, kNone };
    struct Case {
        const char* what;
        int address;       // the EEPROM byte whose replies are changed
        int changedReads;  // its first replies changed, each to another value; -1 all of them
        Counter unconfirmed;
    };
    const Case cases[] = {
        {"a button counter byte changed once", 62, 1, kNone},
        {"the reset counter changed three times", kResetCounterAddress, 3, kNone},
        {"a flash writes byte changed twice", 101, 2, kNone},
        {"a button counter's high byte never the same", 61, -1, kButton1},
        {"a button counter's low byte never the same", 62, -1, kButton2},
        {"a comm minutes byte never the same", 97, -1, kCommMinutes},
        {"the page rewrites never the same", kPageRewritesAddress, -1, kPageRewrites},
        {"the reset counter never the same", kResetCounterAddress, -1, kResetCounter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (int b = 0; b < 18; ++b) {
            f.unit.eeprom[static_cast<std::size_t>(60 + 2 * b)] = static_cast<uint8_t>(b + 1);
            f.unit.eeprom[static_cast<std::size_t>(61 + 2 * b)] = 0;
        }
        f.unit.eeprom[61] = 0x19;                                      // button #1: 0x1901 units of 256 presses
        const uint8_t tail[6] = {0x10, 0x27, 0x64, 0x00, 0x03, 0x01};  // 10000, 100, 259
        for (int i = 0; i < 6; ++i) f.unit.eeprom[static_cast<std::size_t>(96 + i)] = tail[i];
        f.unit.eeprom[kPageRewritesAddress] = 9;
        f.unit.eeprom[kResetCounterAddress] = 23;
        int changed = 0;
        f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
            if (l != 'G' || addressOf(args) != c.address || (c.changedReads >= 0 && changed >= c.changedReads)) return;
            ++changed;
            r[0] = static_cast<char>(static_cast<uint8_t>(r[0]) ^ (0x40 + changed));  // another value each time
        };
        const StatusOr<UnitInfoRead> read = ReadUnitInfo(f.link, f.clock);
        ASSERT_EQ(read.status(), Status());
        const UnitHealth& health = read->health;
        EXPECT_EQ(health.failedAddress, 0);
        const struct {
            Counter counter;
            int value;
            int expected;
            bool unconfirmed;
        } counters[] = {
            {kButton1, health.buttonCounters[0], 0x1901, health.buttonUnconfirmed[0]},
            {kButton2, health.buttonCounters[1], 2, health.buttonUnconfirmed[1]},
            {kCommMinutes, health.commMinutes, 10000, health.commMinutesUnconfirmed},
            {kFlashWrites, health.flashWrites, 259, health.flashWritesUnconfirmed},
            {kPageRewrites, health.pageRewrites, 9, health.pageRewritesUnconfirmed},
            {kResetCounter, health.resetCounter, 23, health.resetCounterUnconfirmed},
        };
        for (const auto& counter : counters) {
            SCOPED_TRACE(counter.counter);
            EXPECT_EQ(counter.unconfirmed, counter.counter == c.unconfirmed);
            EXPECT_EQ(counter.value, counter.counter == c.unconfirmed ? 0 : counter.expected);
        }
        EXPECT_EQ(health.studyHours, 100);
        EXPECT_FALSE(health.studyHoursUnconfirmed);
        EXPECT_EQ(health.buttonCounters[17], 18);
        for (int b = 2; b < 18; ++b) EXPECT_FALSE(health.buttonUnconfirmed[static_cast<std::size_t>(b)]) << b;
    }
}

}  // namespace
}  // namespace corvanta
