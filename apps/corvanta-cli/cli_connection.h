#pragma once
// corvanta-cli's connection to the unit.

#include "serial_link.h"
#include "status.h"
#include "unit_reading.h"

#include <QString>

namespace corvanta::cli {

// The unit as a command sees it after connecting.
using ConnectedUnit = UnitReading;

// Opens `port`, wakes and probes the unit, and reads its status, EEPROM and timeout. On failure
// the Status (about the unit) says why.
Status Connect(SerialLink& link, const QString& port, ConnectedUnit& unit);
// Reads status, EEPROM and timeout on an open link by the window's rule too (ReadConnectedUnit):
// each exchange retried until the unit has not answered anything for kSilenceBeforeGivingUpMs,
// every identity byte confirmed by a second read. On failure (kIo) the message says why the unit
// could not be read ("the serial number never read the same twice (a noisy line)"), and `unit` is
// left as it was.
Status ReadUnit(SerialLink& link, ConnectedUnit& unit);

}  // namespace corvanta::cli
