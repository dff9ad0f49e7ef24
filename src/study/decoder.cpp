#include "decoder.h"

#include "little_endian.h"

#include <algorithm>

namespace corvanta {

namespace {

constexpr uint8_t kCodeRun = 15;
constexpr uint8_t kCodeStop = 16;
constexpr uint8_t kCodeTimedOut = 17;
constexpr uint8_t kCodeSerialActivated = 18;
constexpr uint8_t kHighestCode = 25;

// Makes the per-study headers consistent before they are used: their number is the main
// header's headerCount, and there are none unless there are two or more.
void NormaliseStudyHeaders(UnitData& unit) {
    auto& perStudy = unit.studyHeaders;
    const std::size_t stated =
        unit.mainHeader.headerCount > 0 ? static_cast<std::size_t>(unit.mainHeader.headerCount) : 0;
    const std::size_t count = std::min(stated, perStudy.size());
    if (count < 2) {
        perStudy.clear();
        unit.mainHeader.headerCount = 0;
    } else {
        perStudy.resize(count);
        unit.mainHeader.headerCount = static_cast<int32_t>(count);
    }
}

// Brings the per-study headers in step with the number of decoded studies.
void AdjustStudyHeaders(UnitData& unit, int studies, DecodeResult& result) {
    StudyHeader& main = unit.mainHeader;
    auto& perStudy = unit.studyHeaders;
    const int headers = main.headerCount;
    if (studies < 2 && studies < headers) {
        // One study (or none) left of several: the main header becomes that study's header.
        if (!perStudy.empty()) TakeHeaderFields(main, perStudy.front());
        perStudy.clear();
        main.headerCount = 0;
    } else if (studies >= 2 && perStudy.empty()) {
        perStudy.resize(static_cast<std::size_t>(studies));
        for (StudyHeader& header : perStudy) {
            header.buttonCount = main.buttonCount;
            if (!AllocateSets(header)) {
                result.messages.push_back(SetsAllocationMessage());
            } else {
                for (std::size_t s = 0; s < header.sets.size() && s < main.sets.size(); ++s)
                    std::copy_n(main.sets[s].begin(), std::min(main.sets[s].size(), header.sets[s].size()),
                                header.sets[s].begin());
            }
            AllocateApproaches(header);
            std::copy_n(main.approaches.begin(), std::min<std::size_t>(main.approaches.size(), kApproachCount),
                        header.approaches.begin());
        }
        main.headerCount = studies;
    } else if (studies >= 2 && studies < headers) {
        perStudy.resize(static_cast<std::size_t>(studies));
        main.headerCount = studies;
    }
}

}  // namespace

std::array<KeyMeaning, 32> KeyCodeTable(bool firmware304, int buttonCount) {
    std::array<KeyMeaning, 32> table{};
    const bool eighteen = buttonCount == 18;
    auto press = [](int button) { return KeyMeaning{KeyAction::KeyPress, static_cast<uint8_t>(button)}; };
    table[0] = press(0);
    for (int code = 1; code <= 14; ++code) table[code] = press(code);
    table[kCodeRun] = {KeyAction::Run, 0};
    table[kCodeStop] = {KeyAction::Stop, 0};
    table[kCodeTimedOut] = {KeyAction::TimedOut, 0};
    table[kCodeSerialActivated] = {KeyAction::SerialActivated, 0};
    if (firmware304) {
        table[19] = press(eighteen ? 15 : 0);
        table[20] = press(eighteen ? 16 : 0);
        table[25] = {KeyAction::Ignored, 0};
    } else {
        table[19] = {KeyAction::Ignored, 0};
        table[20] = {KeyAction::Ignored, 0};
        table[25] = press(0);
    }
    table[21] = press(eighteen ? 17 : 0);
    table[22] = press(eighteen ? 18 : 0);
    table[23] = press(0);
    table[24] = press(0);
    for (int code = kHighestCode + 1; code < 32; ++code) table[code] = {KeyAction::Invalid, 0};
    return table;
}

StudyMessage OldUnitMessage() {
    return {QStringLiteral(
                "Old units (less than version 2) are not supported by this software.  Could not process data!\r\n"),
            QStringLiteral("Old unit detected!")};
}

StudyMessage InvalidDataMessage() {
    return {QStringLiteral("Invalid data encountered!  Not all data was processed!\r\n"),
            QStringLiteral("Invalid data!")};
}

StudyMessage BackwardsStampsMessage(int count) {
    if (count == 1)
        return {QStringLiteral("Invalid data encountered!\r\n\r\nThere was 1 \"backwards\" timestamp encountered.  "
                               "Please notify Stelvora.\r\n"),
                QStringLiteral("Invalid data!")};
    return {QStringLiteral("Invalid data encountered!\r\n\r\nThere were ") + QString::number(count) +
                QStringLiteral(" \"backwards\" timestamps encountered.  Please notify Stelvora.\r\n"),
            QStringLiteral("Invalid data!")};
}

StudyMessage SetsAllocationMessage() {
    return {QStringLiteral("Error!  Could not allocate memory for study's button information!\n\n"
                           "Your system may be out of memory."),
            QStringLiteral("Error: Could not allocate memory!"), MessageIcon::Error};
}

namespace {

// The stamp of a record: it carries the low `timeBytes` bytes of its stamp at `timeField`; the
// higher ones carry over from the stamp before it.
uint32_t NextStamp(uint32_t previous, const uint8_t* timeField, int timeBytes) {
    const uint32_t carried = timeBytes == 4 ? 0 : previous & (0xFFFFFFFFu << (8 * timeBytes));
    return carried | le::ReadLowBytes(timeField, timeBytes);
}

// The message for backwards stamps or invalid data. With the debug window's data pointer
// override active, invalid data instead moves the unit's data pointer to the invalid record.
void ReportDecodeFaults(bool dataPointerOverrideActive, UnitData& unit, DecodeResult& result) {
    if (result.backwardsStamps > 0) {
        result.messages.push_back(BackwardsStampsMessage(result.backwardsStamps));
    } else if (result.invalid) {
        if (dataPointerOverrideActive && result.invalidOffset) {
            const std::size_t pageSize = static_cast<std::size_t>(PageSize(unit.unitInfo.memorySizeCode));
            const std::size_t pages = std::min<std::size_t>(*result.invalidOffset / pageSize, 0xFFFF);
            unit.unitInfo.fullPages = static_cast<uint16_t>(pages);
            unit.unitInfo.lastPageBytes = static_cast<uint16_t>(*result.invalidOffset - pages * pageSize);
            result.dataPointerMoved = true;
        } else {
            result.messages.push_back(InvalidDataMessage());
        }
    }
}

// One pass over a raw image: its records in order, the events they make and the studies they
// open and close. Empty studies are dropped and their records neutralised in the image.
class ImageDecoder {
public:
    ImageDecoder(std::span<uint8_t> raw, UnitData& unit, ProcessedData& out, DecodeResult& result);

    // Reads records until the end of the image or the first invalid one.
    void DecodeRecords();
    // Closes a study still open after the last record.
    void CloseLastStudy();

    bool Invalid() const { return invalid_; }
    int BackwardsStamps() const { return backwards_; }

private:
    void ApplyRecord(KeyMeaning meaning, std::size_t recordOffset, std::size_t recordEnd, int timeBytes);
    void OpenStudy(std::size_t recordOffset, int startRecordLength);
    void CloseStudy(uint32_t stopStamp, std::size_t closingOffset, std::size_t closingEnd, bool closingIsNextRun);

    uint8_t* const data_;
    const std::size_t size_;
    UnitData& unit_;
    EventList& events_;
    StudyList& studies_;
    DecodeResult& result_;
    const int perStudyHeaders_;
    std::array<KeyMeaning, 32> table_{};
    uint8_t neutral_ = 0;

    uint32_t accumulator_ = 0;    // running 4-byte time stamp
    uint32_t lastKeyStamp_ = 0;   // stamp of the latest counted key press or study start
    uint32_t previousStamp_ = 0;  // stamp of the previous record
    bool idle_ = true;            // no study open
    int openPresses_ = 0;         // key presses of the open study
    // The open study's Run record also closed a study whose records stay in the image (one with
    // key presses, or an empty one kept for this same reason).
    bool openRunClosedKeptStudy_ = false;
    int backwards_ = 0;
    bool invalid_ = false;
    std::size_t lastRecordOffset_ = 0;
    std::size_t lastRecordEnd_ = 0;
};

ImageDecoder::ImageDecoder(std::span<uint8_t> raw, UnitData& unit, ProcessedData& out, DecodeResult& result)
    : data_(raw.data()),
      size_(raw.size()),
      unit_(unit),
      events_(out.events),
      studies_(out.studies),
      result_(result),
      perStudyHeaders_(static_cast<int>(unit.studyHeaders.size())) {
    const bool firmware304 = CompareFirmwareVersion(unit.unitInfo, 3, 0, 4) >= 0;
    table_ = KeyCodeTable(firmware304, unit.mainHeader.buttonCount);
    neutral_ = NeutralCode(firmware304);
    // Records are 2 to 5 bytes long: half the image is an upper bound of the event count.
    events_.reserve(size_ / 2 + 1);
}

void ImageDecoder::DecodeRecords() {
    std::size_t pos = 0;
    while (pos + 1 < size_) {
        const uint8_t headerByte = data_[pos];
        const uint8_t code = headerByte & 0x1F;
        const KeyMeaning meaning = table_[code];
        if (meaning.action == KeyAction::Invalid) {
            // Decoding stops before this record: it contributes neither time bytes nor an event.
            invalid_ = true;
            result_.invalidOffset = pos;
            break;
        }
        const int timeBytes = ((headerByte >> 5) & 3) + 1;
        const std::size_t recordOffset = pos;
        const std::size_t recordEnd = pos + static_cast<std::size_t>(timeBytes) + 1;
        if (recordEnd > size_) break;  // cut short by the end of the image: nothing of it is used
        accumulator_ = NextStamp(accumulator_, data_ + pos + 1, timeBytes);
        pos = recordEnd;

        events_.push_back(TallyEvent{accumulator_ * kSecondsPerTick, 0, code});
        if (accumulator_ < previousStamp_) ++backwards_;

        ApplyRecord(meaning, recordOffset, recordEnd, timeBytes);

        previousStamp_ = accumulator_;
        lastRecordOffset_ = recordOffset;
        lastRecordEnd_ = recordEnd;
        if (invalid_) break;
    }
}

// What one record does to the studies: a Run opens one (closing any open one), a Stop, time-out
// or serial activation closes it, a key press counts in it (opening one when none is open).
void ImageDecoder::ApplyRecord(KeyMeaning meaning, std::size_t recordOffset, std::size_t recordEnd, int timeBytes) {
    switch (meaning.action) {
        case KeyAction::Run: {
            const bool closesKeptStudy = !idle_ && (openPresses_ > 0 || openRunClosedKeptStudy_);
            if (!idle_) CloseStudy(accumulator_, recordOffset, recordEnd, true);
            OpenStudy(recordOffset, timeBytes + 1);
            openRunClosedKeptStudy_ = closesKeptStudy;
            break;
        }
        case KeyAction::Stop:
        case KeyAction::TimedOut:
        case KeyAction::SerialActivated:
            if (idle_)
                NeutraliseRecord(data_[recordOffset], neutral_);
            else
                CloseStudy(meaning.action == KeyAction::Stop ? accumulator_ : lastKeyStamp_, recordOffset, recordEnd,
                           false);
            break;
        case KeyAction::Ignored:
            break;
        case KeyAction::KeyPress:
            if (idle_) OpenStudy(recordOffset, 0);
            if (meaning.button == 0) {
                invalid_ = true;
                result_.invalidOffset = recordOffset;
            } else {
                events_.back().button = meaning.button;
                ++studies_.back().buttonCounts[meaning.button - 1];
            }
            ++openPresses_;
            lastKeyStamp_ = accumulator_;
            break;
        case KeyAction::Invalid:
            break;
    }
}

void ImageDecoder::OpenStudy(std::size_t recordOffset, int startRecordLength) {
    STUDY_DATA& study = studies_.emplace_back();
    study.firstEvent = events_.size() - 1;
    study.startStamp = StampFromTicks(accumulator_);
    study.rawOffset = static_cast<int32_t>(recordOffset);
    study.startRecordLength = startRecordLength;
    lastKeyStamp_ = accumulator_;
    openPresses_ = 0;
    openRunClosedKeptStudy_ = false;
    idle_ = false;
}

// Closes the open study; `closingIsNextRun` when the closing record is the Run that opens the
// next study (it then stays even when the closed study was empty).
void ImageDecoder::CloseStudy(uint32_t stopStamp, std::size_t closingOffset, std::size_t closingEnd,
                              bool closingIsNextRun) {
    STUDY_DATA& study = studies_.back();
    study.stopStamp = StampFromTicks(stopStamp);
    idle_ = true;
    if (openPresses_ > 0) {
        study.rawLength = static_cast<int32_t>(closingEnd - static_cast<std::size_t>(study.rawOffset));
        const int number = static_cast<int>(studies_.size());
        const StudyHeader& source =
            number <= perStudyHeaders_ ? unit_.studyHeaders[static_cast<std::size_t>(number) - 1] : unit_.mainHeader;
        CopyHeaderForStudy(source, study.header);
    } else {
        // An empty study is dropped and its records neutralised, so that decoding the image
        // again finds the same studies. When its Run record also closed a study that stays,
        // the empty study's records stay too: neutralised, that Run would no longer close the
        // study before it, which would then run on into the records after it.
        if (!openRunClosedKeptStudy_) {
            if (study.startRecordLength > 0) NeutraliseRecord(data_[study.rawOffset], neutral_);
            if (!closingIsNextRun) NeutraliseRecord(data_[closingOffset], neutral_);
        }
        studies_.pop_back();
    }
}

void ImageDecoder::CloseLastStudy() {
    if (!idle_) CloseStudy(accumulator_, lastRecordOffset_, lastRecordEnd_, false);
}

}  // namespace

DecodeResult DecodeRawImage(std::span<uint8_t> raw, UnitData& unit, bool dataPointerOverrideActive,
                            ProcessedData& out) {
    DecodeResult result;
    result.clearSaved = !unit.fromFile;
    out.clear();
    NormaliseStudyHeaders(unit);

    if (CompareFirmwareVersion(unit.unitInfo, 2, 0, 0) < 0) {
        result.oldUnit = true;
        result.messages.push_back(OldUnitMessage());
        AdjustStudyHeaders(unit, 0, result);
        return result;
    }

    ImageDecoder decoder(raw, unit, out, result);
    decoder.DecodeRecords();

    result.invalid = decoder.Invalid();
    result.backwardsStamps = decoder.BackwardsStamps();
    ReportDecodeFaults(dataPointerOverrideActive, unit, result);

    decoder.CloseLastStudy();

    AdjustStudyHeaders(unit, static_cast<int>(out.studies.size()), result);
    out.displayed = out.studies.empty() ? -1 : 0;
    return result;
}

void RetimeVideoStudies(StudyList& studies, EventList& events) {
    for (std::size_t i = 0; i < studies.size(); ++i) {
        STUDY_DATA& study = studies[i];
        StudyHeader& header = study.header;
        if (header.videoMode != 1) continue;
        const double intervalSeconds = header.videoInterval * 60.0;
        double sum = 0;
        const EventRange range = StudyEvents(studies, events, i);
        for (std::size_t e = range.begin; e < range.end; ++e) {
            TallyEvent& event = events[e];
            event.seconds = sum;
            if (event.button == 0) continue;
            const ButtonRecord* record = BaseRecord(header, event.button);
            if (record && record->enabled != 0 && record->type == kButtonVideoInterval) sum += intervalSeconds;
        }
        header.videoStop = header.videoStart + (sum + intervalSeconds - 59.0) / kSecondsPerDay;
    }
}

bool StartTimeIsCorrupt(const UnitInfo& unit) {
    return unit.startMonth == 0 || unit.startMonth > 12 || unit.startDay == 0 || unit.startDay > 31 ||
           unit.startYear > 99 || unit.startHour > 23 || unit.startMinute > 59 || unit.startSecond > 59;
}

StartTimeOverride MakeStartTimeOverride(std::optional<int> month, std::optional<int> day, std::optional<int> year,
                                        std::optional<int> hour, std::optional<int> minute, std::optional<int> second) {
    auto byte = [](std::optional<int> value, int fallback) {
        return static_cast<uint8_t>(std::clamp(value.value_or(fallback), 0, 255));
    };
    StartTimeOverride result;
    result.active = true;
    result.month = byte(month, 1);
    result.day = byte(day, 1);
    result.year = byte(year, 0);
    result.hour = byte(hour, 0);
    result.minute = byte(minute, 0);
    result.second = byte(second, 0);
    return result;
}

}  // namespace corvanta
