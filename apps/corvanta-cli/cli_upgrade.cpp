// corvanta-cli upgrade --port NAME [--force] [--erase-data]

#include "cli_common.h"

#include "comm_thread.h"
#include "firmware.h"
#include "unit_panel_text.h"

namespace corvanta::cli {

int RunUpgrade(const QStringList& args) {
    const StatusOr<Options> parsed =
        ParseOptions(args, {QStringLiteral("--port")}, {QStringLiteral("--force"), QStringLiteral("--erase-data")});
    if (!parsed.ok()) return UsageError(parsed.message());
    const Options& options = *parsed;
    if (!options.positional.isEmpty())
        return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    if (!options.Has(QStringLiteral("--port"))) return UsageError(QStringLiteral("upgrade needs --port NAME"));
    const QString port = options.Value(QStringLiteral("--port"));
    const bool force = options.Has(QStringLiteral("--force"));
    const bool eraseData = options.Has(QStringLiteral("--erase-data"));

    SerialLink link;
    // This thread alone uses the port: one lease for the whole command, not a hand-over per exchange.
    const PortLease lease(link);
    ConnectedUnit unit;
    if (const int r = Connect(link, port, unit); r != kExitOk) return r;
    const QString before = FirmwareText(unit.info);

    // The same units as the window: those it offers the upgrade to, and every unit in recovery mode
    // (which has no runnable firmware). --force overrides a refusal; a unit no carried image fits
    // gets nothing, in recovery mode or not.
    StderrReports reports;
    const bool recovery = IsRecoveryModel(unit.info.model);
    if (recovery) reports.PostStatus(QString::fromLatin1(kRecoveryText));
    const FirmwareOffer offer = FirmwareOfferFor(unit.info);
    const bool imageFits = offer == FirmwareOffer::kOffered || offer == FirmwareOffer::kSameVersion ||
                           offer == FirmwareOffer::kNewerVersion;
    if (!imageFits || (offer != FirmwareOffer::kOffered && !recovery && !force)) {
        Err(FirmwareNotOfferedText(unit.info));
        if (imageFits) Err(QStringLiteral("Add --force to program it anyway (with --erase-data if it holds counts)."));
        return kExitBadInput;
    }
    // Programming erases the unit's memory: counts that were never downloaded are not given up
    // without being asked for by name.
    if (ProgrammingErasesCounts(unit.info) && !eraseData) {
        Err(QStringLiteral("The unit holds %1 bytes of count data, which programming would erase. Download them "
                           "first (corvanta-cli download --port %2 -o FILE.cvd), then run the upgrade again with "
                           "--erase-data; nothing was programmed.")
                .arg(RecordedBytes(unit.info))
                .arg(port));
        return kExitBadInput;
    }
    const CarriedImage choice = ChooseImage(unit.info);
    Err(QStringLiteral("Unit firmware %1; programming %2%3.")
            .arg(before, QString::fromLatin1(CarriedImageFileName(choice)),
                 RecordedBytes(unit.info) > 0 ? QStringLiteral(" (the unit's data will be erased)") : QString()));

    InterruptGuard guard;
    FirmwareUpgrade upgrade(link, unit.info, reports);
    upgrade.terminationRequested = [] { return Interrupted().load(); };
    const UpgradeResult r = upgrade.Run();
    switch (r) {
        case UpgradeResult::kOk:
            break;
        case UpgradeResult::kNoAnswer:
            return Fail(kExitNoUnit,
                        QStringLiteral("the unit stopped answering before programming; nothing was programmed"));
        case UpgradeResult::kBadImage:
            return Fail(kExitBadInput, QStringLiteral("the carried image %1 is damaged; nothing was programmed")
                                           .arg(QString::fromLatin1(CarriedImageFileName(choice))));
        case UpgradeResult::kNoImage:
            return Fail(kExitBadInput, QStringLiteral("no carried firmware fits this unit; nothing was programmed"));
        default:
            return Fail(kExitNoUnit,
                        QStringLiteral("interrupted while programming; the unit will need the upgrade again"));
    }
    if (!upgrade.programmed) return Fail(kExitNoUnit, QStringLiteral("programming failed: %1").arg(upgrade.statusText));

    // The unit never acknowledged leaving its loader: it still sits there and cannot answer the
    // normal commands, so nothing more is sent to it.
    if (upgrade.statusText == QLatin1String(kNeedsReset3Text))
        return Fail(kExitNoUnit, QStringLiteral("the unit was programmed but did not leave its loader, so nothing "
                                                "more was sent to it; the unit must be reset before use"));

    // The unit restarts with its new firmware: read it again to show what it now runs.
    if (!ReadUnit(link, unit).ok())
        return Fail(kExitNoUnit,
                    QStringLiteral("programmed, but the unit does not answer afterwards (%1)").arg(upgrade.statusText));
    Out(QStringLiteral("%1 Firmware now %2 (was %3).").arg(upgrade.statusText, FirmwareText(unit.info), before));
    return kExitOk;
}

}  // namespace corvanta::cli
