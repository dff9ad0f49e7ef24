#include "report.h"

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

namespace corvanta {

namespace {

// The four statistic titles that are neither bold nor shaded, besides those containing "Peak".
const QString kTotalTitle = QStringLiteral("Total");
const QString kTablePercentTitle = QStringLiteral("Table %");
const QString kIntersectionPercentTitle = QStringLiteral("Intersection %");
const QString kApproachPercentTitle = QStringLiteral("Approach %");
const QString kTotalApproachPercentTitle = QStringLiteral("Total Approach %");
const QString kPeakHourTitle = QStringLiteral("Peak Hour");
const QString kPeakTotalTitle = QStringLiteral("Peak Total");
const QString kPeakFactorTitle = QStringLiteral("Peak Factor (PHF)");
const QString kTotalColumnKey = QStringLiteral("ZZTotal");
const QString kGrandApproachKey = QStringLiteral("ZGrand");

int ApproachIndex(int approach) { return approach >= 0 && approach < kApproachLists ? approach : 0; }

QString ApproachNameOf(const StudyHeader& header, int approach) {
    if (approach < 1 || approach > static_cast<int>(header.approaches.size())) return {};
    return ApproachName(header.approaches[static_cast<std::size_t>(approach - 1)]);
}

// A name cut for a label length M: abbreviated by rule when longer than M, then its first
// M - 1 characters and "..." when still longer.
QString CutName(const QString& name, int labelLength) {
    if (name.size() <= labelLength) return name;
    const QString shorter = AbbreviatedHeader(name);
    if (shorter.size() <= labelLength) return shorter;
    return shorter.left(std::max(0, labelLength - 1)) + QStringLiteral("...");
}

QString FourDigits(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

// The names of the data types 1..4 that map to `mappedType`, joined by " + ".
QString MappedTypeNames(const MappedDataTypes& mapped, int mappedType, const DataTypeNames& names) {
    QStringList parts;
    for (int t = 1; t <= 4; ++t)
        if (mapped[static_cast<std::size_t>(t)] == mappedType) parts << names[static_cast<std::size_t>(t - 1)];
    return parts.join(QStringLiteral(" + "));
}

QString BaseButtonName(const StudyHeader& header, int button) {
    if (header.sets.empty() || button < 1 || button > static_cast<int>(header.sets[0].size())) return {};
    return ButtonName(header.sets[0][static_cast<std::size_t>(button - 1)]);
}

QString UnitText(const char* field, std::size_t size) { return FromWindows1252Field(field, size); }

QString LongDateText(double dateTime, bool dayFirst, const QLocale& locale) {
    const DateTimeFields f = DateTimeFieldsOf(dateTime);
    const QString weekday = locale.dayName(QDate(f.year, f.month, f.day).dayOfWeek(), QLocale::LongFormat);
    const QString month = locale.monthName(f.month, QLocale::LongFormat);
    const QString day = QStringLiteral("%1").arg(f.day, 2, 10, QLatin1Char('0'));
    return dayFirst ? QStringLiteral("%1 %2 %3, %4").arg(weekday, day, month).arg(f.year)
                    : QStringLiteral("%1 %2 %3, %4").arg(weekday, month, day).arg(f.year);
}

QString DayLabelText(double dateTime, bool dayFirst, const QLocale& locale) {
    const DateTimeFields f = DateTimeFieldsOf(dateTime);
    return locale.dayName(QDate(f.year, f.month, f.day).dayOfWeek(), QLocale::LongFormat) + u' ' +
           DateText(dateTime, dayFirst, false);
}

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

// The builder of one page's keys and rows.
class PageBuilder {
public:
    PageBuilder(PAGE_LLIST& page, const ReportData& report, const ReportStatistics& stats,
                const MappedDataTypes& mapped, const StudyHeader& header, const DataTypeNames& names,
                const QString& decimalSeparator)
        : page_(page), report_(report), stats_(stats), mapped_(mapped), header_(header), names_(names),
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
        int index = 0;   // the column's index on the page, or the approach / group of a total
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
            case CellKind::ApproachTotal: out[c] = approachSums[static_cast<std::size_t>(cell.index)]; break;
            case CellKind::GrandTotal: out[c] = grand; break;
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
                case CellKind::Column: return QString::number(column(cell).total);
                case CellKind::ApproachTotal: return QString::number(approachSum(cell.index));
                case CellKind::GrandTotal: break;
                }
                return QString::number(pageTotal);
            });
        if (o.tablePercentRow)
            addStatistic(kTablePercentTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                case CellKind::Column: return percent(column(cell).total, pageTotal);
                case CellKind::ApproachTotal: return percent(approachSum(cell.index), pageTotal);
                case CellKind::GrandTotal: break;
                }
                return percent(pageTotal, pageTotal);
            });
        if (o.intersectionPercentRow) {
            // One denominator for the whole row, so that an approach's movements add up to its
            // total: the page's data type when grouped by approach, every data type otherwise.
            const int64_t intersection = o.byApproach ? stats_.typeTotals[t] : stats_.typeTotals[0];
            addStatistic(kIntersectionPercentTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                case CellKind::Column: return percent(column(cell).total, intersection);
                case CellKind::ApproachTotal: return percent(approachSum(cell.index), intersection);
                case CellKind::GrandTotal: break;
                }
                return percent(pageTotal, intersection);
            });
        }
        if (o.approachPercentRow && o.byApproach)
            addStatistic(kApproachPercentTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                case CellKind::Column: {
                    const COLUMN_LLIST& c = column(cell);
                    return percent(c.total,
                                   page_.approachStats[mappedOf(c)][static_cast<std::size_t>(ApproachIndex(c.approach))]
                                       .total);
                }
                case CellKind::ApproachTotal: return percent(approachSum(cell.index), pageApproach(cell).total);
                case CellKind::GrandTotal: break;
                }
                return QStringLiteral("-");
            });
        if (o.totalApproachPercentRow && o.byApproach)
            addStatistic(kTotalApproachPercentTitle, [&](const Cell& cell) {
                switch (cell.kind) {
                case CellKind::Column: {
                    const COLUMN_LLIST& c = column(cell);
                    return percent(c.total,
                                   stats_.approachStats[mappedOf(c)][static_cast<std::size_t>(ApproachIndex(c.approach))]
                                       .total);
                }
                case CellKind::ApproachTotal:
                    return percent(approachSum(cell.index),
                                   stats_.approachStats[t][static_cast<std::size_t>(cell.index)].total);
                case CellKind::GrandTotal: break;
                }
                return QStringLiteral("-");
            });
        const auto peakOf = [&](const Cell& cell) {
            switch (cell.kind) {
            case CellKind::Column: return PeakOf(column(cell));
            case CellKind::ApproachTotal: return pageApproach(cell).peak;
            case CellKind::GrandTotal: break;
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
            addStatistic(kPeakFactorTitle,
                         [&](const Cell& cell) {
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
                case CellKind::GrandTotal: break;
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
                case CellKind::GrandTotal: break;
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
            case CellKind::ApproachTotal: return stats_.typePeaks[static_cast<std::size_t>(cell.index)];
            case CellKind::GrandTotal: break;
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

QString AbbreviatedHeader(const QString& text) {
    static const std::pair<const char*, const char*> kRules[] = {
        {"Northbound", "NB"}, {"Southbound", "SB"}, {"Eastbound", "EB"}, {"Westbound", "WB"},
        {"North", "N"},       {"South", "S"},       {"East", "E"},       {"West", "W"},
        {"Pedestrians", "Peds"}, {"Bicycles", "Bikes"}, {"Through", "Thru"},
    };
    QStringList words = text.split(u' ');
    for (QString& word : words)
        for (const auto& [longName, shortName] : kRules)
            if (word.compare(QLatin1String(longName), Qt::CaseInsensitive) == 0) {
                word = QLatin1String(shortName);
                break;
            }
    return words.join(u' ');
}

int SubtotalIntervalOf(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 4;
}

ReportRunOptions ReportRunOptionsFor(const ReportOptions& ticked, bool summaryTicked, const QString& intervalText,
                                     const std::array<bool, 5>& dataTypePresent) {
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
    o.includeType = {false, false, dataTypePresent[2] && ticked.MainIncludeType2,
                     dataTypePresent[3] && ticked.MainIncludeType3, dataTypePresent[4] && ticked.MainIncludeType4};
    o.onePage = ticked.OnePage;
    o.columnWidth = std::clamp(ticked.ColumnWidth, kMinColumnWidth, kMaxColumnWidth);
    o.intervalsPerSubtotal = ticked.Subtotals ? ticked.SubtotalInterval : 0;
    o.phfDecimals = std::clamp(ticked.PhfDecimals, 1, 3);
    o.summaryPages = ticked.SummaryPages;
    o.diagram = ticked.Diagram;
    o.chart = ticked.Chart;
    // A stored list that no longer reads (edited by hand) gives way to the default periods.
    const PeakPeriodParse periods = ParsePeakPeriods(ticked.PeakPeriods);
    o.periods = periods.ok ? periods.periods : DefaultPeakPeriods();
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

ColumnFit FitColumns(int columnWidth, bool onePage, int maxPageWidth, int maxPageColumns) {
    ColumnFit fit;
    fit.columnWidth = columnWidth;
    if (onePage && maxPageColumns > 0 && kPrintableWidth < maxPageWidth)
        fit.columnWidth = static_cast<int>((kPrintableWidth - kRowHeaderAllowance) / maxPageColumns);
    fit.labelLength = fit.columnWidth / 7;
    return fit;
}

ReportOutcome BuildReport(const StudySource& source, const ReportRequest& request) {
    ReportOutcome outcome;
    const ExportRequest& sel = request.selection;
    auto refuse = [&outcome](const QString& reason) {
        outcome.error = reason;
        return outcome;
    };
    if (sel.intervalMinutes < 1 || sel.intervalMinutes > 60)
        return refuse(QStringLiteral("The report interval must be a whole number of minutes from 1 to 60 (it is %1).")
                          .arg(sel.intervalMinutes));
    if (!sel.from.date.isValid()) return refuse(QStringLiteral("The selection has no valid start date."));
    if (!sel.to.date.isValid()) return refuse(QStringLiteral("The selection has no valid stop date."));
    const BinSelection selection = SelectionOf(sel);
    if (selection.stop < selection.start) return refuse(QStringLiteral("The selection stops before it starts."));

    const STUDY_DATA& study = source.study;
    const StudyHeader& header = study.header;
    ReportColumns rc = BuildReportColumns(header, sel.columns);
    if (rc.columns.empty()) return refuse(QStringLiteral("No column is chosen for the report."));

    // 1-2: the selection, binned.
    IntervalChain chain;
    QString error;
    if (!BinStudy(source, selection, sel.intervalMinutes, chain, &error)) return refuse(error);

    ReportData& report = outcome.report;
    report.options = request.options;
    report.options.approachPercentRow = report.options.approachPercentRow && report.options.byApproach;
    report.options.totalApproachPercentRow = report.options.totalApproachPercentRow && report.options.byApproach;
    report.options.intersectionSummary = report.options.intersectionSummary && report.options.byApproach;
    report.options.intervalsPerSubtotal = std::max(0, report.options.intervalsPerSubtotal);
    report.options.phfDecimals = std::clamp(report.options.phfDecimals, 1, 3);
    report.intervalMinutes = sel.intervalMinutes;
    report.intervals = chain.size();
    report.dayFirst = sel.measure != 0;
    report.locale = sel.locale;
    if (report.options.summaryPages || report.options.diagram || report.options.chart) {
        PeakPeriodOutcome periods = ComputePeakPeriods(header, sel.columns, chain, report.options.periods);
        if (!periods.ok) return refuse(periods.error);
        report.peakPeriods = std::move(periods.summary);
    }

    // 3-4: columns and statistics.
    const int windowLength = PeakWindowLength(sel.intervalMinutes);
    const MappedDataTypes mapped =
        MapDataTypes(report.options.includeType[2], report.options.includeType[3], report.options.includeType[4]);
    const ReportStatistics stats = ComputeReportStatistics(chain, rc, mapped, windowLength);
    const int n = std::max(1, chain.buttonCount());

    // 5: pages by set and mapped data type, the pages of one type together.
    std::vector<PAGE_LLIST>& pages = report.pages;
    for (const COLUMN_LLIST& column : rc.columns) {
        const int set = column.slot / n;
        const int type = MappedType(mapped, column.dataType);
        auto page = std::find_if(pages.begin(), pages.end(),
                                 [&](const PAGE_LLIST& p) { return p.set == set && p.dataType == type; });
        if (page == pages.end()) {
            auto lastOfType = std::find_if(pages.rbegin(), pages.rend(),
                                           [type](const PAGE_LLIST& p) { return p.dataType == type; });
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

    // 6: the intersection summary.
    if (report.options.intersectionSummary && pages.size() >= 2) {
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
        pages.push_back(std::move(summary));
    }

    // 7: page statistics and the page's own peak.
    for (PAGE_LLIST& page : pages) {
        if (pages.size() >= 2) {
            FillPageApproachStats(page, chain, rc, mapped, windowLength, n);
        } else {
            page.approachStats = stats.approachStats;
        }
        std::vector<PeakColumn> own;
        for (const COLUMN_LLIST& column : page.columns)
            if (column.slot / n == page.set) own.push_back({column.slot, 0});
        const PeakValues peak = FindPeakHour(chain, own, windowLength)[0];
        page.peakStart = peak.peakStart;
        page.peakTotal = peak.peakTotal;
        page.peakMaxInterval = peak.peakMaxInterval;
        page.peakHourFactor = peak.peakHourFactor;
    }

    // 8: widths, the peak rows, the one-page fitting.
    const ReportRunOptions& o = report.options;
    for (PAGE_LLIST& page : pages) {
        int cells = page.columnCount;
        if (o.byApproach && o.columnTotals) {
            std::array<bool, kApproachLists> seen{};
            for (const COLUMN_LLIST& column : page.columns) seen[static_cast<std::size_t>(ApproachIndex(column.approach))] = true;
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
        PeakRowsShown(sel.intervalMinutes, o.peakHour, o.peakHourFactor, chain.size() - FirstWholeInterval(chain));
    report.options.peakHour = peakRows.peak;
    report.options.peakHourFactor = peakRows.factor;
    report.fit = FitColumns(o.columnWidth, o.onePage, report.maxPageWidth, report.maxPageColumns);

    // The report variables.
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
    const double printed = request.texts.printedAt != 0 ? request.texts.printedAt
                                                        : DateTimeFromQDateTime(QDateTime::currentDateTime());
    report.printedDateTime = DateText(printed, dayFirst, true) + QStringLiteral(" at ") + TimeText(printed);
    report.location = HeaderLocation(header);
    report.studyDate = LongDateText(StudyStartDateTime(study, source.unit, sel.adjustmentMinutes), dayFirst, sel.locale);
    report.intervalText = QString::number(sel.intervalMinutes) + QStringLiteral(" minutes");

    // Titles, keys and rows of every page.
    const bool dayLabels = !chain.empty() && static_cast<int>(std::floor(chain.startTime(0) + 1e-9)) !=
                                                 static_cast<int>(std::floor(chain.startTime(chain.size() - 1) + 1e-9));
    const QString separator = sel.locale.decimalPoint();
    for (PAGE_LLIST& page : pages) {
        if (page.isSummary) {
            page.headerTitle = QStringLiteral("Intersection Summary");
        } else {
            page.shiftName = page.set > 0 ? BaseButtonName(header, page.set) : QString();
            page.headerTitle = (page.shiftName.isEmpty() ? QString() : page.shiftName + QStringLiteral(" - ")) +
                               MappedTypeNames(mapped, page.dataType, request.texts.dataTypeNames);
        }
        PageBuilder(page, report, stats, mapped, header, request.texts.dataTypeNames, separator).Build(chain, dayLabels);
    }
    outcome.ok = true;
    return outcome;
}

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
        for (std::size_t c : order)
            header << PrintedColumnHeader(page.keys[c], byApproach).replace(u'\n', u' ');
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
