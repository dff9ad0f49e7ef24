#include "peak_summary_page.h"

#include "number_format.h"

#include <map>
#include <optional>

namespace corvanta {

namespace {

const QChar kDash(0x2013);

QString Clock(int minute) {
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QString LegName(ApproachDirection leg) {
    switch (leg) {
        case ApproachDirection::North:
            return QStringLiteral("north leg");
        case ApproachDirection::South:
            return QStringLiteral("south leg");
        case ApproachDirection::East:
            return QStringLiteral("east leg");
        case ApproachDirection::West:
            return QStringLiteral("west leg");
    }
    return {};
}

SummaryTable TableOf(const PeakPeriodSummary& summary, const PeriodResult& p, const QString& sep, bool heavy) {
    const std::array<ApproachResult, kDirections> approaches = ApproachesInLayoutOrder(summary, p);
    SummaryTable t;
    for (const ApproachResult& a : approaches) {
        t.groups << a.name + QStringLiteral("\n(") + LegName(EntryLeg(a.direction)) + u')';
        t.groupSpans.push_back(4);
        t.columns << QStringLiteral("Left") << QStringLiteral("Thru") << QStringLiteral("Right")
                  << QStringLiteral("Total");
    }
    t.groups << QStringLiteral("Intersection");
    t.groupSpans.push_back(1);
    t.columns << QStringLiteral("Total");

    // Classes of the hour, by set: shown when a shifted one is among them.
    std::map<int, QString> classes;
    for (const ApproachResult& a : approaches)
        for (const MovementResult& m : a.movements)
            for (const ClassVolume& c : m.classes) classes.emplace(c.set, c.name);
    if (classes.size() > 1 || (classes.size() == 1 && classes.begin()->first != 0)) {
        for (const auto& [set, name] : classes) {
            SummaryRow row{set == 0 ? BaseClassText() : name, {}, false};
            int64_t all = 0;
            for (const ApproachResult& a : approaches) {
                int64_t approach = 0;
                for (const MovementResult& m : a.movements) {
                    int32_t volume = 0;
                    for (const ClassVolume& c : m.classes)
                        if (c.set == set) volume += c.volume;
                    row.cells << (m.button == 0 ? QStringLiteral("-") : QString::number(volume));
                    approach += volume;
                }
                row.cells << QString::number(approach);
                all += approach;
            }
            row.cells << QString::number(all);
            t.rows.push_back(row);
        }
    }
    const auto perMovement = [&](const QString& title, bool bold, auto movementText, auto approachText,
                                 const QString& intersection) {
        SummaryRow row{title, {}, bold};
        for (const ApproachResult& a : approaches) {
            for (const MovementResult& m : a.movements)
                row.cells << (m.button == 0 ? QStringLiteral("-") : movementText(m));
            row.cells << approachText(a);
        }
        row.cells << intersection;
        t.rows.push_back(row);
    };
    perMovement(
        AllVehiclesText(), true, [](const MovementResult& m) { return QString::number(m.volume); },
        [](const ApproachResult& a) { return QString::number(a.volume); }, QString::number(p.volume));
    perMovement(
        QStringLiteral("PHF"), false, [&](const MovementResult& m) { return PhfText(m.phf, m.volume, sep); },
        [&](const ApproachResult& a) { return PhfText(a.phf, a.volume, sep); }, PhfText(p.phf, p.volume, sep));
    perMovement(
        QStringLiteral("HV%"), false,
        [&](const MovementResult& m) { return HvText(m.hvPercent, m.volume, sep, heavy); },
        [&](const ApproachResult& a) { return HvText(a.hvPercent, a.volume, sep, heavy); },
        HvText(p.hvPercent, p.volume, sep, heavy));

    // Leg and approach figures stand under each approach's total.
    const auto perApproach = [&](const QString& title, auto value) {
        SummaryRow row{title, {}, false};
        int64_t sum = 0;
        bool any = false;
        for (const ApproachResult& a : approaches) {
            row.cells << QString() << QString() << QString();
            const std::optional<int32_t> v = value(a);
            row.cells << (v ? QString::number(*v) : QString());
            if (v) {
                sum += *v;
                any = true;
            }
        }
        row.cells << (any ? QString::number(sum) : QString());
        if (any) t.rows.push_back(row);
    };
    perApproach(QStringLiteral("Exits"), [&](const ApproachResult& a) -> std::optional<int32_t> {
        return p.legs[static_cast<std::size_t>(EntryLeg(a.direction))].exiting;
    });
    perApproach(QStringLiteral("Peds"), [&](const ApproachResult& a) -> std::optional<int32_t> {
        const LegResult& leg = p.legs[static_cast<std::size_t>(EntryLeg(a.direction))];
        if (!leg.pedestriansCounted) return std::nullopt;
        return leg.pedestrians;
    });
    perApproach(QStringLiteral("Bikes"), [&](const ApproachResult& a) -> std::optional<int32_t> {
        if (!a.bicyclesCounted) return std::nullopt;
        return a.bicycles;
    });
    return t;
}

}  // namespace

PeakSummaryPage BuildPeakSummaryPage(const PeakPeriodSummary& summary, const QString& decimalSeparator) {
    PeakSummaryPage page;
    page.title = QStringLiteral("Peak Period Summary");
    for (const PeriodResult& p : summary.periods) {
        SummaryBlock block;
        block.heading =
            p.period.name + QStringLiteral("   ") + Clock(p.period.fromMinute) + kDash + Clock(p.period.toMinute);
        block.counted = p.covered;
        if (!p.covered) {
            block.figures = NotCountedText();
        } else {
            const QString hv = HvText(p.hvPercent, p.volume, decimalSeparator, summary.heavyCounted);
            block.figures = QStringLiteral("Peak hour %1      %2 %3      PHF %4      HV %5      Period total %6")
                                .arg(PeakHourText(p, kDash), AllVehiclesText())
                                .arg(p.volume)
                                .arg(PhfText(p.phf, p.volume, decimalSeparator),
                                     summary.heavyCounted && p.volume > 0 ? hv + u'%' : hv)
                                .arg(p.periodTotal);
            block.table = TableOf(summary, p, decimalSeparator, summary.heavyCounted);
        }
        page.blocks.push_back(std::move(block));
    }
    // Like a period, the average hour outside them needs at least an hour to be taken from: the
    // minutes a study runs past the last period's end are no hour.
    if (summary.offPeakHours >= 1.0)
        page.notes << QStringLiteral(
                          "Off-peak hourly average: %1 vehicles per hour (%2 vehicles in %3 hours outside the "
                          "periods)")
                          .arg(FormatDecimal(summary.offPeakHourly, 1, 1, decimalSeparator))
                          .arg(summary.offPeakVolume)
                          .arg(FormatDecimal(summary.offPeakHours, 0, 2, decimalSeparator));
    else if (summary.offPeakHours > 0)
        page.notes << QStringLiteral(
                          "Off-peak hourly average: not counted (%1 vehicles in %2 hours outside the "
                          "periods, less than an hour)")
                          .arg(summary.offPeakVolume)
                          .arg(FormatDecimal(summary.offPeakHours, 0, 2, decimalSeparator));
    else
        page.notes << QStringLiteral("Off-peak hourly average: none (the selection lies within the periods)");
    page.notes << PhfBasisText();
    if (!summary.unplaced.isEmpty())
        page.notes << QStringLiteral(
                          "Buttons placed on no approach (counted in the intersection's vehicles only "
                          "when they count vehicles): ") +
                          summary.unplaced.join(QStringLiteral(", "));
    return page;
}

}  // namespace corvanta
