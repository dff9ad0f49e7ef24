// How the peak hours are written: the approaches' codes, the peak hour, PHF and heavy-vehicle
// shares, and the text for what was not counted.

#include "peak_periods.h"

#include "number_format.h"

namespace corvanta {

QString DirectionCode(ApproachDirection direction) {
    switch (direction) {
    case ApproachDirection::North: return QStringLiteral("NB");
    case ApproachDirection::South: return QStringLiteral("SB");
    case ApproachDirection::East: return QStringLiteral("EB");
    case ApproachDirection::West: return QStringLiteral("WB");
    }
    return {};
}

QString PeakHourText(const PeriodResult& period, QChar dash) {
    if (!period.covered) return {};
    return period.peakStart.toString(QStringLiteral("hh:mm")) + dash + period.peakEnd.toString(QStringLiteral("hh:mm"));
}

QString PhfText(double phf, int32_t volume, const QString& decimalSeparator) {
    if (volume <= 0) return QStringLiteral("-");
    return FormatDecimal(phf, 2, 2, decimalSeparator);
}

QString HvText(double hvPercent, int32_t volume, const QString& decimalSeparator) {
    if (volume <= 0) return QStringLiteral("-");
    return FormatDecimal(hvPercent, 1, 1, decimalSeparator);
}

QString NotCountedText() { return QStringLiteral("not counted"); }

}  // namespace corvanta
