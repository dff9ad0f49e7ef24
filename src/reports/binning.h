#pragma once
// Interval binning: the key presses of one study become consecutive counting intervals of a
// chosen length between a chosen start and stop, with one counter per button and button set in
// every interval. Reports, the standard CSV exports and the UTDF export all read counts from the
// chain built here.

#include "status.h"
#include "study_data.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace corvanta {

// A sum of counts as the 32-bit cells of the tables hold it, held at the ends rather than wrapped.
inline int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// One study with what its reports and exports read around it: the unit data (unit information,
// start-time override, main header) and the whole event list (a study's scan runs on into the
// studies that follow it). The referenced objects must outlive the run that uses this.
struct StudySource {
    const UnitData& unit;
    const EventList& events;
    const STUDY_DATA& study;
};

// The part of a study a report or export uses. `start` and `stop` are date-times (days since
// 30 December 1899) that already include the adjustment; `adjustmentMinutes` shifts the study's
// own times the same way (the date-time of every stamp moves by it).
struct BinSelection {
    double start = 0;
    double stop = 0;
    int adjustmentMinutes = 0;
};

// Counter slot of a button (1-based) in a button set (0 the base set, s the shifted set of
// button s) for a study of `buttonCount` buttons.
constexpr int CounterSlot(int button, int set, int buttonCount) { return (button - 1) + buttonCount * set; }

// The interval chain of one binning: interval k starts at startTime(k) and holds
// slotsPerInterval() counters. All counters live in one contiguous array, interval after
// interval, so the chain is a few allocations whatever its length.
class IntervalChain {
public:
    IntervalChain() = default;

    int intervalMinutes() const { return intervalMinutes_; }
    int buttonCount() const { return buttonCount_; }
    // buttonCount * (buttonCount + 1): every slot a study of that many buttons can count in.
    int slotsPerInterval() const { return slots_; }

    std::size_t size() const { return startTimes_.size(); }
    bool empty() const { return startTimes_.empty(); }

    double startTime(std::size_t k) const { return startTimes_[k]; }
    // The counters of interval k, indexed by slot.
    std::span<const int32_t> counts(std::size_t k) const {
        return {counts_.data() + k * static_cast<std::size_t>(slots_), static_cast<std::size_t>(slots_)};
    }
    // The counter of interval k at `slot`; 0 for a slot outside 0..slotsPerInterval() - 1.
    int32_t count(std::size_t k, int slot) const {
        return slot >= 0 && slot < slots_
                   ? counts_[k * static_cast<std::size_t>(slots_) + static_cast<std::size_t>(slot)]
                   : 0;
    }

private:
    friend Status BinStudy(const StudySource&, const BinSelection&, int, IntervalChain&);
    friend class BinningPass;  // BinStudy's filling of the chain
    void Reset(int intervalMinutes, int buttonCount, std::size_t expectedIntervals);
    void Append(double startTime);
    int32_t* lastCounts() { return counts_.data() + (size() - 1) * static_cast<std::size_t>(slots_); }
    int32_t* previousCounts() { return counts_.data() + (size() - 2) * static_cast<std::size_t>(slots_); }

    int intervalMinutes_ = 0;
    int buttonCount_ = 0;
    int slots_ = 0;
    std::vector<double> startTimes_;
    std::vector<int32_t> counts_;
};

// The largest number of counters one chain may hold (256 MB); a selection that needs more is
// refused rather than exhausting memory.
constexpr std::size_t kMaxChainCounters = std::size_t{64} << 20;

// The most intervals one chain of a study with `buttonCount` buttons may hold: kMaxChainCounters
// over the counters of one interval (a slot per button of every set).
std::size_t MaxChainIntervals(int buttonCount);

// Where the second interval of a binning begins when the first begins at `start`: the first whole
// multiple of `length` after `start`, both counted from midnight of the first day in one unit
// (ticks, minutes); every later interval begins `length` after the one before. `length` >= 1.
constexpr int64_t SecondIntervalStart(int64_t start, int64_t length) {
    const int64_t whole = start >= 0 ? start / length : -((-start + length - 1) / length);  // rounded down
    return (whole + 1) * length;
}

// The start minutes of BinStudy's intervals of `intervalMinutes` (>= 1) from `firstMinute` to
// `lastMinute`, minutes counted as date-times are (from midnight of 30 December 1899): the first
// at `firstMinute`, the others on whole multiples of the interval from its midnight.
std::vector<int64_t> IntervalStartMinutes(int64_t firstMinute, int64_t lastMinute, int intervalMinutes);

// Bins the study of `source` into `chain` (its previous contents are replaced).
//
// Intervals: the first starts at selection.start, every later one on a whole multiple of
// `intervalMinutes` counted from midnight of selection.start's day; empty intervals fill the
// time before the study starts and after its last press up to selection.stop. Presses are
// scanned from the study's first event on, into the following studies, until an end marker
// (Stop, time-out, connection to the PC) or a press after selection.stop. A press counts by
// its button's base-set record: Tally, Undo Last Tally, Shift and Shift Lock; see the .cpp.
//
// Fails (kInvalid, with `chain` emptied) when intervalMinutes is below 1, a selection value is
// not a finite date-time, or the selection would need more than kMaxChainCounters counters.
Status BinStudy(const StudySource& source, const BinSelection& selection, int intervalMinutes, IntervalChain& chain);

}  // namespace corvanta
