#pragma once
// Everything a virtual Quadrelite can be told at construction: identity, memory, clock and the
// faults it injects into the line. The quadrelite-sim program fills one from its command line.

#include <QDateTime>

#include <cstdint>
#include <string>

namespace corvanta::sim {

struct UnitOptions {
    std::string model = "Quadrelite";         // "Recovery" makes a unit in recovery mode
    std::string firmwareVersion = "V3.08";    // 7-char status field, e.g. "V3.04", "V2.07"
    int buttonCount = 18;                     // 14 or 18 (status byte 23)
    int memorySizeCode = 4;                   // 1, 4, 8, 16
    std::string serialNumber = "QL24-01873";  // EEPROM 0..9
    std::string unitId = "";                  // EEPROM 10..41 (empty: erased, never written)
    uint8_t timeoutMinutes = 15;              // EEPROM 58
    QDateTime clock;                          // unit clock now (invalid = PC clock); the clock runs on from it
    QDateTime startTime;                      // when data was last cleared (invalid = derived from the script/sample)
    bool unitYearNeverSet = false;            // status year byte 1
    // faults
    double dropPercent = 0;     // share of replies that lose one byte
    double corruptPercent = 0;  // share of replies with one byte changed
    int offAfterPages = -1;     // switched off after N data pages were served (-1 never)
    double offSeconds = 2;      // ... and on again after this long
    // When not empty: the next time the unit is switched on (after the off fault, or SwitchOn) it
    // comes back as another unit with this serial number: another unit's memory (the first half of
    // the pages, whole pages), a start time a day later, an erased unit ID. Once only.
    std::string comesBackAs;
    bool loaderSilent = false;  // the loader never answers
    bool loaderStuck = false;   // the loader takes blocks but never answers ">R" (it stays in the loader)
    bool pace = false;          // 115,200 baud pacing of both directions
    double latencyMs = 1;       // USB latency before each reply when pacing
    uint32_t seed = 1;          // fault randomness is reproducible
};

// The faults that can be switched while a unit runs (the same meaning as in UnitOptions).
// offAfterPages is a one-shot: once the unit has switched itself off it is cleared to -1, so a
// download that retries finishes after the unit has come back.
struct Faults {
    double dropPercent = 0;
    double corruptPercent = 0;
    int offAfterPages = -1;
    double offSeconds = 2;
    std::string comesBackAs;
    bool loaderSilent = false;
    bool loaderStuck = false;
    // When this command letter arrives the unit goes away at once, as if unplugged, without
    // carrying the command out or answering; once only, and it stays off until switched on.
    char offAtCommand = 0;
};

// The fault part of a full option set.
inline Faults FaultsOf(const UnitOptions& options) {
    Faults f;
    f.dropPercent = options.dropPercent;
    f.corruptPercent = options.corruptPercent;
    f.offAfterPages = options.offAfterPages;
    f.offSeconds = options.offSeconds;
    f.comesBackAs = options.comesBackAs;
    f.loaderSilent = options.loaderSilent;
    f.loaderStuck = options.loaderStuck;
    return f;
}

}  // namespace corvanta::sim
