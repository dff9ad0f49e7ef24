// corvanta-cli upgrade --port NAME [--force] [--erase-data]

#include "cli_common.h"

#include "comm_thread.h"
#include "firmware.h"
#include "unit_panel_text.h"

namespace corvanta::cli {

CommandResult RunUpgrade(const QStringList& args) {
    const StatusOr<Options> parsed =
        ParseOptions(args, {QStringLiteral("--port")}, {QStringLiteral("--force"), QStringLiteral("--erase-data")});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (!options.positional.isEmpty())
        return UsageFailure(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    if (!options.Has(QStringLiteral("--port"))) return UsageFailure(QStringLiteral("upgrade needs --port NAME"));
    const QString port = options.Value(QStringLiteral("--port"));
    const bool force = options.Has(QStringLiteral("--force"));
    const bool eraseData = options.Has(QStringLiteral("--erase-data"));

    SerialLink link;
    // This thread alone uses the port: one lease for the whole command, not a hand-over per exchange.
    const PortLease lease(link);
    ConnectedUnit unit;
    if (Status s = Connect(link, port, unit); !s.ok()) return s;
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
        QString refusal = FirmwareNotOfferedText(unit.info);
        if (imageFits)
            refusal += QStringLiteral("\nAdd --force to program it anyway (with --erase-data if it holds counts).");
        return InOwnWords(BadInput(refusal, StatusCode::kRefused));
    }
    // Programming erases the unit's memory: counts that were never downloaded are not given up
    // without being asked for by name.
    if (ProgrammingErasesCounts(unit.info) && !eraseData) {
        return InOwnWords(BadInput(
            QStringLiteral("The unit holds %1 bytes of count data, which programming would erase. Download them "
                           "first (corvanta-cli download --port %2 -o FILE.cvd), then run the upgrade again with "
                           "--erase-data; nothing was programmed.")
                .arg(RecordedBytes(unit.info))
                .arg(port),
            StatusCode::kRefused));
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
            return UnitFailure(QStringLiteral("the unit stopped answering before programming; nothing was programmed"));
        case UpgradeResult::kBadImage:
            return BadInput(QStringLiteral("the carried image %1 is damaged; nothing was programmed")
                                .arg(QString::fromLatin1(CarriedImageFileName(choice))));
        case UpgradeResult::kNoImage:
            return BadInput(QStringLiteral("no carried firmware fits this unit; nothing was programmed"));
        default:
            return UnitFailure(QStringLiteral("interrupted while programming; the unit will need the upgrade again"));
    }
    if (!upgrade.programmed) return UnitFailure(QStringLiteral("programming failed: %1").arg(upgrade.statusText));

    // The unit never acknowledged leaving its loader: it still sits there and cannot answer the
    // normal commands, so nothing more is sent to it.
    if (upgrade.statusText == QLatin1String(kNeedsReset3Text))
        return UnitFailure(
            QStringLiteral("the unit was programmed but did not leave its loader, so nothing "
                           "more was sent to it; the unit must be reset before use"));

    // The unit restarts with its new firmware: read it again to show what it now runs.
    if (!ReadUnit(link, unit).ok())
        return UnitFailure(
            QStringLiteral("programmed, but the unit does not answer afterwards (%1)").arg(upgrade.statusText));
    Out(QStringLiteral("%1 Firmware now %2 (was %3).").arg(upgrade.statusText, FirmwareText(unit.info), before));
    return Status::Ok();
}

}  // namespace corvanta::cli
