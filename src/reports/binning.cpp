#include "binning.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvanta {

namespace {

// Every time of a binning is held as a whole number of unit ticks (1/128 second) counted from
// midnight of the selection's first day. Stamps, whole-minute adjustments and typed selections
// all fall on ticks, so interval boundaries and presses compare exactly: a press at 07:15:00
// opens the 07:15 interval however the date-times were rounded on the way.
constexpr double kTicksPerDay = kSecondsPerDay / kSecondsPerTick;   // 11,059,200
constexpr int64_t kTicksPerMinute = 60 * 128;
// Tolerance of the comparisons with the selection start and the study start: 5e-6 day.
constexpr double kToleranceTicks = 5e-6 * kTicksPerDay;

enum class PressAction : uint8_t { None, Tally, Undo, Shift, ShiftLock };

// What a press of each button does, from the button's base-set record; buttons without an
// enabled record of one of the four types count nothing.
std::array<PressAction, 256> PressActions(const StudyHeader& header, int buttonCount) {
    std::array<PressAction, 256> actions{};
    for (int b = 1; b <= buttonCount; ++b) {
        const ButtonRecord* record = BaseRecord(header, b);
        if (record == nullptr || !record->enabled) continue;
        switch (record->type) {
        case kButtonTally: actions[static_cast<std::size_t>(b)] = PressAction::Tally; break;
        case kButtonUndo: actions[static_cast<std::size_t>(b)] = PressAction::Undo; break;
        case kButtonShift: actions[static_cast<std::size_t>(b)] = PressAction::Shift; break;
        case kButtonShiftLock: actions[static_cast<std::size_t>(b)] = PressAction::ShiftLock; break;
        default: break;
        }
    }
    return actions;
}

bool IsEndMarker(const TallyEvent& event) {
    return event.button == 0 && (event.keyCode == 16 || event.keyCode == 17 || event.keyCode == 18);
}

}  // namespace

void IntervalChain::Reset(int intervalMinutes, int buttonCount, std::size_t expectedIntervals) {
    intervalMinutes_ = intervalMinutes;
    buttonCount_ = buttonCount;
    slots_ = buttonCount * (buttonCount + 1);
    startTimes_.clear();
    counts_.clear();
    startTimes_.reserve(expectedIntervals);
    counts_.reserve(expectedIntervals * static_cast<std::size_t>(slots_));
}

void IntervalChain::Append(double startTime) {
    startTimes_.push_back(startTime);
    counts_.resize(counts_.size() + static_cast<std::size_t>(slots_), 0);
}

bool BinStudy(const StudySource& source, const BinSelection& selection, int intervalMinutes, IntervalChain& chain,
              QString* error) {
    auto refuse = [&](const QString& reason) {
        chain.Reset(0, 0, 0);
        if (error != nullptr) *error = reason;
        return false;
    };
    if (intervalMinutes < 1)
        return refuse(QStringLiteral("The interval must be a whole number of minutes, at least 1 (it is %1).")
                          .arg(intervalMinutes));
    if (!std::isfinite(selection.start) || !std::isfinite(selection.stop) || std::fabs(selection.start) > 3.0e6 ||
        std::fabs(selection.stop) > 3.0e6)
        return refuse(QStringLiteral("The start or stop of the selection is not a valid date and time."));

    const STUDY_DATA& study = source.study;
    const StudyHeader& header = study.header;
    const int buttonCount = std::min<int>(header.buttonCount, kMaxButtons);

    const double originDay = std::floor(selection.start);
    auto ticksOf = [originDay](double dateTime) { return std::llround((dateTime - originDay) * kTicksPerDay); };
    const int64_t selectionStart = ticksOf(selection.start);
    const int64_t selectionStop = ticksOf(selection.stop);
    const int64_t length = intervalMinutes * kTicksPerMinute;

    // The end of the first interval: the first multiple of the length, counted from midnight,
    // that is not within the tolerance of the selection start.
    int64_t boundary = 0;
    while (static_cast<double>(boundary) < static_cast<double>(selectionStart) + kToleranceTicks) boundary += length;

    // Every interval after the first starts on a boundary no later than the stop.
    const std::size_t intervals = 1 + (selectionStop >= boundary
                                           ? static_cast<std::size_t>((selectionStop - boundary) / length) + 1
                                           : 0);
    const std::size_t slotCount = static_cast<std::size_t>(buttonCount) * static_cast<std::size_t>(buttonCount + 1);
    if (intervals > kMaxChainCounters / std::max<std::size_t>(slotCount, 1))
        return refuse(QStringLiteral("The selection holds too many intervals (%1 of %2 minutes); choose a longer "
                                     "interval or a shorter selection.")
                          .arg(intervals)
                          .arg(intervalMinutes));

    chain.Reset(intervalMinutes, buttonCount, intervals);
    chain.Append(selection.start);
    auto appendAtBoundary = [&] {
        chain.Append(originDay + static_cast<double>(boundary) / kTicksPerDay);
        boundary += length;
    };

    // Study start and the stamp seconds it stands for: a video study counts from its video
    // start in interval time, any other from its start stamp's date-time.
    const bool video = header.videoMode == 1;
    const double studyStartDateTime =
        video ? header.videoStart : StampDateTime(study.startStamp, source.unit, selection.adjustmentMinutes);
    const int64_t studyStart = ticksOf(studyStartDateTime);
    const int64_t baseTicks = video ? 0 : static_cast<int64_t>(StampTicks(study.startStamp));

    // Leading gap: a selection that begins before the study gets its empty intervals.
    while (static_cast<double>(boundary) < static_cast<double>(studyStart) + kToleranceTicks && boundary <= selectionStop)
        appendAtBoundary();

    const std::array<PressAction, 256> actions = PressActions(header, buttonCount);
    int pendingShift = 0;   // a one-shot Shift waiting for the next tally
    int shiftLock = 0;      // the Shift Lock in force
    int lastTallySet = 0;   // the set the last tally counted in (read by an undo)
    bool undoArmed = false; // an undo may take back the last tally

    const EventList& events = source.events;
    for (std::size_t i = study.firstEvent; i < events.size(); ++i) {
        const TallyEvent& event = events[i];
        if (IsEndMarker(event)) break;
        const int64_t t = studyStart + (std::llround(event.seconds * 128.0) - baseTicks);
        if (t > selectionStop) break;
        if (static_cast<double>(t) < static_cast<double>(selectionStart) - kToleranceTicks) continue;
        while (t >= boundary) appendAtBoundary();

        const int button = event.button;
        if (button == 0 || button > buttonCount) continue;
        int32_t* counts = chain.lastCounts();
        switch (actions[static_cast<std::size_t>(button)]) {
        case PressAction::None: break;
        case PressAction::Tally: {
            undoArmed = true;
            int set = 0;
            if (pendingShift != 0) {
                set = pendingShift;
                pendingShift = 0;
            } else if (shiftLock != 0) {
                set = shiftLock;
            }
            ++counts[CounterSlot(button, set, buttonCount)];
            lastTallySet = set;
            break;
        }
        case PressAction::Undo: {
            if (!undoArmed) break;
            undoArmed = false;
            // The event before the undo press is the one it takes back.
            const int undone = i > 0 ? events[i - 1].button : 0;
            if (undone == 0 || undone > buttonCount) break;
            const int slot = CounterSlot(undone, lastTallySet, buttonCount);
            if (counts[slot] != 0) {
                --counts[slot];
            } else if (chain.size() > 1) {
                int32_t* previous = chain.previousCounts();
                if (previous[slot] > 0) --previous[slot];
            }
            break;
        }
        case PressAction::Shift:
            undoArmed = false;
            pendingShift = button;
            break;
        case PressAction::ShiftLock:
            undoArmed = false;
            shiftLock = shiftLock == button ? 0 : button;
            break;
        }
    }

    // Trailing gap: empty intervals up to the stop.
    while (boundary <= selectionStop) appendAtBoundary();
    return true;
}

}  // namespace corvanta
