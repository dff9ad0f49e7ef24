#include "number_format.h"

#include "time_stamp.h"

#include <cmath>
#include <cstdio>

namespace corvanta {

QString FormatDecimal(long double value, int minDecimals, int maxDecimals, const QString& decimalSeparator) {
    if (maxDecimals < 0) maxDecimals = 0;
    if (maxDecimals > 9) maxDecimals = 9;
    if (minDecimals > maxDecimals) minDecimals = maxDecimals;
    if (!std::isfinite(value)) return QStringLiteral("0");
    long double scale = 1;
    for (int i = 0; i < maxDecimals; ++i) scale *= 10;
    const bool negative = value < 0;
    const long double scaled = std::fabs(value) * scale;
    QString digits;
    if (scaled < 9.0e18L) {
        // llroundl rounds halves away from zero; a value on a tick (1/128 s) or a ratio of
        // small integers scales exactly, so its halves are real ties.
        digits = QString::number(static_cast<qulonglong>(std::llroundl(scaled)));
    } else {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.0Lf", scaled);
        digits = QString::fromLatin1(buffer);
    }
    if (digits.size() <= maxDecimals) digits = QString(maxDecimals + 1 - digits.size(), u'0') + digits;
    QString integerPart = digits.left(digits.size() - maxDecimals);
    QString fraction = digits.right(maxDecimals);
    while (fraction.size() > minDecimals && fraction.endsWith(u'0')) fraction.chop(1);
    bool allZero = true;
    for (QChar c : digits)
        if (c != u'0') allZero = false;
    QString text = (negative && !allZero) ? QStringLiteral("-") : QString();
    text += integerPart;
    if (!fraction.isEmpty()) text += decimalSeparator + fraction;
    return text;
}

DateTimeFields DateTimeFieldsOf(double dateTime) {
    const CalendarTime c = DecodeDateTime(dateTime);
    return {c.year, c.month, c.day, c.hour, c.minute, c.second};
}

namespace {
QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
}  // namespace

QString DateText(double dateTime, bool dayFirst, bool twoDigitYear) {
    const DateTimeFields f = DateTimeFieldsOf(dateTime);
    const QString year =
        twoDigitYear ? TwoDigits(f.year % 100) : QStringLiteral("%1").arg(f.year, 4, 10, QLatin1Char('0'));
    return dayFirst ? TwoDigits(f.day) + u'/' + TwoDigits(f.month) + u'/' + year
                    : TwoDigits(f.month) + u'/' + TwoDigits(f.day) + u'/' + year;
}

QString TimeText(double dateTime, bool withSeconds) {
    const DateTimeFields f = DateTimeFieldsOf(dateTime);
    QString text = TwoDigits(f.hour) + u':' + TwoDigits(f.minute);
    if (withSeconds) text += u':' + TwoDigits(f.second);
    return text;
}

}  // namespace corvanta
