#pragma once
// corvanta-cli's connection to the unit.

#include "serial_link.h"
#include "unit_info.h"

#include <QString>

#include <cstdint>

namespace corvanta::cli {

// The unit as a command sees it after connecting.
struct ConnectedUnit {
    UnitInfo info;
    UnitHealth health;
    uint8_t timeoutMinutes = 4;
};

// Opens `port`, wakes and probes the unit, and reads its status, EEPROM and timeout (each with
// the thread's attempts). kExitOk, or an error message and kExitNoUnit.
int Connect(SerialLink& link, const QString& port, ConnectedUnit& unit);
// Reads status, EEPROM and timeout again on an open link (3 attempts each). False when the unit
// does not answer.
bool ReadUnit(SerialLink& link, ConnectedUnit& unit);

}  // namespace corvanta::cli
