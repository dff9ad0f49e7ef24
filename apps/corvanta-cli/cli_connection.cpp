// corvanta-cli's connection to the unit: open, wake, probe, and read what it holds.

#include "cli_connection.h"

#include "cli_output.h"
#include "unit_commands.h"

namespace corvanta::cli {

bool ReadUnit(SerialLink& link, ConnectedUnit& unit) {
    int r = -1;
    for (int attempt = 0; attempt < 3 && r != info_result::kOk; ++attempt)
        r = ReadUnitInfo(link, unit.info, unit.health);
    if (r != info_result::kOk) return false;
    return ReadTimeout(link, unit.timeoutMinutes);
}

int Connect(SerialLink& link, const QString& port, ConnectedUnit& unit) {
    const int r = link.OpenLink(port);
    switch (r) {
    case link_result::kOk: break;
    case link_result::kBadPortName:
        return Fail(kExitNoUnit, QStringLiteral("\"%1\" is not a port name").arg(port));
    case link_result::kOpenFailed:
        return Fail(kExitNoUnit, QStringLiteral("cannot open port %1 (absent or in use)").arg(port));
    case link_result::kNoProbeAck:
        return Fail(kExitNoUnit, QStringLiteral("no unit answers on %1 (switch the unit on and off again, then retry)").arg(port));
    default:
        return Fail(kExitNoUnit, QStringLiteral("cannot set up port %1 (error %2)").arg(port).arg(r));
    }
    if (!ReadUnit(link, unit))
        return Fail(kExitNoUnit, QStringLiteral("the unit on %1 answers but its information could not be read").arg(port));
    return kExitOk;
}

}  // namespace corvanta::cli
