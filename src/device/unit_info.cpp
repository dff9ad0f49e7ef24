#include "unit_info.h"

#include <cctype>
#include <cstring>
#include <string>

namespace corvanta {

namespace {

// Copies a fixed text field and makes sure it ends with a NUL inside the field.
void copyText(char* dest, std::size_t fieldSize, const uint8_t* src) {
    std::memcpy(dest, src, fieldSize);
    dest[fieldSize - 1] = '\0';
}

uint16_t readWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void writeWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void WriteUnitInfoBlock(const UnitInfo& info, uint8_t out[kUnitInfoBlockSize]) {
    std::memcpy(out + 0, info.model, 17);
    std::memcpy(out + 17, info.firmwareVersion, 8);
    std::memcpy(out + 25, info.serialNumber, 11);
    std::memcpy(out + 36, info.unitId, 33);
    out[69] = info.clockExtra[0];
    out[70] = info.clockExtra[1];
    out[71] = info.unitMinute;
    out[72] = info.unitHour;
    out[73] = info.unitDay;
    out[74] = info.unitMonth;
    out[75] = info.unitYear;
    out[76] = info.startSecond;
    out[77] = info.startMinute;
    out[78] = info.startHour;
    out[79] = info.startDay;
    out[80] = info.startMonth;
    out[81] = info.startYear;
    writeWord(out + 82, info.fullPages);
    writeWord(out + 84, info.lastPageBytes);
    out[86] = info.memorySizeCode;
}

void ReadUnitInfoBlock(const uint8_t in[kUnitInfoBlockSize], UnitInfo& info) {
    copyText(info.model, 17, in + 0);
    copyText(info.firmwareVersion, 8, in + 17);
    copyText(info.serialNumber, 11, in + 25);
    copyText(info.unitId, 33, in + 36);
    info.clockExtra[0] = in[69];
    info.clockExtra[1] = in[70];
    info.unitMinute = in[71];
    info.unitHour = in[72];
    info.unitDay = in[73];
    info.unitMonth = in[74];
    info.unitYear = in[75];
    info.startSecond = in[76];
    info.startMinute = in[77];
    info.startHour = in[78];
    info.startDay = in[79];
    info.startMonth = in[80];
    info.startYear = in[81];
    info.fullPages = readWord(in + 82);
    info.lastPageBytes = readWord(in + 84);
    info.memorySizeCode = in[86];
}

int PageSize(int memorySizeCode) {
    switch (memorySizeCode) {
    case 4:
    case 8: return 528;
    case 16: return 1056;
    default: return 264;
    }
}

int PageCount(int memorySizeCode) {
    switch (memorySizeCode) {
    case 4: return 4096;
    case 8:
    case 16: return 8192;
    default: return 2048;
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
