#pragma once
// What the main window's unit panel (and corvanta-cli's `unit info`) shows and which questions the
// unit's state raises, as pure functions of the unit's records: no widgets, so both front ends
// show the same texts and tests check every text directly.

#include "firmware.h"
#include "unit_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvanta {

// Model field: the model text without surrounding spaces followed by "-18" when the unit has 18
// buttons, else the model text as received.
QString ModelText(const UnitInfo& info);

// Firmware version, serial number and unit ID as received (single-byte text up to the NUL).
QString FirmwareText(const UnitInfo& info);
QString SerialNumberText(const UnitInfo& info);
QString UnitIdText(const UnitInfo& info);

// Unit clock: "hh:nn" of unitHour and unitMinute; date "dd/mm/yy" when `measure` is not 0, else
// "mm/dd/yy", each number as two digits.
QString UnitTimeText(const UnitInfo& info);
QString UnitDateText(const UnitInfo& info, int measure);

// The moment the unit was read (PC clock): "hh:nn" on the 24-hour clock, and "dd/mm/yy" or
// "mm/dd/yy" as above. Empty for an invalid date-time.
QString PcTimeText(const QDateTime& moment);
QString PcDateText(const QDateTime& moment, int measure);

// Memory use in whole percent, rounded up: a single recorded byte shows as 1%. `usedBytes` is
// the recorded amount (RecordedBytes, or the debug window's override); the capacity is
// PageSize x PageCount of `memorySizeCode`. May exceed 100 for a unit reporting more pages than
// it has; the bar clamps it (MemoryBarValue).
int MemoryUsagePercent(long long usedBytes, int memorySizeCode);
QString MemoryPercentText(int percent);  // percent followed by "%"
int MemoryBarValue(int percent);         // 0..100

// Power-off timeout: "No Timeout", "1 Hour", "<h> Hours", or "<m> Minutes" when m is not a
// multiple of 60.
QString TimeoutText(int minutes);

// The timeout dialog's list, its entry for a unit value (any value not listed selects
// "4 Minutes") and the minutes of an entry (255 for an index outside the list).
QStringList TimeoutListEntries();
int TimeoutListIndex(int minutes);
int TimeoutListMinutes(int index);

// The health text offered as the firmware field's hint: empty without health counters; the read
// error text when failedAddress is not 0; else the 18 button counters and the other counters,
// lines ending in CR LF, "unconfirmed" in place of the value of a counter marked so.
QString HealthText(const UnitInfo& info, const UnitHealth& health);

// The version of the firmware image carried for a unit; none when no carried image fits
// (generation 4 or 0, or generation 3 with a button count other than 14 or 18), or when this build
// carries none for it.
std::optional<FirmwareVersionNumber> CarriedFirmwareFor(const UnitInfo& info);

// Whether the carried firmware is offered to a unit, and if not, why.
enum class FirmwareOffer {
    kOffered,            // a carried image fits and the unit's firmware is older, or it runs 3.06
    kNoImage,            // no image for the unit's generation (4, or 0: older than 2.00)
    kNoImageForButtons,  // generation 3 with a button count other than 14 or 18
    kImageNotBuiltIn,    // an image would fit, but this build carries no such file
    kSameVersion,        // the unit already runs the carried version
    kNewerVersion,       // the unit runs a newer version than the carried one (3.06 excepted)
};
FirmwareOffer FirmwareOfferFor(const UnitInfo& info);

// Whether newer firmware is to be offered: a carried image fits and the unit's firmware is older
// than it, or the unit runs 3.06 (replaced by the carried 3.04).
bool FirmwareOfferDue(const UnitInfo& info);

// A firmware version as the unit shows it: "V3.04" for (3, 0, 4).
QString FirmwareVersionText(const FirmwareVersionNumber& version);

// Why nothing is programmed into a unit that is not offered the carried firmware: one sentence
// naming the unit's firmware and the carried one, ending "nothing was programmed.". Empty when
// the offer is due.
QString FirmwareNotOfferedText(const UnitInfo& info);

// Whether the reset-after-programming question is due for a unit (not counting an earlier No):
// the model is not "Recovery" and the unit's year is 1 (clock never set since programming).
bool ResetPromptDue(const UnitInfo& info);

// The questions the unit's state raises, and what the user answered, as the main window keeps
// them between the panel refreshes and its 250 ms timer.
struct UnitPromptState {
    bool resetPromptPending = false;
    bool resetDeclined = false;
    bool upgradeOfferPending = false;
    bool upgradeDeclined = false;
    bool upgradePromptShowing = false;

    // The unit panel was drawn for `info`: raise the questions that are due.
    void UnitShown(const UnitInfo& info);
    // The not-connected panel was shown: forget the answers, so that the next unit is asked again,
    // and drop a reset question that is still due (its unit is gone).
    void NotConnectedShown();
};

// The bytes written as the unit ID: the text without surrounding spaces, in Windows-1252, at
// most 32 bytes, NUL-padded, with a closing NUL (33 bytes in all).
void UnitIdBytes(const QString& text, uint8_t out[33]);

}  // namespace corvanta
