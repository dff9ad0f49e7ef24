#include "peak_period_export.h"

#include "csv_writer.h"

#include <QStringList>

namespace corvanta {

namespace {

const char* const kLegNames[kDirections] = {"North leg", "South leg", "East leg", "West leg"};

void AddRow(CsvWriter& out, const QStringList& fields) {
    for (const QString& field : fields) out.Text(field);
    out.EndRow();
}

QString Number(int32_t n) { return QString::number(n); }

}  // namespace

QString PeakPeriodTextLines(const PeakPeriodSummary& summary, const QString& decimalSeparator) {
    QStringList lines;
    const bool heavy = summary.heavyCounted;
    lines << QStringLiteral("Period\tPeak hour\t") + AllVehiclesText() + QStringLiteral("\tPHF\tHV%\tPeriod total");
    for (const PeriodResult& p : summary.periods) {
        if (!p.covered) {
            lines << p.period.name + u'\t' + NotCountedText();
            continue;
        }
        lines << QStringList{p.period.name,
                             PeakHourText(p),
                             Number(p.volume),
                             PhfText(p.phf, p.volume, decimalSeparator),
                             HvText(p.hvPercent, p.volume, decimalSeparator, heavy),
                             Number(p.periodTotal)}
                     .join(u'\t');
    }
    lines << QString();
    lines << QStringLiteral("Period\tApproach\tMovement\tVolume\tPHF\tHV%");
    for (const PeriodResult& p : summary.periods) {
        if (!p.covered) continue;
        for (const ApproachResult& a : ApproachesInLayoutOrder(summary, p))
            for (const MovementResult& m : a.movements) {
                if (m.button == 0) continue;
                lines << QStringList{p.period.name,
                                     a.name,
                                     m.name,
                                     Number(m.volume),
                                     PhfText(m.phf, m.volume, decimalSeparator),
                                     HvText(m.hvPercent, m.volume, decimalSeparator, heavy)}
                             .join(u'\t');
            }
    }
    return lines.join(u'\n') + u'\n';
}

QByteArray PeakPeriodCsvBytes(const PeakPeriodSummary& summary) {
    const QString dot = QStringLiteral(".");
    // Without a heavy class the HV% field stays empty: 0 would claim trucks were counted and none came.
    const auto hvField = [&](double hvPercent, int32_t volume) {
        return summary.heavyCounted ? HvText(hvPercent, volume, dot, true) : QString();
    };
    CsvWriter out(kDataCsvFormat);
    AddRow(out, {QStringLiteral("Period"), QStringLiteral("Peak start"), QStringLiteral("Peak end"),
                 QStringLiteral("Approach"), QStringLiteral("Movement"), QStringLiteral("Class"),
                 QStringLiteral("Volume"), QStringLiteral("PHF"), QStringLiteral("HV%")});
    for (const PeriodResult& p : summary.periods) {
        if (!p.covered) continue;
        const QString start = p.peakStart.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        const QString end = p.peakEnd.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        const auto row = [&](const QString& approach, const QString& movement, const QString& cls, int32_t volume,
                             const QString& phf, const QString& hv) {
            AddRow(out, {p.period.name, start, end, approach, movement, cls, Number(volume), phf, hv});
        };
        const QString all = QStringLiteral("All");
        for (const ApproachResult& a : ApproachesInLayoutOrder(summary, p)) {
            bool placed = false;
            for (const MovementResult& m : a.movements) {
                if (m.button == 0) continue;
                placed = true;
                row(a.name, m.name, all, m.volume, PhfText(m.phf, m.volume, dot), hvField(m.hvPercent, m.volume));
                for (const ClassVolume& c : m.classes)
                    row(a.name, m.name, c.name, c.volume, PhfText(c.phf, c.volume, dot), QString());
            }
            if (placed)
                row(a.name, QStringLiteral("Total"), all, a.volume, PhfText(a.phf, a.volume, dot),
                    hvField(a.hvPercent, a.volume));
            if (a.bicyclesCounted) row(a.name, QStringLiteral("Bicycles"), all, a.bicycles, QString(), QString());
        }
        for (std::size_t l = 0; l < kDirections; ++l)
            if (p.legs[l].pedestriansCounted)
                row(QLatin1String(kLegNames[l]), QStringLiteral("Pedestrians"), all, p.legs[l].pedestrians, QString(),
                    QString());
        row(QStringLiteral("Intersection"), QStringLiteral("Intersection"), all, p.volume,
            PhfText(p.phf, p.volume, dot), hvField(p.hvPercent, p.volume));
    }
    return out.Take();
}

}  // namespace corvanta
