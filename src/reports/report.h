#pragma once
// The turning-movement report of one study, without drawing: the options a report run reads, the
// pages (one table per mapped data type and button set, and the intersection summary), and the
// rows and cells of every table with the keys by which the tables order their columns. The print
// preview, the PDF file and `corvanta-cli report` all start from BuildReport, so that the same
// choices give the same tables. report_render.h lays the tables out on paper.

#include "binning.h"
#include "columns.h"
#include "export.h"
#include "peak_periods.h"
#include "settings.h"
#include "statistics.h"
#include "status.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvanta {

// The options of one report run, as the data selection dialog leaves them: a check box counts
// only when it is enabled and ticked.
struct ReportRunOptions {
    bool totalRow = true;                 // "Total"
    bool tablePercentRow = true;          // "Table %"
    bool intersectionPercentRow = true;   // "Intersection %"
    bool approachPercentRow = true;       // "Approach %" (only with byApproach)
    bool totalApproachPercentRow = true;  // "Overall Approach %" (only with byApproach)
    bool peakHour = true;                 // "Peak Hour"
    bool peakHourFactor = true;           // "Peak Hour Factor (PHF)"
    bool columnTotals = true;             // "Column Totals"
    bool intersectionSummary = false;     // "Print intersection summary" (only with byApproach)
    DataTypeSet includeType;              // "Type 2" .. "Type 4": merged into the main table
    bool onePage = false;                 // "Print everything on one page"
    int columnWidth = 40;                 // pixels, 10..120
    int intervalsPerSubtotal = 4;         // 0: no subtotal rows
    bool byApproach = true;               // "Group by approach"
    int phfDecimals = 1;                  // "PHF decimals" of the tables: 1, 2 or 3
    // The engineer's pages after the tables, and the periods they are made for.
    bool summaryPages = false;  // "Peak period summary"
    bool diagram = false;       // "Intersection diagram"
    bool chart = false;         // "Volume chart"
    PeakPeriodList periods = DefaultPeakPeriods();

    bool operator==(const ReportRunOptions&) const = default;
};

// The run options that the dialog's rules leave for the ticked boxes of `ticked` (and the
// summary box), an interval text and the data types the study's columns have: approach options
// and the summary need "Group by approach", the peak options follow the interval rule, a data
// type box needs its data type among the columns. The subtotal number is taken as ticked
// (SubtotalInterval, when Subtotals is ticked).
ReportRunOptions ReportRunOptionsFor(const ReportOptions& ticked, bool summaryTicked, const QString& intervalText,
                                     const DataTypeSet& dataTypePresent);

// The number after "Subtotal every": 4 for text that is not a number.
int SubtotalIntervalOf(const QString& text);

// The texts of the page header that come from outside the study.
struct ReportTexts {
    QString companyName;  // the CompanyName setting
    QString reportTitle;  // the ReportTitle setting ("Standard Report" when empty)
    QString fileName;     // full path of the data file, empty for an unsaved download
    DataTypeNames dataTypeNames = {QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"),
                                   QStringLiteral("Bicycles"), QStringLiteral("Other")};
    double printedAt = 0;  // date-time printed as "Printed:" (0: now)
};

// The texts of the page header from the settings and the data file: what the window prints and
// what `corvanta-cli report` starts from (its --title and --company replace two of them).
ReportTexts ReportTextsOf(const Settings& settings, const QString& dataFileName);

// Everything a report reads: the selection (from, to, adjustment, interval, ticked columns,
// measure and locale of an ExportRequest; its type and file name are not used), the run options
// and the header texts.
struct ReportRequest {
    ExportRequest selection;
    ReportRunOptions options;
    ReportTexts texts;
};

// The request the dialog starts from on a first run for `source`'s study: the selection that the
// export proposes (every column ticked, the study's start and stop), the default report options
// with the dialog's rules applied, and `texts`.
ReportRequest ProposeReportRequest(const StudySource& source, int measure, const ReportTexts& texts);

// US Letter landscape with 5 mm margins, in report pixels (96 per inch).
constexpr double kReportPixelsPerMm = 96.0 / 25.4;
constexpr double kSheetWidthMm = 279.4;
constexpr double kSheetHeightMm = 215.9;
constexpr double kSheetMarginMm = 5.0;
constexpr double kPrintableWidth = (kSheetWidthMm - 2 * kSheetMarginMm) * kReportPixelsPerMm;    // 1018.2
constexpr double kPrintableHeight = (kSheetHeightMm - 2 * kSheetMarginMm) * kReportPixelsPerMm;  // 778.2
// The room a page width keeps for the row headers.
constexpr int kRowHeaderAllowance = 100;

// The column width after the one-page fitting, and the label length M derived from it.
struct ColumnFit {
    int columnWidth = 40;
    int labelLength = 5;  // M = columnWidth div 7

    bool operator==(const ColumnFit&) const = default;
};
// With `onePage` and a widest page above the printable width, the columns shrink to
// (printable width - 100) / maxPageColumns pixels (fraction dropped); otherwise they keep
// `columnWidth`.
ColumnFit FitColumns(int columnWidth, bool onePage, int maxPageWidth, int maxPageColumns);

// The kinds of rows of a table.
enum class RowKind { Interval, Subtotal, Statistic };

// One row of a table. `time` is the row's Time key; `counts` holds one Count per column of the
// page, in the page's cell order.
struct ReportRow {
    RowKind kind = RowKind::Interval;
    QString time;  // "hh:nn", "Subtotal0", "Subtotal1", ..., or the statistic's title
    // On the first interval row of each day of a selection that runs over more than one day: the
    // day as the report prints it above the row ("Friday 06/03/2015"); empty otherwise.
    QString dayLabel;
    std::vector<QString> counts;
};

// One column of a table: its Column and Approach keys, and whether it is a total column.
struct ReportColumnKey {
    QString column;      // "0001Left", "Northbound\r\nLeft", "0003Eastbound", "ZZTotal", ...
    QString approach;    // "1Northbound", "9Other", "1Vehicles + Bicycles", "ZGrand", ...
    bool total = false;  // an approach, group or grand total

    bool operator==(const ReportColumnKey&) const = default;
};

// One record of the cell sequence: the four fields the tables are built from.
struct ReportCell {
    QString time;
    QString column;
    QString approach;
    QString count;

    bool operator==(const ReportCell&) const = default;
};

// One printed table.
struct PAGE_LLIST {
    bool isSummary = false;
    int32_t dataType = 0;  // mapped data type of its columns (0 on the summary page)
    int32_t set = 0;       // button set of its columns (0 on the summary page)
    int32_t total = 0;
    int32_t columnCount = 0;
    double peakStart = 0;
    int32_t peakTotal = 0;
    int32_t peakMaxInterval = 0;
    float peakHourFactor = 0;
    // Columns per approach number 0..8; on the summary page indexed by mapped data type.
    std::array<int32_t, kApproachLists> columnsPerApproach = {};
    std::array<std::array<ApproachStatistic, kApproachLists>, kStatisticGroups> approachStats = {};
    ColumnList columns;   // copies, `position` 1, 2, 3, ...
    int width = 0;        // column width x cells + 100 pixels
    int cellColumns = 0;  // the n of the width: columns, approach totals and the grand total

    // What the table shows.
    QString headerTitle;                // "Intersection Summary", "Trucks - Vehicles", "Vehicles + Pedestrians"
    QString shiftName;                  // the shift button's name for a shifted set, else empty
    std::vector<ReportColumnKey> keys;  // one per cell of a row, in cell order
    std::vector<ReportRow> rows;
};

// A built report: the pages with their rows, and what the page header prints.
struct ReportData {
    std::vector<PAGE_LLIST> pages;
    ReportRunOptions options;  // as run: peak rows off when the chain is too short
    ColumnFit fit;             // the column width and M after the one-page fitting
    int maxPageWidth = 0;
    int maxPageColumns = 0;
    int intervalMinutes = 15;
    std::size_t intervals = 0;      // intervals of the chain
    bool dayFirst = false;          // Metric dates (the Measure setting is not 0)
    QLocale locale = QLocale::c();  // weekday and month names, decimal separator

    // The report variables of the page header.
    QString companyName;
    QString reportTitle;  // "Standard Report" when the setting is empty
    QString unitId;
    QString unitSerialNumber;
    QString unitTypeVersion;
    QString fileName;
    QString programName;  // "Corvanta v" and the version
    QString printedDateTime;
    QString location;
    QString studyDate;
    QString intervalText;  // "15 minutes"

    // The peak periods of the selection: filled when options.summaryPages, diagram or chart is on.
    PeakPeriodSummary peakPeriods;
};

// What BuildReport did: the report, or why there is none in one line (kInvalid).
using ReportOutcome = StatusOr<ReportData>;

// Builds the report of `request` for `source`'s study: bins the selection, builds the report
// columns and their statistics, groups them into pages (with the summary page when asked and
// there are two pages or more), the page statistics and widths, the one-page fitting, and every
// row and cell. Refused (nothing built) for an interval outside 1..60 minutes, a missing date,
// a stop before the start, no ticked column, or a selection too large to bin.
ReportOutcome BuildReport(const StudySource& source, const ReportRequest& request);

// The cell sequence of a page: row after row, cell after cell, each with the row's Time and the
// column's keys.
std::vector<ReportCell> PageCells(const PAGE_LLIST& page);

// The printed order of a page's cells: by Approach key and then Column key with byApproach, by
// Column key alone otherwise (equal keys keep their cell order).
std::vector<std::size_t> PrintedColumnOrder(const PAGE_LLIST& page, bool byApproach);

// Printed header texts of the keys: the Column key without its four leading digits (with
// byApproach, and on the summary page), "Total" for "ZZTotal", the carriage return and line feed
// as a line break; the Approach key without its leading character, "Grand" for "ZGrand".
QString PrintedColumnHeader(const ReportColumnKey& key, bool byApproach);
QString PrintedApproachHeader(const ReportColumnKey& key);
// A header shortened by rule, word by word: Northbound -> NB (SB, EB, WB), North -> N (S, E, W),
// Pedestrians -> Peds, Bicycles -> Bikes, Through -> Thru; other words are kept.
QString AbbreviatedHeader(const QString& text);

// The printed row header: "Subtotal" for every subtotal row, else the Time key.
QString PrintedRowHeader(const ReportRow& row);

// How a row looks, by its Time key and its index r counted from 0 across the table.
struct RowStyle {
    bool bold = false;  // subtotal and "Total" rows: bold, top-aligned, 24 pixels high
    bool tall = false;
    bool shaded = false;  // silver

    bool operator==(const RowStyle&) const = default;
};
RowStyle RowStyleOf(const QString& time, std::size_t r, int intervalsPerSubtotal);

// The report as text, for scripts and checks: per page the header title, the header rows (the
// approach row with byApproach, then the column row) and one line per row, cells separated by
// tabs, as printed (a day label is a line of its own); pages separated by an empty line. With the
// summary pages or the diagram asked for, an empty line and PeakPeriodTextLines follow.
QString ReportText(const ReportData& report);

}  // namespace corvanta
