#include "unit_commands.h"

#include "little_endian.h"

#include <cstring>

namespace corvanta {

namespace {

// Purges, then writes ">" and `letter` in one write.
bool sendCommand(SerialLink& link, char letter) {
    link.Purge();
    const uint8_t command[2] = {SerialLink::kCommandPrefix, static_cast<uint8_t>(letter)};
    return link.WriteExact(command, 2);
}

bool sendWord(SerialLink& link, uint16_t value) {
    uint8_t bytes[2];
    le::WriteU16(bytes, value);
    return link.WriteExact(bytes, 2);
}

// Reads the single-byte answer of an acknowledged command.
int readAck(SerialLink& link) {
    uint8_t reply = 0;
    if (link.ReadUpTo(&reply, 1) != 1) return cmd_result::kNoReply;
    return reply == SerialLink::kAck ? cmd_result::kOk : cmd_result::kWrongReply;
}

// Reads `length` text bytes from the EEPROM into `out` (NUL after them), an erased byte taken as
// NUL. A missing byte is asked for again; more than kMissesTolerated misses fail.
bool readEepromText(SerialLink& link, int address, int length, char* out) {
    link.Purge();
    int misses = 0;
    for (int i = 0; i < length; ++i) {
        for (;;) {
            const int r = ReadEepromByte(link, static_cast<uint16_t>(address + i));
            if (r >= 0) {
                out[i] = r == kErasedByte ? '\0' : static_cast<char>(r);
                break;
            }
            if (++misses > kMissesTolerated) return false;
        }
    }
    out[length] = '\0';
    return true;
}

// One health byte with up to kEepromByteAttempts reads.
bool readHealthByte(SerialLink& link, int address, uint8_t& out) {
    for (int attempt = 0; attempt < kEepromByteAttempts; ++attempt) {
        const int r = ReadEepromByte(link, static_cast<uint16_t>(address));
        if (r >= 0) {
            out = static_cast<uint8_t>(r);
            return true;
        }
    }
    return false;
}

void readHealth(SerialLink& link, UnitHealth& health) {
    uint8_t bytes[42] = {};  // 60..101
    for (int i = 0; i < 42; ++i) {
        const int address = kButtonCountersAddress + i;
        if (!readHealthByte(link, address, bytes[i])) {
            health.failedAddress = static_cast<uint16_t>(address);
            break;
        }
    }
    // The counters read before a failure are kept.
    for (int b = 0; b < 18; ++b) health.buttonCounters[b] = le::ReadU16(bytes + 2 * b);
    health.commMinutes = le::ReadU16(bytes + (kCommMinutesAddress - kButtonCountersAddress));
    health.studyHours = le::ReadU16(bytes + (kStudyHoursAddress - kButtonCountersAddress));
    health.flashWrites = le::ReadU16(bytes + (kFlashWritesAddress - kButtonCountersAddress));
    if (health.failedAddress != 0) return;
    if (!readHealthByte(link, kPageRewritesAddress, health.pageRewrites)) {
        health.failedAddress = kPageRewritesAddress;
        return;
    }
    if (!readHealthByte(link, kResetCounterAddress, health.resetCounter))
        health.failedAddress = kResetCounterAddress;
}

}  // namespace

uint16_t Checksum16(const uint8_t* bytes, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum & 0xFFFF);
}

int ReadEepromByte(SerialLink& link, uint16_t address) {
    if (!sendCommand(link, 'G')) return eeprom_read_result::kCommandNotWritten;
    if (!sendWord(link, address)) return eeprom_read_result::kAddressNotWritten;
    uint8_t value = 0;
    if (link.ReadUpTo(&value, 1) != 1) return eeprom_read_result::kNoReply;
    return value;
}

int WriteEepromByte(SerialLink& link, uint16_t address, uint8_t value) {
    if (!sendCommand(link, 'E')) return cmd_result::kCommandNotWritten;
    if (!sendWord(link, address)) return cmd_result::kArgumentNotWritten;
    if (!link.WriteExact(&value, 1)) return cmd_result::kValueNotWritten;
    return readAck(link);
}

int SetUnitClock(SerialLink& link, const uint8_t clock[kClockBytes]) {
    if (!sendCommand(link, 'D')) return cmd_result::kCommandNotWritten;
    if (!link.WriteExact(clock, kClockBytes)) return cmd_result::kArgumentNotWritten;
    return readAck(link);
}

int ResetUnit(SerialLink& link) {
    if (!sendCommand(link, 'Z')) return cmd_result::kCommandNotWritten;
    return readAck(link);
}

int PrepareUpgrade(SerialLink& link) {
    if (!sendCommand(link, '(')) return cmd_result::kArgumentNotWritten;
    return readAck(link);
}

int FinishUpgrade(SerialLink& link) {
    if (!sendCommand(link, ')')) return cmd_result::kArgumentNotWritten;
    return readAck(link);
}

void MakeClockBytes(const QDateTime& local, uint8_t out[kClockBytes]) {
    const QDate date = local.date();
    const QTime time = local.time();
    out[0] = static_cast<uint8_t>(time.msec() & 0xFF);
    out[1] = static_cast<uint8_t>(time.second());
    out[2] = static_cast<uint8_t>(time.minute());
    out[3] = static_cast<uint8_t>(time.hour());
    out[4] = static_cast<uint8_t>(date.day());
    out[5] = static_cast<uint8_t>(date.month());
    out[6] = static_cast<uint8_t>(((date.year() % 100) + 100) % 100);
}

bool HasHealthCounters(const UnitInfo& info) {
    return CompareFirmwareVersion(info, 3, 0, 8) >= 0 ||
           (CompareFirmwareVersion(info, 3, 0, 0) < 0 && CompareFirmwareVersion(info, 2, 0, 8) >= 0);
}

int ReadUnitInfo(SerialLink& link, UnitInfo& info, UnitHealth& health, const DeviceClock& clock) {
    if (!sendCommand(link, 'S')) return info_result::kCommandNotWritten;
    uint8_t s[kStatusReplySize] = {};
    if (link.ReadUpTo(s, kStatusReplySize) != kStatusReplySize) return info_result::kShortStatus;
    if (Checksum16(s, 83) != le::ReadU16(s + 83)) return info_result::kBadChecksum;

    // Assembled apart and taken over only when the whole read succeeded, so a failed read leaves
    // the earlier state intact.
    UnitInfo next = info;
    std::memcpy(next.model, s, 16);
    next.model[16] = '\0';
    std::memcpy(next.firmwareVersion, s + 16, 7);
    next.firmwareVersion[7] = '\0';
    next.buttonCount = CompareFirmwareVersion(next, 3, 0, 4) >= 0 ? s[23] : 14;
    ReadUnitState(s + kStatusStateOffset, next);
    next.infoReadTime = clock.localNow();

    if (!readEepromText(link, kSerialNumberAddress, kSerialNumberLength, next.serialNumber))
        return info_result::kSerialNotRead;
    if (!readEepromText(link, kUnitIdAddress, kUnitIdLength, next.unitId))
        return info_result::kUnitIdNotRead;

    UnitHealth nextHealth;
    if (HasHealthCounters(next)) readHealth(link, nextHealth);
    info = next;
    health = nextHealth;
    return info_result::kOk;
}

int WriteUnitId(SerialLink& link, const uint8_t text[kUnitIdLength]) {
    link.Purge();
    int failures = 0;
    for (int j = 0; j < kUnitIdLength; ++j) {
        for (;;) {
            const int r = WriteEepromByte(link, static_cast<uint16_t>(kUnitIdAddress + j), text[j]);
            if (r == cmd_result::kOk) break;
            if (r < 0) return r;
            if (++failures > kMissesTolerated) return r;
        }
    }
    return cmd_result::kOk;
}

int WriteTimeout(SerialLink& link, uint8_t minutes) {
    int r = cmd_result::kNoReply;
    for (int attempt = 0; attempt < kTimeoutWriteAttempts; ++attempt) {
        r = WriteEepromByte(link, kTimeoutAddress, minutes);
        if (r == cmd_result::kOk) break;
    }
    return r;
}

bool ReadTimeout(SerialLink& link, uint8_t& minutes) {
    uint8_t stored = 0;
    if (!readHealthByte(link, kTimeoutAddress, stored)) return false;
    minutes = EffectiveTimeout(stored);
    return true;
}

}  // namespace corvanta
