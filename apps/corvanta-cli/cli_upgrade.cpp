// corvanta-cli upgrade --port NAME

#include "cli_common.h"

#include "firmware.h"
#include "unit_panel_text.h"

namespace corvanta::cli {

int RunUpgrade(const QStringList& args) {
    Options options;
    QString error;
    if (!ParseOptions(args, {QStringLiteral("--port")}, {}, options, error)) return UsageError(error);
    if (!options.positional.isEmpty())
        return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    if (!options.Has(QStringLiteral("--port"))) return UsageError(QStringLiteral("upgrade needs --port NAME"));
    const QString port = options.Value(QStringLiteral("--port"));

    SerialLink link;
    ConnectedUnit unit;
    if (const int r = Connect(link, port, unit); r != kExitOk) return r;
    const QString before = FirmwareText(unit.info);
    const CarriedImage choice = ChooseImage(unit.info);
    if (choice == CarriedImage::None)
        return Fail(kExitBadInput, QStringLiteral("no carried firmware fits this unit (firmware %1, %2 buttons); nothing was programmed")
                                       .arg(before).arg(unit.info.buttonCount));
    Err(QStringLiteral("Unit firmware %1; programming %2 (the unit's data will be erased).")
            .arg(before, QString::fromLatin1(CarriedImageFileName(choice))));

    InterruptGuard guard;
    StderrReports reports;
    FirmwareUpgrade upgrade(link, unit.info, reports);
    upgrade.terminationRequested = [] { return Interrupted().load(); };
    const UpgradeResult r = upgrade.Run();
    switch (r) {
    case UpgradeResult::kOk: break;
    case UpgradeResult::kNoAnswer:
        return Fail(kExitNoUnit, QStringLiteral("the unit stopped answering before programming; nothing was programmed"));
    case UpgradeResult::kBadImage:
        return Fail(kExitBadInput, QStringLiteral("the carried image %1 is damaged; nothing was programmed")
                                       .arg(QString::fromLatin1(CarriedImageFileName(choice))));
    case UpgradeResult::kNoImage:
        return Fail(kExitBadInput, QStringLiteral("no carried firmware fits this unit; nothing was programmed"));
    default:
        return Fail(kExitNoUnit, QStringLiteral("interrupted while programming; the unit will need the upgrade again"));
    }
    if (!upgrade.programmed) return Fail(kExitNoUnit, QStringLiteral("programming failed: %1").arg(upgrade.statusText));

    // The unit restarts with its new firmware: read it again to show what it now runs.
    if (!ReadUnit(link, unit))
        return Fail(kExitNoUnit, QStringLiteral("programmed, but the unit does not answer afterwards (%1)").arg(upgrade.statusText));
    Out(QStringLiteral("%1 Firmware now %2 (was %3).")
            .arg(upgrade.statusText, FirmwareText(unit.info), before));
    return kExitOk;
}

}  // namespace corvanta::cli
