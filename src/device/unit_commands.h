#pragma once
// The unit's command set on a SerialLink. Every exchange purges first, writes ">" and its letter in
// one 2-byte write, writes each argument in its own checked write (16-bit numbers little-endian)
// and reads the reply in one read of its exact length. The acknowledged commands give codes the
// caller must look at (0 success, negative when a write did not go out in full, small positive
// values for a missing or wrong reply); the reads give their value or the Status of why not.
// Called by the communication thread (or a tool holding the link on its own thread).

#include "device_clock.h"
#include "serial_link.h"
#include "status.h"
#include "unit_info.h"

#include <QDateTime>

#include <array>
#include <cstdint>

namespace corvanta {

// Results of the single-byte acknowledged commands. The numbers appear in messages ("error 2").
enum class [[nodiscard]] CommandResult : int{
    kOk = 0,
    kNoReply = 1,     // nothing received
    kWrongReply = 2,  // a byte other than ACK
    kCommandNotWritten = -1,
    kArgumentNotWritten = -2,  // first argument (address, clock, block number)
    kValueNotWritten = -3,     // second argument (">E" value)
};

// Why a composite read (ReadUnitInfo, ReadUnitIdField, ReadUnitIdentity) failed. The Status of
// the read carries it as a kind and a text (InfoStatus).
enum class InfoResult : int {
    kOk = 0,
    kCommandNotWritten = -1,
    kShortStatus = 1,  // fewer than 85 bytes
    kBadChecksum = 2,
    kSerialNotRead = 4,      // more than 3 missing bytes in the serial number
    kUnitIdNotRead = 5,      // more than 3 missing bytes in the unit ID
    kSerialUnconfirmed = 6,  // a serial number byte never read the same twice (a noisy line)
    kUnitIdUnconfirmed = 7,  // a unit ID byte never read the same twice
};

// Why ReadTimeout failed.
enum class TimeoutReadResult : int {
    kOk = 0,
    kNotRead = 1,      // no answer within the tolerated misses
    kUnconfirmed = 2,  // the byte never read the same twice
};

// The Status of a read that ended so: ok for kOk; otherwise kIo when the request did not go out,
// kNoAnswer when a field was not answered, kInvalid when a reply came incomplete, damaged or never
// the same twice, with the reason in words ("the serial number never read the same twice ...").
Status InfoStatus(InfoResult result);
Status TimeoutStatus(TimeoutReadResult result);

// Lengths and addresses of the unit.
constexpr int kStatusReplySize = 85;
constexpr int kClockBytes = 7;
constexpr int kSerialNumberAddress = 0;
constexpr int kSerialNumberLength = 10;
constexpr int kUnitIdAddress = 10;
constexpr int kUnitIdLength = 32;
constexpr int kTimeoutAddress = 58;
constexpr int kButtonCountersAddress = 60;  // 18 words
constexpr int kCommMinutesAddress = 96;
constexpr int kStudyHoursAddress = 98;
constexpr int kFlashWritesAddress = 100;
constexpr int kPageRewritesAddress = 254;
constexpr int kResetCounterAddress = 255;
constexpr int kMissesTolerated = 3;     // missing bytes per serial/unit ID read or ID write
constexpr int kEepromByteAttempts = 3;  // answers asked for per health byte
constexpr int kTimeoutWriteAttempts = 5;
// The EEPROM replies carry no checksum: a byte of the identity (serial number, unit ID, timeout)
// counts only once two reads have given the same value; after this many answered reads without two
// alike the field is unconfirmed.
constexpr int kAgreementReads = 8;
constexpr uint8_t kErasedByte = 0xFF;
constexpr uint16_t kPartialPageBlock = 0xFFFF;  // block number of the page being filled

// The 16-bit additive checksum: the sum of `count` bytes as unsigned values, modulo 65,536.
uint16_t Checksum16(const uint8_t* bytes, int count);

// When a failed exchange of a composite read (ReadUnitInfo, ReadTimeout) is tried again.
// By count, the default: the unit's own limits (the status once, kMissesTolerated misses per text
// field, kEepromByteAttempts per health byte). By silence: as a data block is, for as long as the
// unit has answered something within `silenceMs`, for a tool that connects once over a line that
// loses replies. One read at a time; not thread-safe.
class ExchangeRetries {
public:
    ExchangeRetries() = default;
    // `clock` must outlive this; the silence counts from now.
    ExchangeRetries(const DeviceClock& clock, int64_t silenceMs)
        : clock_(&clock), silenceMs_(silenceMs), lastAnswerMs_(clock.nowMs()) {}

    // After a failed exchange: may it be tried again, `failures` failures having been counted
    // where `tolerated` are allowed?
    bool Again(int failures, int tolerated) const {
        if (!clock_) return failures <= tolerated;
        return clock_->nowMs() - lastAnswerMs_ < silenceMs_;
    }
    // An exchange was answered: the silence starts again.
    void Answered() {
        if (clock_) lastAnswerMs_ = clock_->nowMs();
    }

private:
    const DeviceClock* clock_ = nullptr;
    int64_t silenceMs_ = 0;
    int64_t lastAnswerMs_ = 0;
};

// ">C": see SerialLink::Probe.
inline ProbeResult Probe(SerialLink& link) { return link.Probe(); }
// ">G": one EEPROM byte; kIo when the request did not go out, kNoAnswer when nothing came back.
StatusOr<uint8_t> ReadEepromByte(SerialLink& link, uint16_t address);
// ">E": writes one EEPROM byte (kValueNotWritten when the value did not go out).
CommandResult WriteEepromByte(SerialLink& link, uint16_t address, uint8_t value);
// ">D": sets the unit clock from 7 clock bytes (MakeClockBytes).
CommandResult SetUnitClock(SerialLink& link, const uint8_t clock[kClockBytes]);
// ">Z": resets the unit, erasing its recorded data.
CommandResult ResetUnit(SerialLink& link);
// ">(" / ")": around firmware programming (kArgumentNotWritten when the command did not go out).
CommandResult PrepareUpgrade(SerialLink& link);
CommandResult FinishUpgrade(SerialLink& link);

// The clock bytes of ">D" for a local date-time: milliseconds (low 8 bits), second, minute, hour,
// day, month, year modulo 100.
void MakeClockBytes(const QDateTime& local, uint8_t out[kClockBytes]);

// True when the firmware keeps health counters (3.08 and newer, or 2.08 up to 2.99).
bool HasHealthCounters(const UnitInfo& info);

// What ReadUnitInfo gives.
struct UnitInfoRead {
    UnitInfo info;
    UnitHealth health;
};

// The composite read: ">S" (85 bytes, checksum), then the serial number and unit ID from the EEPROM
// (an erased byte counts as NUL; missing bytes are retried, more than 3 per field fail; every byte
// is read until two reads agree, kAgreementReads at most, else kSerialUnconfirmed /
// kUnitIdUnconfirmed), then the
// health counters when the firmware has them, each byte confirmed as the identity's are (a health
// byte unanswered 3 times ends the health read with health.failedAddress set; a counter with a byte
// that never reads the same twice is marked unconfirmed and left 0; the info read still succeeds).
// infoReadTime comes from `clock`. A failure is InfoStatus of its step. `retries` replaces those
// counts (the status then also retried) when given.
StatusOr<UnitInfoRead> ReadUnitInfo(SerialLink& link, const DeviceClock& clock = DeviceClock::system(),
                                    ExchangeRetries* retries = nullptr);

// Writes the 32 bytes of `text` to EEPROM 10..41 (pad shorter IDs with NUL bytes). Missing or wrong
// replies are retried for the same byte; the fourth such failure in the whole write ends it with
// kNoReply / kWrongReply (by the last failure). -1 / -2 / -3 when a write did not go out.
CommandResult WriteUnitId(SerialLink& link, const uint8_t text[kUnitIdLength]);

// The unit ID field as read: 32 bytes (an erased byte read as NUL) and a NUL after them.
using UnitIdField = std::array<char, kUnitIdLength + 1>;

// Reads the unit ID field alone (EEPROM 10..41, each byte confirmed) as ReadUnitInfo does; a
// failure is InfoStatus(kUnitIdNotRead or kUnitIdUnconfirmed). `retries` as there.
StatusOr<UnitIdField> ReadUnitIdField(SerialLink& link, ExchangeRetries* retries = nullptr);

// Writes EEPROM 58 (power-off timeout in minutes) up to 5 times, stopping at the first success;
// returns the last WriteEepromByte code.
CommandResult WriteTimeout(SerialLink& link, uint8_t minutes);

// Reads EEPROM 58 until two reads agree (kAgreementReads answered reads at most; up to 3 missing
// answers, or as `retries` allows): the timeout in minutes (an erased 255 read as 4), or
// TimeoutStatus of the failure.
StatusOr<uint8_t> ReadTimeout(SerialLink& link, ExchangeRetries* retries = nullptr);

// What tells one unit from another: its serial number, memory size and the moment its data was
// last cleared. Two reads that differ in any of them are two units (or one unit reset meanwhile),
// and their data must not be joined.
bool SameUnit(const UnitInfo& a, const UnitInfo& b);

// Reads the identity again on a link that has been silent: the status (checksummed) and the
// serial number (each byte confirmed): `known` with those fields replaced. Every exchange is tried a
// few times; a failure is InfoStatus of the step that failed.
StatusOr<UnitInfo> ReadUnitIdentity(SerialLink& link, const UnitInfo& known);

// A timeout byte as the program holds it: 255 (erased) means 4 minutes.
inline uint8_t EffectiveTimeout(uint8_t stored) { return stored == kErasedByte ? 4 : stored; }

}  // namespace corvanta
