#pragma once
// The peak-period figures as text: the lines `corvanta-cli report --format text` writes after the
// tables, and the long CSV of one row per period and movement for spreadsheets and databases.

#include "peak_periods.h"

#include <QByteArray>
#include <QString>

namespace corvanta {

// Two blocks, each under a header line of its column names, separated by an empty line:
//   Period<TAB>Peak hour<TAB>Vehicles<TAB>PHF<TAB>HV%<TAB>Period total
// one line per period ("AM<TAB>07:15-08:15<TAB>130<TAB>0.81<TAB>0.0<TAB>140", or the name and
// "not counted"), then
//   Period<TAB>Approach<TAB>Movement<TAB>Volume<TAB>PHF<TAB>HV%
// one line per counted period and placed movement (NB, SB, EB, WB; left, through, right) with the
// approach and button names as the layout gives them. Lines end with LF; `decimalSeparator`
// separates the decimals.
QString PeakPeriodTextLines(const PeakPeriodSummary& summary, const QString& decimalSeparator);

// The CSV (kDataCsvFormat: UTF-8, CR LF; quoted only where needed) of the counted periods: a header line
//   Period,Peak start,Peak end,Approach,Movement,Class,Volume,PHF,HV%
// then per period, for each approach in NB, SB, EB, WB order: per placed movement a row of class
// "All" (every class, PHF and HV%) followed by a row per class ("Base", "Trucks" ...: its
// volume and PHF, HV% empty); the approach's row (movement "Total", class "All"); its bicycles
// (movement "Bicycles") where counted; then the pedestrians of each counted crosswalk (approach
// "North leg" ..., movement "Pedestrians") and the intersection's row (approach and movement
// "Intersection", every vehicle). Times are "yyyy-MM-dd hh:mm", decimals use ".".
QByteArray PeakPeriodCsvBytes(const PeakPeriodSummary& summary);

}  // namespace corvanta
