#include "unit_info.h"

#include "little_endian.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

namespace corvanta {

namespace {

// Offsets inside the state fields. The one-byte fields from kUnitMinuteOffset on follow each other
// in the order of kStateBytes.
constexpr std::size_t kClockExtraOffset = 0;
constexpr std::size_t kUnitMinuteOffset = 2;
constexpr std::size_t kFullPagesOffset = 13;
constexpr std::size_t kLastPageBytesOffset = 15;
constexpr std::size_t kMemorySizeCodeOffset = 17;

constexpr uint8_t UnitInfo::*kStateBytes[] = {
    &UnitInfo::unitMinute, &UnitInfo::unitHour,    &UnitInfo::unitDay,     &UnitInfo::unitMonth,
    &UnitInfo::unitYear,   &UnitInfo::startSecond, &UnitInfo::startMinute, &UnitInfo::startHour,
    &UnitInfo::startDay,   &UnitInfo::startMonth,  &UnitInfo::startYear,
};
static_assert(kUnitMinuteOffset + std::size(kStateBytes) == kFullPagesOffset);

// Text fields of the stored block: offset and size (the size includes room for the NUL).
struct TextField {
    std::size_t offset;
    std::size_t size;
};
constexpr TextField kModelField{0, sizeof UnitInfo::model};
constexpr TextField kFirmwareField{17, sizeof UnitInfo::firmwareVersion};
constexpr TextField kSerialField{25, sizeof UnitInfo::serialNumber};
constexpr TextField kUnitIdField{36, sizeof UnitInfo::unitId};
static_assert(kUnitIdField.offset + kUnitIdField.size == kBlockStateOffset);
static_assert(kBlockStateOffset + kUnitStateSize == kUnitInfoBlockSize);

// Copies a fixed text field and makes sure it ends with a NUL inside the field.
void readText(char* dest, const uint8_t* block, TextField field) {
    std::memcpy(dest, block + field.offset, field.size);
    dest[field.size - 1] = '\0';
}

}  // namespace

void ReadUnitState(const uint8_t in[kUnitStateSize], UnitInfo& info) {
    info.clockExtra[0] = in[kClockExtraOffset];
    info.clockExtra[1] = in[kClockExtraOffset + 1];
    for (std::size_t i = 0; i < std::size(kStateBytes); ++i) info.*kStateBytes[i] = in[kUnitMinuteOffset + i];
    info.fullPages = le::ReadU16(in + kFullPagesOffset);
    info.lastPageBytes = le::ReadU16(in + kLastPageBytesOffset);
    info.memorySizeCode = in[kMemorySizeCodeOffset];
}

void WriteUnitState(const UnitInfo& info, uint8_t out[kUnitStateSize]) {
    out[kClockExtraOffset] = info.clockExtra[0];
    out[kClockExtraOffset + 1] = info.clockExtra[1];
    for (std::size_t i = 0; i < std::size(kStateBytes); ++i) out[kUnitMinuteOffset + i] = info.*kStateBytes[i];
    le::WriteU16(out + kFullPagesOffset, info.fullPages);
    le::WriteU16(out + kLastPageBytesOffset, info.lastPageBytes);
    out[kMemorySizeCodeOffset] = info.memorySizeCode;
}

void WriteUnitInfoBlock(const UnitInfo& info, uint8_t out[kUnitInfoBlockSize]) {
    std::memcpy(out + kModelField.offset, info.model, kModelField.size);
    std::memcpy(out + kFirmwareField.offset, info.firmwareVersion, kFirmwareField.size);
    std::memcpy(out + kSerialField.offset, info.serialNumber, kSerialField.size);
    std::memcpy(out + kUnitIdField.offset, info.unitId, kUnitIdField.size);
    WriteUnitState(info, out + kBlockStateOffset);
}

void ReadUnitInfoBlock(const uint8_t in[kUnitInfoBlockSize], UnitInfo& info) {
    readText(info.model, in, kModelField);
    readText(info.firmwareVersion, in, kFirmwareField);
    readText(info.serialNumber, in, kSerialField);
    readText(info.unitId, in, kUnitIdField);
    ReadUnitState(in + kBlockStateOffset, info);
}

int PageSize(int memorySizeCode) {
    switch (memorySizeCode) {
        case 4:
        case 8:
            return 528;
        case 16:
            return 1056;
        default:
            return 264;
    }
}

int PageCount(int memorySizeCode) {
    switch (memorySizeCode) {
        case 4:
            return 4096;
        case 8:
        case 16:
            return 8192;
        default:
            return 2048;
    }
}

int CompareFirmwareVersion(const char* versionText, int major, int minor, int patch) {
    const std::string text = versionText ? std::string(versionText) : std::string();
    int unitMajor = 0;
    int unitMinor = 0;
    int unitPatch = 0;
    if (!text.empty()) {
        const std::size_t dot = text.find('.', 1);
        const std::string majorText = text.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
        // A major part that is not a plain decimal number counts as 0.
        bool numeric = !majorText.empty();
        long value = 0;
        for (char c : majorText) {
            if (!std::isdigit(static_cast<unsigned char>(c)) || value > 100000) {
                numeric = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        unitMajor = numeric ? static_cast<int>(value) : 0;
        if (dot != std::string::npos) {
            auto digit = [&](std::size_t i) {
                if (i >= text.size()) return 0;
                const unsigned char c = static_cast<unsigned char>(text[i]);
                return c < '0' ? 0 : c - '0';
            };
            unitMinor = digit(dot + 1);
            unitPatch = digit(dot + 2);
        }
    }
    const int mine[3] = {unitMajor, unitMinor, unitPatch};
    const int theirs[3] = {major, minor, patch};
    for (int i = 0; i < 3; ++i) {
        if (mine[i] > theirs[i]) return 1;
        if (mine[i] < theirs[i]) return -1;
    }
    return 0;
}

int FirmwareGeneration(const char* versionText) {
    if (CompareFirmwareVersion(versionText, 4, 0, 0) >= 0) return 4;
    if (CompareFirmwareVersion(versionText, 3, 0, 0) >= 0) return 3;
    if (CompareFirmwareVersion(versionText, 2, 0, 0) >= 0) return 2;
    return 0;
}

bool IsRecoveryModel(const char* model) {
    std::string text(model ? model : "");
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.size() != 8) return false;
    static const char kRecovery[] = "recovery";
    for (std::size_t i = 0; i < 8; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kRecovery[i]) return false;
    return true;
}

}  // namespace corvanta
