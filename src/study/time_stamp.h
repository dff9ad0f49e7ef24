#pragma once
// Time stamps of the unit (ticks of 1/128 second since its start time) and the program's
// date-times (64-bit floats counting days since 30 December 1899, the time of day as fraction).

#include "little_endian.h"
#include "unit_info.h"

#include <QDateTime>

#include <array>
#include <cstdint>

namespace corvanta {

// A 4-byte little-endian tick count as stored in records and studies.
using TimeStamp = std::array<uint8_t, 4>;

constexpr double kSecondsPerTick = 0.0078125;  // 1/128
constexpr double kSecondsPerDay = 86400.0;
constexpr double kMinutesPerDay = 1440.0;

// The tick count of a stamp, and back.
inline uint32_t StampTicks(const TimeStamp& stamp) { return le::ReadU32(stamp.data()); }
inline TimeStamp StampFromTicks(uint32_t ticks) {
    TimeStamp stamp;
    le::WriteU32(stamp.data(), ticks);
    return stamp;
}

// Seconds since the unit's start time: ticks / 128.
inline double StampSeconds(const TimeStamp& stamp) { return StampTicks(stamp) * kSecondsPerTick; }

// The start time typed into the override dialog when the unit's own start time is corrupt.
// While `active` is set it replaces the unit's start time for every date-time of a stamp.
struct StartTimeOverride {
    bool active = false;
    uint8_t second = 0;
    uint8_t minute = 0;
    uint8_t hour = 0;
    uint8_t day = 0;
    uint8_t month = 0;
    uint8_t year = 0;  // two digits: the year 2000 + year
};

// A date-time from calendar values. Values outside their usual range roll over into the next
// field (month 13 is January of the next year, 31 February is 3 March in a common year,
// minute 75 is 1:15 past the hour), so every input gives a date-time and nothing fails.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);

// Calendar values of a date-time, rounded to the millisecond.
struct CalendarTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
// A date-time that is not finite or lies beyond year 9999 gives the calendar time of 0.
CalendarTime DecodeDateTime(double dateTime);

// Conversions to and from QDateTime (local time, no zone arithmetic).
double DateTimeFromQDateTime(const QDateTime& dateTime);
QDateTime QDateTimeFromDateTime(double dateTime);
// The PC's current local date and time as a date-time.
double CurrentDateTime();

// The base of every stamp's date-time: the unit's start time to the second (day, month, two-digit
// year, hour, minute, second), or the override's values while it is active. The stamps count
// from that second, so every press falls into the interval it was counted in.
double StampBaseDateTime(const UnitInfo& unit, const StartTimeOverride& override);

// The date-time of a stamp: the base, plus the stamp's seconds, plus adjustmentMinutes (the
// shift a report or export applies; 0 otherwise).
double StampDateTime(const TimeStamp& stamp, const UnitInfo& unit, const StartTimeOverride& override,
                     int adjustmentMinutes = 0);

}  // namespace corvanta
