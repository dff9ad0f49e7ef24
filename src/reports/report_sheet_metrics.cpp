#include "report_sheet_metrics.h"

namespace corvanta::report_internal {

QFont FontOf(const QString& family, double pixelSize, bool bold) {
    QFont font(family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

TableGeometry MeasureTable(const PAGE_LLIST& page, const ReportData& report, const Measure& measure) {
    TableGeometry g;
    const bool byApproach = report.options.byApproach;
    g.order = PrintedColumnOrder(page, byApproach);
    g.columnWidth = report.fit.columnWidth;

    // The row headers, bold where their rows are.
    double widest = 0;
    for (const ReportRow& row : page.rows)
        widest = std::max(widest, measure.Width(PrintedRowHeader(row), kCellPixels, row.kind != RowKind::Interval));
    g.rowHeaderWidth = std::max(kMinRowHeaderWidth, std::ceil(widest + 2 * kPadding + 2));

    // The cells: the font shrinks until the longest count of every column fits its width.
    double needed = 0;
    for (std::size_t c = 0; c < page.keys.size(); ++c) {
        const QString* longest = nullptr;
        for (const ReportRow& row : page.rows)
            if (!longest || row.counts[c].size() > longest->size()) longest = &row.counts[c];
        if (longest) needed = std::max(needed, measure.Width(*longest, kCellPixels, true));
    }
    const double room = g.columnWidth - 2 * kPadding;
    if (needed > room && needed > 0)
        g.cellPixels = std::max(kMinCellPixels, std::floor(kCellPixels * room / needed * 4) / 4);
    // Columns too narrow for their numbers even in the smallest type grow to hold them: a number
    // is never cut.
    const double smallest = needed * g.cellPixels / kCellPixels;
    if (smallest > room) g.columnWidth = std::ceil(smallest + 2 * kPadding + 0.5);

    // Parts that fit the width; a part ends at an approach boundary where that keeps it at least
    // half full.
    const std::size_t perPart =
        std::max<std::size_t>(1, static_cast<std::size_t>((kPrintableWidth - g.rowHeaderWidth) / g.columnWidth));
    std::size_t at = 0;
    while (at < g.order.size()) {
        std::size_t end = std::min(g.order.size(), at + perPart);
        if (end < g.order.size() && byApproach) {
            for (std::size_t cut = end; cut > at + perPart / 2; --cut) {
                if (page.keys[g.order[cut]].approach != page.keys[g.order[cut - 1]].approach) {
                    end = cut;
                    break;
                }
            }
        }
        std::vector<std::size_t> part;
        for (std::size_t i = at; i < end; ++i) part.push_back(i);
        g.parts.push_back(std::move(part));
        at = end;
    }
    return g;
}

}  // namespace corvanta::report_internal
