// The report's keys as cells and as printed: the cell sequence, the printed column order, the
// header texts and how a row looks.

#include "report_internal.h"

#include <algorithm>
#include <numeric>

namespace corvanta {

using namespace report_internal;

std::vector<ReportCell> PageCells(const PAGE_LLIST& page) {
    std::vector<ReportCell> cells;
    cells.reserve(page.rows.size() * page.keys.size());
    for (const ReportRow& row : page.rows)
        for (std::size_t c = 0; c < page.keys.size() && c < row.counts.size(); ++c)
            cells.push_back({row.time, page.keys[c].column, page.keys[c].approach, row.counts[c]});
    return cells;
}

std::vector<std::size_t> PrintedColumnOrder(const PAGE_LLIST& page, bool byApproach) {
    std::vector<std::size_t> order(page.keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const ReportColumnKey& x = page.keys[a];
        const ReportColumnKey& y = page.keys[b];
        if (byApproach && x.approach != y.approach) return x.approach < y.approach;
        return x.column < y.column;
    });
    return order;
}

QString PrintedColumnHeader(const ReportColumnKey& key, bool byApproach) {
    if (key.column == kTotalColumnKey) return kTotalTitle;
    QString text = byApproach ? key.column.mid(4) : key.column;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString PrintedApproachHeader(const ReportColumnKey& key) {
    if (key.approach == kGrandApproachKey) return QStringLiteral("Grand");
    return key.approach.mid(1);
}

QString PrintedRowHeader(const ReportRow& row) {
    return row.kind == RowKind::Subtotal ? QStringLiteral("Subtotal") : row.time;
}

RowStyle RowStyleOf(const QString& time, std::size_t r, int intervalsPerSubtotal) {
    RowStyle style;
    const bool plainStatistic = time == kTablePercentTitle || time == kIntersectionPercentTitle ||
                                time == kApproachPercentTitle || time == kTotalApproachPercentTitle ||
                                time.contains(QStringLiteral("Peak"));
    if (plainStatistic) return style;
    if (time.contains(QStringLiteral("Subtotal")) || time == kTotalTitle) style.bold = style.tall = true;
    if (intervalsPerSubtotal > 0) {
        const std::size_t s = static_cast<std::size_t>(intervalsPerSubtotal);
        const std::size_t q = (r + 1) % (s + 1);
        if (q == 0)
            style.bold = true;
        else
            style.shaded = q % 2 == 0;
    } else {
        style.shaded = r % 2 == 1;
    }
    return style;
}

}  // namespace corvanta
