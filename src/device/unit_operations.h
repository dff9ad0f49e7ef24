#pragma once
// The operations that change a unit, as both front ends (the main window through the
// communication thread, and corvanta-cli) carry them out: each command tried a few times, every
// write read back, and the first step that fails ends the operation, so that a unit is never reset
// after its clock setting failed. The result says which step failed and with which code; the texts
// for the window come from UnitOperationText.
// Called on the thread that holds the link.

#include "serial_link.h"
#include "unit_commands.h"

#include <QString>

#include <cstdint>

namespace corvanta {

// How a unit operation ended. The numbers are stable (logs, tests).
enum class UnitOperationResult : int {
    kOk = 0,
    kClockNotSet = 1,         // the clock was refused or not answered; nothing after it was sent
    kResetNotDone = 2,        // the reset was refused or not answered
    kUnitIdNotWritten = 3,    // a byte of the unit ID was refused or not answered
    kUnitIdNotReadBack = 4,   // the unit ID could not be read back (no answer, or never the same twice)
    kUnitIdDiffers = 5,       // the unit reports another unit ID after the write
    kTimeoutNotWritten = 6,   // the timeout byte was refused or not answered
    kTimeoutNotReadBack = 7,  // the timeout could not be read back
    kTimeoutDiffers = 8,      // the unit reports another timeout after the write
    kUpgradeFailed = 9,       // the firmware programming failed (its window says how)
    kUnitGone = 10,           // the unit went away before the operation was carried out
};

struct [[nodiscard]] UnitOperationOutcome {
    UnitOperationResult result = UnitOperationResult::kOk;
    int code = 0;      // the failing command's own code (CommandResult and the like), 0 if none
    QString readBack;  // what the unit reported instead (kUnitIdDiffers, kTimeoutDiffers)
    QString reason;    // why the read-back failed, in words (kUnitIdNotReadBack, kTimeoutNotReadBack)

    bool ok() const { return result == UnitOperationResult::kOk; }
    friend bool operator==(const UnitOperationOutcome&, const UnitOperationOutcome&) = default;
};

// Single-exchange commands (clock, reset) are sent this often before the operation fails.
constexpr int kUnitCommandAttempts = 3;

// Sets the unit clock from `clock` (MakeClockBytes) and then, when `thenReset`, resets the unit,
// erasing its data. A clock that is not accepted ends the operation before the reset.
UnitOperationOutcome SetClockAndReset(SerialLink& link, const uint8_t clock[kClockBytes], bool thenReset);

// Resets the unit (no clock setting before it).
UnitOperationOutcome ResetUnitTried(SerialLink& link);

// Writes the 32 bytes of `text` as the unit ID (WriteUnitId), then reads the field back, every byte
// confirmed, and compares. `retries` governs the read-back (by count when null).
UnitOperationOutcome WriteUnitIdChecked(SerialLink& link, const uint8_t text[kUnitIdLength],
                                        ExchangeRetries* retries = nullptr);

// Writes the power-off timeout (WriteTimeout), then reads it back (ReadTimeout) and compares.
UnitOperationOutcome WriteTimeoutChecked(SerialLink& link, uint8_t minutes, ExchangeRetries* retries = nullptr);

// A failed operation in words, for the window's message box ("" for kOk).
QString UnitOperationText(const UnitOperationOutcome& outcome);

}  // namespace corvanta
