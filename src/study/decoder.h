#pragma once
// Decoding of a raw image (the unit's recorded bytes) into events and studies, the re-timing of
// video studies, and the start-time check made before a download is shown.
//
// Record format: one header byte (bits 0-4 key code, bits 5-6 number of time bytes minus one,
// bit 7 carried along) followed by 1 to 4 time bytes, the low-order bytes of the record's
// 4-byte time stamp, least significant first.

#include "study_data.h"
#include "study_message.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvanta {

// What a key code means for the unit whose data is decoded.
enum class KeyAction : uint8_t {
    KeyPress,         // a counted key press (button 1..18), or a press without a button (button 0: invalid)
    Run,              // 15: a study starts
    Stop,             // 16: the study ends
    TimedOut,         // 17: the unit switched itself off
    SerialActivated,  // 18: the unit was connected to the PC
    Ignored,          // serial interface deactivated (old firmware) or the neutral code
    Invalid,          // 26..31: decoding stops before the record
};
struct KeyMeaning {
    KeyAction action = KeyAction::Invalid;
    uint8_t button = 0;  // for KeyPress: 1..18, or 0 for a press without a button
};
// The meaning of every code 0..31 for firmware 3.0.4 or later (`firmware304`) or older, with the
// main header's button count (codes 19..22 are buttons 15..18 only with 18 buttons).
std::array<KeyMeaning, 32> KeyCodeTable(bool firmware304, int buttonCount);

// The neutral code (ignored by the decoding): 25 for firmware 3.0.4 or later, else 20.
inline uint8_t NeutralCode(bool firmware304) { return firmware304 ? 25 : 20; }
// Replaces a record's key code by the neutral code, keeping its length bits and bit 7.
inline void NeutraliseRecord(uint8_t& headerByte, uint8_t neutralCode) {
    headerByte = static_cast<uint8_t>((headerByte & 0xE0) + neutralCode);
}
// Number of bytes of the record that starts with `headerByte` (2..5).
inline int RecordLength(uint8_t headerByte) { return ((headerByte >> 5) & 3) + 2; }

// The messages of the decoding (message boxes with an OK button).
StudyMessage OldUnitMessage();
StudyMessage InvalidDataMessage();
StudyMessage BackwardsStampsMessage(int count);
StudyMessage SetsAllocationMessage();

struct DecodeResult {
    StudyMessages messages;   // to be shown in order
    int backwardsStamps = 0;  // records whose stamp fell below the previous record's
    bool invalid = false;     // decoding met invalid data (and stopped at it)
    bool oldUnit = false;     // firmware older than 2.0.0: nothing was decoded
    // Offset of the record that made the data invalid (the data pointer override uses it).
    std::optional<std::size_t> invalidOffset;
    bool dataPointerMoved = false;  // the override set the unit's data pointer to invalidOffset
    bool clearSaved = false;        // the data did not come from a file: the window's saved flag goes off
};

// Decodes the first `raw.size()` received bytes into `out` (its previous events and studies are
// dropped). Every study takes a copy of its header (per-study header k for study k while there
// are that many, else the main header); empty studies are dropped and their records neutralised
// in `raw`; the per-study headers of `unit` are created, trimmed or folded into the main header
// to match the number of studies. With `dataPointerOverrideActive`, invalid data (without
// backwards stamps) moves unit.unitInfo's data pointer to the offending record instead of
// raising a message. The first study, if any, becomes the one on display.
// A last record whose time bytes would run past the end of `raw` contributes nothing.
DecodeResult DecodeRawImage(std::span<uint8_t> raw, UnitData& unit, bool dataPointerOverrideActive, ProcessedData& out);

// Gives the events of every video study (header videoMode 1) interval times: each event carries
// the sum of the video intervals closed before it, where a press of an enabled base-set button
// of type Video Interval closes one interval of videoInterval minutes; then sets videoStop to
// videoStart + (sum + videoInterval * 60 - 59) seconds.
void RetimeVideoStudies(StudyList& studies, EventList& events);

// True when the unit's start time cannot be a date: month 0 or above 12, day 0 or above 31,
// year above 99, hour above 23, minute or second above 59.
bool StartTimeIsCorrupt(const UnitInfo& unit);

// The override made from the six fields of the override dialog; a field that holds no number
// (nullopt) gives 1 for month and day and 0 for the others. Numbers are kept as unsigned bytes
// (values outside 0..255 are clamped). The override is active.
StartTimeOverride MakeStartTimeOverride(std::optional<int> month, std::optional<int> day, std::optional<int> year,
                                        std::optional<int> hour, std::optional<int> minute, std::optional<int> second);

}  // namespace corvanta
