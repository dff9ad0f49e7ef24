// What a report run reads besides the study: the run options the dialog's rules leave, the
// request of a first run and the page header's texts. The window and `corvanta-cli report` both
// come here, so that the same choices give the same report.

#include "report.h"

#include "data_selection.h"

#include <algorithm>

namespace corvanta {

int SubtotalIntervalOf(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 4;
}

ReportRunOptions ReportRunOptionsFor(const ReportOptions& ticked, bool summaryTicked, const QString& intervalText,
                                     const DataTypeSet& dataTypePresent) {
    ReportRunOptions o;
    o.byApproach = ticked.GroupByApproach;
    const bool approachOptions = ApproachOptionsEnabled(ticked.GroupByApproach);
    o.totalRow = ticked.RowTotals;
    o.tablePercentRow = ticked.TotalPercent;
    o.intersectionPercentRow = ticked.IntersectionPercent;
    o.approachPercentRow = approachOptions && ticked.ApproachPercent;
    o.totalApproachPercentRow = approachOptions && ticked.OverallApproachPercent;
    const PeakRules rules = PeakRulesFor(intervalText, ticked.Peak);
    o.peakHour = rules.peakHour.enabled && ticked.Peak;
    o.peakHourFactor = rules.peakHourFactor.enabled && ticked.PeakHourFactor;
    o.columnTotals = ticked.ColumnTotals;
    o.intersectionSummary = approachOptions && summaryTicked;
    // The boxes "Type 2" .. "Type 4" are the data types stored as 2 .. 4.
    o.includeType = {false, dataTypePresent[DataType::Pedestrians] && ticked.MainIncludeType2,
                     dataTypePresent[DataType::Bicycles] && ticked.MainIncludeType3,
                     dataTypePresent[DataType::Other] && ticked.MainIncludeType4};
    o.onePage = ticked.OnePage;
    o.columnWidth = std::clamp(ticked.ColumnWidth, kMinColumnWidth, kMaxColumnWidth);
    o.intervalsPerSubtotal = ticked.Subtotals ? ticked.SubtotalInterval : 0;
    o.phfDecimals = std::clamp(ticked.PhfDecimals, 1, 3);
    o.summaryPages = ticked.SummaryPages;
    o.diagram = ticked.Diagram;
    o.chart = ticked.Chart;
    o.periods = PeakPeriodsOrDefault(ticked.PeakPeriods);
    return o;
}

ReportRequest ProposeReportRequest(const StudySource& source, int measure, const ReportTexts& texts) {
    ReportRequest request;
    const ReportOptions defaults;
    ExportOptions exportOptions;
    exportOptions.ReportInterval = defaults.ReportInterval;
    request.selection = ProposeExportRequest(source, exportOptions, measure);
    request.selection.type = ExportType::Pdf;
    request.options = ReportRunOptionsFor(defaults, false, QString::number(defaults.ReportInterval),
                                          ListColumnCandidates(source.study.header).dataTypePresent);
    request.texts = texts;
    return request;
}

ReportTexts ReportTextsOf(const Settings& settings, const QString& dataFileName) {
    ReportTexts texts;
    texts.companyName = settings.CompanyName;
    texts.reportTitle = settings.ReportTitle;
    texts.fileName = dataFileName;
    texts.dataTypeNames = settings.DataTypeName;
    return texts;
}

}  // namespace corvanta
