// Reads any bytes as an update description, as Relaynor receives it from the server, and as its
// command line. Every entry's checksum is either empty or a whole SHA-256; a file name that is
// accepted never leaves the install folder; a command line quoted again splits the same way.

#include "update_description.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace corvanta::updater;

namespace {

void CheckEntries(const std::vector<UpdateEntry>& entries) {
    for (const UpdateEntry& entry : entries) {
        if (!entry.sha256.isEmpty() && entry.sha256.size() != 32) __builtin_trap();
        if (!CheckFileName(entry.fileName).ok()) continue;
        const QString& name = entry.fileName;
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QStringLiteral("..") ||
            name == QStringLiteral("."))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const UpdateDescription description = ParseDescription(text);
    if (description.version.contains(u'\n') || description.released.contains(u'\n')) __builtin_trap();
    CheckEntries(description.archives);
    CheckEntries(description.rawFiles);
    (void)needUpdate(description.version, text.left(40));

    const UpdateArguments split = SplitCommandLine(text);
    const QStringList four{split.appName, split.currentVersion, split.programPath, split.descriptionAddress};
    const UpdateArguments again = SplitCommandLine(QuotedCommandLine(four));
    // Quoting cannot carry a double quote inside an argument, and SplitCommandLine never yields one.
    if (again.appName != split.appName || again.currentVersion != split.currentVersion ||
        again.programPath != split.programPath || again.descriptionAddress != split.descriptionAddress)
        __builtin_trap();
    return 0;
}
