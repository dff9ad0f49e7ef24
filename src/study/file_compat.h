#pragma once
// What the reading of older study data files needs: default approaches for files written before
// approach records existed, the move of approach names out of the button names (files of
// version 2.0 to 2.2), and the conversion of the raw image of units older than firmware 2.0.0.

#include "study_header.h"
#include "unit_info.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvanta {

// Fills the approaches of a header from a file without approach records: in every set, record r
// (0-based) gets approach r / 3 + 1 when r < buttonCount - 2, else 0; approaches 1 to 4 are
// enabled, 5 to 8 not, all with the default names. The header must hold its sets and approaches.
void ApplyDefaultApproaches(StudyHeader& header);

// For each approach 1..4, takes the text its three base-set buttons (3(a-1) .. 3(a-1)+2) share
// before their last common space as the approach's name and removes it from those names, then
// shortens "Right Turn", "Left Turn" and "Straight Thru" and removes the approach and shift
// button names from the shifted sets' records.
void MigrateApproachNames(StudyHeader& header);

// The largest image the old-unit conversion produces.
constexpr std::size_t kMaxConvertedImage = 600000;

// The 12-byte old clock block: the unit's clock reading (four base-240 digits of 1/16 second)
// and the PC's date-time at that reading.
struct OldClockBlock {
    uint8_t digits[4] = {};
    double pcDateTime = 0;
};
OldClockBlock ReadOldClockBlock(const uint8_t in[12]);
// Seconds of four base-240 digits of 1/16 second, least significant first.
double OldClockSeconds(const uint8_t digits[4]);

// Converts the raw image of a unit older than firmware 2.0.0 into the record format of newer
// units. On success replaces `image`, sets firmwareVersion to "V2.00c", the data pointer to
// the new length and (at the first kept record) the start time from `clock`, and returns true.
// On an error (a bad record, or a result above kMaxConvertedImage bytes) nothing is changed.
bool ConvertOldUnitImage(std::vector<uint8_t>& image, UnitInfo& unit, const OldClockBlock& clock);

}  // namespace corvanta
