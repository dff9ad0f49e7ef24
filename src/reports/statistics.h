#pragma once
// Statistics of a report run: totals per column, approach and data type, the peak hour and peak
// hour factor (PHF) of each, percentages, the display formats of these values, and the rule for
// when the peak rows are printed.

#include "binning.h"
#include "columns.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvanta {

// Number of groups: 0 stands for all columns together, 1..4 for a mapped data type.
constexpr int kStatisticGroups = 5;

// The peak values of one group, column or page; all zero until a peak is found.
struct PeakValues {
    int32_t peakTotal = 0;        // sum of the best window
    double peakStart = 0;         // start time of the window's first interval
    int32_t peakMaxInterval = 0;  // largest single-interval sum of the group inside the window
    float peakHourFactor = 0;     // peakTotal / (H * peakMaxInterval), 0 when peakMaxInterval is 0

    bool operator==(const PeakValues&) const = default;
};
using GroupPeaks = std::array<PeakValues, kStatisticGroups>;

// Window length of the peak hour in intervals: 60 div the interval length (0 for an interval
// above 60 or below 1, which has no peak hour).
int PeakWindowLength(int intervalMinutes);

// One column of a peak-hour search: its counter slot and the group it counts to besides group 0
// (0: group 0 only, as for a search over one column or one page).
struct PeakColumn {
    int slot = 0;
    int group = 0;
};

// The first interval a peak window may start at: 1 when the chain's first interval starts off an
// interval boundary (a selection that starts at 07:07 makes a short 07:07-07:15 interval, which
// is not a whole interval), else 0.
std::size_t FirstWholeInterval(const IntervalChain& chain);

// The peak hour of each group over `chain`: every run of H consecutive intervals from
// FirstWholeInterval(chain) on is a window, stepping one interval at a time; a group's peak is
// its first window with the greatest positive sum. Fewer than H such intervals, H below 1, or a
// group that never counts leaves the group's values zero. Linear in intervals x columns, with a
// ring of H sums per group.
GroupPeaks FindPeakHour(const IntervalChain& chain, std::span<const PeakColumn> columns, int windowLength);

// Total and peak values of one group's columns in one approach.
struct ApproachStatistic {
    int32_t total = 0;
    PeakValues peak;
};

// The statistics of a report run (page values are added by the report pages).
struct ReportStatistics {
    std::array<int32_t, kStatisticGroups> typeTotals = {};  // index = group
    GroupPeaks typePeaks = {};
    // approachStats[group][approach]; group 0 holds all data types of the approach.
    std::array<std::array<ApproachStatistic, kApproachLists>, kStatisticGroups> approachStats = {};
};

// The intersection, column and approach passes: type totals and peaks over every column (each in
// its mapped type's group), each column's total and own peak values (written into `columns`),
// and per approach list the totals and peaks of groups 0..4.
ReportStatistics ComputeReportStatistics(const IntervalChain& chain, ReportColumns& columns,
                                         const MappedDataTypes& mapped, int windowLength);

// A percentage: 100 * n / d in extended precision when d >= 1; otherwise the integer 0, which
// prints without a decimal.
struct Percentage {
    long double value = 0;
    bool integerZero = true;  // the denominator was below 1
};
Percentage Percent(long double n, long double d);

// The system's decimal separator (the default locale's).
QString SystemDecimalSeparator();

// Display formats. `decimalSeparator` is the separator to print (normally the system's).
// "##0.0": one decimal, at least one digit before the separator, halves rounded away from 0.
QString FormatOneDecimal(long double value, const QString& decimalSeparator);
QString FormatPercentage(const Percentage& percentage, const QString& decimalSeparator);
// A peak hour's start as hh:nn, "-" when there is no peak (peakTotal 0).
QString FormatPeakHour(const PeakValues& peak);
// The PHF with `decimals` decimals (1 "##0.0", 2 or 3), "-" when there is no peak (peakTotal 0).
QString FormatPeakHourFactor(const PeakValues& peak, const QString& decimalSeparator, int decimals = 1);

// Whether a report prints its "Peak Hour" and "Peak Total" rows, and its "Peak Factor (PHF)" row.
struct PeakRows {
    bool peak = false;
    bool factor = false;

    bool operator==(const PeakRows&) const = default;
};
// Peak rows need an interval of 1..60 minutes that divides 60, the Peak Hour option, and a chain
// of at least one window; the PHF row also needs the PHF option and an interval below 60.
PeakRows PeakRowsShown(int intervalMinutes, bool peakOption, bool peakHourFactorOption, std::size_t intervals);

}  // namespace corvanta
