#pragma once
// The decoded records: TallyEvent (one record of the raw image), STUDY_DATA (one study), the
// interval record a study's binning hangs on it, and the two holders of a download or file:
// UnitData (the main window's: unit, headers, origin) and ProcessedData (the data summary
// window's: events and studies decoded from the raw image).
//
// Lists are std::vectors that own their elements. The doubly linked lists of the original
// records are walked by index: the event before events[i] is events[i - 1] (for the press of an
// undo button, the event it undoes), the study after studies[i] is studies[i + 1].

#include "large_buffer.h"
#include "study_header.h"
#include "time_stamp.h"
#include "unit_info.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvanta {

// One decoded record, in raw order; one list runs through all studies of a download or file.
struct TallyEvent {
    double seconds = 0;   // the record's stamp in seconds; interval time in video studies
    uint8_t button = 0;   // 1..18 for a counted key press, else 0
    uint8_t keyCode = 0;  // the record's key code 0..25
};
// The event list of a download or file: one element per record, held in a block that may run
// to tens of megabytes.
using EventList = std::vector<TallyEvent, LargeBufferAllocator<TallyEvent>>;

// Counter slots of one interval: (button - 1) + buttonCount * set, at most 18 * 19 used.
constexpr int kBinSlots = 350;

// One counting interval of a study (filled by the interval binning).
struct BINNED_DATA {
    double startTime = 0;  // date-time at which the interval starts
    std::array<int32_t, kBinSlots> counts = {};
};

constexpr int kButtonCountSlots = 20;

// One study.
struct STUDY_DATA {
    uint32_t binIntervalMinutes = 0;                           // interval length of the last binning
    std::array<int32_t, kButtonCountSlots> buttonCounts = {};  // presses of buttons 1..20 (index 0 is button 1)
    std::vector<BINNED_DATA> bins;                             // the interval chain, in time order
    std::size_t firstEvent = 0;  // index of the study's first event (Run or opening press)
    TimeStamp startStamp = {};
    TimeStamp stopStamp = {};
    StudyHeader header;             // the study's own header; headerCount 0
    int32_t rawOffset = 0;          // offset in the raw image of the first record
    int32_t rawLength = 0;          // bytes from rawOffset to the end of the closing record
    int32_t startRecordLength = 0;  // length of the Run record, 0 when a press opened it
};
using StudyList = std::vector<STUDY_DATA>;

// The events of study `index`: from its firstEvent up to, not including, the next study's.
struct EventRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};
EventRange StudyEvents(const StudyList& studies, const EventList& events, std::size_t index);

// The unit data of the current download or file, held by the main window.
struct UnitData {
    UnitInfo unitInfo;
    StudyHeader mainHeader;
    // The per-study headers; when present their number is mainHeader.headerCount (2 or more),
    // otherwise the vector is empty and headerCount is 0.
    std::vector<StudyHeader> studyHeaders;
    bool fromFile = false;   // the data was read from a study data file
    QString fileName;        // that file
    bool showAgain = false;  // the data summary window asks to be shown again
    StartTimeOverride startTimeOverride;
    // The 12-byte old clock block of a file from a unit older than firmware 2.0.0 whose image
    // could not be converted; written back so that such a file still reads as it did.
    std::optional<std::array<uint8_t, 12>> oldClockBlock;
};

// Clears the unit data of a previous download or file and prepares the headers of a new
// download: no per-study headers; a cleared main header with buttonCount 14 for firmware older
// than 3.0.4, else the unit's own button count; its sets (set s, record b) and 8 approaches
// copied from `defaultTable`; videoInterval `videoIntervalSetting`; videoStart `now`. The
// unit information and the start time override are kept. Returns false when the sets could not
// be allocated (the main header then has buttonCount 0 and no sets).
bool PrepareDownloadHeaders(UnitData& unit, const ButtonTable& defaultTable, uint8_t videoIntervalSetting, double now);

// The date-time of a stamp for the held unit data (its start time, or the override while it is
// active), shifted by adjustmentMinutes.
inline double StampDateTime(const TimeStamp& stamp, const UnitData& unit, int adjustmentMinutes = 0) {
    return StampDateTime(stamp, unit.unitInfo, unit.startTimeOverride, adjustmentMinutes);
}

// Start and stop of a study as shown to the user: videoStart and videoStop for a video study
// (header videoMode 1), else the date-times of its start and stop stamps.
double StudyStartDateTime(const STUDY_DATA& study, const UnitData& unit, int adjustmentMinutes = 0);
double StudyStopDateTime(const STUDY_DATA& study, const UnitData& unit, int adjustmentMinutes = 0);

// The processed data of the data summary window.
struct ProcessedData {
    EventList events;
    StudyList studies;
    int displayed = -1;  // index of the study on display, -1 for none

    int studyCount() const { return static_cast<int>(studies.size()); }
    void clear() {
        events.clear();
        studies.clear();
        displayed = -1;
    }
};

}  // namespace corvanta
