// A parsed tally script as the unit's records: key codes and ticks of 1/128 s after the start.

#include "tally_script.h"

namespace corvanta::sim {

StatusOr<std::vector<UnitRecord>> ScriptRecords(const TallyScript& script, const QDateTime& start,
                                                const std::string& firmware, int buttonCount) {
    auto cannot = [](const ScriptEvent& e, const QString& why) {
        return Status(StatusCode::kInvalid, QStringLiteral("line %1: %2").arg(e.line).arg(why));
    };
    const int64_t startMs = start.toMSecsSinceEpoch();
    std::vector<UnitRecord> out;
    out.reserve(script.events.size());
    for (const ScriptEvent& e : script.events) {
        const StatusOr<uint8_t> code = KeyCodeFor(e.kind, e.button, firmware, buttonCount);
        if (!code.ok()) return cannot(e, code.message());
        if (e.msecs < startMs) return cannot(e, QStringLiteral("event before the start time"));
        // Ticks of 1/128 s, rounded to the nearest tick.
        const int64_t ticks = ((e.msecs - startMs) * 128 + 500) / 1000;
        if (ticks > int64_t(UINT32_MAX))
            return cannot(e, QStringLiteral("event more than 388 days after the start time"));
        out.push_back(UnitRecord{*code, uint32_t(ticks)});
    }
    return out;
}

}  // namespace corvanta::sim
