#pragma once
// Peak-period summaries built by hand for the drawing tests: the figures of an intersection as an
// engineer would write them down, with entering and leaving totals worked out from the movements.

#include "peak_periods.h"

#include <array>

namespace corvanta::testing {

// Volumes of left, through and right per approach (NB, SB, EB, WB); -1: no button places there.
using ApproachVolumes = std::array<std::array<int, kTurns>, kDirections>;
// Pedestrians per crosswalk (legs North, South, East, West); -1: no pedestrian button.
using CrosswalkVolumes = std::array<int, kDirections>;

// One covered period: its peak hour from `peakStart` ("07:30") on the fixture day, the movements
// placed by `volumes`, approaches named Northbound ... Westbound, PHF 0.94 and HV% 3.2.
PeriodResult DiagramPeriod(const char* name, const char* peakStart, const ApproachVolumes& volumes,
                           const CrosswalkVolumes& pedestrians = {-1, -1, -1, -1});
// A period the selection does not cover.
PeriodResult UncountedPeriod(const char* name);

// A summary of `periods` at 15-minute intervals, without intervals.
PeakPeriodSummary DiagramSummary(std::vector<PeriodResult> periods, QStringList unplaced = {});

// A day from 06:00 to 19:00 in `minutes` intervals with a morning and an evening peak, its AM
// (06:00-10:00) and PM (15:00-19:00) periods with their peak hours where the traffic peaks
// (07:30 and 16:45), and a few vehicles that place on no approach.
PeakPeriodSummary ChartSummary(int minutes = 15);

}  // namespace corvanta::testing
