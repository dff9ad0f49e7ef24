/*
 * Converts between calendar values, day-count doubles and the unit's tick stamps. Encoding and
 * decoding both go through a whole day number counted from 1970, shifted by a fixed offset to the
 * 1899 base, with the time of day as a fraction added on top. The QDateTime functions wrap that
 * pair, and a stamp's date-time is an encoded start time plus fractions of a day.
 */
#include "time_stamp.h"

#include <cmath>

namespace corvanta {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (month 1..12, any day offset).
long long DaysFromCivil(long long y, long long m, long long d) {
    // Years are counted from 1 March, which puts the leap day last: January and February belong to
    // the year before. 1970-01-01 becomes year 1969, day 306, and the result is 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr long long kEpochOffsetDays = 25569;
constexpr double kMillisecondsPerDay = 86400000.0;

}  // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, double second) {
    // Carry a month outside 1..12 into the year (floor division), then count the day from the 1st.
    long long m0 = static_cast<long long>(month) - 1;
    // Plain division truncates towards zero, so negative months need their own branch: month 0
    // gives m0 = -1, carry -1, and then m0 = 11, December of the year before.
    const long long yearCarry = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    m0 -= yearCarry * 12;
    const long long y = year + yearCarry;
    const long long days = DaysFromCivil(y, m0 + 1, 1) + (static_cast<long long>(day) - 1) + kEpochOffsetDays;
    return static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
}

CalendarTime DecodeDateTime(double dateTime) {
    CalendarTime result;
    // Must come before the cast below, since converting NaN or a huge double to an integer is
    // undefined.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6) return result;
    // Floor keeps the fraction counting forward before the base date too: -0.25 is day -1 at
    // 18:00, 29 December 1899.
    long long days = static_cast<long long>(std::floor(dateTime));
    long long ms = std::llround((dateTime - static_cast<double>(days)) * kMillisecondsPerDay);
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms, which would read as hour 24
    // without this carry.
    if (ms >= static_cast<long long>(kMillisecondsPerDay)) {
        ++days;
        ms = 0;
    }
    CivilFromDays(days - kEpochOffsetDays, result.year, result.month, result.day);
    result.hour = static_cast<int>(ms / 3600000);
    result.minute = static_cast<int>(ms / 60000 % 60);
    result.second = static_cast<int>(ms / 1000 % 60);
    result.millisecond = static_cast<int>(ms % 1000);
    return result;
}

double DateTimeFromQDateTime(const QDateTime& dateTime) {
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0);
}

QDateTime QDateTimeFromDateTime(double dateTime) {
    const CalendarTime c = DecodeDateTime(dateTime);
    return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second, c.millisecond));
}

double CurrentDateTime() { return DateTimeFromQDateTime(QDateTime::currentDateTime()); }

double StampBaseDateTime(const UnitInfo& unit, const StartTimeOverride& override) {
    if (override.active)
        return EncodeDateTime(2000 + override.year, override.month, override.day, override.hour, override.minute,
                              override.second);
    return EncodeDateTime(2000 + unit.startYear, unit.startMonth, unit.startDay, unit.startHour, unit.startMinute,
                          unit.startSecond);
}

double StampDateTime(const TimeStamp& stamp, const UnitInfo& unit, const StartTimeOverride& override,
                     int adjustmentMinutes) {
    // Both terms are in days: 11059200 ticks are 86400 seconds, so 1.0, and 90 minutes add 0.0625.
    // A negative adjustment moves the result earlier.
    return StampBaseDateTime(unit, override) + StampSeconds(stamp) / kSecondsPerDay +
           adjustmentMinutes / kMinutesPerDay;
}

}  // namespace corvanta
