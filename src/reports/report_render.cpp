#include "report_render.h"

#include "intersection_diagram.h"
#include "peak_summary_page.h"
#include "report_sheet_metrics.h"
#include "study_file.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace corvanta {

using namespace report_internal;

namespace {

class Composer {
public:
    Composer(const ReportData& report, ReportLayout& layout)
        : report_(report), layout_(layout), measure_(layout.fontFamily) {}

    void Compose() {
        for (const PAGE_LLIST& page : report_.pages) composeTable(page);
        // The engineer's pages follow the tables: the peak period summary, the intersection
        // diagram and the volume chart.
        if (report_.options.summaryPages) composePeakSummary();
        if (report_.options.diagram) composeDiagrams();
        if (report_.options.chart) composeChart();
        addFooters();
    }

private:
    ReportSheet& sheet() { return layout_.sheets.back(); }

    void text(const QRectF& rect, const QString& s, double pixels, bool bold, int flags) {
        sheet().texts.push_back({rect, s, pixels, bold, flags});
    }

    void newSheet() {
        layout_.sheets.emplace_back();
        y_ = kPageHeaderHeight;
        fresh_ = true;
        const double w = kPrintableWidth;
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const double third = w / 3;
        text({0, 0, third, 14}, QStringLiteral("Printed: ") + report_.printedDateTime, 11, false, left);
        text({0, 14, third, 14}, report_.programName, 11, false, left);
        text({w - third, 0, third, 14},
             report_.unitTypeVersion + QStringLiteral(" (s/n# ") + report_.unitSerialNumber + u')', 11, false,
             Qt::AlignRight | Qt::AlignVCenter);
        int flags = 0;
        const double companyHeight =
            std::max(20.0, measure_.WrappedHeight(report_.companyName, w - 40, 16, true, flags) + 2);
        text({20, 34, w - 40, companyHeight}, report_.companyName, 16, true, Qt::AlignHCenter | Qt::AlignTop | flags);
        text({20, 34 + companyHeight, w - 40, 24}, report_.reportTitle, 19, false,
             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
        const QString labels[] = {QStringLiteral("Location:"), QStringLiteral("Unit ID:"),
                                  QStringLiteral("Study Date:"), QStringLiteral("Interval:")};
        const QString values[] = {report_.location, report_.unitId, report_.studyDate, report_.intervalText};
        for (int i = 0; i < 4; ++i) {
            const double top = 96 + 16.0 * i;
            text({0, top, 70, 16}, labels[i], 11, false, Qt::AlignRight | Qt::AlignVCenter);
            text({76, top, w - 76, 16}, values[i], 11, false, left | Qt::TextSingleLine);
        }
    }

    // Starts the table's header on the current sheet: its title and its column headers.
    void tableHeader(const PAGE_LLIST& page, const TableGeometry& g, const std::vector<std::size_t>& part, double x0) {
        text({0, y_, kPrintableWidth, kTitleHeight}, page.headerTitle, 16, false,
             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
        y_ += kTitleHeight;
        const bool byApproach = report_.options.byApproach;
        double x = x0 + g.rowHeaderWidth;
        if (byApproach) {
            // Runs of equal Approach keys share one header box.
            double height = kCellHeight;
            struct Run {
                std::size_t first, count;
            };
            std::vector<Run> runs;
            for (std::size_t i = 0; i < part.size(); ++i) {
                const ReportColumnKey& key = page.keys[g.order[part[i]]];
                if (i == 0 || key.approach != page.keys[g.order[part[i - 1]]].approach)
                    runs.push_back({i, 1});
                else
                    ++runs.back().count;
            }
            std::vector<int> runFlags(runs.size());
            std::vector<double> runPixels(runs.size());
            std::vector<QString> runTexts(runs.size());
            for (std::size_t r = 0; r < runs.size(); ++r) {
                const ReportColumnKey& key = page.keys[g.order[part[runs[r].first]]];
                const double width = g.columnWidth * static_cast<double>(runs[r].count) - 2 * kPadding;
                const bool grand = key.approach == QLatin1String("ZGrand");
                runTexts[r] = measure_.Legible(PrintedApproachHeader(key), width, grand);
                runPixels[r] = measure_.HeaderPixels(runTexts[r], width, grand);
                height =
                    std::max(height, measure_.WrappedHeight(runTexts[r], width, runPixels[r], grand, runFlags[r]) + 2);
            }
            for (std::size_t r = 0; r < runs.size(); ++r) {
                const ReportColumnKey& key = page.keys[g.order[part[runs[r].first]]];
                const bool grand = key.approach == QLatin1String("ZGrand");
                const QRectF box(x + g.columnWidth * static_cast<double>(runs[r].first), y_,
                                 g.columnWidth * static_cast<double>(runs[r].count), height);
                sheet().boxes.push_back({box, false, true, true, true, !grand});
                text(box.adjusted(kPadding, 0, -kPadding, 0), runTexts[r], runPixels[r], grand,
                     Qt::AlignHCenter | (grand ? Qt::AlignBottom : Qt::AlignVCenter) | runFlags[r]);
            }
            sheet().boxes.push_back({{x0, y_, g.rowHeaderWidth, height}, false, true, true, true, false});
            y_ += height;
        }
        // The column header row.
        double height = kCellHeight;
        std::vector<int> flags(part.size());
        std::vector<double> pixels(part.size());
        std::vector<QString> headers(part.size());
        for (std::size_t i = 0; i < part.size(); ++i) {
            const ReportColumnKey& key = page.keys[g.order[part[i]]];
            headers[i] = measure_.Legible(PrintedColumnHeader(key, byApproach), g.columnWidth - 2 * kPadding,
                                          IsTotalColumn(key));
            const QString& header = headers[i];
            pixels[i] = measure_.HeaderPixels(header, g.columnWidth - 2 * kPadding, IsTotalColumn(key));
            height = std::max(height, measure_.WrappedHeight(header, g.columnWidth - 2 * kPadding, pixels[i],
                                                             IsTotalColumn(key), flags[i]) +
                                          2);
        }
        for (std::size_t i = 0; i < part.size(); ++i) {
            const ReportColumnKey& key = page.keys[g.order[part[i]]];
            const bool grandTotal = byApproach && key.approach == QLatin1String("ZGrand");
            const QRectF box(x + g.columnWidth * static_cast<double>(i), y_, g.columnWidth, height);
            sheet().boxes.push_back({box, false, true, !grandTotal, true, true});
            text(box.adjusted(kPadding, 0, -kPadding, 0), headers[i], pixels[i], IsTotalColumn(key),
                 Qt::AlignHCenter | (grandTotal ? Qt::AlignTop : Qt::AlignVCenter) | flags[i]);
        }
        sheet().boxes.push_back(
            {{x0, y_, g.rowHeaderWidth, height}, false, byApproach ? false : true, true, true, true});
        y_ += height;
        fresh_ = false;
    }

    double headerHeight(const PAGE_LLIST& page, const TableGeometry& g, const std::vector<std::size_t>& part) {
        const double before = y_;
        const std::size_t boxes = sheet().boxes.size();
        const std::size_t texts = sheet().texts.size();
        const bool wasFresh = fresh_;
        tableHeader(page, g, part, 0);
        const double height = y_ - before;
        sheet().boxes.resize(boxes);
        sheet().texts.resize(texts);
        y_ = before;
        fresh_ = wasFresh;
        return height;
    }

    void composeTable(const PAGE_LLIST& page) {
        const TableGeometry g = MeasureTable(page, report_, measure_);
        const bool onePage = report_.options.onePage;
        const int subtotalEvery = report_.options.intervalsPerSubtotal;
        for (const std::vector<std::size_t>& part : g.parts) {
            const double partWidth = g.rowHeaderWidth + g.columnWidth * static_cast<double>(part.size());
            const double x0 = std::max(0.0, (kPrintableWidth - partWidth) / 2);
            if (layout_.sheets.empty() || (!onePage && !fresh_)) newSheet();
            if (!fresh_) y_ += kTableGap;
            const double header = headerHeight(page, g, part);
            const double firstRow = page.rows.empty() ? 0 : rowHeight(page.rows.front()) + dayHeight(page.rows.front());
            if (y_ + header + firstRow > kTableBottom && !fresh_) newSheet();
            tableHeader(page, g, part, x0);

            for (std::size_t r = 0; r < page.rows.size(); ++r) {
                const ReportRow& row = page.rows[r];
                const double h = rowHeight(row);
                if (y_ + h + dayHeight(row) > kTableBottom) {
                    newSheet();
                    tableHeader(page, g, part, x0);
                }
                if (!row.dayLabel.isEmpty()) {
                    const QRectF band(x0, y_, partWidth, kCellHeight);
                    sheet().boxes.push_back({band, false, true, true, true, true});
                    text(band.adjusted(kPadding + 2, 0, -kPadding, 0), row.dayLabel, 11, true,
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
                    y_ += kCellHeight;
                }
                const RowStyle style = RowStyleOf(row.time, r, subtotalEvery);
                const int vertical = style.bold ? Qt::AlignTop : Qt::AlignVCenter;
                const QRectF head(x0, y_, g.rowHeaderWidth, h);
                sheet().boxes.push_back({head, style.shaded, true, true, true, true});
                text(head.adjusted(kPadding, 1, -kPadding, 0), PrintedRowHeader(row), 11, style.bold,
                     Qt::AlignHCenter | vertical | Qt::TextSingleLine);
                for (std::size_t i = 0; i < part.size(); ++i) {
                    const std::size_t c = g.order[part[i]];
                    const QRectF cell(x0 + g.rowHeaderWidth + g.columnWidth * static_cast<double>(i), y_, g.columnWidth,
                                      h);
                    sheet().boxes.push_back({cell, style.shaded, true, true, true, true});
                    text(cell.adjusted(kPadding, 1, -kPadding, 0), row.counts[c], g.cellPixels,
                         style.bold || IsTotalColumn(page.keys[c]), Qt::AlignRight | vertical | Qt::TextSingleLine);
                }
                y_ += h;
            }
        }
    }

    // The peak period summary: one block per period, starting on a sheet of its own.
    void composePeakSummary() {
        const PeakSummaryPage page = BuildPeakSummaryPage(report_.peakPeriods, report_.locale.decimalPoint());
        newSheet();
        text({0, y_, kPrintableWidth, kTitleHeight}, page.title, 16, false,
             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
        y_ += kTitleHeight;
        fresh_ = false;
        constexpr double kRowHeader = 100;  // "Cars (base class)" and "All vehicles" fit
        constexpr double kHeadingHeight = 20;
        constexpr double kFiguresHeight = 17;
        constexpr double kGroupHeight = 28;
        for (const SummaryBlock& block : page.blocks) {
            const double height = kHeadingHeight + kFiguresHeight +
                                  (block.counted ? kGroupHeight + kCellHeight * (1.0 + block.table.rows.size()) : 0) +
                                  kTableGap;
            if (y_ + height > kTableBottom) {
                newSheet();
                fresh_ = false;
            }
            const int left = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
            text({0, y_, kPrintableWidth, kHeadingHeight}, block.heading, 14, true, left);
            y_ += kHeadingHeight;
            text({12, y_, kPrintableWidth - 12, kFiguresHeight}, block.figures, 12, false, left);
            y_ += kFiguresHeight + 3;
            if (block.counted) summaryTable(block.table, kRowHeader, kGroupHeight);
            y_ += kTableGap;
        }
        for (const QString& note : page.notes) {
            int flags = 0;
            const double h = measure_.WrappedHeight(note, kPrintableWidth, 11, false, flags) + 4;
            if (y_ + h > kTableBottom) newSheet();
            text({0, y_, kPrintableWidth, h}, note, 11, false, Qt::AlignLeft | Qt::AlignTop | flags);
            y_ += h;
        }
    }

    void summaryTable(const SummaryTable& t, double rowHeader, double groupHeight) {
        // The last group (the intersection) takes one and a half columns so that its name fits.
        const double columns = static_cast<double>(t.columns.size()) + 0.5;
        const double width = std::floor((kPrintableWidth - rowHeader) / columns);
        const double x0 = std::max(0.0, (kPrintableWidth - rowHeader - width * columns) / 2);
        const auto columnLeft = [&](qsizetype c) { return x0 + rowHeader + width * static_cast<double>(c); };
        const auto columnWidth = [&](qsizetype c) { return c + 1 == t.columns.size() ? width * 1.5 : width; };
        // Groups: the approaches and the intersection, each over its columns.
        double x = x0 + rowHeader;
        for (qsizetype g = 0; g < t.groups.size(); ++g) {
            const double w =
                width * t.groupSpans[static_cast<std::size_t>(g)] + (g + 1 == t.groups.size() ? width / 2 : 0);
            const QRectF box(x, y_, w, groupHeight);
            sheet().boxes.push_back({box, true, true, true, true, true});
            const QString legible = measure_.Legible(t.groups[g], w - 2 * kPadding, true);
            const double pixels = measure_.HeaderPixels(legible, w - 2 * kPadding, true);
            int flags = 0;
            measure_.WrappedHeight(legible, w - 2 * kPadding, pixels, true, flags);
            text(box.adjusted(kPadding, 0, -kPadding, 0), legible, pixels, true, Qt::AlignCenter | flags);
            x += w;
        }
        sheet().boxes.push_back({{x0, y_, rowHeader, groupHeight}, false, true, true, true, false});
        y_ += groupHeight;
        sheet().boxes.push_back({{x0, y_, rowHeader, kCellHeight}, false, true, false, true, true});
        for (qsizetype c = 0; c < t.columns.size(); ++c) {
            const QRectF box(columnLeft(c), y_, columnWidth(c), kCellHeight);
            sheet().boxes.push_back({box, false, true, true, true, true});
            text(box.adjusted(kPadding, 0, -kPadding, 0), t.columns[c], 11, t.columns[c] == QLatin1String("Total"),
                 Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
        }
        y_ += kCellHeight;
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            const SummaryRow& row = t.rows[r];
            const bool shaded = row.bold;
            const QRectF head(x0, y_, rowHeader, kCellHeight);
            sheet().boxes.push_back({head, shaded, true, true, true, true});
            text(head.adjusted(kPadding + 2, 0, -kPadding, 0), row.title, 11, row.bold,
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
            for (qsizetype c = 0; c < row.cells.size(); ++c) {
                const QRectF cell(columnLeft(c), y_, columnWidth(c), kCellHeight);
                sheet().boxes.push_back({cell, shaded, true, true, true, true});
                const bool total = t.columns.value(c) == QLatin1String("Total");
                text(cell.adjusted(kPadding, 0, -kPadding - 2, 0), row.cells[c], 11, row.bold || total,
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine);
            }
            y_ += kCellHeight;
        }
    }

    // A sheet of its own for a figure, with its title; returns the room left below the title.
    QRectF figureSheet(const QString& title) {
        newSheet();
        text({0, y_, kPrintableWidth, kTitleHeight}, title, 16, false,
             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
        y_ += kTitleHeight + 4;
        fresh_ = false;
        return {0, y_, kPrintableWidth, kTableBottom - y_};
    }

    // One intersection diagram per counted period; a sheet that says so when none is counted.
    void composeDiagrams() {
        const PeakPeriodSummary& summary = report_.peakPeriods;
        const QString separator = report_.locale.decimalPoint();
        bool drawn = false;
        for (std::size_t i = 0; i < summary.periods.size(); ++i) {
            const PeriodResult& period = summary.periods[i];
            if (!period.covered) continue;
            const QRectF area = figureSheet(QStringLiteral("Intersection Diagram \u2013 %1 Peak Hour %2")
                                                .arg(period.period.name, PeakHourText(period, QChar(0x2013))));
            ComposeIntersectionDiagram(summary, i, area, layout_.fontFamily, separator, sheet());
            drawn = true;
        }
        if (!drawn) {
            const QRectF area = figureSheet(QStringLiteral("Intersection Diagram"));
            QStringList names;
            for (const PeriodResult& period : summary.periods) names << period.period.name;
            text({area.left(), area.top() + 20, area.width(), 40},
                 QStringLiteral("No peak period is counted in this selection (%1: not counted).")
                     .arg(names.join(QStringLiteral(", "))),
                 13, false, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap);
        }
    }

    void composeChart() {
        VolumeChartModel chart = VolumeChartOf(report_.peakPeriods);
        const QRectF area = figureSheet(QStringLiteral("Volume Chart \u2013 ") + chart.title);
        chart.title.clear();  // the sheet's title says it
        layout_.charts.push_back(std::move(chart));
        sheet().charts.push_back({area, layout_.charts.size() - 1});
    }

    static double rowHeight(const ReportRow& row) {
        return row.kind == RowKind::Subtotal || row.time == QLatin1String("Total") ? kTallCellHeight : kCellHeight;
    }
    static double dayHeight(const ReportRow& row) { return row.dayLabel.isEmpty() ? 0 : kCellHeight; }

    void addFooters() {
        const std::size_t total = layout_.sheets.size();
        const double top = kPrintableHeight - kFooterHeight;
        for (std::size_t i = 0; i < total; ++i) {
            ReportSheet& s = layout_.sheets[i];
            const QString page = QStringLiteral("Page %1 of %2").arg(i + 1).arg(total);
            const double pageWidth = measure_.Width(page, 11, false) + 8;
            s.texts.push_back({{0, top, kPrintableWidth - pageWidth - 12, kFooterHeight},
                               report_.fileName,
                               11,
                               false,
                               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine});
            s.texts.push_back({{kPrintableWidth - pageWidth, top, pageWidth, kFooterHeight},
                               page,
                               11,
                               false,
                               Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine});
        }
    }

    const ReportData& report_;
    ReportLayout& layout_;
    Measure measure_;
    double y_ = 0;
    bool fresh_ = true;  // nothing has been placed below the page header of the current sheet
};

}  // namespace

QString ReportFontFamily() {
    const QStringList families = QFontDatabase::families();
    for (const char* wanted : {"Arial", "Liberation Sans"})
        if (families.contains(QString::fromLatin1(wanted), Qt::CaseInsensitive)) return QString::fromLatin1(wanted);
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

ReportLayout LayoutReport(const ReportData& report, VolumeChartPainter chartPainter) {
    ReportLayout layout;
    layout.fontFamily = ReportFontFamily();
    layout.chartPainter = std::move(chartPainter);
    Composer(report, layout).Compose();
    return layout;
}

}  // namespace corvanta
