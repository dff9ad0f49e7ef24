#include "report_internal.h"

#include "peak_period_export.h"

#include "corvanta_version.h"
#include "data_selection.h"
#include "number_format.h"
#include "study_file.h"
#include "windows1252.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
namespace corvanta {

using namespace report_internal;

namespace {

// Page statistics of one page over the columns of `set` in each approach list.
void FillPageApproachStats(PAGE_LLIST& page, const IntervalChain& chain, const ReportColumns& rc,
                           const MappedDataTypes& mapped, int windowLength, int buttonCount) {
    for (std::size_t a = 0; a < kApproachLists; ++a) {
        std::vector<PeakColumn> members;
        std::array<int64_t, kStatisticGroups> totals{};
        for (std::size_t index : rc.approachLists[a]) {
            const COLUMN_LLIST& column = rc.columns[index];
            if (column.slot / buttonCount != page.set) continue;
            const int group = MappedType(mapped, column.dataType);
            members.push_back({column.slot, group});
            totals[static_cast<std::size_t>(group)] += column.total;
            totals[0] += column.total;
        }
        const GroupPeaks peaks = FindPeakHour(chain, members, windowLength);
        for (std::size_t g = 0; g < kStatisticGroups; ++g) {
            page.approachStats[g][a].total = static_cast<int32_t>(totals[g]);
            page.approachStats[g][a].peak = peaks[g];
        }
    }
}

}  // namespace

ColumnFit FitColumns(int columnWidth, bool onePage, int maxPageWidth, int maxPageColumns) {
    ColumnFit fit;
    fit.columnWidth = columnWidth;
    if (onePage && maxPageColumns > 0 && kPrintableWidth < maxPageWidth)
        fit.columnWidth = static_cast<int>((kPrintableWidth - kRowHeaderAllowance) / maxPageColumns);
    fit.labelLength = fit.columnWidth / 7;
    return fit;
}

namespace {

// Whether `sel` can make a report: kInvalid, saying why, when it cannot.
Status CheckReportSelection(const ExportRequest& sel) {
    const auto refuse = [](const QString& why) { return Status(StatusCode::kInvalid, why); };
    if (sel.intervalMinutes < 1 || sel.intervalMinutes > 60)
        return refuse(QStringLiteral("The report interval must be a whole number of minutes from 1 to 60 (it is %1).")
                          .arg(sel.intervalMinutes));
    if (!sel.from.date.isValid()) return refuse(QStringLiteral("The selection has no valid start date."));
    if (!sel.to.date.isValid()) return refuse(QStringLiteral("The selection has no valid stop date."));
    const BinSelection selection = SelectionOf(sel);
    if (selection.stop < selection.start) return refuse(QStringLiteral("The selection stops before it starts."));
    return Status::Ok();
}

// The run options as the report runs them: the approach rows and the summary only by approach.
ReportRunOptions RunOptionsAsRun(ReportRunOptions o) {
    o.approachPercentRow = o.approachPercentRow && o.byApproach;
    o.totalApproachPercentRow = o.totalApproachPercentRow && o.byApproach;
    o.intersectionSummary = o.intersectionSummary && o.byApproach;
    o.intervalsPerSubtotal = std::max(0, o.intervalsPerSubtotal);
    o.phfDecimals = std::clamp(o.phfDecimals, 1, 3);
    return o;
}

// Pages by set and mapped data type, the pages of one type together.
void GroupColumnsIntoPages(const ReportColumns& rc, const MappedDataTypes& mapped, int buttonCount,
                           std::vector<PAGE_LLIST>& pages) {
    for (const COLUMN_LLIST& column : rc.columns) {
        const int set = column.slot / buttonCount;
        const int type = MappedType(mapped, column.dataType);
        auto page = std::find_if(pages.begin(), pages.end(),
                                 [&](const PAGE_LLIST& p) { return p.set == set && p.dataType == type; });
        if (page == pages.end()) {
            auto lastOfType =
                std::find_if(pages.rbegin(), pages.rend(), [type](const PAGE_LLIST& p) { return p.dataType == type; });
            PAGE_LLIST created;
            created.set = set;
            created.dataType = type;
            page = lastOfType == pages.rend() ? pages.insert(pages.end(), std::move(created))
                                              : pages.insert(lastOfType.base(), std::move(created));
        }
        COLUMN_LLIST copy = column;
        copy.position = ++page->columnCount;
        ++page->columnsPerApproach[static_cast<std::size_t>(ApproachIndex(column.approach))];
        page->total += column.total;
        page->columns.push_back(std::move(copy));
    }
}

// The intersection summary: one column per mapped data type and approach.
PAGE_LLIST IntersectionSummaryPage(const ReportColumns& rc, const MappedDataTypes& mapped) {
    PAGE_LLIST summary;
    summary.isSummary = true;
    for (const COLUMN_LLIST& column : rc.columns) {
        const int type = MappedType(mapped, column.dataType);
        const bool held = std::any_of(summary.columns.begin(), summary.columns.end(), [&](const COLUMN_LLIST& c) {
            return MappedType(mapped, c.dataType) == type && c.approach == column.approach;
        });
        if (held) continue;
        COLUMN_LLIST copy = column;
        copy.position = ++summary.columnCount;
        ++summary.columnsPerApproach[static_cast<std::size_t>(type)];
        summary.columns.push_back(std::move(copy));
    }
    return summary;
}

// Page statistics and each page's own peak.
void FillPageStatistics(std::vector<PAGE_LLIST>& pages, const IntervalChain& chain, const ReportColumns& rc,
                        const ReportStatistics& stats, const MappedDataTypes& mapped, int windowLength,
                        int buttonCount) {
    for (PAGE_LLIST& page : pages) {
        if (pages.size() >= 2) {
            FillPageApproachStats(page, chain, rc, mapped, windowLength, buttonCount);
        } else {
            page.approachStats = stats.approachStats;
        }
        std::vector<PeakColumn> own;
        for (const COLUMN_LLIST& column : page.columns)
            if (column.slot / buttonCount == page.set) own.push_back({column.slot, 0});
        const PeakValues peak = FindPeakHour(chain, own, windowLength)[0];
        page.peakStart = peak.peakStart;
        page.peakTotal = peak.peakTotal;
        page.peakMaxInterval = peak.peakMaxInterval;
        page.peakHourFactor = peak.peakHourFactor;
    }
}

// Widths, the peak rows, the one-page fitting.
void FitPages(ReportData& report, const IntervalChain& chain) {
    const ReportRunOptions& o = report.options;
    for (PAGE_LLIST& page : report.pages) {
        int cells = page.columnCount;
        if (o.byApproach && o.columnTotals) {
            std::array<bool, kApproachLists> seen{};
            for (const COLUMN_LLIST& column : page.columns)
                seen[static_cast<std::size_t>(ApproachIndex(column.approach))] = true;
            cells += static_cast<int>(std::count(seen.begin(), seen.end(), true));
        }
        if (o.columnTotals) ++cells;
        page.cellColumns = cells;
        page.width = o.columnWidth * cells + kRowHeaderAllowance;
        if (page.width > report.maxPageWidth) {
            report.maxPageWidth = page.width;
            report.maxPageColumns = cells;
        }
    }
    // A short first interval (a selection that starts off a boundary) is no part of any window.
    const PeakRows peakRows =
        PeakRowsShown(report.intervalMinutes, o.peakHour, o.peakHourFactor, chain.size() - FirstWholeInterval(chain));
    report.options.peakHour = peakRows.peak;
    report.options.peakHourFactor = peakRows.factor;
    report.fit = FitColumns(o.columnWidth, o.onePage, report.maxPageWidth, report.maxPageColumns);
}

// The report variables of the page header.
void FillReportVariables(ReportData& report, const StudySource& source, const ReportRequest& request) {
    const ExportRequest& sel = request.selection;
    const StudyHeader& header = source.study.header;
    const UnitInfo& unit = source.unit.unitInfo;
    const bool dayFirst = report.dayFirst;
    report.companyName = request.texts.companyName;
    report.reportTitle =
        request.texts.reportTitle.isEmpty() ? QStringLiteral("Standard Report") : request.texts.reportTitle;
    report.unitId = UnitText(unit.unitId, sizeof unit.unitId);
    report.unitSerialNumber = UnitText(unit.serialNumber, sizeof unit.serialNumber);
    const QString model = UnitText(unit.model, sizeof unit.model);
    const QString firmware = UnitText(unit.firmwareVersion, sizeof unit.firmwareVersion);
    report.unitTypeVersion =
        header.buttonCount == 18 ? model.trimmed() + QStringLiteral("-18 ") + firmware : model + firmware;
    report.fileName = request.texts.fileName;
    report.programName = QStringLiteral("Corvanta v" CORVANTA_VERSION_TEXT);
    const double printed =
        request.texts.printedAt != 0 ? request.texts.printedAt : DateTimeFromQDateTime(QDateTime::currentDateTime());
    report.printedDateTime = DateText(printed, dayFirst, true) + QStringLiteral(" at ") + TimeText(printed);
    report.location = HeaderLocation(header);
    report.studyDate =
        LongDateText(StudyStartDateTime(source.study, source.unit, sel.adjustmentMinutes), dayFirst, sel.locale);
    report.intervalText = QString::number(sel.intervalMinutes) + QStringLiteral(" minutes");
}

// Titles, keys and rows of every page.
void BuildPages(ReportData& report, const StudyHeader& header, const ReportRequest& request, const IntervalChain& chain,
                const ReportStatistics& stats, const MappedDataTypes& mapped) {
    const bool dayLabels = !chain.empty() && static_cast<int>(std::floor(chain.startTime(0) + 1e-9)) !=
                                                 static_cast<int>(std::floor(chain.startTime(chain.size() - 1) + 1e-9));
    const QString separator = request.selection.locale.decimalPoint();
    for (PAGE_LLIST& page : report.pages) {
        if (page.isSummary) {
            page.headerTitle = QStringLiteral("Intersection Summary");
        } else {
            page.shiftName = page.set > 0 ? BaseButtonName(header, page.set) : QString();
            page.headerTitle = (page.shiftName.isEmpty() ? QString() : page.shiftName + QStringLiteral(" - ")) +
                               MappedTypeNames(mapped, page.dataType, request.texts.dataTypeNames);
        }
        BuildPageRows(page, report, stats, mapped, header, request.texts.dataTypeNames, separator, chain, dayLabels);
    }
}

}  // namespace

ReportOutcome BuildReport(const StudySource& source, const ReportRequest& request) {
    const ExportRequest& sel = request.selection;
    auto refuse = [](const QString& reason) { return ReportOutcome(Status(StatusCode::kInvalid, reason)); };
    if (Status usable = CheckReportSelection(sel); !usable.ok()) return usable;
    const StudyHeader& header = source.study.header;
    ReportColumns rc = BuildReportColumns(header, sel.columns);
    if (rc.columns.empty()) return refuse(QStringLiteral("No column is chosen for the report."));

    // 1-2: the selection, binned.
    IntervalChain chain;
    if (const Status binned = BinStudy(source, SelectionOf(sel), sel.intervalMinutes, chain); !binned.ok())
        return refuse(binned.message());

    ReportOutcome outcome = ReportData{};
    ReportData& report = *outcome;
    report.options = RunOptionsAsRun(request.options);
    report.intervalMinutes = sel.intervalMinutes;
    report.intervals = chain.size();
    report.dayFirst = sel.measure != 0;
    report.locale = sel.locale;
    if (report.options.summaryPages || report.options.diagram || report.options.chart) {
        StatusOr<PeakPeriodSummary> periods =
            PeakPeriodsOfTables(source, SelectionOf(sel), sel.columns, chain, report.options.periods);
        if (!periods.ok()) return refuse(periods.message());
        report.peakPeriods = std::move(periods).value();
    }

    // 3-4: columns and statistics.
    const int windowLength = PeakWindowLength(sel.intervalMinutes);
    const MappedDataTypes mapped = MapDataTypes(report.options.includeType);
    const ReportStatistics stats = ComputeReportStatistics(chain, rc, mapped, windowLength);
    const int n = std::max(1, chain.buttonCount());

    // 5-6: the pages, and the intersection summary.
    GroupColumnsIntoPages(rc, mapped, n, report.pages);
    if (report.options.intersectionSummary && report.pages.size() >= 2)
        report.pages.push_back(IntersectionSummaryPage(rc, mapped));
    // 7-8: page statistics, widths and fitting.
    FillPageStatistics(report.pages, chain, rc, stats, mapped, windowLength, n);
    FitPages(report, chain);

    FillReportVariables(report, source, request);
    BuildPages(report, header, request, chain, stats, mapped);
    return outcome;
}

}  // namespace corvanta
