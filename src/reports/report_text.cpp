// The report as tab-separated text, for scripts and checks.

#include "report_internal.h"

#include "peak_period_export.h"

namespace corvanta {

using namespace report_internal;

QString ReportText(const ReportData& report) {
    QStringList lines;
    const bool byApproach = report.options.byApproach;
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        const PAGE_LLIST& page = report.pages[p];
        if (p > 0) lines << QString();
        lines << page.headerTitle;
        const std::vector<std::size_t> order = PrintedColumnOrder(page, byApproach);
        if (byApproach) {
            QStringList cells{QString()};
            for (std::size_t i = 0; i < order.size(); ++i) {
                const bool first = i == 0 || page.keys[order[i]].approach != page.keys[order[i - 1]].approach;
                cells << (first ? PrintedApproachHeader(page.keys[order[i]]) : QString());
            }
            lines << cells.join(u'\t');
        }
        QStringList header{QString()};
        for (std::size_t c : order) header << PrintedColumnHeader(page.keys[c], byApproach).replace(u'\n', u' ');
        lines << header.join(u'\t');
        for (const ReportRow& row : page.rows) {
            if (!row.dayLabel.isEmpty()) lines << row.dayLabel;
            QStringList cells{PrintedRowHeader(row)};
            for (std::size_t c : order) cells << row.counts[c];
            lines << cells.join(u'\t');
        }
    }
    QString text = lines.join(u'\n') + u'\n';
    // The engineer's figures follow the tables when their pages are asked for.
    if (report.options.summaryPages || report.options.diagram)
        text += u'\n' + PeakPeriodTextLines(report.peakPeriods, report.locale.decimalPoint());
    return text;
}

}  // namespace corvanta
