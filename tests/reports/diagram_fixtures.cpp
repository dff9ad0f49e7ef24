#include "diagram_fixtures.h"

#include "report_fixtures.h"

#include <cmath>

namespace corvanta::testing {

namespace {

// The leg each approach's left, through and right leave by (legs indexed North, South, East, West).
constexpr std::array<std::array<int, kTurns>, kDirections> kExit = {{{3, 0, 2}, {2, 1, 3}, {0, 2, 1}, {1, 3, 0}}};
// The leg each approach enters by.
constexpr std::array<int, kDirections> kEntry = {1, 0, 3, 2};

QDateTime FixtureTime(const char* clock) {
    return QDateTime(QDate(kYear, kMonth, kDay),
                     QTime::fromString(QString::fromLatin1(clock), QStringLiteral("HH:mm")));
}

}  // namespace

PeriodResult DiagramPeriod(const char* name, const char* peakStart, const ApproachVolumes& volumes,
                           const CrosswalkVolumes& pedestrians) {
    static const char* names[] = {"Northbound", "Southbound", "Eastbound", "Westbound"};
    static const char* turns[] = {"Left", "Thru", "Right"};
    PeriodResult p;
    p.period = {QString::fromLatin1(name), 0, 1440};
    p.covered = true;
    p.peakStart = FixtureTime(peakStart);
    p.peakEnd = p.peakStart.addSecs(3600);
    int button = 1;
    for (int d = 0; d < kDirections; ++d) {
        ApproachResult& a = p.approaches[static_cast<std::size_t>(d)];
        a.direction = static_cast<ApproachDirection>(d);
        a.name = QString::fromLatin1(names[d]);
        for (int t = 0; t < kTurns; ++t) {
            const int v = volumes[static_cast<std::size_t>(d)][static_cast<std::size_t>(t)];
            if (v < 0) continue;
            MovementResult& m = a.movements[static_cast<std::size_t>(t)];
            m.button = button++;
            m.name = QString::fromLatin1(turns[t]);
            m.volume = v;
            a.volume += v;
            p.legs[static_cast<std::size_t>(kExit[static_cast<std::size_t>(d)][static_cast<std::size_t>(t)])].exiting +=
                v;
        }
        p.legs[static_cast<std::size_t>(kEntry[static_cast<std::size_t>(d)])].entering = a.volume;
        p.volume += a.volume;
    }
    for (int leg = 0; leg < kDirections; ++leg) {
        LegResult& l = p.legs[static_cast<std::size_t>(leg)];
        l.leg = static_cast<ApproachDirection>(leg);
        l.pedestriansCounted = pedestrians[static_cast<std::size_t>(leg)] >= 0;
        l.pedestrians = std::max(0, pedestrians[static_cast<std::size_t>(leg)]);
    }
    p.periodTotal = p.volume * 3;
    p.phf = 0.94;
    p.hvPercent = 3.2;
    return p;
}

PeriodResult UncountedPeriod(const char* name) {
    PeriodResult p;
    p.period = {QString::fromLatin1(name), 0, 1440};
    return p;
}

PeakPeriodSummary DiagramSummary(std::vector<PeriodResult> periods, QStringList unplaced) {
    PeakPeriodSummary s;
    s.intervalMinutes = 15;
    s.heavyCounted = true;  // the periods carry heavy-vehicle shares
    s.periods = std::move(periods);
    s.unplaced = std::move(unplaced);
    return s;
}

PeakPeriodSummary ChartSummary(int minutes) {
    PeakPeriodSummary s =
        DiagramSummary({DiagramPeriod("AM", "07:30", {{{77, 305, 91}, {120, 410, 65}, {45, 220, 38}, {60, 250, 52}}}),
                        DiagramPeriod("PM", "16:45", {{{90, 420, 70}, {80, 300, 60}, {60, 260, 55}, {50, 240, 45}}})});
    s.periods[0].period = {QStringLiteral("AM"), 6 * 60, 10 * 60};
    s.periods[1].period = {QStringLiteral("PM"), 15 * 60, 19 * 60};
    s.intervalMinutes = minutes;
    const QDateTime start = FixtureTime("06:00");
    for (int m = 0; m < 13 * 60; m += minutes) {
        IntervalVehicles v;
        v.date = start.addSecs(m * 60).date();
        v.time = start.addSecs(m * 60).time();
        v.minutes = minutes;
        // Two humps over a base: mornings peak about 08:00, evenings about 17:15.
        const double t = 6 + (m + minutes / 2.0) / 60.0;
        const double shape =
            1 + 2.2 * std::exp(-std::pow((t - 8.0) / 0.9, 2)) + 2.6 * std::exp(-std::pow((t - 17.25) / 1.0, 2));
        const std::array<double, kDirections> share = {0.32, 0.30, 0.20, 0.18};
        for (int d = 0; d < kDirections; ++d)
            v.byApproach[static_cast<std::size_t>(d)] =
                static_cast<int32_t>(std::lround(shape * share[static_cast<std::size_t>(d)] * 120 * minutes / 15.0));
        v.unplaced = (m / minutes) % 4 == 0 ? 2 : 0;
        v.total = v.unplaced;
        for (const int32_t a : v.byApproach) v.total += a;
        s.intervals.push_back(v);
    }
    return s;
}

}  // namespace corvanta::testing
