#pragma once
// Decimal and date-time texts of reports and exports, built the same way on every platform so
// that a file written by the window and by the command-line tool is the same byte for byte.

#include <QString>

namespace corvanta {

// `value` with at most `maxDecimals` decimals (0..9), rounded half away from zero, trailing
// zeros dropped down to `minDecimals`, at least one digit before the separator: "##0.0" is
// (1, 1), "#0.######" is (0, 6). A value that rounds to zero prints without a minus sign.
QString FormatDecimal(long double value, int minDecimals, int maxDecimals, const QString& decimalSeparator);

// Date-time patterns of a date-time (days since 30 December 1899), taken to the millisecond:
// the fields of DecodeDateTime with leading zeros where the pattern has them.
struct DateTimeFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
DateTimeFields DateTimeFieldsOf(double dateTime);

// "dd/mm/yyyy" (day first) or "mm/dd/yyyy"; with `twoDigitYear` the year as yy.
QString DateText(double dateTime, bool dayFirst, bool twoDigitYear);
// "hh:nn", or "hh:nn:ss" with `withSeconds`.
QString TimeText(double dateTime, bool withSeconds = false);

}  // namespace corvanta
