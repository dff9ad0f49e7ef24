// The summary of a selection: the time the count ran in it, the 15-minute binning the peaks come
// from beside the tables' own, and the chart's intervals at the tables' interval.

#include "peak_periods.h"

#include "time_stamp.h"

#include <algorithm>

namespace corvanta {

CountedSpan CountedSpanOf(const StudySource& source, const BinSelection& selection) {
    // The selection's stop is its last tick; its end is one tick later.
    const double end = selection.stop + 1.0 / (kSecondsPerDay / kSecondsPerTick);
    const double studyStart = StudyStartDateTime(source.study, source.unit, selection.adjustmentMinutes);
    const double studyStop = StudyStopDateTime(source.study, source.unit, selection.adjustmentMinutes);
    CountedSpan span;
    span.selectionStop = end;
    span.start = std::max(selection.start, std::min(studyStart, studyStop));
    span.stop = std::min(end, std::max(studyStart, studyStop));
    if (span.stop < span.start) span.stop = span.start;
    return span;
}

StatusOr<PeakPeriodSummary> PeakPeriodsOfTables(const StudySource& source, const BinSelection& selection,
                                                const std::vector<ColumnItem>& columns, const IntervalChain& tables,
                                                const PeakPeriodList& periods) {
    // The chart's bars stand on the quarter hours the peaks are marked on.
    const int interval = tables.intervalMinutes();
    if (interval < 1 || interval > 60 || 60 % interval != 0)
        return Status(StatusCode::kInvalid,
                      QStringLiteral("Peak periods need an interval that divides an hour (1 to 60 minutes)."));
    const StudyHeader& header = source.study.header;
    const CountedSpan counted = CountedSpanOf(source, selection);
    IntervalChain quarters;
    const bool ownQuarters = tables.intervalMinutes() != kPeakIntervalMinutes;
    if (ownQuarters)
        if (Status binned = BinStudy(source, selection, kPeakIntervalMinutes, quarters); !binned.ok()) return binned;
    StatusOr<PeakPeriodSummary> summary =
        ComputePeakPeriods(header, columns, ownQuarters ? quarters : tables, periods, counted);
    if (!summary.ok() || !ownQuarters) return summary;
    // The chart keeps the tables' intervals.
    summary->intervals = IntervalVehiclesOf(header, columns, tables);
    summary->intervalMinutes = tables.intervalMinutes();
    return summary;
}

StatusOr<PeakPeriodSummary> PeakPeriodsOfSelection(const StudySource& source, const ExportRequest& request,
                                                   const PeakPeriodList& periods) {
    if (!request.from.date.isValid() || !request.to.date.isValid())
        return Status(StatusCode::kInvalid, QStringLiteral("The selection has no valid start or stop date."));
    const BinSelection selection = SelectionOf(request);
    if (selection.stop < selection.start)
        return Status(StatusCode::kInvalid, QStringLiteral("The selection stops before it starts."));
    if (Status usable = CheckPeriodList(periods); !usable.ok()) return usable;
    IntervalChain chain;
    if (Status binned = BinStudy(source, selection, request.intervalMinutes, chain); !binned.ok()) return binned;
    return PeakPeriodsOfTables(source, selection, request.columns, chain, periods);
}

}  // namespace corvanta
