#pragma once
// The connected unit's identity and state, its health counters, and the memory and firmware
// tables that every part of the program reads them with.

#include <QDateTime>

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvanta {

// Length of the fixed block of UnitInfo that study data files store verbatim.
constexpr std::size_t kUnitInfoBlockSize = 87;

// The unit as read by ">S" and the EEPROM. Texts are NUL-terminated single-byte texts.
struct UnitInfo {
    char model[17] = {};           // status 0..15
    char firmwareVersion[8] = {};  // status 16..22, e.g. "V3.04"
    char serialNumber[11] = {};    // EEPROM 0..9
    char unitId[33] = {};          // EEPROM 10..41
    uint8_t clockExtra[2] = {};    // status 65..66, not interpreted
    uint8_t unitMinute = 0;
    uint8_t unitHour = 0;
    uint8_t unitDay = 0;
    uint8_t unitMonth = 0;
    uint8_t unitYear = 0;  // two digits; 1 = clock never set
    uint8_t startSecond = 0;
    uint8_t startMinute = 0;
    uint8_t startHour = 0;
    uint8_t startDay = 0;
    uint8_t startMonth = 0;
    uint8_t startYear = 0;
    uint16_t fullPages = 0;      // completely filled data pages
    uint16_t lastPageBytes = 0;  // bytes used in the page being filled
    uint8_t memorySizeCode = 0;

    // Outside the stored block.
    uint8_t buttonCount = 14;  // 14, or status byte 23 for firmware 3.04 and newer
    QDateTime infoReadTime;    // PC clock when the status was read
};

// Health counters of firmware 3.08+ and 2.08..2.99.
struct UnitHealth {
    std::array<uint16_t, 18> buttonCounters = {};  // units of 256 presses
    uint16_t commMinutes = 0;
    uint16_t studyHours = 0;
    uint16_t flashWrites = 0;  // units of 256
    uint8_t pageRewrites = 0;
    uint8_t resetCounter = 0;
    uint16_t failedAddress = 0;  // 0 = all read, else the address that failed
    // Counters of which a byte never read the same twice (a noisy line): their values above are 0
    // and are never to be shown as counts.
    std::array<bool, 18> buttonUnconfirmed = {};
    bool commMinutesUnconfirmed = false;
    bool studyHoursUnconfirmed = false;
    bool flashWritesUnconfirmed = false;
    bool pageRewritesUnconfirmed = false;
    bool resetCounterUnconfirmed = false;
};

// The clock, start time and memory fields in the order and layout the unit sends them: from byte 65
// of the status reply, and again from byte 69 of the stored block.
constexpr std::size_t kUnitStateSize = 18;
constexpr std::size_t kStatusStateOffset = 65;
constexpr std::size_t kBlockStateOffset = 69;
// Fills clockExtra .. memorySizeCode of `info` from the 18 state bytes.
void ReadUnitState(const uint8_t in[kUnitStateSize], UnitInfo& info);
// Writes clockExtra .. memorySizeCode of `info` as the 18 state bytes.
void WriteUnitState(const UnitInfo& info, uint8_t out[kUnitStateSize]);

// Writes the 87-byte stored block of `info` into `out`, field by field.
void WriteUnitInfoBlock(const UnitInfo& info, uint8_t out[kUnitInfoBlockSize]);
// Fills the stored fields of `info` from an 87-byte block; the fields outside it are left alone.
void ReadUnitInfoBlock(const uint8_t in[kUnitInfoBlockSize], UnitInfo& info);

// Page size in bytes of a memory size code (1: 264, 4: 528, 8: 528, 16: 1056, others 264).
int PageSize(int memorySizeCode);
// Number of pages of a memory size code (1: 2048, 4: 4096, 8: 8192, 16: 8192, others 2048).
int PageCount(int memorySizeCode);

// Compares a firmware version text ("V3.04": first character skipped, major up to ".", then the
// minor and patch digits) with (major, minor, patch): -1 older, 0 equal, 1 newer.
int CompareFirmwareVersion(const char* versionText, int major, int minor, int patch);
inline int CompareFirmwareVersion(const UnitInfo& info, int major, int minor, int patch) {
    return CompareFirmwareVersion(info.firmwareVersion, major, minor, patch);
}
// 4 for 4.00 and newer, 3 for 3.00 and newer, 2 for 2.00 and newer, else 0.
int FirmwareGeneration(const char* versionText);
inline int FirmwareGeneration(const UnitInfo& info) { return FirmwareGeneration(info.firmwareVersion); }

// True when the model text reads "Recovery" (case ignored, padding spaces ignored).
bool IsRecoveryModel(const char* model);

// Recorded data in bytes: fullPages * page size + lastPageBytes.
inline long long RecordedBytes(const UnitInfo& info) {
    return static_cast<long long>(info.fullPages) * PageSize(info.memorySizeCode) + info.lastPageBytes;
}

}  // namespace corvanta
