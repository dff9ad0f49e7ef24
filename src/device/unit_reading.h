#pragma once
// Reading a unit that has just answered, as both front ends do it (the main window's
// communication thread and corvanta-cli): the status, the EEPROM identity and health, and the
// power-off timeout, every exchange retried until the unit has left them all unanswered for
// kSilenceBeforeGivingUpMs. A line that loses replies slows the reading down but does not end it;
// a unit that has gone ends it after that silence. Whether a unit is there at all is the open's
// probes' business (SerialLink::OpenLink), so a scan passes over an empty port as fast as before.
// Called on the thread that holds the link.

#include "device_clock.h"
#include "serial_link.h"
#include "unit_commands.h"
#include "unit_info.h"

#include <QString>

#include <cstdint>

namespace corvanta {

// How long the unit may leave every exchange of the reading unanswered before it counts as gone.
constexpr int64_t kSilenceBeforeGivingUpMs = 5000;

// What reading the unit gives.
struct UnitReading {
    UnitInfo info;
    UnitHealth health;
    uint8_t timeoutMinutes = 4;  // 255 (erased) read as 4
};

// How a reading ended: the step that failed keeps its Status, the later ones stay ok.
struct [[nodiscard]] UnitReadOutcome {
    Status info;     // ReadUnitInfo
    Status timeout;  // ReadTimeout

    bool ok() const { return info.ok() && timeout.ok(); }
    // Why the unit could not be read, in words ("" when it was).
    QString Text() const;
};

// Reads status, EEPROM and timeout on an open link under the rule above; `clock` times the silence
// and stamps the reading. `unit` is written only when the whole reading succeeded.
UnitReadOutcome ReadConnectedUnit(SerialLink& link, UnitReading& unit, const DeviceClock& clock);

}  // namespace corvanta
