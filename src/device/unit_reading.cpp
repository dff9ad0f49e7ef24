#include "unit_reading.h"

namespace corvanta {

QString UnitReadOutcome::Text() const { return !info.ok() ? info.message() : timeout.message(); }

UnitReadOutcome ReadConnectedUnit(SerialLink& link, UnitReading& unit, const DeviceClock& clock) {
    // One silence for the whole reading: every answer starts it again, as for a data block.
    ExchangeRetries retries(clock, kSilenceBeforeGivingUpMs);
    UnitReadOutcome outcome;
    StatusOr<UnitInfoRead> info = ReadUnitInfo(link, clock, &retries);
    outcome.info = info.status();
    if (!info.ok()) return outcome;
    const StatusOr<uint8_t> timeout = ReadTimeout(link, &retries);
    outcome.timeout = timeout.status();
    if (!timeout.ok()) return outcome;
    unit = UnitReading{std::move(info->info), info->health, *timeout};
    return outcome;
}

}  // namespace corvanta
