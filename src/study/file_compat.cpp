#include "file_compat.h"

#include "little_endian.h"
#include "time_stamp.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace corvanta {

namespace {

std::string NameText(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    return std::string(field, nul ? static_cast<const char*>(nul) - field : size);
}

void StoreName(char* field, std::size_t size, const std::string& text) {
    // At most size - 1 characters, so that the field always ends in a NUL.
    const std::size_t length = text.copy(field, size - 1);
    std::memset(field + length, 0, size - length);
}

// Removes the first occurrence of `what` and the one character after it.
void RemoveWithNext(std::string& text, const std::string& what) {
    if (what.empty()) return;
    const std::size_t at = text.find(what);
    if (at != std::string::npos) text.erase(at, what.size() + 1);
}

void ReplaceFirst(std::string& text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
}

// Old key codes 0..36 and the key codes they become; 0 drops the record.
constexpr uint8_t kOldKeyMap[37] = {
    0, 0, 0, 0, 0, 1, 0, 2, 3, 12,      // 0..9: 5→1, 7→2, 8→3, 9→12
    0, 0, 13, 4, 11, 5, 10, 0, 0, 0,    // 10..19: 12→13, 13→4, 14→11, 15→5, 16→10
    6, 9, 8, 7, 14, 15, 16, 17, 0, 18,  // 20..29: 20→6, 21→9, 22→8, 23→7, 24→14, 25→15, 26→16, 27→17,
                                        // 29→18
    19, 0, 0, 0, 0, 0, 0,               // 30..36: 30→19
};
constexpr uint8_t kHighestOldKey = 36;

}  // namespace

void ApplyDefaultApproaches(StudyHeader& header) {
    const int count = header.buttonCount;
    for (auto& set : header.sets)
        for (std::size_t r = 0; r < set.size(); ++r)
            set[r].approach = static_cast<int>(r) < count - 2 ? static_cast<uint8_t>(r / 3 + 1) : 0;
    if (header.approaches.size() < static_cast<std::size_t>(kApproachCount)) AllocateApproaches(header);
    for (int a = 0; a < kApproachCount; ++a) {
        ApproachRecord& approach = header.approaches[static_cast<std::size_t>(a)];
        approach.enabled = a < 4 ? 1 : 0;
        StoreName(approach.name, kApproachNameSize, kDefaultApproachNames[static_cast<std::size_t>(a)]);
    }
}

void MigrateApproachNames(StudyHeader& header) {
    const std::size_t count = header.buttonCount;
    if (!HasCompleteSets(header) || count < 12 || header.approaches.size() < 4) return;
    auto& sets = header.sets;
    for (std::size_t a = 0; a < 4; ++a) {
        const std::size_t first = 3 * a;
        ButtonRecord* base[3] = {&sets[0][first], &sets[0][first + 1], &sets[0][first + 2]};

        // The text the three names share from their start, compared without regard to case.
        std::size_t agreed = 0;
        std::size_t lastSpace = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kButtonNameSize); ++i) {
            const unsigned char c0 = static_cast<unsigned char>(base[0]->name[i]);
            const unsigned char c1 = static_cast<unsigned char>(base[1]->name[i]);
            const unsigned char c2 = static_cast<unsigned char>(base[2]->name[i]);
            if (c0 == 0 || c1 == 0 || c2 == 0) break;  // the end of a name ends the shared text
            if (std::toupper(c0) != std::toupper(c1) || std::toupper(c0) != std::toupper(c2)) break;
            if (c0 == ' ') lastSpace = i;
            ++agreed;
        }
        ApproachRecord& approach = header.approaches[a];
        if (agreed > 0 && lastSpace != 0) {
            StoreName(approach.name, kApproachNameSize,
                      std::string(base[0]->name, std::min<std::size_t>(lastSpace, 63)));
            for (ButtonRecord* record : base) {
                std::string name = NameText(record->name, kButtonNameSize);
                name.erase(0, lastSpace + 1);
                StoreName(record->name, kButtonNameSize, name);
            }
        }
        const std::string approachName = NameText(approach.name, kApproachNameSize);

        for (std::size_t s = 0; s <= count; ++s) {
            for (std::size_t r = first; r < first + 3; ++r) {
                std::string name = NameText(sets[s][r].name, kButtonNameSize);
                if (s >= 1) RemoveWithNext(name, approachName);
                ReplaceFirst(name, "Right Turn", "Right");
                ReplaceFirst(name, "Left Turn", "Left");
                ReplaceFirst(name, "Straight Thru", "Thru");
                if (s >= 1) RemoveWithNext(name, NameText(sets[0][s - 1].name, kButtonNameSize));
                StoreName(sets[s][r].name, kButtonNameSize, name);
            }
        }
    }
}

OldClockBlock ReadOldClockBlock(const uint8_t in[12]) {
    OldClockBlock block;
    std::copy_n(in, 4, block.digits);
    block.pcDateTime = le::ReadF64(in + 4);
    return block;
}

double OldClockSeconds(const uint8_t digits[4]) {
    const uint64_t value = digits[0] + 240ull * (digits[1] + 240ull * (digits[2] + 240ull * digits[3]));
    return static_cast<double>(value) / 16.0;
}

bool ConvertOldUnitImage(std::vector<uint8_t>& image, UnitInfo& unit, const OldClockBlock& clock) {
    std::vector<uint8_t> converted;
    uint8_t digits[4] = {};
    uint32_t previous = 0;
    bool startSet = false;
    CalendarTime start;
    const std::size_t size = image.size();
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        const uint8_t first = image[pos];
        if (first <= 239) {
            const uint8_t oldKey = image[pos + 1];
            pos += 2;
            if (oldKey > kHighestOldKey) return false;
            digits[0] = first;
            const uint8_t code = kOldKeyMap[oldKey];
            if (code == 0) continue;
            const uint64_t value = digits[0] + 240ull * (digits[1] + 240ull * (digits[2] + 240ull * digits[3]));
            const uint32_t stamp = static_cast<uint32_t>(value * 8);  // value / 16 seconds, times 128 ticks
            int timeBytes = 1;
            if ((stamp >> 24) != (previous >> 24))
                timeBytes = 4;
            else if (((stamp >> 16) & 0xFF) != ((previous >> 16) & 0xFF))
                timeBytes = 3;
            else if (((stamp >> 8) & 0xFF) != ((previous >> 8) & 0xFF))
                timeBytes = 2;
            if (converted.size() + 1 + static_cast<std::size_t>(timeBytes) > kMaxConvertedImage) return false;
            converted.push_back(static_cast<uint8_t>(code + 32 * (timeBytes - 1) + 128));
            for (int i = 0; i < timeBytes; ++i) converted.push_back(static_cast<uint8_t>(stamp >> (8 * i)));
            previous = stamp;
            if (!startSet) {
                startSet = true;
                start = DecodeDateTime(clock.pcDateTime - OldClockSeconds(clock.digits) / kSecondsPerDay);
            }
        } else if (first == 253) {
            if (pos + 4 > size) break;  // a clock record cut short by the end of the image
            digits[1] = image[pos + 1];
            digits[2] = image[pos + 2];
            digits[3] = image[pos + 3];
            pos += 4;
        } else if (first == 254) {
            digits[1] = image[pos + 1];
            pos += 2;
        } else if (first == 255) {
            if (image[pos + 1] != 255) return false;
            pos += 2;
        } else {
            return false;  // 240..252 are no record
        }
    }

    image = std::move(converted);
    std::memset(unit.firmwareVersion, 0, sizeof unit.firmwareVersion);
    std::memcpy(unit.firmwareVersion, "V2.00c", 6);
    const std::size_t pageSize = static_cast<std::size_t>(PageSize(unit.memorySizeCode));
    unit.fullPages = static_cast<uint16_t>(image.size() / pageSize);
    unit.lastPageBytes = static_cast<uint16_t>(image.size() % pageSize);
    if (startSet) {
        unit.startSecond = static_cast<uint8_t>(start.second);
        unit.startMinute = static_cast<uint8_t>(start.minute);
        unit.startHour = static_cast<uint8_t>(start.hour);
        unit.startDay = static_cast<uint8_t>(start.day);
        unit.startMonth = static_cast<uint8_t>(start.month);
        unit.startYear = static_cast<uint8_t>(start.year - 2000);
    }
    return true;
}

}  // namespace corvanta
