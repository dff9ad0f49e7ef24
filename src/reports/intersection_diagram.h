#pragma once
// The intersection diagram of one peak period, the page a client looks at first: the legs of the
// intersection with north at the top, each approach's left, through and right peak-hour volumes
// on turn arrows, the vehicles entering and leaving by every leg, the pedestrians on each
// crosswalk, and a box with every period's peak hour, vehicles, PHF and HV%. It is laid out as
// shapes, boxes and texts of a report sheet, so it previews, prints and goes into a PDF like the
// tables.
//
// Right-hand traffic: the approach entering by a leg drives on that leg's right-hand half as seen
// by its drivers (southbound traffic on the west half of the north leg).

#include "peak_periods.h"
#include "report_render.h"

#include <array>
#include <cstddef>

namespace corvanta {

// The legs the diagram draws, indexed by ApproachDirection (North: the north leg): a leg that a
// placed movement enters or leaves by, or whose crosswalk has a pedestrian button.
std::array<bool, kDirections> DiagramLegs(const PeriodResult& result);

// The room the diagram needs, in report pixels; ComposeIntersectionDiagram centres it in its area.
constexpr double kDiagramMinWidth = 1000;
constexpr double kDiagramMinHeight = 550;

// Lays out the diagram of `summary.periods[period]` (a covered period) into `area` of `sheet`, in
// report pixels, with texts in `fontFamily` and decimals written with `decimalSeparator`. The box
// lists every period of the summary, this one highlighted; a note below the drawing names the
// buttons that place nowhere.
void ComposeIntersectionDiagram(const PeakPeriodSummary& summary, std::size_t period, const QRectF& area,
                                const QString& fontFamily, const QString& decimalSeparator, ReportSheet& sheet);

}  // namespace corvanta
