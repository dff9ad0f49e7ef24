#pragma once
// The "Peak period summary" page without drawing: per period a heading, a line of its figures
// (peak hour, vehicles, PHF, HV%, period total) and the movement table of its peak hour, the
// approaches across (left, through, right, total) with the intersection last; then the off-peak
// average and the buttons that place nowhere. report_render.cpp lays it out on paper.

#include "peak_periods.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvanta {

struct SummaryRow {
    QString title;
    QStringList cells;  // one per column
    bool bold = false;
};

struct SummaryTable {
    QStringList groups;           // "Northbound\n(south leg)" ..., "Intersection"
    std::vector<int> groupSpans;  // columns under each group
    QStringList columns;          // "Left", "Thru", "Right", "Total", ..., "Total"
    std::vector<SummaryRow> rows;
};

struct SummaryBlock {
    QString heading;       // "AM  06:00–10:00"
    QString figures;       // "Peak hour 07:15–08:15    Vehicles 262    PHF 0.85 ..." or "not counted"
    bool counted = false;  // the table is there
    SummaryTable table;
};

struct PeakSummaryPage {
    QString title;  // "Peak Period Summary"
    std::vector<SummaryBlock> blocks;
    QStringList notes;  // the off-peak average; the buttons placed nowhere
};

// The page of `summary`, numbers with `decimalSeparator`. Class rows (one per class: "Base",
// "Trucks" ...) appear when a period's hour holds a shifted class; "Exits" and "Peds" stand
// under each approach's total for the leg it enters by, "Bikes" for the approach itself.
PeakSummaryPage BuildPeakSummaryPage(const PeakPeriodSummary& summary, const QString& decimalSeparator);

}  // namespace corvanta
