// A parsed tally script as the unit's records: key codes and ticks of 1/128 s after the start.

#include "tally_script.h"

namespace corvanta::sim {

bool ScriptRecords(const TallyScript& script, const QDateTime& start, const std::string& firmware,
                   int buttonCount, std::vector<UnitRecord>* records, QString* error) {
    const int64_t startMs = start.toMSecsSinceEpoch();
    std::vector<UnitRecord> out;
    out.reserve(script.events.size());
    for (const ScriptEvent& e : script.events) {
        QString why;
        const int code = KeyCodeFor(e.kind, e.button, firmware, buttonCount, &why);
        if (code < 0) {
            if (error) *error = QStringLiteral("line %1: %2").arg(e.line).arg(why);
            return false;
        }
        if (e.msecs < startMs) {
            if (error) *error = QStringLiteral("line %1: event before the start time").arg(e.line);
            return false;
        }
        // Ticks of 1/128 s, rounded to the nearest tick.
        const int64_t ticks = ((e.msecs - startMs) * 128 + 500) / 1000;
        if (ticks > int64_t(UINT32_MAX)) {
            if (error) *error = QStringLiteral("line %1: event more than 388 days after the start time").arg(e.line);
            return false;
        }
        out.push_back(UnitRecord{uint8_t(code), uint32_t(ticks)});
    }
    *records = std::move(out);
    return true;
}

}  // namespace corvanta::sim
