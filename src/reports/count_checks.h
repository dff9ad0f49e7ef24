#pragma once
// Count checks: what an engineer looks at before designing with a count. One study is checked
// and the findings come back in time order, each with a stable code, a severity, the time it
// concerns and a sentence to show the user:
//
//   gap       no vehicle press for GapMinutes (15) whole clock minutes or more while the study runs
//   stuck     a vehicle movement at zero for StuckMinutes (60) minutes or more while the other
//             vehicle movements of its approach counted StuckApproachVehicles (50) or more then
//   spike     a movement's 15-minute interval over SpikeRatio (3) times the median of the eight
//             intervals around it and over SpikeVehicles (30) vehicles
//   low-phf   a peak period whose intersection PHF, to two decimals, is below LowPhf (0.70)
//   partial   a first or last 15-minute interval cut short by the study's start or stop (info)
//   weekend   a study made on a Saturday or Sunday (info)
//   damaged   each reading warning of the study file
//
// Gap and stuck look at 1-minute intervals (whole clock minutes: a gap of 15 minutes is 15 clock
// minutes without a press, so two presses 15:59 apart may or may not make one, depending on where
// the minutes fall); spike and low-phf at 15-minute intervals, the field's unit and the peak
// periods' own. Vehicles are the buttons of data type 1 (unassigned counts as 1), a movement is a
// base-set button with every shifted class of it, its approach the base-set button's.
//
// Widget-free; the window and corvanta-cli both show what this returns.

#include "binning.h"
#include "peak_periods.h"
#include "settings.h"
#include "status.h"
#include "study_message.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace corvanta {

enum class FindingSeverity { Warning, Info };
// "warning", "info".
QString SeverityText(FindingSeverity severity);

struct CountFinding {
    QString code;  // "gap", "stuck", "spike", "low-phf", "partial", "weekend", "damaged"
    FindingSeverity severity = FindingSeverity::Warning;
    QDateTime start;  // local date-time of the study
    QDateTime end;    // where the finding spans a time; invalid for one that does not (weekend, damaged)
    QString message;  // one sentence in the user's words

    bool operator==(const CountFinding&) const = default;
};

// The binnings the checks run on.
constexpr int kGapCheckIntervalMinutes = 1;
constexpr int kSpikeCheckIntervalMinutes = kPeakIntervalMinutes;

// The findings of `source`'s study over its whole time (the study's start to its stop, to the
// minute), with `periods` for low-phf (the report's periods: PeakPeriodsOrDefault of the report
// options), `thresholds` from the settings, and the file's reading warnings (OpenedStudyFile's
// `warnings`), one `damaged` finding each at the study's start. Sorted by start; findings of the
// same start come damaged, weekend, partial, gap, stuck, spike, low-phf. Refused (kInvalid) for what the binning or the
// peak periods refuse (a study too long to bin by minutes, periods that do not read).
StatusOr<std::vector<CountFinding>> CheckCount(const StudySource& source, const PeakPeriodList& periods,
                                               const CheckSettings& thresholds, const StudyMessages& fileWarnings);

}  // namespace corvanta
