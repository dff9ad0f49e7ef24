#pragma once
// A Quadrelite unit in software: its flash pages, EEPROM, clock, program memory and the protocol
// engine that answers the PC's commands byte by byte. It does no I/O: PtyUnit feeds it the bytes
// that arrive on the line and sends what it returns. Every public member is thread-safe (one
// internal mutex), so tests may inspect and change a unit while a PtyUnit serves it.
//
// Where the protocol leaves the unit free, this unit behaves as follows:
// - Status bytes 24-64 are 0; byte 65 holds the hundredths and byte 66 the second of the clock.
// - EEPROM has 512 bytes; ">G" beyond it reads 255, ">E" beyond it or to the serial number (0-9,
//   written at the factory) is refused with NAK (0x15). ">D" with an impossible date or time is
//   refused with NAK and leaves the clock alone.
// - A command whose argument bytes stop for more than 500 ms is forgotten.
// - Loader: ">W" at an address of 8,192 or more is refused with NAK; the reply to the 66 data
//   bytes is ACK (or NAK when their sum is wrong, nothing written) followed by the 16-bit sum the
//   unit computed, little-endian. The first accepted block erases program memory. ">R" leaves the
//   loader; if blocks were written, the unit starts the programmed image (signature, see
//   firmware_image.h): data erased, clock 2001-01-01 00:00:00 (year byte 1), or recovery mode when
//   the image has no signature. Switched off in the loader after blocks were written, it comes
//   back in recovery mode.
// - ">(" and ">)" are acknowledged and change nothing. The unit never writes records by itself
//   (no power-off time-out, no serial record when the PC connects): its memory is the script's.

#include "status.h"
#include "tally_script.h"
#include "unit_options.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

namespace corvanta::sim {

constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr int kStatusSize = 85;
constexpr int kEepromSize = 512;

// The decoded content of the status reply (what ">S" would report now).
struct UnitStatus {
    std::string model;            // "Quadrelite" or "Recovery"
    std::string firmwareVersion;  // e.g. "V3.08"
    int buttonCount = 18;
    QDateTime clock;        // unit clock now (wall time, held as UTC)
    int clockYearByte = 0;  // status byte 71 (1 = never set)
    QDateTime startTime;    // when the data was last cleared (wall time, held as UTC)
    int fullPages = 0;
    int lastPageBytes = 0;
    int memorySizeCode = 4;
    bool on = true;
    bool inLoader = false;
};

// What the unit has seen since it was made (or since ResetCounters).
struct UnitCounters {
    std::map<char, int> commands;    // by letter (or "(" / ")"), normal mode and loader alike
    int64_t wakeCharacters = 0;      // ">" bytes that did not start a command (wake pulses)
    int64_t blocksServed = 0;        // data page replies sent (">R" in normal mode)
    int firmwareBlocksWritten = 0;   // loader blocks accepted
    int firmwareBlocksRejected = 0;  // loader blocks refused (checksum or address)
    int repliesDropped = 0;          // replies that lost a byte by the drop fault
    int repliesCorrupted = 0;        // replies with a byte changed by the corrupt fault
    int64_t bytesReceived = 0;       // every byte fed while switched on
    int64_t bytesIgnored = 0;        // bytes that arrived while switched off
};

class VirtualUnit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A unit as the options describe it, with empty memory (start time = options.startTime, or
    // the unit clock when that is invalid). `clock` drives the unit clock, argument time-outs and
    // the switch-on after a fault; empty = std::chrono::steady_clock.
    explicit VirtualUnit(const UnitOptions& options, Clock clock = {});
    ~VirtualUnit();
    VirtualUnit(const VirtualUnit&) = delete;
    VirtualUnit& operator=(const VirtualUnit&) = delete;

    // Replaces the memory with the records of a script. The script's firmware and button count
    // (when it names them) become the unit's; its start time becomes the unit's start time unless
    // the options fixed one. On failure kInvalid with "line N: reason", and nothing changes.
    Status LoadScript(const QString& text);
    Status LoadTallyScript(const TallyScript& script);
    // Loads SampleScript() (cannot fail).
    void LoadSampleStudies();

    // Feeds bytes that arrived on the line; returns the bytes the unit sends back (after faults).
    // Bytes are ignored while the unit is switched off.
    QByteArray Receive(const char* data, size_t size);
    QByteArray Receive(const QByteArray& bytes) { return Receive(bytes.constData(), size_t(bytes.size())); }
    // Lets time-driven state move on (switching on again after a fault) without input.
    void Poll();

    // Faults that can change while running.
    void SetFaults(const Faults& faults);
    Faults GetFaults() const;
    // A unit switched off answers nothing; switching on resumes normal mode (or recovery mode when
    // a programming was cut short in the loader). Data, EEPROM and clock survive.
    void SwitchOff();
    void SwitchOn();
    bool IsOn() const;

    // For tests: what a correct download must produce (fullPages × page size + lastPageBytes).
    QByteArray ExpectedRawImage() const;
    // The 85-byte status reply as it would be sent now (without faults).
    QByteArray StatusReply() const;
    UnitStatus CurrentStatus() const;
    std::string FirmwareVersion() const;
    int ButtonCount() const;
    int PageSize() const;
    int PageCount() const;
    // One flash page (erased bytes 0xFF); an empty array for an index outside the memory.
    QByteArray Page(int index) const;
    uint8_t EepromByte(int address) const;
    QByteArray Eeprom() const;
    void SetEepromByte(int address, uint8_t value);
    QByteArray ProgramMemory() const;
    UnitCounters Counters() const;
    int CommandCount(char letter) const;
    void ResetCounters();

    // Sets the unit clock (naive wall time); it runs on from there.
    void SetClock(const QDateTime& clock);
    // Replaces the recorded bytes directly (clipped to the capacity); for tests of odd images.
    void SetRecordedBytes(const QByteArray& bytes);

private:
    struct State;
    std::unique_ptr<State> d_;
    mutable std::mutex mutex_;
};

}  // namespace corvanta::sim
