#pragma once
// What the report's source files share and nobody else needs: the statistic titles and total
// keys, the names the tables print, and the builder of a page's keys and rows.

#include "report.h"

#include <QLocale>
#include <QString>

#include <cstddef>

namespace corvanta::report_internal {

// The four statistic titles that are neither bold nor shaded, besides those containing "Peak".
inline const QString kTotalTitle = QStringLiteral("Total");
inline const QString kTablePercentTitle = QStringLiteral("Table %");
inline const QString kIntersectionPercentTitle = QStringLiteral("Intersection %");
inline const QString kApproachPercentTitle = QStringLiteral("Approach %");
inline const QString kTotalApproachPercentTitle = QStringLiteral("Total Approach %");
inline const QString kPeakHourTitle = QStringLiteral("Peak Hour");
inline const QString kPeakTotalTitle = QStringLiteral("Peak Total");
inline const QString kPeakFactorTitle = QStringLiteral("Peak Factor (PHF)");
inline const QString kTotalColumnKey = QStringLiteral("ZZTotal");
inline const QString kGrandApproachKey = QStringLiteral("ZGrand");

int ApproachIndex(int approach);
QString ApproachNameOf(const StudyHeader& header, int approach);
// A name cut for a label length M: abbreviated by rule when longer than M, then its first
// M - 1 characters and "..." when still longer.
QString CutName(const QString& name, int labelLength);
QString FourDigits(int n);
// The names of the data types 1..4 that map to `mappedType`, joined by " + ".
QString MappedTypeNames(const MappedDataTypes& mapped, int mappedType, const DataTypeNames& names);
QString BaseButtonName(const StudyHeader& header, int button);
QString UnitText(const char* field, std::size_t size);
// "Friday October 13, 2026" (day first: "Friday 13 October, 2026").
QString LongDateText(double dateTime, bool dayFirst, const QLocale& locale);
// The weekday and the date printed above a day's first row.
QString DayLabelText(double dateTime, bool dayFirst, const QLocale& locale);

// The keys and rows of `page` (its columns, statistics and title already set), by the run
// options of `report`.
void BuildPageRows(PAGE_LLIST& page, const ReportData& report, const ReportStatistics& stats,
                   const MappedDataTypes& mapped, const StudyHeader& header, const DataTypeNames& names,
                   const QString& decimalSeparator, const IntervalChain& chain, bool dayLabels);

}  // namespace corvanta::report_internal
