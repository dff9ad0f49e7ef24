// Reads arbitrary bytes as the change log. Every entry must be a single line of text without
// blanks at its end, and the entries since any version named in the log must be the first
// entries of the whole log (reading only stops early).
#include "change_log.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvanta;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = ChangeLogLines(bytes);
    // No version text holds "(": it names no section, so every entry is read.
    const std::vector<ChangeLogEntry> all = ChangesSince(lines, QStringLiteral("(none)"));
    for (const ChangeLogEntry& entry : all) {
        if (entry.text.contains(u'\n') || entry.text.contains(u'\r')) std::abort();
        if (!entry.text.isEmpty() && TrimChangeLogLine(entry.text.right(1)).isEmpty()) std::abort();
        (void)ChangeKindColour(entry.kind);
    }
    for (const QString& line : lines) {
        const QString trimmed = TrimChangeLogLine(line);
        if (!trimmed.startsWith(QLatin1String("Version"))) continue;
        const QString version = trimmed.mid(8).section(u'(', 0, 0).trimmed();
        const std::vector<ChangeLogEntry> since = ChangesSince(lines, version);
        if (since.size() > all.size()) std::abort();
        for (std::size_t i = 0; i < since.size(); ++i) {
            if (!(since[i] == all[i])) std::abort();
        }
    }
    return 0;
}
