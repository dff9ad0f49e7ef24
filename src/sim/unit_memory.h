#pragma once
// How the unit lays out its flash memory and writes key presses into it: page geometry by memory
// size code, key codes by firmware, and the variable-length record of header byte and time bytes.

#include "status.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace corvanta::sim {

// Page size in bytes for a memory size code: 1 → 264, 4 → 528, 8 → 528, 16 → 1056, else 264.
int PageSizeForCode(int memorySizeCode);
// Page count for a memory size code: 1 → 2048, 4 → 4096, 8 → 8192, 16 → 8192, else 2048.
int PageCountForCode(int memorySizeCode);

// The unit's firmware version text split as the unit reports it: one leading character that means
// nothing, major, ".", minor digit, patch digit ("V3.04" → 3, 0, 4). Returns false when the text
// does not have that form (at most 7 characters).
bool ParseFirmwareVersion(const std::string& text, int* major, int* minor, int* patch);
// True when the firmware uses the key codes introduced with 3.04 (19..22 = buttons 15..18,
// 25 neutral); false for older firmware (19 serial deactivated, 20 neutral, 21/22 buttons 17/18).
bool UsesNewKeyCodes(const std::string& firmwareVersion);

// What a record stands for.
enum class RecordKind {
    Press,              // a key press of `button`
    Run,                // code 15
    Stop,               // code 16
    TimedOut,           // code 17
    SerialActivated,    // code 18
    SerialDeactivated,  // code 19, firmware before 3.04 only
    Neutral,            // 20 before 3.04, 25 from 3.04
    RawCode,            // the literal key code `button` (0..31), for writing invalid data
};

// The key code the unit writes for a record (0..31). kInvalid when the unit cannot write it: a
// button outside 1..buttonCount, buttons 15 and 16 on firmware before 3.04 (they have no code
// there), a serial-deactivated record on 3.04 and newer, a raw code outside 0..31.
StatusOr<uint8_t> KeyCodeFor(RecordKind kind, int button, const std::string& firmwareVersion, int buttonCount);

// One record as the unit keeps it before encoding: a key code and its 4-byte tick stamp (1/128 s
// since the start time).
struct UnitRecord {
    uint8_t code = 0;
    uint32_t ticks = 0;
};

// Encodes records the way the unit writes them: a header byte (bits 0-4 key code, bits 5-6 number
// of time bytes minus one, bit 7 clear) followed by the low-order bytes of the stamp up to the
// highest byte that differs from the previous record's stamp (at least one). The first record
// carries all four bytes. Stops before the first record that would not fit into `capacity` bytes;
// *written (optional) receives the number of records encoded.
QByteArray EncodeRecords(const std::vector<UnitRecord>& records, int64_t capacity, size_t* written = nullptr);

}  // namespace corvanta::sim
