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
constexpr double kTicksPerDay = kSecondsPerDay / kSecondsPerTick;  // 11,059,200
constexpr int64_t kTicksPerMinute = int64_t{60} * 128;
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
            case kButtonTally:
                actions[static_cast<std::size_t>(b)] = PressAction::Tally;
                break;
            case kButtonUndo:
                actions[static_cast<std::size_t>(b)] = PressAction::Undo;
                break;
            case kButtonShift:
                actions[static_cast<std::size_t>(b)] = PressAction::Shift;
                break;
            case kButtonShiftLock:
                actions[static_cast<std::size_t>(b)] = PressAction::ShiftLock;
                break;
            default:
                break;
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

namespace {

// A selection's times in ticks from midnight of its first day, and the intervals it asks for.
struct BinFrame {
    double originDay = 0;
    int64_t selectionStart = 0;
    int64_t selectionStop = 0;
    int64_t length = 0;         // of one interval
    int64_t firstBoundary = 0;  // the end of the first interval
    std::size_t intervals = 0;

    int64_t TicksOf(double dateTime) const { return std::llround((dateTime - originDay) * kTicksPerDay); }
};

// Whether the selection can be binned at `intervalMinutes`: kInvalid, saying why, when it cannot.
Status CheckBinSelection(const BinSelection& selection, int intervalMinutes) {
    if (intervalMinutes < 1)
        return Status(StatusCode::kInvalid,
                      QStringLiteral("The interval must be a whole number of minutes, at least 1 (it is %1).")
                          .arg(intervalMinutes));
    if (!std::isfinite(selection.start) || !std::isfinite(selection.stop) || std::fabs(selection.start) > 3.0e6 ||
        std::fabs(selection.stop) > 3.0e6)
        return Status(StatusCode::kInvalid,
                      QStringLiteral("The start or stop of the selection is not a valid date and time."));
    return Status::Ok();
}

BinFrame FrameOf(const BinSelection& selection, int intervalMinutes) {
    BinFrame frame;
    frame.originDay = std::floor(selection.start);
    frame.selectionStart = frame.TicksOf(selection.start);
    frame.selectionStop = frame.TicksOf(selection.stop);
    frame.length = intervalMinutes * kTicksPerMinute;

    // The end of the first interval: the first multiple of the length, counted from midnight,
    // that is not within the tolerance of the selection start (boundaries are whole ticks: past
    // the start and the tolerance means past the start and the tolerance's whole ticks).
    const int64_t boundary =
        SecondIntervalStart(frame.selectionStart + static_cast<int64_t>(kToleranceTicks), frame.length);
    frame.firstBoundary = boundary;

    // Every interval after the first starts on a boundary no later than the stop.
    frame.intervals = 1 + (frame.selectionStop >= boundary
                               ? static_cast<std::size_t>((frame.selectionStop - boundary) / frame.length) + 1
                               : 0);
    return frame;
}

}  // namespace

// Fills an interval chain in time order: the empty intervals before the study, the study's
// presses (with the shift and undo state they carry), the empty intervals up to the stop.
class BinningPass {
public:
    BinningPass(IntervalChain& chain, const BinFrame& frame, int buttonCount)
        : chain_(chain), frame_(frame), boundary_(frame.firstBoundary), buttonCount_(buttonCount) {}

    // The first interval, at the selection start.
    void Begin(double selectionStart, int intervalMinutes) {
        chain_.Reset(intervalMinutes, buttonCount_, frame_.intervals);
        chain_.Append(selectionStart);
    }
    // Leading gap: a selection that begins before the study gets its empty intervals.
    void AppendEmptyBefore(int64_t studyStart) {
        while (static_cast<double>(boundary_) < static_cast<double>(studyStart) + kToleranceTicks &&
               boundary_ <= frame_.selectionStop)
            AppendAtBoundary();
    }
    void CountPresses(const StudySource& source, int64_t studyStart, int64_t baseTicks);
    // Trailing gap: empty intervals up to the stop.
    void AppendEmptyToStop() {
        while (boundary_ <= frame_.selectionStop) AppendAtBoundary();
    }

private:
    void AppendAtBoundary() {
        chain_.Append(frame_.originDay + static_cast<double>(boundary_) / kTicksPerDay);
        boundary_ += frame_.length;
    }
    void ApplyPress(PressAction action, const EventList& events, std::size_t i);

    IntervalChain& chain_;
    const BinFrame& frame_;
    int64_t boundary_;  // the start of the next interval
    const int buttonCount_;

    int pendingShift_ = 0;    // a one-shot Shift waiting for the next tally
    int shiftLock_ = 0;       // the Shift Lock in force
    int lastTallySet_ = 0;    // the set the last tally counted in (read by an undo)
    bool undoArmed_ = false;  // an undo may take back the last tally
};

// Presses are scanned from the study's first event on, into the following studies, until an end
// marker or a press after the stop; each is counted in the interval it falls in.
void BinningPass::CountPresses(const StudySource& source, int64_t studyStart, int64_t baseTicks) {
    const std::array<PressAction, 256> actions = PressActions(source.study.header, buttonCount_);
    const EventList& events = source.events;
    for (std::size_t i = source.study.firstEvent; i < events.size(); ++i) {
        const TallyEvent& event = events[i];
        if (IsEndMarker(event)) break;
        const int64_t t = studyStart + (std::llround(event.seconds * 128.0) - baseTicks);
        if (t > frame_.selectionStop) break;
        if (static_cast<double>(t) < static_cast<double>(frame_.selectionStart) - kToleranceTicks) continue;
        while (t >= boundary_) AppendAtBoundary();

        const int button = event.button;
        if (button == 0 || button > buttonCount_) continue;
        ApplyPress(actions[static_cast<std::size_t>(button)], events, i);
    }
}

// What the press of event `i` does to the last interval's counters and to the shift state.
void BinningPass::ApplyPress(PressAction action, const EventList& events, std::size_t i) {
    const int button = events[i].button;
    int32_t* counts = chain_.lastCounts();
    switch (action) {
        case PressAction::None:
            break;
        case PressAction::Tally: {
            undoArmed_ = true;
            int set = 0;
            if (pendingShift_ != 0) {
                set = pendingShift_;
                pendingShift_ = 0;
            } else if (shiftLock_ != 0) {
                set = shiftLock_;
            }
            ++counts[CounterSlot(button, set, buttonCount_)];
            lastTallySet_ = set;
            break;
        }
        case PressAction::Undo: {
            if (!undoArmed_) break;
            undoArmed_ = false;
            // The event before the undo press is the one it takes back.
            const int undone = i > 0 ? events[i - 1].button : 0;
            if (undone == 0 || undone > buttonCount_) break;
            const int slot = CounterSlot(undone, lastTallySet_, buttonCount_);
            if (counts[slot] != 0) {
                --counts[slot];
            } else if (chain_.size() > 1) {
                int32_t* previous = chain_.previousCounts();
                if (previous[slot] > 0) --previous[slot];
            }
            break;
        }
        case PressAction::Shift:
            undoArmed_ = false;
            pendingShift_ = button;
            break;
        case PressAction::ShiftLock:
            undoArmed_ = false;
            shiftLock_ = shiftLock_ == button ? 0 : button;
            break;
    }
}

std::size_t MaxChainIntervals(int buttonCount) {
    const int buttons = std::min(buttonCount, kMaxButtons);
    const std::size_t slotCount = static_cast<std::size_t>(buttons) * static_cast<std::size_t>(buttons + 1);
    return kMaxChainCounters / std::max<std::size_t>(slotCount, 1);
}

std::vector<int64_t> IntervalStartMinutes(int64_t firstMinute, int64_t lastMinute, int intervalMinutes) {
    constexpr auto kDay = static_cast<int64_t>(kMinutesPerDay);
    const int64_t midnight = firstMinute - (firstMinute % kDay + kDay) % kDay;
    std::vector<int64_t> starts{firstMinute};
    for (int64_t b = midnight + SecondIntervalStart(firstMinute - midnight, intervalMinutes); b <= lastMinute;
         b += intervalMinutes)
        starts.push_back(b);
    return starts;
}

Status BinStudy(const StudySource& source, const BinSelection& selection, int intervalMinutes, IntervalChain& chain) {
    auto refuse = [&](const QString& reason) {
        chain.Reset(0, 0, 0);
        return Status(StatusCode::kInvalid, reason);
    };
    if (const Status usable = CheckBinSelection(selection, intervalMinutes); !usable.ok())
        return refuse(usable.message());

    const STUDY_DATA& study = source.study;
    const StudyHeader& header = study.header;
    const int buttonCount = std::min<int>(header.buttonCount, kMaxButtons);

    const BinFrame frame = FrameOf(selection, intervalMinutes);
    if (frame.intervals > MaxChainIntervals(buttonCount))
        return refuse(QStringLiteral("The selection holds too many intervals (%1 of %2 minutes); choose a longer "
                                     "interval or a shorter selection.")
                          .arg(frame.intervals)
                          .arg(intervalMinutes));

    // Study start and the stamp seconds it stands for: a video study counts from its video
    // start in interval time, any other from its start stamp's date-time.
    const bool video = header.videoMode == 1;
    const double studyStartDateTime =
        video ? header.videoStart : StampDateTime(study.startStamp, source.unit, selection.adjustmentMinutes);
    const int64_t studyStart = frame.TicksOf(studyStartDateTime);
    const int64_t baseTicks = video ? 0 : static_cast<int64_t>(StampTicks(study.startStamp));

    BinningPass pass(chain, frame, buttonCount);
    pass.Begin(selection.start, intervalMinutes);
    pass.AppendEmptyBefore(studyStart);
    pass.CountPresses(source, studyStart, baseTicks);
    pass.AppendEmptyToStop();
    return Status::Ok();
}

}  // namespace corvanta
