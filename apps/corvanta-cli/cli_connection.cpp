// corvanta-cli's connection to the unit: open, wake, probe, and read what it holds.

#include "cli_connection.h"

#include "cli_output.h"
#include "unit_commands.h"

namespace corvanta::cli {

bool ReadUnit(SerialLink& link, ConnectedUnit& unit) {
    InfoResult r = InfoResult::kCommandNotWritten;
    for (int attempt = 0; attempt < 3 && r != InfoResult::kOk; ++attempt)
        r = ReadUnitInfo(link, unit.info, unit.health);
    if (r != InfoResult::kOk) return false;
    return ReadTimeout(link, unit.timeoutMinutes);
}

int Connect(SerialLink& link, const QString& port, ConnectedUnit& unit) {
    const OpenLinkResult r = link.OpenLink(port);
    switch (r) {
    case OpenLinkResult::kOk: break;
    case OpenLinkResult::kBadPortName:
        return Fail(kExitNoUnit, QStringLiteral("\"%1\" is not a port name").arg(port));
    case OpenLinkResult::kOpenFailed:
        return Fail(kExitNoUnit, QStringLiteral("cannot open port %1 (absent or in use)").arg(port));
    case OpenLinkResult::kNoProbeAck:
        return Fail(kExitNoUnit, QStringLiteral("no unit answers on %1 (switch the unit on and off again, then retry)").arg(port));
    default:
        return Fail(kExitNoUnit, QStringLiteral("cannot set up port %1 (error %2)").arg(port).arg(ResultCode(r)));
    }
    if (!ReadUnit(link, unit))
        return Fail(kExitNoUnit, QStringLiteral("the unit on %1 answers but its information could not be read").arg(port));
    return kExitOk;
}

}  // namespace corvanta::cli
