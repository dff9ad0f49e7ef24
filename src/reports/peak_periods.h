#pragma once
// Peak periods and the design figures of a turning-movement count: named periods of the day
// (AM, Midday, PM), each period's peak hour found on the vehicle total, and within that same hour
// every movement's volume per class, the PHF and heavy-vehicle share of each movement, approach
// and the intersection, the volume leaving by each leg, pedestrians per crosswalk and bicycles
// per approach. Movements are placed on the four approaches by the UTDF field assignment, so a
// layout that exports to UTDF is fully placed; buttons that place nowhere are named.
//
// Widget-free: the summary page, the intersection diagram, the volume chart, the text and CSV
// forms all draw from the PeakPeriodSummary built here.

#include "binning.h"
#include "columns.h"
#include "export.h"
#include "status.h"
#include "study_header.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace corvanta {

// A named period of the day: from `fromMinute` up to (not including) `toMinute`, in minutes
// after midnight, 0 <= fromMinute < toMinute <= 1440. On a selection of several days the period
// is the same time of every day.
struct PeakPeriod {
    QString name;
    int fromMinute = 0;
    int toMinute = 0;

    bool operator==(const PeakPeriod&) const = default;
};
using PeakPeriodList = std::vector<PeakPeriod>;

// "AM" 06:00-10:00, "Midday" 10:00-15:00, "PM" 15:00-19:00.
PeakPeriodList DefaultPeakPeriods();

// Reads "AM=06:00-10:00,PM=15:00-19:00": comma-separated NAME=HH:MM-HH:MM items (blanks around
// the parts ignored; "24:00" allowed as an end). Refused, with a message naming the item, for an
// empty list, a missing or duplicated name, a time that is not HH:MM of a day, an end not after
// its start, and periods that overlap (kInvalid). The periods come in the order given.
StatusOr<PeakPeriodList> ParsePeakPeriods(const QString& text);
// A stored list of periods as a report uses it: the default periods when the text no longer reads
// (a settings file edited by hand).
PeakPeriodList PeakPeriodsOrDefault(const QString& stored);
// The list as ParsePeakPeriods reads it ("AM=06:00-10:00,Midday=10:00-15:00,PM=15:00-19:00").
QString PeakPeriodsText(const PeakPeriodList& periods);
// Whether a list of periods can be used: kInvalid, saying what is wrong, for no period, a missing
// or duplicated name, a period not within one day or not ending after it starts, an overlap.
Status CheckPeriodList(const PeakPeriodList& periods);

// The four approaches by direction of travel (the UTDF order), and the legs they enter by:
// northbound traffic enters by the south leg.
enum class ApproachDirection : int { North = 0, South = 1, East = 2, West = 3 };
constexpr int kDirections = 4;
// Movements of an approach, in UTDF order.
enum class Turn : int { Left = 0, Through = 1, Right = 2 };
constexpr int kTurns = 3;

// "NB", "SB", "EB", "WB".
QString DirectionCode(ApproachDirection direction);
// The leg traffic of `direction` enters by ("South" for northbound) and the leg a turn leaves by
// (northbound through leaves by the north leg, left by the west, right by the east): the legs
// are named by the same ApproachDirection values, North being the north leg.
ApproachDirection EntryLeg(ApproachDirection direction);
ApproachDirection ExitLeg(ApproachDirection direction, Turn turn);

// The volume of one class of a movement: the base set or one shifted set.
struct ClassVolume {
    int set = 0;         // 0 the base set, s the shifted set of button s
    QString name;        // the base set: "Base"; a shifted set: its shift button's name ("Trucks")
    bool heavy = false;  // a shifted set of a vehicle button
    int32_t volume = 0;  // in the peak hour
    double phf = 0;      // V / (4 x V15max) over the peak hour; 0 for no volume
};

// One placed vehicle movement in a period's peak hour. All classes counted.
struct MovementResult {
    int button = 0;                    // 1-based base-set button; 0: no button places here
    QString name;                      // the button's name as the layout gives it ("Left")
    int32_t volume = 0;                // every class
    int32_t heavy = 0;                 // the heavy classes
    double phf = 0;                    // over every class; 0 for no volume
    double hvPercent = 0;              // 100 x heavy / volume; 0 for no volume
    std::vector<ClassVolume> classes;  // the base set first, then the shifted sets in set order
};

// One approach (direction of travel) in a period's peak hour.
struct ApproachResult {
    ApproachDirection direction = ApproachDirection::North;
    // The approach name as the layout gives it (the first placed button's approach), or the
    // direction's code ("NB") when its buttons have none.
    QString name;
    std::array<MovementResult, kTurns> movements;  // left, through, right
    int32_t volume = 0;                            // the three movements
    int32_t heavy = 0;
    double phf = 0;
    double hvPercent = 0;
    int32_t bicycles = 0;          // bicycle buttons of this approach
    bool bicyclesCounted = false;  // a bicycle button places on this approach
};

// One leg of the intersection in a period's peak hour.
struct LegResult {
    ApproachDirection leg = ApproachDirection::North;  // North: the north leg
    int32_t entering = 0;                              // the approach that enters by this leg
    int32_t exiting = 0;                               // the movements that leave by it
    int32_t pedestrians = 0;                           // pedestrian buttons of this leg's crosswalk
    bool pedestriansCounted = false;                   // a pedestrian button places on this crosswalk
};

// One period's figures.
struct PeriodResult {
    PeakPeriod period;
    // The selection holds at least one whole hour of whole intervals inside the period; every
    // figure below is zero otherwise (the period prints "not counted").
    bool covered = false;
    QDateTime peakStart;      // the peak hour's first interval's start
    QDateTime peakEnd;        // one hour later
    int32_t periodTotal = 0;  // vehicles in every interval of the period
    int32_t volume = 0;       // vehicles in the peak hour (the intersection)
    int32_t heavy = 0;
    double phf = 0;  // the intersection's PHF over the peak hour
    double hvPercent = 0;
    std::array<ApproachResult, kDirections> approaches;  // NB, SB, EB, WB
    std::array<LegResult, kDirections> legs;             // North, South, East, West
};

// Vehicles of one interval by approach, for the chart of the day.
struct IntervalVehicles {
    // The interval's start as the study's local date and time of day. Kept apart, not as a
    // QDateTime: a local QDateTime looks the time zone up each time it is made, which a study of
    // a hundred thousand one-minute intervals would pay a hundred thousand times.
    QDate date;
    QTime time;
    int minutes = 0;  // the interval's length (shorter for a first interval off a boundary)
    std::array<int32_t, kDirections> byApproach = {};  // NB, SB, EB, WB
    int32_t unplaced = 0;                              // vehicle buttons that place on no approach
    int32_t total = 0;
};

// Peak hours and PHF are always found on 15-minute counts, whatever interval the tables use: one
// definition for the engineer's pages, the periods export and the library.
constexpr int kPeakIntervalMinutes = 15;

// The time a count ran within its selection, as date-times: from the later of the selection's
// start and the study's start to the earlier of the selection's end and the study's stop.
// Partial intervals at either end count only by their time inside it.
struct CountedSpan {
    double start = 0;
    double stop = 0;
    // The end of the selection's last minute: an interval that runs past it is not whole.
    double selectionStop = 0;
};
CountedSpan CountedSpanOf(const StudySource& source, const BinSelection& selection);

// Everything the engineer's pages show.
struct PeakPeriodSummary {
    int intervalMinutes = 15;  // of `intervals` (the tables' interval); peaks are always 15-minute
    // Whether the layout counts a heavy class: an enabled Shift or Shift Lock and a ticked vehicle
    // column of a shifted set. Without one, every HV% is "n/a" rather than 0.
    bool heavyCounted = false;
    // The approaches in the layout's order (by the approach number of their buttons; directions no
    // button places on last): every page and the export list them so.
    std::array<ApproachDirection, kDirections> approachOrder = {ApproachDirection::North, ApproachDirection::South,
                                                                ApproachDirection::East, ApproachDirection::West};
    std::vector<PeriodResult> periods;  // in the order of the period list
    // Vehicles outside every period per hour of selection outside them; offPeakHours 0 when the
    // selection lies wholly inside the periods.
    double offPeakHourly = 0;
    double offPeakHours = 0;
    int32_t offPeakVolume = 0;
    // Ticked buttons (base-set names, in button order) that place on no approach or crosswalk.
    QStringList unplaced;
    std::vector<IntervalVehicles> intervals;  // every interval of the selection, in order
};

// The approaches of `period` in the summary's layout order.
std::array<ApproachResult, kDirections> ApproachesInLayoutOrder(const PeakPeriodSummary& summary,
                                                                const PeriodResult& period);

// Printed forms shared by the summary page, the diagram, the text lines and the CSV.
// The peak hour as "07:15-08:15" (`dash` between the two); empty for a period not counted.
QString PeakHourText(const PeriodResult& period, QChar dash = u'-');
// A PHF with two decimals ("0.94"), "-" when there was no volume to take it from.
QString PhfText(double phf, int32_t volume, const QString& decimalSeparator);
// A heavy-vehicle share with one decimal ("3.8"), "-" when there was no volume, "n/a" when the
// layout counts no heavy class.
QString HvText(double hvPercent, int32_t volume, const QString& decimalSeparator, bool heavyCounted);
// "n/a": the heavy-vehicle share of a count without a heavy class.
QString HvNotCountedText();
// The words of the engineer's pages: "All vehicles" (every class), "Cars (base class)" (the
// base set, which the tables call "Vehicles"), and "PHF from 15-minute counts".
QString AllVehiclesText();
QString BaseClassText();
QString PhfBasisText();
// "not counted": what a period the selection does not cover prints.
QString NotCountedText();

// Computes the summary of `chain` (a 15-minute binning of the study of `header`) from the ticked
// `columns` and `periods` (as ParsePeakPeriods accepts them); `counted` is the time the count ran
// (CountedSpanOf), by which the off-peak hours are measured.
//
// Vehicles are the columns of data type 1 (0 read as 1) in every set; the heavy ones are those in
// a shifted set. A period's peak hour is its first window with the greatest vehicle total among
// the runs of four consecutive whole 15-minute intervals (an interval cut short by the
// selection's start or end is not whole) that lie inside the period; PHF = V / (4 x V15max).
// Refused for a chain of another interval and for periods ParsePeakPeriods would refuse.
StatusOr<PeakPeriodSummary> ComputePeakPeriods(const StudyHeader& header, const std::vector<ColumnItem>& columns,
                                               const IntervalChain& chain, const PeakPeriodList& periods,
                                               const CountedSpan& counted);

// Vehicles of every interval of `chain` by approach, at the chain's own interval (the chart's).
std::vector<IntervalVehicles> IntervalVehiclesOf(const StudyHeader& header, const std::vector<ColumnItem>& columns,
                                                 const IntervalChain& chain);

// The summary of `source`'s study for the selection `selection` binned as `tables` (the tables'
// interval, which the chart's intervals keep): the peaks from a 15-minute binning of the same
// selection (`tables` itself when it is one). Refused for tables whose interval does not divide an
// hour (the chart's bars would not meet the quarter hours), what the binning refuses and what
// ComputePeakPeriods refuses.
StatusOr<PeakPeriodSummary> PeakPeriodsOfTables(const StudySource& source, const BinSelection& selection,
                                                const std::vector<ColumnItem>& columns, const IntervalChain& tables,
                                                const PeakPeriodList& periods);

// The summary of the selection of `request` (its from, to, adjustment, interval and ticked
// columns) for `source`'s study: bins it and computes. Refused for what the binning refuses, a
// missing date, a stop before the start, and what ComputePeakPeriods refuses.
StatusOr<PeakPeriodSummary> PeakPeriodsOfSelection(const StudySource& source, const ExportRequest& request,
                                                   const PeakPeriodList& periods);

}  // namespace corvanta
