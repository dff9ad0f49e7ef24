#include "unit_operations.h"

#include "result_code.h"
#include "unit_panel_text.h"
#include "windows1252.h"

#include <functional>

namespace corvanta {

namespace {

// Runs a single-exchange command up to kUnitCommandAttempts times; its last code.
CommandResult tried(const std::function<CommandResult()>& command) {
    CommandResult r = CommandResult::kNoReply;
    for (int attempt = 0; attempt < kUnitCommandAttempts && r != CommandResult::kOk; ++attempt) r = command();
    return r;
}

UnitOperationOutcome failed(UnitOperationResult result, int code, QString readBack = {}) {
    return {result, code, std::move(readBack), {}};
}

UnitOperationOutcome notReadBack(UnitOperationResult result, const Status& read) {
    return {result, 0, {}, read.message()};
}

}  // namespace

UnitOperationOutcome ResetUnitTried(SerialLink& link) {
    const CommandResult r = tried([&] { return ResetUnit(link); });
    if (r != CommandResult::kOk) return failed(UnitOperationResult::kResetNotDone, ResultCode(r));
    return {};
}

UnitOperationOutcome SetClockAndReset(SerialLink& link, const uint8_t clock[kClockBytes], bool thenReset) {
    const CommandResult r = tried([&] { return SetUnitClock(link, clock); });
    if (r != CommandResult::kOk) return failed(UnitOperationResult::kClockNotSet, ResultCode(r));
    return thenReset ? ResetUnitTried(link) : UnitOperationOutcome{};
}

UnitOperationOutcome WriteUnitIdChecked(SerialLink& link, const uint8_t text[kUnitIdLength], ExchangeRetries* retries) {
    const CommandResult r = WriteUnitId(link, text);
    if (r != CommandResult::kOk) return failed(UnitOperationResult::kUnitIdNotWritten, ResultCode(r));
    const StatusOr<UnitIdField> readBack = ReadUnitIdField(link, retries);
    if (!readBack.ok()) return notReadBack(UnitOperationResult::kUnitIdNotReadBack, readBack.status());
    // The unit keeps an erased byte (255) as the end of the text, as the read does.
    for (int i = 0; i < kUnitIdLength; ++i) {
        const char expected = text[i] == kErasedByte ? '\0' : static_cast<char>(text[i]);
        if ((*readBack)[static_cast<std::size_t>(i)] != expected)
            return failed(UnitOperationResult::kUnitIdDiffers, 0,
                          FromWindows1252Field(readBack->data(), kUnitIdLength));
    }
    return {};
}

UnitOperationOutcome WriteTimeoutChecked(SerialLink& link, uint8_t minutes, ExchangeRetries* retries) {
    const CommandResult r = WriteTimeout(link, minutes);
    if (r != CommandResult::kOk) return failed(UnitOperationResult::kTimeoutNotWritten, ResultCode(r));
    const StatusOr<uint8_t> readBack = ReadTimeout(link, retries);
    if (!readBack.ok()) return notReadBack(UnitOperationResult::kTimeoutNotReadBack, readBack.status());
    if (*readBack != EffectiveTimeout(minutes))
        return failed(UnitOperationResult::kTimeoutDiffers, 0, TimeoutText(*readBack));
    return {};
}

QString UnitOperationText(const UnitOperationOutcome& o) {
    switch (o.result) {
        case UnitOperationResult::kOk:
            return {};
        case UnitOperationResult::kClockNotSet:
            return QStringLiteral(
                       "The unit did not accept the new clock setting (error %1).\r\n\r\n"
                       "Nothing else was done: the unit was not reset and still holds its data.")
                .arg(o.code);
        case UnitOperationResult::kResetNotDone:
            return QStringLiteral(
                       "The clock was set, but the unit did not accept the reset (error %1).\r\n\r\n"
                       "Its data may still be in it: download it, or try the reset again.")
                .arg(o.code);
        case UnitOperationResult::kUnitIdNotWritten:
            return QStringLiteral(
                       "Writing the unit ID failed (error %1).\r\n\r\n"
                       "The unit may hold part of the new ID: please try again.")
                .arg(o.code);
        case UnitOperationResult::kUnitIdNotReadBack:
            return QStringLiteral(
                       "The unit ID was written, but it could not be read back (%1), so it could not be checked.")
                .arg(o.reason);
        case UnitOperationResult::kUnitIdDiffers:
            return QStringLiteral("The unit reports the ID \"%1\" after the write: the new ID was not stored.")
                .arg(o.readBack);
        case UnitOperationResult::kTimeoutNotWritten:
            return QStringLiteral("Writing the power-off timeout failed (error %1): the unit keeps its old timeout.")
                .arg(o.code);
        case UnitOperationResult::kTimeoutNotReadBack:
            return QStringLiteral(
                       "The timeout was written, but it could not be read back (%1), so it could not be checked.")
                .arg(o.reason);
        case UnitOperationResult::kTimeoutDiffers:
            return QStringLiteral("The unit reports a timeout of %1 after the write: the new timeout was not stored.")
                .arg(o.readBack);
        case UnitOperationResult::kUpgradeFailed:
            return QStringLiteral("The firmware upgrade failed (error %1).").arg(o.code);
        case UnitOperationResult::kUnitGone:
            return QStringLiteral(
                "The unit stopped answering before the operation was carried out: nothing was changed.");
    }
    return QStringLiteral("The unit operation failed (error %1).").arg(o.code);
}

}  // namespace corvanta
