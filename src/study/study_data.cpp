#include "study_data.h"

#include <algorithm>

namespace corvanta {

EventRange StudyEvents(const StudyList& studies, const EventList& events, std::size_t index) {
    if (index >= studies.size()) return {events.size(), events.size()};
    const std::size_t begin = std::min(studies[index].firstEvent, events.size());
    const std::size_t end =
        index + 1 < studies.size() ? std::min(studies[index + 1].firstEvent, events.size()) : events.size();
    return {begin, std::max(begin, end)};
}

double StudyStartDateTime(const STUDY_DATA& study, const UnitData& unit, int adjustmentMinutes) {
    if (study.header.videoMode == 1) return study.header.videoStart;
    return StampDateTime(study.startStamp, unit, adjustmentMinutes);
}

double StudyStopDateTime(const STUDY_DATA& study, const UnitData& unit, int adjustmentMinutes) {
    if (study.header.videoMode == 1) return study.header.videoStop;
    return StampDateTime(study.stopStamp, unit, adjustmentMinutes);
}

bool PrepareDownloadHeaders(UnitData& unit, const ButtonTable& defaultTable, uint8_t videoIntervalSetting, double now) {
    unit.studyHeaders.clear();
    unit.fromFile = false;
    unit.fileName.clear();
    unit.oldClockBlock.reset();
    unit.mainHeader = StudyHeader{};
    int count = 14;
    if (CompareFirmwareVersion(unit.unitInfo, 3, 0, 4) >= 0) count = unit.unitInfo.buttonCount;
    count = std::clamp(count, 0, kMaxButtons);
    unit.mainHeader.buttonCount = static_cast<uint8_t>(count);
    const bool allocated = AllocateSets(unit.mainHeader);
    for (std::size_t s = 0; s < unit.mainHeader.sets.size(); ++s)
        for (std::size_t b = 0; b < unit.mainHeader.sets[s].size(); ++b)
            unit.mainHeader.sets[s][b] = defaultTable.buttons[s][b];
    unit.mainHeader.approaches.assign(std::begin(defaultTable.approaches), std::end(defaultTable.approaches));
    unit.mainHeader.videoInterval = videoIntervalSetting;
    unit.mainHeader.videoStart = now;
    return allocated;
}

}  // namespace corvanta
