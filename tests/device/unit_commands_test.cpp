// The unit command set against a scripted unit behind the fake port: request bytes, every result
// code, the composite info read with its tolerated misses, health by firmware, the ID and timeout
// writes and the clock bytes.

#include "unit_commands.h"
#include "fake_serial_port.h"
#include "scripted_unit.h"
#include "serial_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace corvanta {
namespace {

// The records start after the port was opened.
struct Fixture : test::ScriptedUnitLink {
    Fixture() { port->ClearRecords(); }
    // Makes the write number `n` (counting from 0) go out one byte short.
    void ShortWrite(int n) {
        auto count = std::make_shared<int>(0);
        port->acceptWrite = [count, n](const QByteArray& b) {
            return (*count)++ == n ? int(b.size()) - 1 : int(b.size());
        };
    }
};

int addressOf(const QByteArray& args) { return static_cast<uint8_t>(args[0]) | static_cast<uint8_t>(args[1]) << 8; }

// One command: what it sends, and its codes for short writes, silence and a wrong byte.
struct CommandCase {
    const char* name;
    std::function<int(SerialLink&)> run;
    QByteArray request;
    std::vector<int> shortWriteCodes;  // by write index
    int noReply;
    int wrongReply;  // 0 = not applicable
};

TEST(UnitCommands, RequestsAndResultCodes) {
    const uint8_t clockBytes[7] = {44, 0, 0, 12, 14, 5, 24};
    const CommandCase cases[] = {
        {"WriteEepromByte",
         [](SerialLink& l) { return ResultCode(WriteEepromByte(l, 0x0123, 0x5A)); },
         QByteArray(">E\x23\x01\x5A", 5),
         {-1, -2, -3},
         1,
         2},
        {"SetUnitClock",
         [&](SerialLink& l) { return ResultCode(SetUnitClock(l, clockBytes)); },
         QByteArray(">D") + QByteArray(reinterpret_cast<const char*>(clockBytes), 7),
         {-1, -2},
         1,
         2},
        {"ResetUnit", [](SerialLink& l) { return ResultCode(ResetUnit(l)); }, QByteArray(">Z"), {-1}, 1, 2},
        {"PrepareUpgrade", [](SerialLink& l) { return ResultCode(PrepareUpgrade(l)); }, QByteArray(">("), {-2}, 1, 2},
        {"FinishUpgrade", [](SerialLink& l) { return ResultCode(FinishUpgrade(l)); }, QByteArray(">)"), {-2}, 1, 2},
        {"Probe", [](SerialLink& l) { return ResultCode(Probe(l)); }, QByteArray(">C"), {-2}, 1, 2},
        // A read gives the kind of its failure.
        {"ReadEepromByte",
         [](SerialLink& l) { return ResultCode(ReadEepromByte(l, 0x0123).code()); },
         QByteArray(">G\x23\x01", 4),
         {ResultCode(StatusCode::kIo), ResultCode(StatusCode::kIo)},
         ResultCode(StatusCode::kNoAnswer),
         0},
    };
    for (const CommandCase& c : cases) {
        {
            Fixture f;
            const int r = c.run(f.link);
            EXPECT_EQ(f.port->Written(), c.request) << c.name;
            if (c.wrongReply != 0) {
                EXPECT_EQ(r, 0) << c.name;
            }
            EXPECT_EQ(f.port->Ops().front(), FakeSerialPort::Op::Purge) << c.name << ": purge first";
            EXPECT_EQ(f.port->Writes().front().size(), 2) << c.name << ": command in one 2-byte write";
        }
        for (std::size_t w = 0; w < c.shortWriteCodes.size(); ++w) {
            Fixture f;
            f.ShortWrite(static_cast<int>(w));
            EXPECT_EQ(c.run(f.link), c.shortWriteCodes[w]) << c.name << " write " << w;
        }
        {
            Fixture f;
            f.unit.tamper = [](char, const QByteArray&, QByteArray& reply) { reply.clear(); };
            EXPECT_EQ(c.run(f.link), c.noReply) << c.name << " silent";
        }
        if (c.wrongReply != 0) {
            Fixture f;
            f.unit.tamper = [](char, const QByteArray&, QByteArray& reply) { reply = "\x15"; };
            EXPECT_EQ(c.run(f.link), c.wrongReply) << c.name << " wrong byte";
        }
    }
}

TEST(UnitCommands, EepromByteValues) {
    Fixture f;
    f.unit.eeprom[200] = 0;
    f.unit.eeprom[201] = 0xFF;
    EXPECT_EQ(ReadEepromByte(f.link, 200).value(), 0);
    EXPECT_EQ(ReadEepromByte(f.link, 201).value(), 255);
    EXPECT_EQ(WriteEepromByte(f.link, 200, 0x77), CommandResult::kOk);
    EXPECT_EQ(f.unit.eeprom[200], 0x77);
}

TEST(ReadUnitInfo, CopiesStatusAndEeprom) {
    Fixture f;
    f.unit.fullPages = 0x1234;
    f.unit.lastPageBytes = 0x0155;
    f.unit.memoryCode = 8;
    const QDateTime before = f.clock.localNow();
    const StatusOr<UnitInfoRead> read = ReadUnitInfo(f.link, f.clock);
    ASSERT_EQ(read.status(), Status());
    const UnitInfo& info = read->info;
    EXPECT_STREQ(info.model, "Quadrelite      ");
    EXPECT_STREQ(info.firmwareVersion, "V3.08");
    EXPECT_STREQ(info.serialNumber, "QL24-00042");
    EXPECT_STREQ(info.unitId, "Main & 5th");
    EXPECT_EQ(info.buttonCount, 18);
    EXPECT_EQ(info.clockExtra[0], 0x12);
    EXPECT_EQ(info.clockExtra[1], 0x34);
    EXPECT_EQ(info.unitMinute, 30);
    EXPECT_EQ(info.unitHour, 9);
    EXPECT_EQ(info.unitDay, 14);
    EXPECT_EQ(info.unitMonth, 5);
    EXPECT_EQ(info.unitYear, 24);
    EXPECT_EQ(info.startSecond, 0);
    EXPECT_EQ(info.startMinute, 0);
    EXPECT_EQ(info.startHour, 7);
    EXPECT_EQ(info.startDay, 14);
    EXPECT_EQ(info.startMonth, 5);
    EXPECT_EQ(info.startYear, 24);
    EXPECT_EQ(info.fullPages, 0x1234);
    EXPECT_EQ(info.lastPageBytes, 0x0155);
    EXPECT_EQ(info.memorySizeCode, 8);
    // The PC clock when the status was read, before the EEPROM reads.
    EXPECT_GE(info.infoReadTime, before);
    EXPECT_LT(info.infoReadTime, f.clock.localNow());
}

TEST(ReadUnitInfo, StatusFailuresSayWhyAndReadNoEeprom) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> setUp;
        InfoResult code;
    };
    const Case cases[] = {
        {"checksum off by one",
         [](Fixture& f) {
             f.unit.tamper = [](char l, const QByteArray&, QByteArray& r) {
                 if (l == 'S') r[83] = char(r[83] + 1);
             };
         },
         InfoResult::kBadChecksum},
        {"data byte changed",
         [](Fixture& f) {
             f.unit.tamper = [](char l, const QByteArray&, QByteArray& r) {
                 if (l == 'S') r[40] = char(r[40] ^ 1);
             };
         },
         InfoResult::kBadChecksum},
        {"84 bytes",
         [](Fixture& f) {
             f.unit.tamper = [](char l, const QByteArray&, QByteArray& r) {
                 if (l == 'S') r.chop(1);
             };
         },
         InfoResult::kShortStatus},
        {"silence",
         [](Fixture& f) {
             f.unit.tamper = [](char l, const QByteArray&, QByteArray& r) {
                 if (l == 'S') r.clear();
             };
         },
         InfoResult::kShortStatus},
        {"command not written", [](Fixture& f) { f.ShortWrite(0); }, InfoResult::kCommandNotWritten},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.setUp(f);
        EXPECT_EQ(ReadUnitInfo(f.link, f.clock).status(), InfoStatus(c.code)) << c.what;
        EXPECT_EQ(f.unit.commands['G'], 0) << c.what << ": no EEPROM read after a bad status";
    }
}

TEST(ReadUnitInfo, ButtonCountByFirmware) {
    struct Case {
        const char* firmware;
        uint8_t byte23;
        int expected;
    };
    const Case cases[] = {
        {"V3.03", 18, 14}, {"X3.03", 18, 14}, {"V3.04", 18, 18}, {"V3.04", 14, 14},
        {"V2.07", 18, 14}, {"V3.10", 18, 18}, {"V4.00", 14, 14},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.unit.firmware = c.firmware;
        f.unit.buttons = c.byte23;
        const StatusOr<UnitInfoRead> read = ReadUnitInfo(f.link, f.clock);
        ASSERT_EQ(read.status(), Status()) << c.firmware;
        EXPECT_EQ(read->info.buttonCount, c.expected) << c.firmware << " byte " << int(c.byte23);
    }
}

TEST(ReadUnitInfo, ErasedEepromGivesEmptyTextsAndFourMinutes) {
    Fixture f;
    f.unit.eeprom.fill(0xFF);
    const StatusOr<UnitInfoRead> read = ReadUnitInfo(f.link, f.clock);
    ASSERT_EQ(read.status(), Status());
    EXPECT_STREQ(read->info.serialNumber, "");
    EXPECT_STREQ(read->info.unitId, "");
    EXPECT_EQ(std::memcmp(read->info.unitId, std::string(33, '\0').data(), 33), 0);
    EXPECT_EQ(ReadTimeout(f.link).value(), 4);
}

TEST(ReadUnitInfo, ToleratesThreeMissingBytesPerField) {
    struct Case {
        const char* what;
        std::map<int, int> misses;  // address → replies to drop
        InfoResult code;
    };
    const Case cases[] = {
        {"three in the serial number", {{0, 1}, {5, 2}}, InfoResult::kOk},
        {"four in the serial number", {{3, 4}}, InfoResult::kSerialNotRead},
        {"three in the unit ID", {{10, 3}}, InfoResult::kOk},
        {"four in the unit ID", {{40, 2}, {41, 2}}, InfoResult::kUnitIdNotRead},
        {"three in each field", {{9, 3}, {10, 3}}, InfoResult::kOk},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto left = std::make_shared<std::map<int, int>>(c.misses);
        f.unit.tamper = [left](char l, const QByteArray& args, QByteArray& r) {
            if (l != 'G') return;
            auto it = left->find(addressOf(args));
            if (it != left->end() && it->second > 0) {
                --it->second;
                r.clear();
            }
        };
        const StatusOr<UnitInfoRead> read = ReadUnitInfo(f.link, f.clock);
        EXPECT_EQ(read.status(), InfoStatus(c.code)) << c.what;
        if (read.ok()) {
            EXPECT_STREQ(read->info.serialNumber, "QL24-00042") << c.what;
            EXPECT_STREQ(read->info.unitId, "Main & 5th") << c.what;
        }
    }
}

// Retries by silence (a tool connecting over a line that loses replies): every exchange is tried
// again while the unit has answered anything within the silence; a line that loses every second
// reply is read in full, including the status and the health, and a unit that falls silent ends
// the read after the silence, not before.
TEST(ReadUnitInfo, RetriesBySilenceReadThroughLostReplies) {
    constexpr int64_t kSilenceMs = 5000;
    struct Case {
        const char* what;
        int silentAfter;  // replies answered before the unit falls silent; -1 never
        InfoResult byCount, bySilence;
    };
    const Case cases[] = {
        {"every second reply lost", -1, InfoResult::kShortStatus, InfoResult::kOk},
        // The status, then each of the 10 serial number bytes read twice.
        {"silent after the serial number", 21, InfoResult::kShortStatus, InfoResult::kUnitIdNotRead},
    };
    for (const Case& c : cases) {
        for (const bool bySilence : {false, true}) {
            Fixture f;
            f.unit.firmware = "V3.08";  // with health counters
            int replies = 0;
            int answered = 0;
            int64_t silentSince = -1;
            f.unit.tamper = [&](char, const QByteArray&, QByteArray& r) {
                if (c.silentAfter >= 0 && answered >= c.silentAfter) {
                    if (silentSince < 0) silentSince = f.clock.nowMs();
                    r.clear();
                    return;
                }
                if (replies++ % 2 == 0)
                    r.clear();  // the first, third, ... reply is lost
                else
                    ++answered;
            };
            ExchangeRetries retries(f.clock, kSilenceMs);
            const StatusOr<UnitInfoRead> r = ReadUnitInfo(f.link, f.clock, bySilence ? &retries : nullptr);
            EXPECT_EQ(r.status(), InfoStatus(bySilence ? c.bySilence : c.byCount))
                << c.what << " by silence " << bySilence;
            if (r.ok()) {
                EXPECT_STREQ(r->info.serialNumber, "QL24-00042") << c.what;
                EXPECT_STREQ(r->info.unitId, "Main & 5th") << c.what;
                EXPECT_EQ(r->health.failedAddress, 0) << c.what;
                const StatusOr<uint8_t> minutes = ReadTimeout(f.link, &retries);
                EXPECT_EQ(minutes.status(), Status()) << c.what;
                EXPECT_EQ(minutes.ok() ? *minutes : 0, 15) << c.what;
            }
            if (bySilence && c.silentAfter >= 0) {
                // Gave up after the silence and within one more exchange of it.
                const int64_t silentFor = f.clock.nowMs() - silentSince;
                EXPECT_GE(silentFor, kSilenceMs) << c.what;
                EXPECT_LT(silentFor, kSilenceMs + 1000) << c.what;
            }
        }
    }
}

TEST(ReadUnitInfo, HealthOnlyForFirmwareThatKeepsIt) {
    const struct {
        const char* firmware;
        bool health;
    } cases[] = {
        {"V3.08", true}, {"V3.10", true}, {"V4.00", true},  {"V3.07", false}, {"V3.00", false},
        {"V2.08", true}, {"V2.99", true}, {"V2.07", false}, {"V1.90", false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.unit.firmware = c.firmware;
        for (int b = 0; b < 18; ++b) {
            f.unit.eeprom[static_cast<std::size_t>(60 + 2 * b)] = static_cast<uint8_t>(b + 1);
            f.unit.eeprom[static_cast<std::size_t>(61 + 2 * b)] = static_cast<uint8_t>(b == 17 ? 1 : 0);
        }
        const uint8_t tail[6] = {0x10, 0x27, 0x64, 0x00, 0x03, 0x01};  // 10000, 100, 259
        for (int i = 0; i < 6; ++i) f.unit.eeprom[static_cast<std::size_t>(96 + i)] = tail[i];
        f.unit.eeprom[254] = 9;
        f.unit.eeprom[255] = 2;
        const StatusOr<UnitInfoRead> read = ReadUnitInfo(f.link, f.clock);
        ASSERT_EQ(read.status(), Status()) << c.firmware;
        const UnitHealth& health = read->health;
        EXPECT_EQ(HasHealthCounters(read->info), c.health) << c.firmware;
        if (c.health) {
            EXPECT_EQ(health.buttonCounters[0], 1) << c.firmware;
            EXPECT_EQ(health.buttonCounters[16], 17) << c.firmware;
            EXPECT_EQ(health.buttonCounters[17], 256 + 18) << c.firmware;
            EXPECT_EQ(health.commMinutes, 10000) << c.firmware;
            EXPECT_EQ(health.studyHours, 100) << c.firmware;
            EXPECT_EQ(health.flashWrites, 259) << c.firmware;
            EXPECT_EQ(health.pageRewrites, 9) << c.firmware;
            EXPECT_EQ(health.resetCounter, 2) << c.firmware;
            EXPECT_EQ(health.failedAddress, 0) << c.firmware;
            // Serial number, unit ID and health bytes each twice (confirmed).
            EXPECT_EQ(f.unit.commands['G'], 2 * 42 + 2 * (42 + 2)) << c.firmware;
        } else {
            EXPECT_EQ(health.commMinutes, 0) << c.firmware;
            EXPECT_EQ(f.unit.commands['G'], 2 * 42) << c.firmware << ": serial number and unit ID only";
        }
    }
}

TEST(ReadUnitInfo, HealthByteFailingThreeTimesEndsTheHealthRead) {
    for (int failing : {60, 77, 101, 254, 255}) {
        Fixture f;
        int attempts = 0;
        f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
            if (l == 'G' && addressOf(args) == failing) {
                ++attempts;
                r.clear();
            }
        };
        const StatusOr<UnitInfoRead> read = ReadUnitInfo(f.link, f.clock);
        ASSERT_EQ(read.status(), Status()) << failing;
        EXPECT_EQ(read->health.failedAddress, failing);
        EXPECT_EQ(attempts, 3) << failing;
        EXPECT_STREQ(read->info.serialNumber, "QL24-00042");
        // Serial number and unit ID, the health bytes before the failing one (each byte twice), its
        // 3 attempts; nothing after.
        const int before = failing <= 101 ? failing - 60 : 42 + (failing - 254);
        EXPECT_EQ(f.unit.commands['G'], 2 * 42 + 2 * before + 3) << failing;
    }
}

TEST(WriteUnitId, WritesAllThirtyTwoBytesPaddedWithNul) {
    Fixture f;
    f.unit.SetText(kUnitIdAddress, std::string(32, 'X'), kUnitIdLength);
    uint8_t text[32] = {};
    std::memcpy(text, "Elm St", 6);
    EXPECT_EQ(WriteUnitId(f.link, text), CommandResult::kOk);
    EXPECT_EQ(f.unit.commands['E'], 32);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(f.unit.eeprom.data()) + 10, 32),
              QByteArray("Elm St") + QByteArray(26, '\0'));
}

TEST(WriteUnitId, ToleratesThreeFailuresAndReportsTheFourth) {
    struct Case {
        const char* what;
        std::vector<QByteArray> faults;  // replies replacing the ACK of the first writes
        CommandResult code;
    };
    const Case cases[] = {
        {"three failures", {"", "\x15", ""}, CommandResult::kOk},
        {"fourth failure silent", {"", "\x15", "", ""}, CommandResult::kNoReply},
        {"fourth failure wrong byte", {"", "", "", "?"}, CommandResult::kWrongReply},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::size_t n = 0;
        f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
            if (l == 'E' && n < c.faults.size()) r = c.faults[n++];
        };
        uint8_t text[32] = {};
        std::memcpy(text, "Oak Ave", 7);
        EXPECT_EQ(WriteUnitId(f.link, text), c.code) << c.what;
        if (c.code == CommandResult::kOk)
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(f.unit.eeprom.data()) + 10, 8),
                      QByteArray("Oak Ave\0", 8));
        else
            EXPECT_EQ(f.unit.commands['E'], 4) << c.what << ": the fourth failure ends the write";
    }
    Fixture f;
    f.ShortWrite(0);
    uint8_t text[32] = {};
    EXPECT_EQ(WriteUnitId(f.link, text), CommandResult::kCommandNotWritten);
}

TEST(WriteTimeout, RetriesUpToFiveTimes) {
    for (int failures : {0, 4, 5}) {
        Fixture f;
        int n = 0;
        f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
            if (l == 'E' && n++ < failures) r.clear();
        };
        EXPECT_EQ(WriteTimeout(f.link, 120), failures < 5 ? CommandResult::kOk : CommandResult::kNoReply) << failures;
        EXPECT_EQ(f.unit.commands['E'], std::min(failures + 1, 5)) << failures;
    }
}

TEST(ReadTimeout, ThreeAttempts) {
    Fixture f;
    int n = 0;
    f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
        if (l == 'G' && n++ < 2) r.clear();
    };
    EXPECT_EQ(ReadTimeout(f.link).value(), 15);
    f.unit.tamper = [](char, const QByteArray&, QByteArray& r) { r.clear(); };
    EXPECT_EQ(ReadTimeout(f.link).status(), TimeoutStatus(TimeoutReadResult::kNotRead));
}

TEST(ClockBytes, FromTheLocalClock) {
    uint8_t bytes[7];
    MakeClockBytes(QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0, 300)), bytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 7), QByteArray("\x2C\x00\x00\x0C\x05\x03\x18", 7));
    MakeClockBytes(QDateTime(QDate(2099, 12, 31), QTime(23, 59, 58, 999)), bytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 7), QByteArray("\xE7\x3A\x3B\x17\x1F\x0C\x63", 7));
    MakeClockBytes(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), bytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 7), QByteArray("\x00\x00\x00\x00\x01\x01\x00", 7));
}

TEST(Checksum, SixteenBitSum) {
    std::vector<uint8_t> bytes(600, 0xFF);
    EXPECT_EQ(Checksum16(bytes.data(), 600), (600 * 255) & 0xFFFF);
    EXPECT_EQ(Checksum16(bytes.data(), 0), 0);
}

}  // namespace
}  // namespace corvanta
