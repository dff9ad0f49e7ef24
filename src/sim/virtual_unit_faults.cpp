// The faults a unit injects into the line, for tests of how the PC copes: replies that lose a
// byte or carry a changed one, a unit that switches itself off part-way through a download and
// comes back after a while. A loader that never answers is a fault too; the loader checks it
// (virtual_unit_loader.cpp). The power switch lives here because the off fault and
// SwitchOff/SwitchOn share it.

#include "virtual_unit_state.h"

#include <utility>

namespace corvanta::sim {

void VirtualUnit::State::ReplaceFaults(const Faults& replacement) {
    faults = replacement;
    pagesSinceFaults = 0;
}

void VirtualUnit::State::ApplyFaults(QByteArray* reply) {
    if (reply->isEmpty()) return;
    std::uniform_real_distribution<double> percent(0.0, 100.0);
    if (faults.dropPercent > 0 && percent(rng) < faults.dropPercent) {
        reply->remove(int(rng() % uint32_t(reply->size())), 1);
        ++counters.repliesDropped;
    }
    if (!reply->isEmpty() && faults.corruptPercent > 0 && percent(rng) < faults.corruptPercent) {
        const int at = int(rng() % uint32_t(reply->size()));
        (*reply)[at] = char(uint8_t((*reply)[at]) ^ uint8_t(1 + rng() % 255));
        ++counters.repliesCorrupted;
    }
}

bool VirtualUnit::State::SwitchOffInsteadOfPage() {
    if (faults.offAfterPages < 0 || pagesSinceFaults < faults.offAfterPages) return false;
    faults.offAfterPages = -1;  // one shot
    onAgainAt = Now() + std::chrono::microseconds(int64_t(faults.offSeconds * 1e6));
    PowerOff(true);
    return true;
}

void VirtualUnit::State::PowerOff(bool timed) {
    on = false;
    offTimed = timed;
    ResetParser();
}

void VirtualUnit::State::PowerOn() {
    on = true;
    offTimed = false;
    ResetParser();
    if (inLoader) AbandonLoader();
    if (!faults.comesBackAs.empty()) BecomeAnotherUnit(std::exchange(faults.comesBackAs, std::string()));
}

void VirtualUnit::State::BecomeAnotherUnit(const std::string& serial) {
    for (size_t i = 0; i < 10; ++i) eeprom[i] = i < serial.size() ? uint8_t(serial[i]) : 0xFF;
    for (size_t i = 10; i < 42; ++i) eeprom[i] = 0xFF;
    // Another unit of the same model, which recorded less and started a day later.
    const int64_t pages = recorded.size() / pageSize;
    recorded.truncate(int(pages / 2 * pageSize));
    start = start.addDays(1);
}

void VirtualUnit::State::CheckPower() {
    if (!on && offTimed && Now() >= onAgainAt) PowerOn();
}

}  // namespace corvanta::sim
