#include "unit_panel_text.h"

#include "firmware.h"
#include "unit_commands.h"
#include "windows1252.h"

#include <algorithm>
#include <cstring>

namespace corvanta {

namespace {

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QString dateText(int day, int month, int year, int measure) {
    return measure != 0 ? twoDigits(day) + '/' + twoDigits(month) + '/' + twoDigits(year)
                        : twoDigits(month) + '/' + twoDigits(day) + '/' + twoDigits(year);
}

}  // namespace

QString ModelText(const UnitInfo& info) {
    QString model = FromWindows1252Field(info.model, sizeof info.model);
    if (info.buttonCount == 18) return model.trimmed() + QStringLiteral("-18");
    return model;
}

QString FirmwareText(const UnitInfo& info) {
    return FromWindows1252Field(info.firmwareVersion, sizeof info.firmwareVersion);
}

QString SerialNumberText(const UnitInfo& info) {
    return FromWindows1252Field(info.serialNumber, sizeof info.serialNumber);
}

QString UnitIdText(const UnitInfo& info) { return FromWindows1252Field(info.unitId, sizeof info.unitId); }

QString UnitTimeText(const UnitInfo& info) { return twoDigits(info.unitHour) + ':' + twoDigits(info.unitMinute); }

QString UnitDateText(const UnitInfo& info, int measure) {
    return dateText(info.unitDay, info.unitMonth, info.unitYear, measure);
}

QString PcTimeText(const QDateTime& moment) {
    if (!moment.isValid()) return {};
    return twoDigits(moment.time().hour()) + ':' + twoDigits(moment.time().minute());
}

QString PcDateText(const QDateTime& moment, int measure) {
    if (!moment.isValid()) return {};
    const QDate date = moment.date();
    return dateText(date.day(), date.month(), date.year() % 100, measure);
}

int MemoryUsagePercent(long long usedBytes, int memorySizeCode) {
    const long long capacity = static_cast<long long>(PageSize(memorySizeCode)) * PageCount(memorySizeCode);
    if (usedBytes <= 0 || capacity <= 0) return 0;
    // Whole-number ceiling of used / capacity x 100, free of floating-point rounding.
    return static_cast<int>((usedBytes * 100 + capacity - 1) / capacity);
}

QString MemoryPercentText(int percent) { return QString::number(percent) + QLatin1Char('%'); }

int MemoryBarValue(int percent) { return std::clamp(percent, 0, 100); }

QString TimeoutText(int minutes) {
    if (minutes % 60 != 0) return QString::number(minutes) + QStringLiteral(" Minutes");
    if (minutes == 0) return QStringLiteral("No Timeout");
    if (minutes == 60) return QStringLiteral("1 Hour");
    return QString::number(minutes / 60) + QStringLiteral(" Hours");
}

namespace {
constexpr int kTimeoutMinutes[] = {0, 4, 15, 30, 60, 120, 240};
}

QStringList TimeoutListEntries() {
    return {QStringLiteral("No Timeout"), QStringLiteral("4 Minutes"), QStringLiteral("15 Minutes"),
            QStringLiteral("30 Minutes"), QStringLiteral("1 Hour"),    QStringLiteral("2 Hours"),
            QStringLiteral("4 Hours")};
}

int TimeoutListIndex(int minutes) {
    switch (minutes) {
        case 0:
            return 0;
        case 15:
            return 2;
        case 30:
            return 3;
        case 60:
            return 4;
        case 120:
            return 5;
        case 240:
            return 6;
        default:
            return 1;  // "4 Minutes"
    }
}

int TimeoutListMinutes(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kTimeoutMinutes))) return 255;
    return kTimeoutMinutes[index];
}

QString HealthText(const UnitInfo& info, const UnitHealth& health) {
    if (!HasHealthCounters(info)) return {};
    if (health.failedAddress != 0)
        return QStringLiteral("Error reading unit health info.  Try reconnecting to the unit.");
    const QString eol = QStringLiteral("\r\n");
    // A counter that never read the same twice is said to be so, never shown as a number.
    const auto value = [](long count, bool unconfirmed) {
        return unconfirmed ? QStringLiteral("unconfirmed") : QString::number(count);
    };
    QString text;
    for (int i = 0; i < 18; ++i)
        text += QStringLiteral("Button #") + QString::number(i + 1) + QStringLiteral(": ") +
                value(static_cast<long>(health.buttonCounters[i]) * 256, health.buttonUnconfirmed[i]) + eol;
    text += eol + QStringLiteral("Comm Minutes: ") + value(health.commMinutes, health.commMinutesUnconfirmed) + eol;
    text += QStringLiteral("Study Hours: ") + value(health.studyHours, health.studyHoursUnconfirmed) + eol;
    text += QStringLiteral("Flash Writes: ") +
            value(static_cast<long>(health.flashWrites) * 256, health.flashWritesUnconfirmed) + eol;
    text += QStringLiteral("Page Rewrites: ") + value(health.pageRewrites, health.pageRewritesUnconfirmed) + eol;
    text += QStringLiteral("Reset Counter: ") + value(health.resetCounter, health.resetCounterUnconfirmed) + eol;
    return text;
}

std::optional<FirmwareVersionNumber> CarriedFirmwareFor(const UnitInfo& info) {
    const CarriedImage image = ChooseImage(info);
    if (image == CarriedImage::None || CarriedImageText(image).isEmpty()) return std::nullopt;
    return CarriedVersion(FirmwareGeneration(info));
}

FirmwareOffer FirmwareOfferFor(const UnitInfo& info) {
    const std::optional<FirmwareVersionNumber> carried = CarriedVersion(FirmwareGeneration(info));
    if (!carried) return FirmwareOffer::kNoImage;
    const CarriedImage image = ChooseImage(info);
    if (image == CarriedImage::None) return FirmwareOffer::kNoImageForButtons;
    if (CarriedImageText(image).isEmpty()) return FirmwareOffer::kImageNotBuiltIn;
    const int order = CompareFirmwareVersion(info, carried->major, carried->minor, carried->patch);
    if (order < 0) return FirmwareOffer::kOffered;
    // A unit running 3.06 is offered the carried 3.04 as well.
    if (CompareFirmwareVersion(info, 3, 0, 6) == 0) return FirmwareOffer::kOffered;
    return order == 0 ? FirmwareOffer::kSameVersion : FirmwareOffer::kNewerVersion;
}

bool FirmwareOfferDue(const UnitInfo& info) { return FirmwareOfferFor(info) == FirmwareOffer::kOffered; }

QString FirmwareVersionText(const FirmwareVersionNumber& version) {
    return QStringLiteral("V%1.%2%3").arg(version.major).arg(version.minor).arg(version.patch);
}

QString FirmwareNotOfferedText(const UnitInfo& info) {
    const QString firmware = FirmwareText(info);
    const std::optional<FirmwareVersionNumber> carried = CarriedVersion(FirmwareGeneration(info));
    const QString carriedText = carried ? FirmwareVersionText(*carried) : QString();
    switch (FirmwareOfferFor(info)) {
        case FirmwareOffer::kOffered:
            return {};
        case FirmwareOffer::kNoImage:
            return QStringLiteral("No firmware is carried for units with firmware %1; nothing was programmed.")
                .arg(firmware);
        case FirmwareOffer::kNoImageForButtons:
            return QStringLiteral(
                       "The carried firmware %1 is for units with 14 or 18 buttons, but the unit (firmware %2) "
                       "has %3; nothing was programmed.")
                .arg(carriedText, firmware)
                .arg(info.buttonCount);
        case FirmwareOffer::kImageNotBuiltIn:
            return QStringLiteral(
                       "This build does not carry the image %1 for the unit's firmware %2; nothing was programmed.")
                .arg(QString::fromLatin1(CarriedImageFileName(ChooseImage(info))), firmware);
        case FirmwareOffer::kSameVersion:
            return QStringLiteral("The unit's firmware %1 is already the carried version; nothing was programmed.")
                .arg(firmware);
        case FirmwareOffer::kNewerVersion:
            return QStringLiteral("The unit's firmware %1 is newer than the carried %2; nothing was programmed.")
                .arg(firmware, carriedText);
    }
    return {};
}

bool ResetPromptDue(const UnitInfo& info) { return !IsRecoveryModel(info.model) && info.unitYear == 1; }

void UnitPromptState::UnitShown(const UnitInfo& info) {
    if (!resetDeclined && ResetPromptDue(info)) resetPromptPending = true;
    if (!upgradeDeclined && FirmwareOfferDue(info)) upgradeOfferPending = true;
}

void UnitPromptState::NotConnectedShown() {
    resetPromptPending = false;  // the unit it was about is gone
    resetDeclined = false;
    upgradeOfferPending = false;
    upgradeDeclined = false;
}

void UnitIdBytes(const QString& text, uint8_t out[33]) {
    std::memset(out, 0, 33);
    const QByteArray bytes = ToWindows1252(text.trimmed()).left(32);
    std::memcpy(out, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace corvanta
