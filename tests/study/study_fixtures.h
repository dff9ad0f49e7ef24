#pragma once
// Fixture builders for the study tests: a raw image from a list of key presses, a study data
// file (.cvd) from records, and small helpers to make units and headers.

#include "study_data.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::testing {

// Key codes of the records.
enum Code : uint8_t { kRun = 15, kStop = 16, kTimedOut = 17, kSerialOn = 18 };

// Builds a raw image record by record, the way the unit writes it: each record carries only the
// low-order time bytes that changed since the previous record (at least one), unless the test
// asks for a number of time bytes itself.
class RawImageBuilder {
public:
    // A record of `code` at `ticks`; `timeBytes` 1..4 forces the count, 0 chooses it.
    RawImageBuilder& Record(uint8_t code, uint32_t ticks, int timeBytes = 0, bool bit7 = true);
    RawImageBuilder& At(uint8_t code, double seconds, int timeBytes = 0) {
        return Record(code, static_cast<uint32_t>(seconds * 128), timeBytes);
    }
    RawImageBuilder& Run(double seconds) { return At(kRun, seconds); }
    RawImageBuilder& Stop(double seconds) { return At(kStop, seconds); }
    RawImageBuilder& Press(int code, double seconds) { return At(static_cast<uint8_t>(code), seconds); }
    RawImageBuilder& Bytes(std::initializer_list<uint8_t> bytes);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Offset of record i (in the order added).
    std::size_t offset(std::size_t i) const { return offsets_.at(i); }
    uint8_t code(std::size_t i) const { return bytes_.at(offsets_.at(i)) & 0x1F; }
    std::size_t records() const { return offsets_.size(); }

private:
    std::vector<uint8_t> bytes_;
    std::vector<std::size_t> offsets_;
    uint32_t previous_ = 0;
};

// A unit with the given firmware text, button count and memory size code, started on
// 5 March 2015 09:41:59, serial number 1234567890.
UnitInfo MakeUnit(const char* firmware = "V3.04", int buttonCount = 18, int memorySizeCode = 16);

// A header of `buttonCount` buttons whose base set holds enabled tallies named "B1".."Bn"
// (button 1 of each shifted set named "S<s>"), approaches 1..4 enabled and named.
StudyHeader MakeHeader(int buttonCount, const char* location = "Main St");

// Unit data ready to decode `raw`: the unit, a main header of the unit's button count.
UnitData MakeUnitData(const UnitInfo& unit, int buttonCount);

// Sets the unit's data pointer for an image of `length` bytes.
void SetDataPointer(UnitInfo& unit, std::size_t length);

// One header of a .cvd with what follows it.
struct CvdHeaderPart {
    StudyHeader header;                     // its sets and approaches are written when asked
    bool writeSets = true;                  // (n + 1) * n records follow, n = header.buttonCount
    std::optional<int> writtenButtonCount;  // the byte stored at 1474 (default header.buttonCount)
    bool writeApproaches = true;            // 8 approach records follow
};

// Builds the bytes of a study data file from records, field by field at the documented
// offsets, independently of the program's writer.
struct CvdBuilder {
    UnitInfo unit;
    std::optional<std::array<uint8_t, 12>> oldClockBlock;  // written after the unit information
    CvdHeaderPart main;
    int32_t headerCount = 0;  // stored in the main header
    std::vector<CvdHeaderPart> studyHeaders;
    std::vector<uint8_t> raw;
    bool setDataPointer = true;  // set the unit's data pointer from raw's length

    QByteArray Build() const;
};

// The bytes of a 1584-byte header at the documented offsets.
QByteArray HeaderBytes(const StudyHeader& header, int32_t headerCount, uint8_t buttonCountByte);

}  // namespace corvanta::testing
