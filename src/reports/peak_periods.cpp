#include "peak_periods.h"

#include "time_stamp.h"
#include "utdf_export.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <utility>

namespace corvanta {

namespace {

constexpr int64_t kDaySeconds = 86400;

// How a ticked column counts.
struct ColumnRole {
    int slot = 0;
    int set = 0;
    int button = 0;
    std::optional<DataType> dataType = DataType::Vehicles;  // none: a byte above 4, placed nowhere
    // Vehicles: the approach and turn; pedestrians: the leg of the crosswalk; bicycles: the
    // approach. -1: placed nowhere.
    int direction = -1;
    int turn = -1;
};

const ButtonRecord* RecordOf(const StudyHeader& header, int set, int button) {
    if (set < 0 || static_cast<std::size_t>(set) >= header.sets.size()) return nullptr;
    const auto& records = header.sets[static_cast<std::size_t>(set)];
    if (button < 1 || static_cast<std::size_t>(button) > records.size()) return nullptr;
    return &records[static_cast<std::size_t>(button - 1)];
}

QString ApproachNameOf(const StudyHeader& header, const ButtonRecord& record) {
    if (record.approach == 0 || record.approach > header.approaches.size()) return {};
    return ApproachName(header.approaches[record.approach - 1u]);
}

// The sum of an hour's intervals, and the PHF of that hour.
struct HourSeries {
    std::vector<int64_t> counts;  // one per interval of the hour

    void add(const HourSeries& other) {
        if (counts.size() < other.counts.size()) counts.resize(other.counts.size(), 0);
        for (std::size_t i = 0; i < other.counts.size(); ++i) counts[i] += other.counts[i];
    }
    int64_t volume() const {
        int64_t v = 0;
        for (int64_t n : counts) v += n;
        return v;
    }
};

// PHF = V / (4 x V15max) with the quarters counted from the hour's start when the interval
// divides 15; longer intervals give V / (H x Vmax) of single intervals. The peaks pass 15.
double PeakHourFactor(const HourSeries& hour, int intervalMinutes) {
    const int64_t volume = hour.volume();
    if (volume <= 0 || hour.counts.empty()) return 0;
    const bool quarters = intervalMinutes <= 15 && 15 % intervalMinutes == 0;
    const std::size_t perPart = quarters ? static_cast<std::size_t>(15 / intervalMinutes) : 1;
    const std::size_t parts = hour.counts.size() / perPart;
    int64_t largest = 0;
    for (std::size_t p = 0; p < parts; ++p) {
        int64_t sum = 0;
        for (std::size_t i = 0; i < perPart; ++i) sum += hour.counts[p * perPart + i];
        largest = std::max(largest, sum);
    }
    if (largest <= 0) return 0;
    return static_cast<double>(volume) / (static_cast<double>(parts) * static_cast<double>(largest));
}

double Share(int64_t part, int64_t whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// Where each ticked column counts; the names of the buttons placed nowhere go to `summary`.
std::vector<ColumnRole> PlaceColumns(const StudyHeader& header, const std::vector<ColumnItem>& columns,
                                     const IntervalChain& chain, PeakPeriodSummary& summary) {
    const int n = header.buttonCount;
    // Placement: vehicle buttons by the UTDF fields of a header that offers only them, so that a
    // pedestrian or bicycle button named like a movement cannot take a vehicle's field.
    StudyHeader vehiclesOnly = header;
    if (!vehiclesOnly.sets.empty())
        for (ButtonRecord& record : vehiclesOnly.sets[0])
            if (RecordDataType(record.dataType) != DataType::Vehicles) record.enabled = 0;
    const UtdfFieldButtons fields = AssignUtdfFields(vehiclesOnly);

    std::vector<ColumnRole> roles;
    std::vector<bool> unplacedButton(static_cast<std::size_t>(std::max(n, 0)) + 1, false);
    for (const ColumnItem& item : columns) {
        if (!item.ticked || n < 1 || item.slot < 0 || item.slot >= chain.slotsPerInterval()) continue;
        ColumnRole role;
        role.slot = item.slot;
        role.set = item.slot / n;
        role.button = item.slot % n + 1;
        const ButtonRecord* own = RecordOf(header, role.set, role.button);
        const ButtonRecord* base = RecordOf(header, 0, role.button);
        if (own == nullptr || base == nullptr) continue;
        role.dataType = RecordDataType(own->dataType);
        if (role.dataType == DataType::Vehicles) {
            for (int f = 0; f < kUtdfFields; ++f)
                if (fields[static_cast<std::size_t>(f)] == role.button) {
                    role.direction = f / kTurns;
                    role.turn = f % kTurns;
                }
        } else if (role.dataType == DataType::Pedestrians || role.dataType == DataType::Bicycles) {
            const int direction = UtdfApproachDirection(ApproachNameOf(header, *base));
            if (direction >= 0)
                role.direction = role.dataType == DataType::Pedestrians
                                     ? static_cast<int>(EntryLeg(static_cast<ApproachDirection>(direction)))
                                     : direction;
        }
        if (role.direction < 0) unplacedButton[static_cast<std::size_t>(role.button)] = true;
        roles.push_back(role);
    }
    for (int b = 1; b <= n; ++b) {
        if (!unplacedButton[static_cast<std::size_t>(b)]) continue;
        const ButtonRecord* base = RecordOf(header, 0, b);
        const QString name = base != nullptr ? ButtonName(*base).trimmed() : QString();
        summary.unplaced << (name.isEmpty() ? QStringLiteral("Button %1").arg(b) : name);
    }
    return roles;
}

// The chain's intervals as the peak hours need them.
struct IntervalSpans {
    std::vector<int64_t> startSecond;
    std::vector<int64_t> lengthSeconds;
    std::vector<bool> whole;
    std::vector<int64_t> vehicles;
    std::vector<int64_t> countedTicks;  // how long the count ran in the interval, in 1/128 s

    int64_t secondOfDay(std::size_t k) const { return ((startSecond[k] % kDaySeconds) + kDaySeconds) % kDaySeconds; }
    bool inPeriod(std::size_t k, const PeakPeriod& p) const {
        const int64_t s = secondOfDay(k);
        return s >= int64_t{p.fromMinute} * 60 && s < int64_t{p.toMinute} * 60;
    }
};

constexpr double kTicksPerDay = 86400.0 * 128.0;
int64_t TicksOf(double dateTime) { return std::llround(dateTime * kTicksPerDay); }

IntervalSpans ReadIntervals(const IntervalChain& chain, const std::vector<ColumnRole>& roles, int interval,
                            const CountedSpan& counted, PeakPeriodSummary& summary) {
    // Every interval: its place in the day, whether it is whole, the time counted in it, and its vehicles.
    const std::size_t count = chain.size();
    const int64_t length = int64_t{interval} * 60;
    const int64_t countedStart = TicksOf(counted.start);
    const int64_t countedStop = TicksOf(counted.stop);
    const int64_t selectionStop = TicksOf(counted.selectionStop);
    std::vector<int64_t> startSecond(count);
    std::vector<int64_t> lengthSeconds(count);
    std::vector<bool> whole(count);
    std::vector<int64_t> vehicles(count, 0);
    std::vector<int64_t> countedTicks(count, 0);
    summary.intervals.resize(count);
    // The vehicle counters and where each adds (an approach, or kDirections for none), read row
    // by row: a long study's chain is far larger than the caches, so each row is read once.
    std::vector<std::pair<int, std::size_t>> vehicleSlots;
    for (const ColumnRole& role : roles)
        if (role.dataType == DataType::Vehicles)
            vehicleSlots.emplace_back(role.slot,
                                      role.direction >= 0 ? static_cast<std::size_t>(role.direction) : kDirections);
    // The spans of 16 counters (64 bytes) of a row that hold those counters, asked for a few rows
    // ahead: the rows lie a whole row apart, and without the hint every row waits for memory.
    std::vector<std::ptrdiff_t> lines;
    lines.reserve(vehicleSlots.size());
    for (const auto& [slot, where] : vehicleSlots) lines.push_back(slot / 16);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    constexpr std::size_t kAhead = 8;
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kAhead < count) {
            const int32_t* ahead = chain.counts(k + kAhead).data();
            // A row need not start on a line: the first and last counter of each span of 16.
            for (const std::ptrdiff_t line : lines) {
                __builtin_prefetch(ahead + line * 16);
                __builtin_prefetch(ahead + std::min<std::ptrdiff_t>(line * 16 + 15, chain.slotsPerInterval() - 1));
            }
        }
        startSecond[k] = std::llround(chain.startTime(k) * static_cast<double>(kDaySeconds));
        const int64_t ofDay = ((startSecond[k] % kDaySeconds) + kDaySeconds) % kDaySeconds;
        // A first interval off a boundary runs to the next one; a last one may end at the
        // selection's end. Whole: on a boundary and not cut short by the end.
        lengthSeconds[k] = ofDay % length == 0 ? length : length - ofDay % length;
        const int64_t startTick = TicksOf(chain.startTime(k));
        const int64_t endTick = startTick + lengthSeconds[k] * 128;
        whole[k] = ofDay % length == 0 && endTick <= selectionStop;
        countedTicks[k] = std::max<int64_t>(0, std::min(endTick, countedStop) - std::max(startTick, countedStart));
        IntervalVehicles& iv = summary.intervals[k];
        const CalendarTime when = DecodeDateTime(chain.startTime(k));
        iv.date = QDate(when.year, when.month, when.day);
        iv.time = QTime(when.hour, when.minute, when.second, when.millisecond);
        iv.minutes = static_cast<int>((lengthSeconds[k] + 59) / 60);
        const std::span<const int32_t> row = chain.counts(k);
        std::array<int64_t, kDirections + 1> sums{};
        for (const auto& [slot, where] : vehicleSlots) sums[where] += row[static_cast<std::size_t>(slot)];
        int64_t total = 0;
        for (std::size_t d = 0; d < kDirections; ++d) {
            iv.byApproach[d] = Clamp32(sums[d]);
            total += sums[d];
        }
        iv.unplaced = Clamp32(sums[kDirections]);
        vehicles[k] = total + sums[kDirections];
        iv.total = Clamp32(vehicles[k]);
    }
    return {std::move(startSecond), std::move(lengthSeconds), std::move(whole), std::move(vehicles),
            std::move(countedTicks)};
}

void SumOffPeak(const IntervalSpans& spans, const PeakPeriodList& periods, PeakPeriodSummary& summary) {
    const std::size_t count = spans.vehicles.size();
    const auto& vehicles = spans.vehicles;
    // Off-peak: the intervals that start outside every period, by the time the count ran in them.
    int64_t offPeakVolume = 0;
    int64_t offPeakTicks = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (std::any_of(periods.begin(), periods.end(), [&](const PeakPeriod& p) { return spans.inPeriod(k, p); }))
            continue;
        offPeakVolume += vehicles[k];
        offPeakTicks += spans.countedTicks[k];
    }
    const double offPeakSeconds = static_cast<double>(offPeakTicks) / 128.0;
    summary.offPeakVolume = Clamp32(offPeakVolume);
    summary.offPeakHours = offPeakSeconds / 3600.0;
    summary.offPeakHourly = offPeakTicks > 0 ? static_cast<double>(offPeakVolume) * 3600.0 / offPeakSeconds : 0.0;
}

// The first interval of the busiest hour of `period` (h whole intervals), or none.
std::optional<std::size_t> BusiestHour(const IntervalSpans& spans, const PeakPeriod& period, std::size_t h) {
    const std::size_t count = spans.vehicles.size();
    const auto& vehicles = spans.vehicles;
    const auto& whole = spans.whole;
    const auto& lengthSeconds = spans.lengthSeconds;
    // Windows: runs of h consecutive whole intervals that lie inside the period; the first
    // of the largest vehicle totals wins.
    std::optional<std::size_t> best;
    int64_t bestSum = -1;
    std::size_t run = 0;
    int64_t sum = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const bool fits = whole[k] && spans.inPeriod(k, period) &&
                          spans.secondOfDay(k) + lengthSeconds[k] <= int64_t{period.toMinute} * 60;
        if (!fits) {
            run = 0;
            sum = 0;
            continue;
        }
        ++run;
        sum += vehicles[k];
        if (run > h) sum -= vehicles[k - h];
        if (run >= h && sum > bestSum) {
            bestSum = sum;
            best = k + 1 - h;
        }
    }
    return best;
}

// The peak hour's sums, gathered column by column.
struct HourTotals {
    HourSeries all;
    int64_t heavyAll = 0;
    std::array<std::array<HourSeries, kTurns>, kDirections> movementHours;
    std::array<HourSeries, kDirections> approachHours;
    std::array<int64_t, kDirections> approachHeavy{};
};

// Adds each column's peak-hour counts to its leg, approach, movement and class.
HourTotals AddColumnVolumes(const StudyHeader& header, const std::vector<ColumnRole>& roles, const IntervalChain& chain,
                            std::size_t first, std::size_t h, int interval, PeriodResult& result) {
    const auto hourOf = [&](int slot) {
        HourSeries series;
        series.counts.resize(h);
        for (std::size_t i = 0; i < h; ++i) series.counts[i] = chain.count(first + i, slot);
        return series;
    };
    HourTotals totals;
    HourSeries& all = totals.all;
    int64_t& heavyAll = totals.heavyAll;
    auto& movementHours = totals.movementHours;
    auto& approachHours = totals.approachHours;
    auto& approachHeavy = totals.approachHeavy;
    for (const ColumnRole& role : roles) {
        const HourSeries series = hourOf(role.slot);
        const int64_t volume = series.volume();
        if (role.dataType == DataType::Pedestrians && role.direction >= 0) {
            LegResult& leg = result.legs[static_cast<std::size_t>(role.direction)];
            leg.pedestrians = Clamp32(leg.pedestrians + volume);
            leg.pedestriansCounted = true;
            continue;
        }
        if (role.dataType == DataType::Bicycles && role.direction >= 0) {
            ApproachResult& approach = result.approaches[static_cast<std::size_t>(role.direction)];
            approach.bicycles = Clamp32(approach.bicycles + volume);
            approach.bicyclesCounted = true;
            continue;
        }
        if (role.dataType != DataType::Vehicles) continue;
        const bool heavy = role.set > 0;
        all.add(series);
        if (heavy) heavyAll += volume;
        if (role.direction < 0) continue;
        const auto d = static_cast<std::size_t>(role.direction);
        const auto t = static_cast<std::size_t>(role.turn);
        ApproachResult& approach = result.approaches[d];
        MovementResult& movement = approach.movements[t];
        const ButtonRecord* base = RecordOf(header, 0, role.button);
        if (movement.button == 0) {
            movement.button = role.button;
            movement.name = ButtonName(*base).trimmed();
        }
        ClassVolume cls;
        cls.set = role.set;
        cls.name = role.set == 0 ? QStringLiteral("Base") : [&] {
            const ButtonRecord* shift = RecordOf(header, 0, role.set);
            const QString name = shift != nullptr ? ButtonName(*shift).trimmed() : QString();
            return name.isEmpty() ? QStringLiteral("Set %1").arg(role.set) : name;
        }();
        cls.heavy = heavy;
        cls.volume = Clamp32(volume);
        cls.phf = PeakHourFactor(series, interval);
        movement.classes.push_back(cls);
        movementHours[d][t].add(series);
        approachHours[d].add(series);
        if (heavy) {
            movement.heavy = Clamp32(movement.heavy + volume);
            approachHeavy[d] += volume;
        }
    }
    return totals;
}

// The movements', approaches' and hour's volumes, PHF and heavy shares from the sums.
void TotalPeakHour(const StudyHeader& header, const HourTotals& totals, int interval, PeriodResult& result) {
    const auto& movementHours = totals.movementHours;
    const auto& approachHours = totals.approachHours;
    const auto& approachHeavy = totals.approachHeavy;
    const HourSeries& all = totals.all;
    const int64_t heavyAll = totals.heavyAll;
    for (std::size_t d = 0; d < kDirections; ++d) {
        ApproachResult& approach = result.approaches[d];
        // The approach takes its name from the first placed movement's button in button order.
        int firstButton = 0;
        for (std::size_t t = 0; t < kTurns; ++t) {
            MovementResult& movement = approach.movements[t];
            std::sort(movement.classes.begin(), movement.classes.end(),
                      [](const ClassVolume& a, const ClassVolume& b) { return a.set < b.set; });
            movement.volume = Clamp32(movementHours[d][t].volume());
            movement.phf = PeakHourFactor(movementHours[d][t], interval);
            movement.hvPercent = Share(movement.heavy, movement.volume);
            if (movement.button != 0 && (firstButton == 0 || movement.button < firstButton))
                firstButton = movement.button;
            result.legs[static_cast<std::size_t>(ExitLeg(static_cast<ApproachDirection>(d), static_cast<Turn>(t)))]
                .exiting += movement.volume;
        }
        if (firstButton != 0) {
            const QString name = ApproachNameOf(header, *RecordOf(header, 0, firstButton)).trimmed();
            if (!name.isEmpty()) approach.name = name;
        }
        approach.volume = Clamp32(approachHours[d].volume());
        approach.heavy = Clamp32(approachHeavy[d]);
        approach.phf = PeakHourFactor(approachHours[d], interval);
        approach.hvPercent = Share(approach.heavy, approach.volume);
        result.legs[static_cast<std::size_t>(EntryLeg(static_cast<ApproachDirection>(d)))].entering = approach.volume;
    }
    result.volume = Clamp32(all.volume());
    result.heavy = Clamp32(heavyAll);
    result.phf = PeakHourFactor(all, interval);
    result.hvPercent = Share(heavyAll, result.volume);
}

PeriodResult PeriodResultOf(const StudyHeader& header, const std::vector<ColumnRole>& roles, const IntervalChain& chain,
                            const IntervalSpans& spans, const PeakPeriod& period, int interval) {
    const std::size_t count = spans.vehicles.size();
    const std::size_t h = static_cast<std::size_t>(60 / interval);
    PeriodResult result;
    result.period = period;
    for (std::size_t d = 0; d < kDirections; ++d) {
        result.approaches[d].direction = static_cast<ApproachDirection>(d);
        result.approaches[d].name = DirectionCode(static_cast<ApproachDirection>(d));
        result.legs[d].leg = static_cast<ApproachDirection>(d);
    }
    int64_t periodTotal = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (spans.inPeriod(k, period)) periodTotal += spans.vehicles[k];
    result.periodTotal = Clamp32(periodTotal);

    const std::optional<std::size_t> best = BusiestHour(spans, period, h);
    if (!best) {
        result.periodTotal = 0;
        return result;
    }
    const std::size_t first = *best;
    result.covered = true;
    result.peakStart = QDateTimeFromDateTime(chain.startTime(first));
    result.peakEnd = result.peakStart.addSecs(3600);

    const HourTotals totals = AddColumnVolumes(header, roles, chain, first, h, interval, result);
    TotalPeakHour(header, totals, interval, result);
    return result;
}

// Whether a ticked vehicle column counts a shifted set whose shift key is set.
bool CountsAHeavyClass(const StudyHeader& header, const std::vector<ColumnRole>& roles) {
    return std::any_of(roles.begin(), roles.end(), [&](const ColumnRole& role) {
        if (role.dataType != DataType::Vehicles || role.set == 0) return false;
        const ButtonRecord* shift = RecordOf(header, 0, role.set);
        return shift != nullptr && shift->enabled != 0 &&
               (shift->type == kButtonShift || shift->type == kButtonShiftLock);
    });
}

// The directions by the lowest layout approach number of the vehicle and bicycle buttons on them.
std::array<ApproachDirection, kDirections> LayoutOrder(const StudyHeader& header,
                                                       const std::vector<ColumnRole>& roles) {
    std::array<int, kDirections> rank;
    rank.fill(std::numeric_limits<int>::max());
    for (const ColumnRole& role : roles) {
        if (role.direction < 0 || role.dataType == DataType::Pedestrians) continue;
        const ButtonRecord* base = RecordOf(header, 0, role.button);
        if (base == nullptr || base->approach == 0) continue;
        int& r = rank[static_cast<std::size_t>(role.direction)];
        r = std::min(r, static_cast<int>(base->approach));
    }
    std::array<ApproachDirection, kDirections> order{};
    for (int d = 0; d < kDirections; ++d) order[static_cast<std::size_t>(d)] = static_cast<ApproachDirection>(d);
    std::stable_sort(order.begin(), order.end(), [&](ApproachDirection a, ApproachDirection b) {
        return rank[static_cast<std::size_t>(a)] < rank[static_cast<std::size_t>(b)];
    });
    return order;
}

}  // namespace

StatusOr<PeakPeriodSummary> ComputePeakPeriods(const StudyHeader& header, const std::vector<ColumnItem>& columns,
                                               const IntervalChain& chain, const PeakPeriodList& periods,
                                               const CountedSpan& counted) {
    const int interval = chain.intervalMinutes();
    if (interval != kPeakIntervalMinutes)
        return Status(StatusCode::kInvalid, QStringLiteral("Peak hours are found on 15-minute counts (the counts given "
                                                           "are of %1 minutes).")
                                                .arg(interval));
    if (Status usable = CheckPeriodList(periods); !usable.ok()) return usable;
    PeakPeriodSummary summary;
    summary.intervalMinutes = interval;

    const std::vector<ColumnRole> roles = PlaceColumns(header, columns, chain, summary);
    summary.heavyCounted = CountsAHeavyClass(header, roles);
    summary.approachOrder = LayoutOrder(header, roles);
    const IntervalSpans spans = ReadIntervals(chain, roles, interval, counted, summary);
    SumOffPeak(spans, periods, summary);
    for (const PeakPeriod& period : periods)
        summary.periods.push_back(PeriodResultOf(header, roles, chain, spans, period, interval));
    return summary;
}

std::vector<IntervalVehicles> IntervalVehiclesOf(const StudyHeader& header, const std::vector<ColumnItem>& columns,
                                                 const IntervalChain& chain) {
    PeakPeriodSummary scratch;
    const std::vector<ColumnRole> roles = PlaceColumns(header, columns, chain, scratch);
    const CountedSpan whole{0, 0, 0};
    static_cast<void>(ReadIntervals(chain, roles, std::max(chain.intervalMinutes(), 1), whole, scratch));
    return std::move(scratch.intervals);
}

}  // namespace corvanta
