#pragma once
// The shape of the day: vehicles per interval over a report's selection, stacked by approach,
// with each period's peak hour marked. This is the chart's content only, without drawing; the
// chart library paints it with Qt Charts on a report sheet, an image or an SVG file.

#include "peak_periods.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace corvanta {

// One stacked layer: an approach (or the vehicles that place on none), one value per interval.
struct VolumeChartSeries {
    QString name;                 // "Northbound" as the layout names it, "NB", or "Other"
    std::vector<int32_t> values;  // one per interval of the chart
};

// A marked peak hour, in minutes from midnight of the chart's first day.
struct VolumeChartBand {
    QString label;  // "AM 07:30-08:30"
    double fromMinute = 0;
    double toMinute = 0;
};

// Everything the chart shows. Times are minutes from midnight of the first interval's day, so a
// selection past midnight runs on past 1440.
struct VolumeChartModel {
    QString title;                          // "Vehicles per 15 minutes"
    QString timeTitle;                      // the time axis: "Interval start"
    std::vector<double> starts;             // interval k runs from starts[k] ...
    std::vector<double> ends;               // ... to ends[k]
    std::vector<VolumeChartSeries> series;  // bottom of the stack first
    std::vector<VolumeChartBand> peaks;     // in period order
    int32_t highestTotal = 0;               // the tallest stack

    bool empty() const { return starts.empty(); }
};

// The chart of `summary`: its intervals, one layer per approach that has vehicles in any interval
// (NB, SB, EB, WB, named as the layout names them), a last layer "Other" for vehicles that place
// on no approach when there are any, and a band for each counted period's peak hour.
VolumeChartModel VolumeChartOf(const PeakPeriodSummary& summary);

}  // namespace corvanta
