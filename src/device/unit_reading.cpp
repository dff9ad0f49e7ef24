#include "unit_reading.h"

namespace corvanta {

QString UnitReadOutcome::Text() const {
    if (info != InfoResult::kOk) return InfoResultText(info);
    if (timeout != TimeoutReadResult::kOk) return TimeoutReadResultText(timeout);
    return {};
}

UnitReadOutcome ReadConnectedUnit(SerialLink& link, UnitReading& unit, const DeviceClock& clock) {
    // One silence for the whole reading: every answer starts it again, as for a data block.
    ExchangeRetries retries(clock, kSilenceBeforeGivingUpMs);
    UnitReading read = unit;
    UnitReadOutcome outcome;
    outcome.info = ReadUnitInfo(link, read.info, read.health, clock, &retries);
    if (outcome.info != InfoResult::kOk) return outcome;
    outcome.timeout = ReadTimeout(link, read.timeoutMinutes, &retries);
    if (outcome.timeout != TimeoutReadResult::kOk) return outcome;
    unit = read;
    return outcome;
}

}  // namespace corvanta
