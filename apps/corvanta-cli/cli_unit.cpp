// corvanta-cli unit --port NAME info [--json] | set-clock | reset | set-id TEXT | set-timeout MIN

#include "cli_common.h"

#include "decoder.h"
#include "unit_commands.h"
#include "unit_operations.h"
#include "unit_panel_text.h"
#include "windows1252.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace corvanta::cli {

namespace {

// The unit clock for listings: "2024-05-14 09:30", or "not set" while the year is 1 (never set
// since programming).
QString unitClockText(const UnitInfo& info) {
    if (info.unitYear == 1) return QStringLiteral("not set");
    return QString::asprintf("20%02d-%02d-%02d %02d:%02d", info.unitYear, info.unitMonth, info.unitDay, info.unitHour,
                             info.unitMinute);
}

// The start time for listings: "2024-05-14 07:00:00", followed by " (invalid)" when it cannot be
// a date.
QString startTimeText(const UnitInfo& info) {
    const QString text = QString::asprintf("20%02d-%02d-%02d %02d:%02d:%02d", info.startYear, info.startMonth,
                                           info.startDay, info.startHour, info.startMinute, info.startSecond);
    return StartTimeIsCorrupt(info) ? text + QStringLiteral(" (invalid)") : text;
}

// The unit panel's health text, one line per counter (its blank line dropped).
QStringList healthLines(const ConnectedUnit& u) {
    return HealthText(u.info, u.health).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

int memoryUsePercent(const UnitInfo& info) { return MemoryUsagePercent(RecordedBytes(info), info.memorySizeCode); }

void printInfo(const QString& port, const ConnectedUnit& u, bool json) {
    const UnitInfo& i = u.info;
    const long long capacity = static_cast<long long>(PageSize(i.memorySizeCode)) * PageCount(i.memorySizeCode);
    const long long used = RecordedBytes(i);
    if (json) {
        QJsonObject o;
        o[QStringLiteral("port")] = port;
        o[QStringLiteral("model")] = FromWindows1252Field(i.model, sizeof i.model).trimmed();
        o[QStringLiteral("recoveryMode")] = IsRecoveryModel(i.model);
        o[QStringLiteral("buttonCount")] = i.buttonCount;
        o[QStringLiteral("firmwareVersion")] = FirmwareText(i);
        o[QStringLiteral("serialNumber")] = SerialNumberText(i);
        o[QStringLiteral("unitId")] = UnitIdText(i);
        o[QStringLiteral("unitClock")] = i.unitYear == 1 ? QJsonValue() : QJsonValue(unitClockText(i));
        o[QStringLiteral("unitClockSet")] = i.unitYear != 1;
        o[QStringLiteral("startTime")] = startTimeText(i).left(19);
        o[QStringLiteral("startTimeValid")] = !StartTimeIsCorrupt(i);
        o[QStringLiteral("fullPages")] = i.fullPages;
        o[QStringLiteral("lastPageBytes")] = i.lastPageBytes;
        o[QStringLiteral("memorySizeCode")] = i.memorySizeCode;
        o[QStringLiteral("pageSize")] = PageSize(i.memorySizeCode);
        o[QStringLiteral("usedBytes")] = used;
        o[QStringLiteral("capacityBytes")] = capacity;
        o[QStringLiteral("memoryUsePercent")] = memoryUsePercent(i);
        o[QStringLiteral("timeoutMinutes")] = u.timeoutMinutes;
        o[QStringLiteral("timeout")] = TimeoutText(u.timeoutMinutes);
        if (!HasHealthCounters(i)) {
            o[QStringLiteral("health")] = QJsonValue();
        } else {
            QJsonObject h;
            h[QStringLiteral("complete")] = u.health.failedAddress == 0;
            if (u.health.failedAddress != 0) h[QStringLiteral("failedAddress")] = u.health.failedAddress;
            // A counter that never read the same twice is null, never a number.
            const auto value = [](int count, bool unconfirmed) {
                return unconfirmed ? QJsonValue() : QJsonValue(count);
            };
            QJsonArray presses;
            for (std::size_t b = 0; b < u.health.buttonCounters.size(); ++b)
                presses.append(value(u.health.buttonCounters[b] * 256, u.health.buttonUnconfirmed[b]));
            h[QStringLiteral("buttonPresses")] = presses;
            h[QStringLiteral("commMinutes")] = value(u.health.commMinutes, u.health.commMinutesUnconfirmed);
            h[QStringLiteral("studyHours")] = value(u.health.studyHours, u.health.studyHoursUnconfirmed);
            h[QStringLiteral("flashWrites")] = value(u.health.flashWrites * 256, u.health.flashWritesUnconfirmed);
            h[QStringLiteral("pageRewrites")] = value(u.health.pageRewrites, u.health.pageRewritesUnconfirmed);
            h[QStringLiteral("resetCounter")] = value(u.health.resetCounter, u.health.resetCounterUnconfirmed);
            o[QStringLiteral("health")] = h;
        }
        Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)).trimmed());
        return;
    }
    auto row = [](const char* label, const QString& value) {
        Out(QStringLiteral("%1 %2").arg(QLatin1String(label), -16).arg(value));
    };
    row("Port:", port);
    row("Model:",
        ModelText(i) + (IsRecoveryModel(i.model) ? QStringLiteral("  (recovery mode: upgrade needed)") : QString()));
    row("Firmware:", FirmwareText(i));
    row("Serial number:", SerialNumberText(i));
    row("Unit ID:", UnitIdText(i));
    row("Unit clock:", unitClockText(i));
    row("Start time:", startTimeText(i));
    row("Memory use:", QStringLiteral("%1% (%2 of %3 bytes; %4 full pages + %5 bytes)")
                           .arg(memoryUsePercent(i))
                           .arg(used)
                           .arg(capacity)
                           .arg(i.fullPages)
                           .arg(i.lastPageBytes));
    row("Timeout:", TimeoutText(u.timeoutMinutes));
    const QStringList health = healthLines(u);
    if (health.isEmpty()) {
        row("Health:", QStringLiteral("not kept by this firmware"));
    } else {
        row("Health:", health.first());
        for (int k = 1; k < health.size(); ++k) row("", health[k]);
    }
}

// Everything an action needs, checked before the unit is touched: ok, or why not.
Status CheckActionArguments(const QString& action, const QStringList& rest, uint8_t (&idBytes)[kUnitIdLength + 1],
                            uint8_t& minutes) {
    if (action == QLatin1String("info") || action == QLatin1String("set-clock") || action == QLatin1String("reset")) {
        if (!rest.isEmpty()) return UsageFailure(QStringLiteral("%1 takes no arguments").arg(action));
    } else if (action == QLatin1String("set-id")) {
        if (rest.size() != 1) return UsageFailure(QStringLiteral("set-id needs exactly one TEXT (quote it)"));
        const QString text = rest.first().trimmed();
        const QByteArray encoded = ToWindows1252(text);
        // The window writes "?" for a character the code page lacks; a script is told instead.
        if (FromWindows1252(encoded) != text)
            return BadInput(QStringLiteral("the unit ID holds characters the unit cannot store"));
        if (encoded.size() > kUnitIdLength)
            return BadInput(QStringLiteral("the unit ID is %1 characters long; the unit holds at most %2")
                                .arg(encoded.size())
                                .arg(kUnitIdLength));
        if (encoded.contains('\0')) return BadInput(QStringLiteral("the unit ID must not contain NUL"));
        UnitIdBytes(text, idBytes);
    } else if (action == QLatin1String("set-timeout")) {
        if (rest.size() != 1) return UsageFailure(QStringLiteral("set-timeout needs MINUTES"));
        bool ok = false;
        const int value = rest.first().toInt(&ok);
        const int allowed[] = {0, 4, 15, 30, 60, 120, 240};
        if (!ok || std::find(std::begin(allowed), std::end(allowed), value) == std::end(allowed))
            return BadInput(
                QStringLiteral("timeout \"%1\" is not one of 0 (no timeout), 4, 15, 30, 60, 120, 240 minutes")
                    .arg(rest.first()));
        minutes = static_cast<uint8_t>(value);
    } else {
        return UsageFailure(QStringLiteral("unknown unit action \"%1\"").arg(action));
    }
    return Status::Ok();
}

// set-clock, and reset (which sets the clock first).
Status SetClock(SerialLink& link, ConnectedUnit& unit, bool reset) {
    uint8_t clock[kClockBytes];
    const QDateTime now = QDateTime::currentDateTime();
    MakeClockBytes(now, clock);
    const UnitOperationOutcome outcome = SetClockAndReset(link, clock, reset);
    if (outcome.result == UnitOperationResult::kClockNotSet)
        return UnitFailure(reset ? QStringLiteral("the unit did not accept the clock; it was not reset")
                                 : QStringLiteral("the unit did not accept the clock"));
    if (!outcome.ok()) return UnitFailure(QStringLiteral("the unit did not accept the reset"));
    if (reset) {
        if (const Status read = ReadUnit(link, unit); !read.ok())
            return UnitFailure(QStringLiteral("the unit stopped answering after the reset: %1").arg(read.message()));
        Out(QStringLiteral("Unit reset; its recorded data was erased (memory use %1%).")
                .arg(memoryUsePercent(unit.info)));
        return Status::Ok();
    }
    Out(QStringLiteral("Unit clock set to %1.").arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    return Status::Ok();
}

}  // namespace

Status RunUnit(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {QStringLiteral("--port")}, {QStringLiteral("--json")});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (!options.Has(QStringLiteral("--port"))) return UsageFailure(QStringLiteral("unit needs --port NAME"));
    if (options.positional.isEmpty())
        return UsageFailure(QStringLiteral("unit needs an action: info, set-clock, reset, set-id, set-timeout"));
    const QString port = options.Value(QStringLiteral("--port"));
    const QString action = options.positional.first();
    const QStringList rest = options.positional.mid(1);
    const bool json = options.Has(QStringLiteral("--json"));
    if (json && action != QLatin1String("info")) return UsageFailure(QStringLiteral("--json goes with info only"));

    uint8_t idBytes[kUnitIdLength + 1] = {};
    uint8_t minutes = 0;
    if (Status s = CheckActionArguments(action, rest, idBytes, minutes); !s.ok()) return s;

    SerialLink link;
    // This thread alone uses the port: one lease for the whole command, not a hand-over per exchange.
    const PortLease lease(link);
    ConnectedUnit unit;
    if (Status s = Connect(link, port, unit); !s.ok()) return s;

    if (action == QLatin1String("info")) {
        printInfo(port, unit, json);
        return Status::Ok();
    }
    if (action == QLatin1String("set-clock") || action == QLatin1String("reset"))
        return SetClock(link, unit, action == QLatin1String("reset"));
    // The read-back waits for the unit as the reading of the unit does.
    ExchangeRetries retries(link.clock(), kSilenceBeforeGivingUpMs);
    if (action == QLatin1String("set-id")) {
        const UnitOperationOutcome outcome = WriteUnitIdChecked(link, idBytes, &retries);
        switch (outcome.result) {
            case UnitOperationResult::kOk:
                break;
            case UnitOperationResult::kUnitIdNotWritten:
                return UnitFailure(QStringLiteral("writing the unit ID failed (error %1)").arg(outcome.code));
            case UnitOperationResult::kUnitIdDiffers:
                return UnitFailure(
                    QStringLiteral("the unit reports the ID \"%1\" after the write").arg(outcome.readBack));
            default:
                return UnitFailure(
                    QStringLiteral("the unit stopped answering after the write: %1").arg(outcome.reason));
        }
        Out(QStringLiteral("Unit ID set to \"%1\".")
                .arg(FromWindows1252Field(reinterpret_cast<const char*>(idBytes), kUnitIdLength)));
        return Status::Ok();
    }
    // set-timeout
    const UnitOperationOutcome outcome = WriteTimeoutChecked(link, minutes, &retries);
    switch (outcome.result) {
        case UnitOperationResult::kOk:
            break;
        case UnitOperationResult::kTimeoutNotWritten:
            return UnitFailure(QStringLiteral("writing the timeout failed (error %1)").arg(outcome.code));
        case UnitOperationResult::kTimeoutDiffers:
            return UnitFailure(
                QStringLiteral("the unit does not report the new timeout (it reports %1)").arg(outcome.readBack));
        default:
            return UnitFailure(QStringLiteral("the unit does not report the new timeout: %1").arg(outcome.reason));
    }
    Out(QStringLiteral("Timeout set to %1.").arg(TimeoutText(minutes)));
    return Status::Ok();
}

}  // namespace corvanta::cli
