/*
 * Builds a counter's download in memory, so that tests can bin and report on counts whose every
 * press they chose. Buttons and approaches are defined first, because opening a run copies the
 * header into a new study and later definitions reach only the shared header. Presses and markers
 * then append events and move the last study's stop stamp. Event times are seconds from 06:00 on
 * the fixture's date, while selections use encoded dates. The chain helpers at the end turn binned
 * counts into compact text and make a chain from a plain list of counts.
 */
#include "report_fixtures.h"

#include <QStringList>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace corvanta::testing {

// Reads "hh:mm" or "hh:mm:ss", with an optional day offset in front: "+1 00:59" gives offset 1 and
// the clock "00:59". Only a missing colon throws; parts that are not numbers read as 0.
double At(const char* clock) {
    QString text = QString::fromLatin1(clock);
    int dayOffset = 0;
    if (text.startsWith(u'+')) {
        dayOffset = text.mid(1, text.indexOf(u' ') - 1).toInt();
        text = text.mid(text.indexOf(u' ') + 1);
    }
    const QStringList parts = text.split(u':');
    if (parts.size() < 2) throw std::invalid_argument(clock);
    const double second = parts.size() > 2 ? parts[2].toDouble() : 0.0;
    return EncodeDateTime(kYear, kMonth, kDay + dayOffset, parts[0].toInt(), parts[1].toInt(), second);
}

// The start time of 06:00 must match the zero point used in Seconds. The button count is set
// before the sets and approaches are allocated, as the header is all those calls receive, and the
// main header is copied last so that it includes them.
Download::Download(int buttonCount) {
    std::strcpy(unit.unitInfo.model, "Quadrelite");
    std::strcpy(unit.unitInfo.firmwareVersion, "V3.04");
    std::strcpy(unit.unitInfo.serialNumber, "1234567890");
    std::strcpy(unit.unitInfo.unitId, "Test unit");
    unit.unitInfo.startYear = kYear - 2000;
    unit.unitInfo.startMonth = kMonth;
    unit.unitInfo.startDay = kDay;
    unit.unitInfo.startHour = 6;
    unit.unitInfo.startMinute = 0;
    unit.unitInfo.startSecond = 0;
    unit.unitInfo.buttonCount = static_cast<uint8_t>(buttonCount);
    header.buttonCount = static_cast<uint8_t>(buttonCount);
    AllocateSets(header);
    AllocateApproaches(header);
    unit.mainHeader = header;
}

// Buttons count from 1; 0 or a number past the layout makes at() throw.
ButtonRecord& Download::Button(int set, int b) {
    return header.sets.at(static_cast<std::size_t>(set)).at(static_cast<std::size_t>(b - 1));
}

Download& Download::Define(int set, int b, uint8_t type, const char* name, int approach, int exportOrder, int dataType,
                           bool enabled) {
    ButtonRecord& record = Button(set, b);
    record.enabled = enabled ? 1 : 0;
    record.type = type;
    SetButtonName(record, QString::fromLatin1(name));
    record.approach = static_cast<uint8_t>(approach);
    // Zero means keep the export order the record already has.
    if (exportOrder != 0) record.exportOrder = static_cast<uint16_t>(exportOrder);
    record.dataType = static_cast<uint8_t>(dataType);
    // The main header holds its own copy of the sets, so it is refreshed after each change.
    unit.mainHeader.sets = header.sets;
    return *this;
}

Download& Download::Approach(int approach, const char* name) {
    ApproachRecord& record = header.approaches.at(static_cast<std::size_t>(approach - 1));
    record.enabled = 1;
    SetApproachName(record, QString::fromLatin1(name));
    unit.mainHeader.approaches = header.approaches;
    return *this;
}

double Download::Seconds(const char* clock) {
    // Encoded dates are fractions of a day, so the difference can miss a whole second slightly.
    // Rounding to 1/128 second prevents the truncating casts to ticks from losing one: 07:00 must
    // give 3600 x 128 = 460800, not 460799.
    return std::round((At(clock) - EncodeDateTime(kYear, kMonth, kDay, 6, 0)) * kSecondsPerDay * 128.0) / 128.0;
}

Download& Download::Run(const char* clock) {
    const double seconds = Seconds(clock);
    STUDY_DATA study;
    // Taken before the start event is appended, so the index points at that event.
    study.firstEvent = events.size();
    study.startStamp = StampFromTicks(static_cast<uint32_t>(seconds * 128));
    study.stopStamp = study.startStamp;
    CopyHeaderForStudy(header, study.header);
    studies.push_back(std::move(study));
    events.push_back({seconds, 0, 15});
    return *this;
}

Download& Download::Press(int b, double seconds) {
    events.push_back({seconds, static_cast<uint8_t>(b), static_cast<uint8_t>(b == 0 ? 25 : b)});
    // The stop stamp follows the latest call, not the latest time, so events should be added in
    // time order. Before the first run there is no study to update.
    if (!studies.empty()) studies.back().stopStamp = StampFromTicks(static_cast<uint32_t>(seconds * 128));
    return *this;
}

Download& Download::Press(int b, const char* clock) { return Press(b, Seconds(clock)); }

Download& Download::Marker(uint8_t keyCode, const char* clock) {
    const double seconds = Seconds(clock);
    events.push_back({seconds, 0, keyCode});
    if (!studies.empty()) studies.back().stopStamp = StampFromTicks(static_cast<uint32_t>(seconds * 128));
    return *this;
}

// Writes each interval as its start and its nonzero counts, such as "07:00{b1=3,1/b2=1}"; an
// interval without counts gives "{}".
std::string ChainText(const IntervalChain& chain) {
    std::string text;
    const int n = chain.buttonCount();
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const CalendarTime c = DecodeDateTime(chain.startTime(k));
        char clock[32];
        if (c.second != 0 || c.millisecond != 0)
            std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", c.hour, c.minute, c.second);
        else
            std::snprintf(clock, sizeof clock, "%02d:%02d", c.hour, c.minute);
        if (!text.empty()) text += ' ';
        text += clock;
        text += '{';
        bool first = true;
        for (int slot = 0; slot < chain.slotsPerInterval(); ++slot) {
            const int32_t count = chain.count(k, slot);
            if (count == 0) continue;
            if (!first) text += ',';
            first = false;
            // Slots run through one set's buttons after another: with 18 buttons, slot 19 is set
            // 1, button 2.
            const int set = slot / n;
            const int button = slot % n + 1;
            if (set != 0) text += std::to_string(set) + '/';
            text += 'b' + std::to_string(button) + '=' + std::to_string(count);
        }
        text += '}';
    }
    return text;
}

IntervalChain ChainOfCounts(int intervalMinutes, const std::vector<int>& counts) {
    Download download(18);
    download.Define(0, 1, kButtonTally, "Left");
    download.Run("07:00");
    const double start = Download::Seconds("07:00");
    int k = 0;
    for (int count : counts) {
        // Presses start one second into the interval and come every half second, so a 15-minute
        // interval holds 1798; the next would fall at 900 seconds, in the following interval.
        for (int i = 0; i < count; ++i) download.Press(1, start + k * intervalMinutes * 60.0 + 1.0 + i * 0.5);
        ++k;
    }
    const double from = At("07:00");
    // Ends one second before the last interval closes: four 15-minute counts give 07:59:59.
    const double to = from + (k * intervalMinutes * 60.0 - 1.0) / kSecondsPerDay;
    IntervalChain chain;
    if (const Status binned = BinStudy(download.Source(), {from, to, 0}, intervalMinutes, chain); !binned.ok())
        throw std::invalid_argument(binned.message().toStdString());
    return chain;
}

}  // namespace corvanta::testing
