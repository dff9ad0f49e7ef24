#include "statistics.h"

#include "number_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace corvanta {

namespace {

// A window is at most 60 intervals (1-minute intervals), so the rings are fixed tables.
constexpr int kMaxWindow = 60;

void CopyPeak(const PeakValues& peak, COLUMN_LLIST& column) {
    column.peakTotal = peak.peakTotal;
    column.peakStart = peak.peakStart;
    column.peakMaxInterval = peak.peakMaxInterval;
    column.peakHourFactor = peak.peakHourFactor;
}

}  // namespace

int PeakWindowLength(int intervalMinutes) {
    if (intervalMinutes < 1 || intervalMinutes > 60) return 0;
    return 60 / intervalMinutes;
}

std::size_t FirstWholeInterval(const IntervalChain& chain) {
    if (chain.size() < 2 || chain.intervalMinutes() < 1) return 0;
    const int64_t second = std::llround(chain.startTime(0) * 86400.0);
    const int64_t length = int64_t{chain.intervalMinutes()} * 60;
    return ((second % length) + length) % length == 0 ? 0 : 1;
}

GroupPeaks FindPeakHour(const IntervalChain& chain, std::span<const PeakColumn> columns, int windowLength) {
    GroupPeaks peaks{};
    const int h = windowLength;
    const std::size_t begin = FirstWholeInterval(chain);
    if (h < 1 || h > kMaxWindow || chain.size() - begin < static_cast<std::size_t>(h)) return peaks;

    std::array<int64_t, kStatisticGroups> sums{};
    std::array<std::array<int64_t, kMaxWindow>, kStatisticGroups> ring{};
    std::array<bool, kStatisticGroups> used{};
    used[0] = true;
    for (const PeakColumn& column : columns)
        if (column.group > 0 && column.group < kStatisticGroups) used[static_cast<std::size_t>(column.group)] = true;

    std::size_t held = 0;
    const std::size_t window = static_cast<std::size_t>(h);
    for (std::size_t k = begin; k < chain.size(); ++k) {
        const std::size_t cell = k % window;
        for (auto& cells : ring) cells[cell] = 0;
        const bool full = held == window;
        const std::span<const int32_t> now = chain.counts(k);
        const std::span<const int32_t> first = full ? chain.counts(k - window) : now;
        for (const PeakColumn& column : columns) {
            if (column.slot < 0 || column.slot >= chain.slotsPerInterval()) continue;
            const std::size_t slot = static_cast<std::size_t>(column.slot);
            const std::size_t group =
                column.group > 0 && column.group < kStatisticGroups ? static_cast<std::size_t>(column.group) : 0;
            const int64_t n = now[slot];
            if (full) {
                const int64_t f = first[slot];
                sums[group] -= f;
                if (group != 0) sums[0] -= f;
            }
            sums[group] += n;
            ring[group][cell] += n;
            if (group != 0) {
                sums[0] += n;
                ring[0][cell] += n;
            }
        }
        if (!full) ++held;
        if (held == window) {
            const double windowStart = chain.startTime(k + 1 - window);
            for (std::size_t g = 0; g < kStatisticGroups; ++g) {
                if (!used[g] || sums[g] <= peaks[g].peakTotal) continue;
                peaks[g].peakTotal = Clamp32(sums[g]);
                peaks[g].peakStart = windowStart;
                peaks[g].peakMaxInterval =
                    Clamp32(*std::max_element(ring[g].begin(), ring[g].begin() + static_cast<std::ptrdiff_t>(window)));
            }
        }
    }
    for (PeakValues& peak : peaks) {
        peak.peakHourFactor = peak.peakMaxInterval == 0
                                  ? 0.0f
                                  : static_cast<float>(static_cast<double>(peak.peakTotal) /
                                                       (static_cast<double>(h) * peak.peakMaxInterval));
    }
    return peaks;
}

ReportStatistics ComputeReportStatistics(const IntervalChain& chain, ReportColumns& report,
                                         const MappedDataTypes& mapped, int windowLength) {
    ReportStatistics stats;
    std::vector<PeakColumn> grouped;
    grouped.reserve(report.columns.size());

    // Intersection pass: every column in its mapped type's group.
    std::array<int64_t, kStatisticGroups> typeTotals{};
    for (const COLUMN_LLIST& column : report.columns) {
        const int group = MappedType(mapped, column.dataType);
        grouped.push_back({column.slot, group});
        int64_t total = 0;
        for (std::size_t k = 0; k < chain.size(); ++k) total += chain.count(k, column.slot);
        typeTotals[static_cast<std::size_t>(group)] += total;
        typeTotals[0] += total;
    }
    for (std::size_t g = 0; g < kStatisticGroups; ++g) stats.typeTotals[g] = Clamp32(typeTotals[g]);
    stats.typePeaks = FindPeakHour(chain, grouped, windowLength);

    // Column pass: each column alone.
    for (std::size_t c = 0; c < report.columns.size(); ++c) {
        COLUMN_LLIST& column = report.columns[c];
        int64_t total = 0;
        for (std::size_t k = 0; k < chain.size(); ++k) total += chain.count(k, column.slot);
        column.total = Clamp32(total);
        const PeakColumn alone{column.slot, 0};
        CopyPeak(FindPeakHour(chain, std::span<const PeakColumn>(&alone, 1), windowLength)[0], column);
    }

    // Approach pass: the columns of each approach list, grouped by mapped type.
    for (std::size_t a = 0; a < kApproachLists; ++a) {
        std::vector<PeakColumn> members;
        std::array<int64_t, kStatisticGroups> totals{};
        for (std::size_t index : report.approachLists[a]) {
            const COLUMN_LLIST& column = report.columns[index];
            members.push_back(grouped[index]);
            const std::size_t group = static_cast<std::size_t>(grouped[index].group);
            totals[group] += column.total;
            totals[0] += column.total;
        }
        const GroupPeaks peaks = FindPeakHour(chain, members, windowLength);
        for (std::size_t g = 0; g < kStatisticGroups; ++g) {
            stats.approachStats[g][a].total = Clamp32(totals[g]);
            stats.approachStats[g][a].peak = peaks[g];
        }
    }
    return stats;
}

Percentage Percent(long double n, long double d) {
    if (d < 1) return {};
    return {100.0L * n / d, false};
}

QString SystemDecimalSeparator() { return QLocale().decimalPoint(); }

QString FormatOneDecimal(long double value, const QString& decimalSeparator) {
    return FormatDecimal(value, 1, 1, decimalSeparator);
}

QString FormatPercentage(const Percentage& percentage, const QString& decimalSeparator) {
    if (percentage.integerZero) return QStringLiteral("0");
    return FormatOneDecimal(percentage.value, decimalSeparator);
}

QString FormatPeakHour(const PeakValues& peak) {
    if (peak.peakTotal == 0) return QStringLiteral("-");
    return TimeText(peak.peakStart);
}

QString FormatPeakHourFactor(const PeakValues& peak, const QString& decimalSeparator, int decimals) {
    if (peak.peakTotal == 0) return QStringLiteral("-");
    if (peak.peakMaxInterval == 0) return QStringLiteral("0");
    const int d = std::clamp(decimals, 1, 3);
    return FormatDecimal(peak.peakHourFactor, d, d, decimalSeparator);
}

PeakRows PeakRowsShown(int intervalMinutes, bool peakOption, bool peakHourFactorOption, std::size_t intervals) {
    PeakRows rows;
    if (intervalMinutes < 1 || intervalMinutes > 60 || 60 % intervalMinutes != 0 || !peakOption) return rows;
    if (intervals < static_cast<std::size_t>(PeakWindowLength(intervalMinutes))) return rows;
    rows.peak = true;
    rows.factor = peakHourFactorOption && intervalMinutes < 60;
    return rows;
}

}  // namespace corvanta
