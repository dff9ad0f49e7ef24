// The approaches and legs (their codes, the leg each enters and leaves by) and how the peak hours
// are written: the peak hour, PHF and heavy-vehicle shares, the words of the pages, and the text
// for what was not counted.

#include "peak_periods.h"

#include "number_format.h"

namespace corvanta {

QString DirectionCode(ApproachDirection direction) {
    switch (direction) {
        case ApproachDirection::North:
            return QStringLiteral("NB");
        case ApproachDirection::South:
            return QStringLiteral("SB");
        case ApproachDirection::East:
            return QStringLiteral("EB");
        case ApproachDirection::West:
            return QStringLiteral("WB");
    }
    return {};
}

ApproachDirection EntryLeg(ApproachDirection direction) {
    switch (direction) {
        case ApproachDirection::North:
            return ApproachDirection::South;
        case ApproachDirection::South:
            return ApproachDirection::North;
        case ApproachDirection::East:
            return ApproachDirection::West;
        case ApproachDirection::West:
            return ApproachDirection::East;
    }
    return ApproachDirection::North;
}

ApproachDirection ExitLeg(ApproachDirection direction, Turn turn) {
    // Through traffic leaves by the leg it heads for; a left turn by the leg on the driver's left.
    using D = ApproachDirection;
    switch (direction) {
        case D::North:
            return turn == Turn::Through ? D::North : turn == Turn::Left ? D::West : D::East;
        case D::South:
            return turn == Turn::Through ? D::South : turn == Turn::Left ? D::East : D::West;
        case D::East:
            return turn == Turn::Through ? D::East : turn == Turn::Left ? D::North : D::South;
        case D::West:
            return turn == Turn::Through ? D::West : turn == Turn::Left ? D::South : D::North;
    }
    return D::North;
}

std::array<ApproachResult, kDirections> ApproachesInLayoutOrder(const PeakPeriodSummary& summary,
                                                                const PeriodResult& period) {
    std::array<ApproachResult, kDirections> ordered;
    for (std::size_t i = 0; i < kDirections; ++i)
        ordered[i] = period.approaches[static_cast<std::size_t>(summary.approachOrder[i])];
    return ordered;
}

QString PeakHourText(const PeriodResult& period, QChar dash) {
    if (!period.covered) return {};
    return period.peakStart.toString(QStringLiteral("hh:mm")) + dash + period.peakEnd.toString(QStringLiteral("hh:mm"));
}

QString PhfText(double phf, int32_t volume, const QString& decimalSeparator) {
    if (volume <= 0) return QStringLiteral("-");
    return FormatDecimal(phf, 2, 2, decimalSeparator);
}

QString HvText(double hvPercent, int32_t volume, const QString& decimalSeparator, bool heavyCounted) {
    if (!heavyCounted) return HvNotCountedText();
    if (volume <= 0) return QStringLiteral("-");
    return FormatDecimal(hvPercent, 1, 1, decimalSeparator);
}

QString AllVehiclesText() { return QStringLiteral("All vehicles"); }

QString BaseClassText() { return QStringLiteral("Cars (base class)"); }

QString PhfBasisText() { return QStringLiteral("PHF from 15-minute counts."); }

QString HvNotCountedText() { return QStringLiteral("n/a"); }

QString NotCountedText() { return QStringLiteral("not counted"); }

}  // namespace corvanta
