// corvanta-cli's connection to the unit: open, wake, probe, and read what it holds.

#include "cli_connection.h"

#include "cli_output.h"
#include "platform_qt.h"

#include <QFile>

namespace corvanta::cli {

namespace {

// The group whose members may open `port`: the device file's group where it is one a user can
// join, else "dialout", the group of serial ports on most Linux systems.
QString PortGroup(const QString& port) {
    const std::string group = platform::OwnerGroupOf(platform::NativePath(port));
    if (!group.empty()) return platform::FromNative(group);
    return QStringLiteral("dialout");
}

QString OpenFailureText(const QString& port, PortOpenFailure failure) {
    switch (failure) {
        case PortOpenFailure::kAbsent:
            return QStringLiteral("cannot open port %1: no such port").arg(port);
        case PortOpenFailure::kPermissionDenied: {
            const QString group = PortGroup(port);
            return QStringLiteral(
                       "cannot open port %1: permission denied; the port is open to the group %2: add your "
                       "user to it (sudo usermod -aG %2 $USER) and log in again")
                .arg(port, group);
        }
        case PortOpenFailure::kInUse:
            return QStringLiteral("cannot open port %1: in use by another program").arg(port);
        case PortOpenFailure::kNone:
        case PortOpenFailure::kOther:
            break;
    }
    return QStringLiteral("cannot open port %1 (absent or in use)").arg(port);
}

}  // namespace

Status ReadUnit(SerialLink& link, ConnectedUnit& unit) {
    if (const UnitReadOutcome read = ReadConnectedUnit(link, unit, link.clock()); !read.ok())
        return Status(StatusCode::kIo, read.Text());
    return Status::Ok();
}

Status Connect(SerialLink& link, const QString& port, ConnectedUnit& unit) {
    const OpenLinkResult r = link.OpenLink(port);
    switch (r) {
        case OpenLinkResult::kOk:
            break;
        case OpenLinkResult::kBadPortName:
            return UnitFailure(QStringLiteral("\"%1\" is not a port name").arg(port), StatusCode::kCannotOpen);
        case OpenLinkResult::kOpenFailed:
            return UnitFailure(OpenFailureText(port, link.OpenFailure()), StatusCode::kCannotOpen);
        case OpenLinkResult::kNoProbeAck:
            return UnitFailure(
                QStringLiteral("no unit answers on %1 (switch the unit on and off again, then retry)").arg(port),
                StatusCode::kNotFound);
        default:
            return UnitFailure(QStringLiteral("cannot set up port %1 (error %2)").arg(port).arg(ResultCode(r)));
    }
    if (const Status read = ReadUnit(link, unit); !read.ok())
        return UnitFailure(QStringLiteral("the unit on %1 answers but its information could not be read: %2")
                               .arg(port, read.message()));
    return Status::Ok();
}

}  // namespace corvanta::cli
