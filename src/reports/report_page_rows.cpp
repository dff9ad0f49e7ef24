// The keys and rows of one page of the report: its cells in order, the interval and subtotal
// rows and the statistic rows.

#include "report_internal.h"

#include "number_format.h"
#include "study_file.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace corvanta::report_internal {

namespace {

// The builder of one page's keys and rows.
class PageBuilder {
public:
    PageBuilder(PAGE_LLIST& page, const ReportData& report, const ReportStatistics& stats,
                const MappedDataTypes& mapped, const StudyHeader& header, const DataTypeNames& names,
                const QString& decimalSeparator)
        : page_(page),
          report_(report),
          stats_(stats),
          mapped_(mapped),
          header_(header),
          names_(names),
          separator_(decimalSeparator) {}

    void Build(const IntervalChain& chain, bool dayLabels) {
        if (page_.isSummary)
            buildSummaryKeys();
        else
            buildKeys();
        if (!page_.isSummary) buildIntervalRows(chain, dayLabels);
        buildStatisticRows();
    }

private:
    enum class CellKind { Column, ApproachTotal, GrandTotal };
    struct Cell {
        CellKind kind = CellKind::Column;
        int index = 0;  // the column's index on the page, or the approach / group of a total
    };

    const ReportRunOptions& options() const { return report_.options; }

    QString approachKey(int approach) const {
        const int a = ApproachIndex(approach);
        if (a == 0) return QStringLiteral("9Other");
        return QString::number(a) + ApproachNameOf(header_, a);
    }
    QString groupKey(int group) const { return QString::number(group) + MappedTypeNames(mapped_, group, names_); }

    void buildKeys() {
        const int m = report_.fit.labelLength;
        for (std::size_t i = 0; i < page_.columns.size(); ++i) {
            const COLUMN_LLIST& column = page_.columns[i];
            ReportColumnKey key;
            if (options().byApproach) {
                // On a shifted set's page the title names the class: a column name that starts
                // with it ("Trucks Left") drops it before anything is cut.
                QString name = column.name;
                const QString shift = page_.shiftName.trimmed();
                if (!shift.isEmpty() && name.size() > m && name.startsWith(shift + u' ', Qt::CaseInsensitive))
                    name = name.mid(shift.size() + 1).trimmed();
                if (name.size() > m) name = AbbreviatedHeader(name);
                key.column = FourDigits(column.position) + name;
                if (key.column.size() > m + 4) key.column = key.column.left(m + 3) + QStringLiteral("...");
            } else {
                const QString approachName =
                    column.approach != 0 ? ApproachNameOf(header_, column.approach) : QString();
                key.column = approachName.isEmpty() ? column.name
                                                    : CutName(approachName, m) + QStringLiteral("\r\n") + column.name;
            }
            key.approach = approachKey(column.approach);
            page_.keys.push_back(key);
            cells_.push_back({CellKind::Column, static_cast<int>(i)});
        }
        if (!options().columnTotals) return;
        if (options().byApproach) {
            for (int a = 0; a < kApproachLists; ++a) {
                if (page_.columnsPerApproach[static_cast<std::size_t>(a)] <= 1) continue;
                page_.keys.push_back({kTotalColumnKey, approachKey(a), true});
                cells_.push_back({CellKind::ApproachTotal, a});
            }
        }
        page_.keys.push_back({kTotalColumnKey, kGrandApproachKey, true});
        cells_.push_back({CellKind::GrandTotal, 0});
    }

    void buildSummaryKeys() {
        const int m = report_.fit.labelLength;
        std::array<int, kStatisticGroups> typesSeen{};
        for (std::size_t i = 0; i < page_.columns.size(); ++i) {
            const COLUMN_LLIST& column = page_.columns[i];
            const int a = ApproachIndex(column.approach);
            const int g = MappedType(mapped_, column.dataType);
            ++typesSeen[static_cast<std::size_t>(g)];
            ReportColumnKey key;
            key.column = a == 0 ? QStringLiteral("0009Other") : FourDigits(a) + CutName(ApproachNameOf(header_, a), m);
            key.approach = groupKey(g);
            page_.keys.push_back(key);
            cells_.push_back({CellKind::Column, static_cast<int>(i)});
        }
        if (!options().columnTotals) return;
        const auto types = std::count_if(typesSeen.begin(), typesSeen.end(), [](int n) { return n > 0; });
        if (types > 1) {
            for (int g = 1; g <= 4; ++g) {
                if (page_.columnsPerApproach[static_cast<std::size_t>(g)] <= 1) continue;
                page_.keys.push_back({kTotalColumnKey, groupKey(g), true});
                cells_.push_back({CellKind::ApproachTotal, g});
            }
        }
        page_.keys.push_back({kTotalColumnKey, kGrandApproachKey, true});
        cells_.push_back({CellKind::GrandTotal, 0});
    }

    // The counts of one interval for every cell.
    void intervalCounts(const IntervalChain& chain, std::size_t k, std::vector<int64_t>& out) const {
        std::array<int64_t, kApproachLists> approachSums{};
        int64_t grand = 0;
        for (const COLUMN_LLIST& column : page_.columns) {
            const int64_t n = chain.count(k, column.slot);
            approachSums[static_cast<std::size_t>(ApproachIndex(column.approach))] += n;
            grand += n;
        }
        out.resize(cells_.size());
        for (std::size_t c = 0; c < cells_.size(); ++c) {
            const Cell& cell = cells_[c];
            switch (cell.kind) {
                case CellKind::Column:
                    out[c] = chain.count(k, page_.columns[static_cast<std::size_t>(cell.index)].slot);
                    break;
                case CellKind::ApproachTotal:
                    out[c] = approachSums[static_cast<std::size_t>(cell.index)];
                    break;
                case CellKind::GrandTotal:
                    out[c] = grand;
                    break;
            }
        }
    }

    static std::vector<QString> Texts(const std::vector<int64_t>& values) {
        std::vector<QString> texts;
        texts.reserve(values.size());
        for (int64_t v : values) texts.push_back(QString::number(v));
        return texts;
    }

    void buildIntervalRows(const IntervalChain& chain, bool dayLabels) {
        const int s = options().intervalsPerSubtotal;
        const bool dayFirst = report_.dayFirst;
        std::vector<int64_t> counts;
        std::vector<int64_t> subtotal(cells_.size(), 0);
        int inGroup = 0;
        int subtotalRows = 0;
        int previousDay = -1;
        page_.rows.reserve(chain.size() + (s > 0 ? chain.size() / static_cast<std::size_t>(s) : 0) + 8);
        for (std::size_t k = 0; k < chain.size(); ++k) {
            intervalCounts(chain, k, counts);
            ReportRow row;
            row.kind = RowKind::Interval;
            row.time = TimeText(chain.startTime(k));
            if (dayLabels) {
                const int day = static_cast<int>(std::floor(chain.startTime(k) + 1e-9));
                if (day != previousDay) row.dayLabel = DayLabelText(chain.startTime(k), dayFirst, report_.locale);
                previousDay = day;
            }
            row.counts = Texts(counts);
            page_.rows.push_back(std::move(row));
            if (s <= 0) continue;
            for (std::size_t c = 0; c < counts.size(); ++c) subtotal[c] += counts[c];
            if (++inGroup < s) continue;
            ReportRow sub;
            sub.kind = RowKind::Subtotal;
            sub.time = QStringLiteral("Subtotal") + QString::number(subtotalRows++);
            sub.counts = Texts(subtotal);
            page_.rows.push_back(std::move(sub));
            std::fill(subtotal.begin(), subtotal.end(), 0);
            inGroup = 0;
        }
    }

    void addStatistic(const QString& title, const std::function<QString(const Cell&)>& value) {
        ReportRow row;
        row.kind = RowKind::Statistic;
        row.time = title;
        row.counts.reserve(cells_.size());
        for (const Cell& cell : cells_) row.counts.push_back(value(cell));
        page_.rows.push_back(std::move(row));
    }

    QString percent(long double n, long double d) const { return FormatPercentage(Percent(n, d), separator_); }

    int64_t approachSum(int a) const {
        int64_t sum = 0;
        for (const COLUMN_LLIST& column : page_.columns)
            if (ApproachIndex(column.approach) == a) sum += column.total;
        return sum;
    }

    static PeakValues PeakOf(const COLUMN_LLIST& c) {
        return {c.peakTotal, c.peakStart, c.peakMaxInterval, c.peakHourFactor};
    }
    PeakValues pagePeak() const {
        return {page_.peakTotal, page_.peakStart, page_.peakMaxInterval, page_.peakHourFactor};
    }

    void buildStatisticRows() {
        if (page_.isSummary) {
            buildSummaryStatistics();
            return;
        }
        const ReportRunOptions& o = options();
        const std::size_t t = static_cast<std::size_t>(page_.dataType);
        const auto column = [this](const Cell& cell) -> const COLUMN_LLIST& {
            return page_.columns[static_cast<std::size_t>(cell.index)];
        };
        const auto pageApproach = [this, t](const Cell& cell) -> const ApproachStatistic& {
            return page_.approachStats[t][static_cast<std::size_t>(cell.index)];
        };
        const auto mappedOf = [this](const COLUMN_LLIST& c) {
            return static_cast<std::size_t>(MappedType(mapped_, c.dataType));
        };
        const int64_t pageTotal = page_.total;

        if (o.totalRow)
            addStatistic(kTotalTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                    case CellKind::Column:
                        return QString::number(column(cell).total);
                    case CellKind::ApproachTotal:
                        return QString::number(approachSum(cell.index));
                    case CellKind::GrandTotal:
                        break;
                }
                return QString::number(pageTotal);
            });
        if (o.tablePercentRow)
            addStatistic(kTablePercentTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                    case CellKind::Column:
                        return percent(column(cell).total, pageTotal);
                    case CellKind::ApproachTotal:
                        return percent(approachSum(cell.index), pageTotal);
                    case CellKind::GrandTotal:
                        break;
                }
                return percent(pageTotal, pageTotal);
            });
        if (o.intersectionPercentRow) {
            // One denominator for the whole row, so that an approach's movements add up to its
            // total: the page's data type when grouped by approach, every data type otherwise.
            const int64_t intersection = o.byApproach ? stats_.typeTotals[t] : stats_.typeTotals[0];
            addStatistic(kIntersectionPercentTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                    case CellKind::Column:
                        return percent(column(cell).total, intersection);
                    case CellKind::ApproachTotal:
                        return percent(approachSum(cell.index), intersection);
                    case CellKind::GrandTotal:
                        break;
                }
                return percent(pageTotal, intersection);
            });
        }
        if (o.approachPercentRow && o.byApproach)
            addStatistic(kApproachPercentTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                    case CellKind::Column: {
                        const COLUMN_LLIST& c = column(cell);
                        return percent(
                            c.total,
                            page_.approachStats[mappedOf(c)][static_cast<std::size_t>(ApproachIndex(c.approach))]
                                .total);
                    }
                    case CellKind::ApproachTotal:
                        return percent(approachSum(cell.index), pageApproach(cell).total);
                    case CellKind::GrandTotal:
                        break;
                }
                return QStringLiteral("-");
            });
        if (o.totalApproachPercentRow && o.byApproach)
            addStatistic(kTotalApproachPercentTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                    case CellKind::Column: {
                        const COLUMN_LLIST& c = column(cell);
                        return percent(
                            c.total,
                            stats_.approachStats[mappedOf(c)][static_cast<std::size_t>(ApproachIndex(c.approach))]
                                .total);
                    }
                    case CellKind::ApproachTotal:
                        return percent(approachSum(cell.index),
                                       stats_.approachStats[t][static_cast<std::size_t>(cell.index)].total);
                    case CellKind::GrandTotal:
                        break;
                }
                return QStringLiteral("-");
            });
        const auto peakOf = [&](const Cell& cell) {
            switch (cell.kind) {
                case CellKind::Column:
                    return PeakOf(column(cell));
                case CellKind::ApproachTotal:
                    return pageApproach(cell).peak;
                case CellKind::GrandTotal:
                    break;
            }
            return pagePeak();
        };
        addPeakRows(peakOf);
    }

    void addPeakRows(const std::function<PeakValues(const Cell&)>& peakOf) {
        if (!options().peakHour) return;
        addStatistic(kPeakHourTitle, [&](const Cell& cell) { return FormatPeakHour(peakOf(cell)); });
        addStatistic(kPeakTotalTitle, [&](const Cell& cell) { return QString::number(peakOf(cell).peakTotal); });
        if (options().peakHourFactor)
            addStatistic(kPeakFactorTitle, [&](const Cell& cell) {
                return FormatPeakHourFactor(peakOf(cell), separator_, options().phfDecimals);
            });
    }

    void buildSummaryStatistics() {
        const ReportRunOptions& o = options();
        const auto groupAndApproach = [this](const Cell& cell) {
            const COLUMN_LLIST& c = page_.columns[static_cast<std::size_t>(cell.index)];
            return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(MappedType(mapped_, c.dataType)),
                                                       static_cast<std::size_t>(ApproachIndex(c.approach)));
        };
        const int64_t all = stats_.typeTotals[0];
        if (o.totalRow)
            addStatistic(kTotalTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                    case CellKind::Column: {
                        const auto [g, a] = groupAndApproach(cell);
                        return QString::number(stats_.approachStats[g][a].total);
                    }
                    case CellKind::ApproachTotal:
                        return QString::number(stats_.typeTotals[static_cast<std::size_t>(cell.index)]);
                    case CellKind::GrandTotal:
                        break;
                }
                return QString::number(all);
            });
        if (o.intersectionPercentRow)
            addStatistic(kIntersectionPercentTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                    case CellKind::Column: {
                        const auto [g, a] = groupAndApproach(cell);
                        return percent(stats_.approachStats[g][a].total, all);
                    }
                    case CellKind::ApproachTotal:
                        return percent(stats_.typeTotals[static_cast<std::size_t>(cell.index)], all);
                    case CellKind::GrandTotal:
                        break;
                }
                return percent(all, all);
            });
        if (o.totalApproachPercentRow && o.byApproach)
            addStatistic(kTotalApproachPercentTitle, [&](const Cell& cell) {
                if (cell.kind != CellKind::Column) return QStringLiteral("-");
                const auto [g, a] = groupAndApproach(cell);
                return percent(stats_.approachStats[g][a].total, stats_.approachStats[0][a].total);
            });
        addPeakRows([&](const Cell& cell) {
            switch (cell.kind) {
                case CellKind::Column: {
                    const auto [g, a] = groupAndApproach(cell);
                    return stats_.approachStats[g][a].peak;
                }
                case CellKind::ApproachTotal:
                    return stats_.typePeaks[static_cast<std::size_t>(cell.index)];
                case CellKind::GrandTotal:
                    break;
            }
            return stats_.typePeaks[0];
        });
    }

    PAGE_LLIST& page_;
    const ReportData& report_;
    const ReportStatistics& stats_;
    const MappedDataTypes& mapped_;
    const StudyHeader& header_;
    const DataTypeNames& names_;
    QString separator_;
    std::vector<Cell> cells_;
};

}  // namespace

void BuildPageRows(PAGE_LLIST& page, const ReportData& report, const ReportStatistics& stats,
                   const MappedDataTypes& mapped, const StudyHeader& header, const DataTypeNames& names,
                   const QString& decimalSeparator, const IntervalChain& chain, bool dayLabels) {
    PageBuilder(page, report, stats, mapped, header, names, decimalSeparator).Build(chain, dayLabels);
}

}  // namespace corvanta::report_internal
