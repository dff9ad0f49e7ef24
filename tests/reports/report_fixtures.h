#pragma once
// Fixture builder for the report tests: a download of one or more studies built event by event,
// with times written as clock times of the unit's day, and small helpers to read results back.

#include "binning.h"
#include "study_data.h"

#include <QString>

#include <initializer_list>
#include <string>
#include <vector>

namespace corvanta::testing {

// The day of every fixture: Thursday 5 March 2015.
constexpr int kYear = 2015;
constexpr int kMonth = 3;
constexpr int kDay = 5;

// A date-time on the fixture day from "hh:mm" or "hh:mm:ss" or "hh:mm:ss.fff" (or a later day
// with "+1 hh:mm").
double At(const char* clock);

// Unit data, event list and studies of a download, built in time order. The unit started at
// 06:00:00 on the fixture day (its start second 0), so a stamp's seconds count from 06:00.
class Download {
public:
    // `buttonCount` buttons; every study copies the header as it is when the study starts.
    explicit Download(int buttonCount = 18);

    UnitData unit;
    EventList events;
    StudyList studies;
    StudyHeader header;  // the template each new study copies

    // Button b (1-based) of `set` in the template header (and the main header).
    ButtonRecord& Button(int set, int b);
    // Gives button b of `set` its meaning; exportOrder 0 keeps the current one.
    Download& Define(int set, int b, uint8_t type, const char* name, int approach = 0, int exportOrder = 0,
                     int dataType = 1, bool enabled = true);
    Download& Approach(int approach, const char* name);

    // Seconds since the unit's start for a clock time of the fixture day.
    static double Seconds(const char* clock);

    // A Run record that starts a new study.
    Download& Run(const char* clock);
    // A press of button b (a record with button 0 when b is 0).
    Download& Press(int b, const char* clock);
    Download& Press(int b, double seconds);
    // A record without a button (Stop 16, time-out 17, connection 18, ...), closing the study.
    Download& Marker(uint8_t keyCode, const char* clock);

    StudySource Source(std::size_t study = 0) const { return {unit, events, studies.at(study)}; }
};

// The intervals of a chain as text: "hh:mm{counts}" per interval separated by spaces, where
// counts lists the non-zero counters as b<button>=n (base set) or <set>/b<button>=n, and the
// start time shows seconds when it has any ("07:03:30{}").
std::string ChainText(const IntervalChain& chain);

// Bins one counter (button 1 of the base set) with the given counts per interval: a study of
// `counts.size()` intervals of `intervalMinutes` from 07:00 on the fixture day.
IntervalChain ChainOfCounts(int intervalMinutes, const std::vector<int>& counts);

}  // namespace corvanta::testing
