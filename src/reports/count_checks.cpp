// Count checks: see count_checks.h for the checks and their thresholds.

#include "count_checks.h"

#include "button_table.h"
#include "columns.h"
#include "data_type.h"
#include "export.h"
#include "time_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>

namespace corvanta {

namespace {

constexpr double kMinutesPerDay = 1440.0;

// A vehicle movement: every vehicle column of one base-set button, all classes.
struct Movement {
    QString name;
    int approach = 0;  // the base-set button's approach, 0 none
    std::vector<int> counters;
};

// The vehicle movements of the study's columns, by button.
std::vector<Movement> VehicleMovements(const StudyHeader& header, const std::vector<ColumnItem>& columns) {
    const int buttons = header.buttonCount;
    std::map<int, Movement> byButton;
    for (const ColumnItem& item : columns) {
        if (buttons < 1) break;
        const int set = item.slot / buttons;
        const int button = item.slot % buttons + 1;
        if (static_cast<std::size_t>(set) >= header.sets.size()) continue;
        const ButtonRecord& record = header.sets[static_cast<std::size_t>(set)][static_cast<std::size_t>(button - 1)];
        if (RecordDataType(record.dataType) != DataType::Vehicles) continue;
        Movement& movement = byButton[button];
        if (set == 0 || movement.name.isEmpty()) movement.name = item.label.trimmed();
        movement.approach = header.sets[0][static_cast<std::size_t>(button - 1)].approach;
        movement.counters.push_back(item.slot);
    }
    std::vector<Movement> result;
    result.reserve(byButton.size());
    for (auto& [button, movement] : byButton) result.push_back(std::move(movement));
    return result;
}

int64_t SumOf(const IntervalChain& chain, std::size_t k, const std::vector<int>& counters) {
    int64_t sum = 0;
    for (int slot : counters) sum += chain.count(k, slot);
    return sum;
}

// The whole minute a date-time lies in, counted from the date-times' origin.
int64_t MinuteOf(double dateTime) { return static_cast<int64_t>(std::floor(dateTime * kMinutesPerDay + 1e-6)); }

QString ClockText(const QDateTime& t) { return t.toString(QStringLiteral("HH:mm")); }
QString SpanText(const QDateTime& from, const QDateTime& to) { return ClockText(from) + u'-' + ClockText(to); }

// What every check reads: both binnings of the study and its movements.
struct CheckContext {
    const StudySource& source;
    const CheckSettings& thresholds;
    IntervalChain minutes;
    IntervalChain quarters;
    std::vector<Movement> movements;
    std::vector<int> vehicleSlots;
    int64_t endMinute = 0;  // the minute after the selection's last
    std::vector<CountFinding> findings;

    // The local start of interval k of `chain`, and its end: the next interval's start (a first
    // interval off the boundary is short), the last one's capped at the selection's end.
    QDateTime Start(const IntervalChain& chain, std::size_t k) const {
        return QDateTimeFromDateTime(chain.startTime(k));
    }
    QDateTime End(const IntervalChain& chain, std::size_t k) const {
        const int64_t end = k + 1 < chain.size()
                                ? MinuteOf(chain.startTime(k + 1))
                                : std::min(MinuteOf(chain.startTime(k)) + chain.intervalMinutes(), endMinute);
        return QDateTimeFromDateTime(static_cast<double>(end) / kMinutesPerDay);
    }
    void Add(const char* code, FindingSeverity severity, QDateTime start, QDateTime end, QString message) {
        findings.push_back({QString::fromLatin1(code), severity, std::move(start), std::move(end), std::move(message)});
    }
};

// Calls found(first, last) for every run of intervals of `chain` where zero(k) holds throughout and
// that is at least `atLeast` intervals long.
template <typename Zero, typename Found>
void ForEachZeroRun(const IntervalChain& chain, std::size_t atLeast, Zero zero, Found found) {
    std::size_t k = 0;
    while (k < chain.size()) {
        if (!zero(k)) {
            ++k;
            continue;
        }
        std::size_t last = k;
        while (last + 1 < chain.size() && zero(last + 1)) ++last;
        if (last - k + 1 >= atLeast) found(k, last);
        k = last + 1;
    }
}

// "1 minute", "15 minutes": the length of a span, as the sentences say it.
QString MinutesText(int64_t minutes) {
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

void CheckGaps(CheckContext& c) {
    if (c.vehicleSlots.empty()) return;
    const auto gapMinutes = static_cast<std::size_t>(c.thresholds.GapMinutes);
    ForEachZeroRun(
        c.minutes, gapMinutes, [&c](std::size_t k) { return SumOf(c.minutes, k, c.vehicleSlots) == 0; },
        [&c](std::size_t first, std::size_t last) {
            const QDateTime from = c.Start(c.minutes, first);
            const QDateTime to = c.End(c.minutes, last);
            c.Add("gap", FindingSeverity::Warning, from, to,
                  QStringLiteral("No vehicle was counted for %1, %2.")
                      .arg(MinutesText(from.secsTo(to) / 60))
                      .arg(SpanText(from, to)));
        });
}

void CheckStuck(CheckContext& c) {
    const auto stuckMinutes = static_cast<std::size_t>(c.thresholds.StuckMinutes);
    for (const Movement& movement : c.movements) {
        if (movement.approach == 0) continue;
        std::vector<int> rest;
        for (const Movement& other : c.movements)
            if (&other != &movement && other.approach == movement.approach)
                rest.insert(rest.end(), other.counters.begin(), other.counters.end());
        if (rest.empty()) continue;
        ForEachZeroRun(
            c.minutes, stuckMinutes, [&](std::size_t k) { return SumOf(c.minutes, k, movement.counters) == 0; },
            [&](std::size_t first, std::size_t last) {
                int64_t others = 0;
                for (std::size_t k = first; k <= last; ++k) others += SumOf(c.minutes, k, rest);
                if (others < c.thresholds.StuckApproachVehicles) return;
                const QDateTime from = c.Start(c.minutes, first);
                const QDateTime to = c.End(c.minutes, last);
                c.Add("stuck", FindingSeverity::Warning, from, to,
                      QStringLiteral("%1 counted nothing for %2, %3, while the rest of its approach "
                                     "counted %4 vehicles.")
                          .arg(movement.name)
                          .arg(MinutesText(from.secsTo(to) / 60))
                          .arg(SpanText(from, to))
                          .arg(others));
            });
    }
}

// The median of the up to eight intervals around k: four on each side, moved inwards at the ends
// of the count so that there are eight where the count has nine intervals.
double NeighbourMedian(const std::vector<int64_t>& volumes, std::size_t k) {
    const std::size_t n = volumes.size();
    const std::size_t window = std::min<std::size_t>(9, n);
    const std::size_t first = std::min(k >= 4 ? k - 4 : 0, n - window);
    std::vector<int64_t> around;
    for (std::size_t i = first; i < first + window; ++i)
        if (i != k) around.push_back(volumes[i]);
    std::sort(around.begin(), around.end());
    const std::size_t m = around.size();
    return m % 2 == 1 ? static_cast<double>(around[m / 2])
                      : (static_cast<double>(around[m / 2 - 1]) + static_cast<double>(around[m / 2])) / 2.0;
}

void CheckSpikes(CheckContext& c) {
    const std::size_t n = c.quarters.size();
    if (n < 5) return;  // fewer than four neighbours say nothing of what is usual
    for (const Movement& movement : c.movements) {
        std::vector<int64_t> volumes(n);
        for (std::size_t k = 0; k < n; ++k) volumes[k] = SumOf(c.quarters, k, movement.counters);
        for (std::size_t k = 0; k < n; ++k) {
            const double median = NeighbourMedian(volumes, k);
            const auto v = static_cast<double>(volumes[k]);
            if (volumes[k] <= c.thresholds.SpikeVehicles || v <= c.thresholds.SpikeRatio * median) continue;
            const QDateTime from = c.Start(c.quarters, k);
            const QDateTime to = c.End(c.quarters, k);
            c.Add("spike", FindingSeverity::Warning, from, to,
                  QStringLiteral("%1 counted %2 vehicles in %3, over %4 times the median (%5) of the intervals "
                                 "around it.")
                      .arg(movement.name)
                      .arg(volumes[k])
                      .arg(SpanText(from, to))
                      .arg(c.thresholds.SpikeRatio)
                      .arg(median));
        }
    }
}

void CheckPhf(CheckContext& c, const ExportRequest& request, const PeakPeriodList& periods, Status& status) {
    const StatusOr<PeakPeriodSummary> summary =
        PeakPeriodsOfTables(c.source, SelectionOf(request), request.columns, c.quarters, periods);
    if (!summary.ok()) {
        status = summary.status();
        return;
    }
    const long limit = std::lround(c.thresholds.LowPhf * 100);
    for (const PeriodResult& period : summary->periods) {
        if (!period.covered || period.volume <= 0) continue;
        const long phf = std::lround(period.phf * 100);  // as the pages print it
        if (phf >= limit) continue;
        c.Add("low-phf", FindingSeverity::Warning, period.peakStart, period.peakEnd,
              QStringLiteral("The %1 peak hour, %2, has a peak hour factor of %3, below %4.")
                  .arg(period.period.name, SpanText(period.peakStart, period.peakEnd),
                       QString::number(static_cast<double>(phf) / 100, 'f', 2),
                       QString::number(c.thresholds.LowPhf, 'f', 2)));
    }
}

void CheckPartialIntervals(CheckContext& c) {
    const IntervalChain& q = c.quarters;
    if (q.empty()) return;
    const auto shortBy = [&c, &q](std::size_t k) {
        const QDateTime from = c.Start(q, k);
        const QDateTime to = c.End(q, k);
        const int64_t minutes = from.secsTo(to) / 60;
        return std::pair{minutes < q.intervalMinutes(), std::pair{from, to}};
    };
    const char* which[] = {"first", "last"};
    const std::size_t ends[] = {0, q.size() - 1};
    for (int e = 0; e < (q.size() > 1 ? 2 : 1); ++e) {
        const auto [isShort, span] = shortBy(ends[e]);
        if (!isShort) continue;
        c.Add("partial", FindingSeverity::Info, span.first, span.second,
              QStringLiteral("The %1 15-minute interval, %2, is %3 long.")
                  .arg(QLatin1String(which[e]), SpanText(span.first, span.second),
                       MinutesText(span.first.secsTo(span.second) / 60)));
    }
}

void CheckWeekend(CheckContext& c, double studyStart) {
    const QDateTime start = QDateTimeFromDateTime(studyStart);
    if (start.date().dayOfWeek() < Qt::Saturday) return;
    c.Add("weekend", FindingSeverity::Info, start, QDateTime(),
          QStringLiteral("The count was made on a %1 (%2); design counts are usually made on a weekday.")
              .arg(QLocale::c().dayName(start.date().dayOfWeek()), start.date().toString(Qt::ISODate)));
}

}  // namespace

QString SeverityText(FindingSeverity severity) {
    return severity == FindingSeverity::Info ? QStringLiteral("info") : QStringLiteral("warning");
}

StatusOr<std::vector<CountFinding>> CheckCount(const StudySource& source, const PeakPeriodList& periods,
                                               const CheckSettings& thresholds, const StudyMessages& fileWarnings) {
    ExportRequest request = ProposeExportRequest(source, ExportOptions{}, 0);
    request.intervalMinutes = kSpikeCheckIntervalMinutes;
    const BinSelection selection = SelectionOf(request);
    CheckContext c{source, thresholds, {}, {}, VehicleMovements(source.study.header, request.columns), {}, 0, {}};
    for (const Movement& m : c.movements)
        c.vehicleSlots.insert(c.vehicleSlots.end(), m.counters.begin(), m.counters.end());
    c.endMinute = MinuteOf(selection.stop) + 1;
    if (Status s = BinStudy(source, selection, kGapCheckIntervalMinutes, c.minutes); !s.ok()) return s;
    if (Status s = BinStudy(source, selection, kSpikeCheckIntervalMinutes, c.quarters); !s.ok()) return s;

    const QDateTime start = QDateTimeFromDateTime(selection.start);
    for (const StudyMessage& warning : fileWarnings) {
        QString text = warning.text.simplified();
        if (!warning.title.isEmpty()) text = warning.title.simplified() + QStringLiteral(": ") + text;
        c.Add("damaged", FindingSeverity::Warning, start, QDateTime(), text);
    }
    CheckWeekend(c, selection.start);
    CheckPartialIntervals(c);
    CheckGaps(c);
    CheckStuck(c);
    CheckSpikes(c);
    Status status = Status::Ok();
    CheckPhf(c, request, periods, status);
    if (!status.ok()) return status;

    std::stable_sort(c.findings.begin(), c.findings.end(),
                     [](const CountFinding& a, const CountFinding& b) { return a.start < b.start; });
    return std::move(c.findings);
}

}  // namespace corvanta
