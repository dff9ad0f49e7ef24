#include "volume_chart.h"

#include <algorithm>
#include <array>

namespace corvanta {

namespace {

double MinutesFrom(const QDate& day0, const QDate& date, const QTime& time) {
    return static_cast<double>(day0.daysTo(date)) * 1440.0 + time.msecsSinceStartOfDay() / 60000.0;
}

// The name an approach goes by on the chart: the layout's, from the first counted period that has
// one (a period that was not counted holds only the direction's code).
QString ApproachNameOf(const PeakPeriodSummary& summary, int d) {
    static const std::array<const char*, kDirections> codes = {"NB", "SB", "EB", "WB"};
    for (const PeriodResult& period : summary.periods) {
        if (!period.covered) continue;
        const QString& name = period.approaches[static_cast<std::size_t>(d)].name;
        if (!name.trimmed().isEmpty()) return name.trimmed();
    }
    return QString::fromLatin1(codes[static_cast<std::size_t>(d)]);
}

}  // namespace

VolumeChartModel VolumeChartOf(const PeakPeriodSummary& summary) {
    VolumeChartModel chart;
    chart.title = QStringLiteral("%1 per %2 minutes").arg(AllVehiclesText()).arg(summary.intervalMinutes);
    chart.timeTitle = QStringLiteral("Interval start");
    if (summary.intervals.empty()) return chart;
    const QDate day0 = summary.intervals.front().date;

    std::array<bool, kDirections> used = {};
    bool otherUsed = false;
    for (const IntervalVehicles& v : summary.intervals) {
        const double start = MinutesFrom(day0, v.date, v.time);
        chart.starts.push_back(start);
        chart.ends.push_back(start + v.minutes);
        for (int d = 0; d < kDirections; ++d)
            used[static_cast<std::size_t>(d)] |= v.byApproach[static_cast<std::size_t>(d)] != 0;
        otherUsed |= v.unplaced != 0;
        chart.highestTotal = std::max(chart.highestTotal, v.total);
    }
    // Stacked in the layout's order of the approaches, as every page lists them.
    for (const ApproachDirection direction : summary.approachOrder) {
        const int d = static_cast<int>(direction);
        if (!used[static_cast<std::size_t>(d)]) continue;
        VolumeChartSeries series{ApproachNameOf(summary, d), {}};
        series.values.reserve(summary.intervals.size());
        for (const IntervalVehicles& v : summary.intervals)
            series.values.push_back(v.byApproach[static_cast<std::size_t>(d)]);
        chart.series.push_back(std::move(series));
    }
    if (otherUsed) {
        VolumeChartSeries series{QStringLiteral("Other"), {}};
        for (const IntervalVehicles& v : summary.intervals) series.values.push_back(v.unplaced);
        chart.series.push_back(std::move(series));
    }
    for (const PeriodResult& period : summary.periods) {
        if (!period.covered) continue;
        chart.peaks.push_back({QStringLiteral("%1 %2-%3")
                                   .arg(period.period.name, period.peakStart.toString(QStringLiteral("HH:mm")),
                                        period.peakEnd.toString(QStringLiteral("HH:mm"))),
                               MinutesFrom(day0, period.peakStart.date(), period.peakStart.time()),
                               MinutesFrom(day0, period.peakEnd.date(), period.peakEnd.time())});
    }
    return chart;
}

}  // namespace corvanta
