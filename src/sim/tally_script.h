#pragma once
// Tally scripts: plain text that describes what an observer did with a unit (when its data was
// cleared, its firmware and button count, and the Run, key press, Stop, time-out and serial
// records of its studies). docs/tally-script.md gives the format.

#include "status.h"
#include "unit_memory.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::sim {

// One event of a script at a wall-clock time (date-times are naive wall times held as UTC so that
// no daylight-saving rule shifts them).
struct ScriptEvent {
    RecordKind kind = RecordKind::Press;
    int button = 0;     // button number for presses, the code for RawCode, else 0
    int64_t msecs = 0;  // milliseconds since the Unix epoch of the naive wall time
    int line = 0;       // script line that made the event (for error messages)
};

struct TallyScript {
    QDateTime start;                      // "start" line (wall time, held as UTC); invalid if absent
    std::optional<std::string> firmware;  // "firmware" line
    std::optional<int> buttonCount;       // "buttons" line
    std::vector<ScriptEvent> events;      // in time order (stable for equal times)
};

// Parses a script; kInvalid with "line N: reason" when a line is wrong. Every line is checked:
// unknown keywords, bad times, buttons outside 1..18 (or the script's own button count), events
// before the start time or beyond the 32-bit tick range; when the script names its firmware,
// every event must have a key code on that firmware.
StatusOr<TallyScript> ParseTallyScript(const QString& text);

// Turns a parsed script into unit records for the given firmware and button count, with tick
// stamps counted from `start` (wall time, held as UTC). kInvalid with "line N: reason" when an
// event cannot be recorded by such a unit or lies outside the stamp range.
StatusOr<std::vector<UnitRecord>> ScriptRecords(const TallyScript& script, const QDateTime& start,
                                                const std::string& firmware, int buttonCount);

// The built-in sample: one weekday at one four-leg intersection, an AM peak study 07:00-09:00 and
// a PM peak study 16:00-18:00, buttons 1-12 turning movements (Right, Thru, Left on Southbound,
// Westbound, Northbound, Eastbound), 13 pedestrians, 14 bicycles, 15-18 pedestrians per leg.
// Deterministic. The text is itself a tally script for the given firmware and button count: the
// pedestrian buttons 15-18 that such a unit lacks (14 buttons; 15 and 16 before firmware 3.04)
// are counted on button 13 instead, and the vehicle counts stay the same.
QString SampleScript(const std::string& firmware = "V3.08", int buttonCount = 18);

}  // namespace corvanta::sim
