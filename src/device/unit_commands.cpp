#include "unit_commands.h"

#include "little_endian.h"
#include "result_code.h"

#include <cstring>

namespace corvanta {

namespace {

bool sendWord(SerialLink& link, uint16_t value) {
    uint8_t bytes[2];
    le::WriteU16(bytes, value);
    return link.WriteExact(bytes, 2);
}

// Reads the single-byte answer of an acknowledged command.
CommandResult readAck(SerialLink& link) {
    uint8_t reply = 0;
    if (link.ReadUpTo(&reply, 1) != 1) return CommandResult::kNoReply;
    return reply == SerialLink::kAck ? CommandResult::kOk : CommandResult::kWrongReply;
}

// How one EEPROM byte of the identity came back.
enum class ByteRead { kOk, kNoAnswer, kUnconfirmed };

// Reads the EEPROM byte at `address` until two answered reads give the same value (any two of at
// most kAgreementReads). A missing answer adds to `misses`, and is tried again as long as
// `retries` allows with `tolerated` misses.
ByteRead readConfirmedByte(SerialLink& link, int address, uint8_t& out, ExchangeRetries& retries, int& misses,
                           int tolerated) {
    uint8_t seen[kAgreementReads] = {};
    int answered = 0;
    while (answered < kAgreementReads) {
        const StatusOr<uint8_t> read = ReadEepromByte(link, static_cast<uint16_t>(address));
        if (!read.ok()) {
            if (!retries.Again(++misses, tolerated)) return ByteRead::kNoAnswer;
            continue;
        }
        retries.Answered();
        const uint8_t value = *read;
        for (int j = 0; j < answered; ++j) {
            if (seen[j] == value) {
                out = value;
                return ByteRead::kOk;
            }
        }
        seen[answered++] = value;
    }
    return ByteRead::kUnconfirmed;
}

// Reads `length` text bytes from the EEPROM into `out` (NUL after them), an erased byte taken as
// NUL, each byte confirmed by a second read. A missing byte is asked for again, as long as
// `retries` allows (by count: kMissesTolerated misses in the whole field).
ByteRead readEepromText(SerialLink& link, int address, int length, char* out, ExchangeRetries& retries) {
    link.PurgeBeforeExchange();
    int misses = 0;
    for (int i = 0; i < length; ++i) {
        uint8_t value = 0;
        const ByteRead r = readConfirmedByte(link, address + i, value, retries, misses, kMissesTolerated);
        if (r != ByteRead::kOk) return r;
        out[i] = value == kErasedByte ? '\0' : static_cast<char>(value);
    }
    out[length] = '\0';
    return ByteRead::kOk;
}

// readEepromText of a field whose failures are `notRead` and `unconfirmed`, as a Status.
Status readTextField(SerialLink& link, int address, int length, char* out, ExchangeRetries& retries, InfoResult notRead,
                     InfoResult unconfirmed) {
    switch (readEepromText(link, address, length, out, retries)) {
        case ByteRead::kOk:
            break;
        case ByteRead::kNoAnswer:
            return InfoStatus(notRead);
        case ByteRead::kUnconfirmed:
            return InfoStatus(unconfirmed);
    }
    return {};
}

Status readSerialNumber(SerialLink& link, char (&out)[kSerialNumberLength + 1], ExchangeRetries& retries) {
    return readTextField(link, kSerialNumberAddress, kSerialNumberLength, out, retries, InfoResult::kSerialNotRead,
                         InfoResult::kSerialUnconfirmed);
}

Status readUnitId(SerialLink& link, char (&out)[kUnitIdLength + 1], ExchangeRetries& retries) {
    return readTextField(link, kUnitIdAddress, kUnitIdLength, out, retries, InfoResult::kUnitIdNotRead,
                         InfoResult::kUnitIdUnconfirmed);
}

// A health byte, confirmed as an identity byte is, with up to kEepromByteAttempts missing answers
// (or as `retries` allows).
ByteRead readHealthByte(SerialLink& link, int address, uint8_t& out, ExchangeRetries& retries) {
    int misses = 0;
    return readConfirmedByte(link, address, out, retries, misses, kEepromByteAttempts - 1);
}

// A 16-bit counter from its two bytes: its value when both were confirmed, else 0 and `unconfirmed`.
uint16_t healthWord(const uint8_t* bytes, const bool* byteUnconfirmed, bool& unconfirmed) {
    unconfirmed = byteUnconfirmed[0] || byteUnconfirmed[1];
    return unconfirmed ? 0 : le::ReadU16(bytes);
}

void readHealth(SerialLink& link, UnitHealth& health, ExchangeRetries& retries) {
    constexpr int kWordBytes = 42;  // 60..101
    uint8_t bytes[kWordBytes] = {};
    bool unconfirmed[kWordBytes] = {};
    for (int i = 0; i < kWordBytes; ++i) {
        const int address = kButtonCountersAddress + i;
        const ByteRead r = readHealthByte(link, address, bytes[i], retries);
        if (r == ByteRead::kNoAnswer) {
            health.failedAddress = static_cast<uint16_t>(address);
            break;
        }
        // A byte that never agrees marks its counter; the others are still worth reading.
        unconfirmed[i] = r == ByteRead::kUnconfirmed;
    }
    // The counters read before a failure are kept.
    for (std::size_t b = 0; b < 18; ++b)
        health.buttonCounters[b] = healthWord(bytes + 2 * b, unconfirmed + 2 * b, health.buttonUnconfirmed[b]);
    const auto word = [&](int address, bool& wordUnconfirmed) {
        const int at = address - kButtonCountersAddress;
        return healthWord(bytes + at, unconfirmed + at, wordUnconfirmed);
    };
    health.commMinutes = word(kCommMinutesAddress, health.commMinutesUnconfirmed);
    health.studyHours = word(kStudyHoursAddress, health.studyHoursUnconfirmed);
    health.flashWrites = word(kFlashWritesAddress, health.flashWritesUnconfirmed);
    if (health.failedAddress != 0) return;
    const struct {
        int address;
        uint8_t& value;
        bool& unconfirmed;
    } singles[] = {{kPageRewritesAddress, health.pageRewrites, health.pageRewritesUnconfirmed},
                   {kResetCounterAddress, health.resetCounter, health.resetCounterUnconfirmed}};
    for (const auto& single : singles) {
        const ByteRead r = readHealthByte(link, single.address, single.value, retries);
        if (r == ByteRead::kNoAnswer) {
            health.failedAddress = static_cast<uint16_t>(single.address);
            return;
        }
        single.unconfirmed = r == ByteRead::kUnconfirmed;
        if (single.unconfirmed) single.value = 0;
    }
}

// ">S": the 85-byte status with its checksum.
InfoResult readStatus(SerialLink& link, uint8_t (&s)[kStatusReplySize]) {
    if (!link.SendCommand('S')) return InfoResult::kCommandNotWritten;
    if (link.ReadUpTo(s, kStatusReplySize) != kStatusReplySize) return InfoResult::kShortStatus;
    if (Checksum16(s, 83) != le::ReadU16(s + 83)) return InfoResult::kBadChecksum;
    return InfoResult::kOk;
}

}  // namespace

uint16_t Checksum16(const uint8_t* bytes, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum & 0xFFFF);
}

StatusOr<uint8_t> ReadEepromByte(SerialLink& link, uint16_t address) {
    if (!link.SendCommand('G'))
        return Status(StatusCode::kIo, QStringLiteral("the EEPROM read request did not go out"));
    if (!sendWord(link, address)) return Status(StatusCode::kIo, QStringLiteral("the EEPROM address did not go out"));
    uint8_t reply = 0;
    if (link.ReadUpTo(&reply, 1) != 1)
        return Status(StatusCode::kNoAnswer, QStringLiteral("EEPROM byte %1 was not answered").arg(address));
    return reply;
}

CommandResult WriteEepromByte(SerialLink& link, uint16_t address, uint8_t value) {
    if (!link.SendCommand('E')) return CommandResult::kCommandNotWritten;
    if (!sendWord(link, address)) return CommandResult::kArgumentNotWritten;
    if (!link.WriteExact(&value, 1)) return CommandResult::kValueNotWritten;
    return readAck(link);
}

CommandResult SetUnitClock(SerialLink& link, const uint8_t clock[kClockBytes]) {
    if (!link.SendCommand('D')) return CommandResult::kCommandNotWritten;
    if (!link.WriteExact(clock, kClockBytes)) return CommandResult::kArgumentNotWritten;
    return readAck(link);
}

CommandResult ResetUnit(SerialLink& link) {
    if (!link.SendCommand('Z')) return CommandResult::kCommandNotWritten;
    return readAck(link);
}

CommandResult PrepareUpgrade(SerialLink& link) {
    if (!link.SendCommand('(')) return CommandResult::kArgumentNotWritten;
    return readAck(link);
}

CommandResult FinishUpgrade(SerialLink& link) {
    if (!link.SendCommand(')')) return CommandResult::kArgumentNotWritten;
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

StatusOr<UnitInfoRead> ReadUnitInfo(SerialLink& link, const DeviceClock& clock, ExchangeRetries* givenRetries) {
    ExchangeRetries byCount;
    ExchangeRetries& retries = givenRetries ? *givenRetries : byCount;
    uint8_t s[kStatusReplySize] = {};
    for (int failures = 1;; ++failures) {
        const InfoResult status = readStatus(link, s);
        if (status == InfoResult::kOk) break;
        if (!retries.Again(failures, 0)) return InfoStatus(status);
    }
    retries.Answered();

    UnitInfoRead read;
    UnitInfo& next = read.info;
    std::memcpy(next.model, s, 16);
    next.model[16] = '\0';
    std::memcpy(next.firmwareVersion, s + 16, 7);
    next.firmwareVersion[7] = '\0';
    next.buttonCount = CompareFirmwareVersion(next, 3, 0, 4) >= 0 ? s[23] : 14;
    ReadUnitState(s + kStatusStateOffset, next);
    next.infoReadTime = clock.localNow();

    if (Status serial = readSerialNumber(link, next.serialNumber, retries); !serial.ok()) return serial;
    if (Status unitId = readUnitId(link, next.unitId, retries); !unitId.ok()) return unitId;
    if (HasHealthCounters(next)) readHealth(link, read.health, retries);
    return read;
}

CommandResult WriteUnitId(SerialLink& link, const uint8_t text[kUnitIdLength]) {
    link.PurgeBeforeExchange();
    int failures = 0;
    for (int j = 0; j < kUnitIdLength; ++j) {
        for (;;) {
            const CommandResult r = WriteEepromByte(link, static_cast<uint16_t>(kUnitIdAddress + j), text[j]);
            if (r == CommandResult::kOk) break;
            if (ResultCode(r) < 0) return r;  // a write did not go out
            if (++failures > kMissesTolerated) return r;
        }
    }
    return CommandResult::kOk;
}

CommandResult WriteTimeout(SerialLink& link, uint8_t minutes) {
    CommandResult r = CommandResult::kNoReply;
    for (int attempt = 0; attempt < kTimeoutWriteAttempts; ++attempt) {
        r = WriteEepromByte(link, kTimeoutAddress, minutes);
        if (r == CommandResult::kOk) break;
    }
    return r;
}

StatusOr<uint8_t> ReadTimeout(SerialLink& link, ExchangeRetries* givenRetries) {
    ExchangeRetries byCount;
    ExchangeRetries& retries = givenRetries ? *givenRetries : byCount;
    uint8_t stored = 0;
    int misses = 0;
    switch (readConfirmedByte(link, kTimeoutAddress, stored, retries, misses, kEepromByteAttempts - 1)) {
        case ByteRead::kOk:
            break;
        case ByteRead::kNoAnswer:
            return TimeoutStatus(TimeoutReadResult::kNotRead);
        case ByteRead::kUnconfirmed:
            return TimeoutStatus(TimeoutReadResult::kUnconfirmed);
    }
    return EffectiveTimeout(stored);
}

StatusOr<UnitIdField> ReadUnitIdField(SerialLink& link, ExchangeRetries* givenRetries) {
    ExchangeRetries byCount;
    char text[kUnitIdLength + 1] = {};
    if (Status read = readUnitId(link, text, givenRetries ? *givenRetries : byCount); !read.ok()) return read;
    UnitIdField field{};
    std::memcpy(field.data(), text, field.size());
    return field;
}

Status InfoStatus(InfoResult result) {
    switch (result) {
        case InfoResult::kOk:
            return {};
        case InfoResult::kCommandNotWritten:
            return Status(StatusCode::kIo, QStringLiteral("the status request did not go out"));
        case InfoResult::kShortStatus:
            return Status(StatusCode::kInvalid, QStringLiteral("the status reply was incomplete"));
        case InfoResult::kBadChecksum:
            return Status(StatusCode::kInvalid, QStringLiteral("the status reply arrived damaged"));
        case InfoResult::kSerialNotRead:
            return Status(StatusCode::kNoAnswer, QStringLiteral("the serial number was not answered"));
        case InfoResult::kUnitIdNotRead:
            return Status(StatusCode::kNoAnswer, QStringLiteral("the unit ID was not answered"));
        case InfoResult::kSerialUnconfirmed:
            return Status(StatusCode::kInvalid,
                          QStringLiteral("the serial number never read the same twice (a noisy line)"));
        case InfoResult::kUnitIdUnconfirmed:
            return Status(StatusCode::kInvalid, QStringLiteral("the unit ID never read the same twice (a noisy line)"));
    }
    return Status::Error(QStringLiteral("error %1").arg(ResultCode(result)));
}

Status TimeoutStatus(TimeoutReadResult result) {
    switch (result) {
        case TimeoutReadResult::kOk:
            return {};
        case TimeoutReadResult::kNotRead:
            return Status(StatusCode::kNoAnswer, QStringLiteral("the timeout was not answered"));
        case TimeoutReadResult::kUnconfirmed:
            return Status(StatusCode::kInvalid, QStringLiteral("the timeout never read the same twice (a noisy line)"));
    }
    return Status::Error(QStringLiteral("error %1").arg(ResultCode(result)));
}

bool SameUnit(const UnitInfo& a, const UnitInfo& b) {
    return std::strncmp(a.serialNumber, b.serialNumber, sizeof a.serialNumber) == 0 &&
           a.memorySizeCode == b.memorySizeCode && a.startSecond == b.startSecond && a.startMinute == b.startMinute &&
           a.startHour == b.startHour && a.startDay == b.startDay && a.startMonth == b.startMonth &&
           a.startYear == b.startYear;
}

StatusOr<UnitInfo> ReadUnitIdentity(SerialLink& link, const UnitInfo& known) {
    ExchangeRetries retries;
    uint8_t s[kStatusReplySize] = {};
    InfoResult status = InfoResult::kShortStatus;
    for (int attempt = 0; attempt < kEepromByteAttempts; ++attempt)
        if ((status = readStatus(link, s)) == InfoResult::kOk) break;
    if (status != InfoResult::kOk) return InfoStatus(status);
    UnitInfo info = known;
    if (Status serial = readSerialNumber(link, info.serialNumber, retries); !serial.ok()) return serial;
    ReadUnitState(s + kStatusStateOffset, info);
    return info;
}

}  // namespace corvanta
