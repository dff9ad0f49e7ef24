#include "unit_memory.h"
#include "unit_bytes.h"

#include <cctype>

namespace corvanta::sim {

int PageSizeForCode(int memorySizeCode) {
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

int PageCountForCode(int memorySizeCode) {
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

bool ParseFirmwareVersion(const std::string& text, int* major, int* minor, int* patch) {
    if (text.size() < 5 || text.size() > 7) return false;
    const size_t dot = text.find('.', 1);
    if (dot == std::string::npos || dot < 2 || dot + 3 != text.size()) return false;
    int value = 0;
    for (size_t i = 1; i < dot; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    if (!std::isdigit(static_cast<unsigned char>(text[dot + 1])) ||
        !std::isdigit(static_cast<unsigned char>(text[dot + 2])))
        return false;
    *major = value;
    *minor = text[dot + 1] - '0';
    *patch = text[dot + 2] - '0';
    return true;
}

bool UsesNewKeyCodes(const std::string& firmwareVersion) {
    int major = 0, minor = 0, patch = 0;
    if (!ParseFirmwareVersion(firmwareVersion, &major, &minor, &patch)) return true;
    if (major != 3) return major > 3;
    if (minor != 0) return minor > 0;
    return patch >= 4;
}

StatusOr<uint8_t> KeyCodeFor(RecordKind kind, int button, const std::string& firmwareVersion, int buttonCount) {
    const bool modern = UsesNewKeyCodes(firmwareVersion);
    auto cannot = [](const QString& why) { return Status(StatusCode::kInvalid, why); };
    switch (kind) {
        case RecordKind::Press:
            if (button < 1 || button > buttonCount)
                return cannot(QStringLiteral("button %1 is not on a %2-button unit").arg(button).arg(buttonCount));
            if (button <= 14) return uint8_t(button);
            if (modern) return uint8_t(19 + (button - 15));  // 15..18 → 19..22
            if (button == 15 || button == 16)
                return cannot(QStringLiteral("button %1 has no key code on firmware before 3.04").arg(button));
            return uint8_t(21 + (button - 17));  // 17, 18 → 21, 22
        case RecordKind::Run:
            return uint8_t(15);
        case RecordKind::Stop:
            return uint8_t(16);
        case RecordKind::TimedOut:
            return uint8_t(17);
        case RecordKind::SerialActivated:
            return uint8_t(18);
        case RecordKind::SerialDeactivated:
            if (modern) return cannot(QStringLiteral("firmware 3.04 and newer writes no serial-deactivated record"));
            return uint8_t(19);
        case RecordKind::Neutral:
            return uint8_t(modern ? 25 : 20);
        case RecordKind::RawCode:
            if (button < 0 || button > 31) return cannot(QStringLiteral("key code %1 is not 0 to 31").arg(button));
            return uint8_t(button);
    }
    return cannot(QStringLiteral("unknown record"));
}

QByteArray EncodeRecords(const std::vector<UnitRecord>& records, int64_t capacity, size_t* written) {
    QByteArray out;
    out.reserve(int(std::min<int64_t>(capacity, int64_t(records.size()) * 3 + 4)));
    uint32_t previous = 0;
    bool first = true;
    size_t count = 0;
    for (const UnitRecord& r : records) {
        int timeBytes = 4;
        if (!first) {
            timeBytes = 1;
            for (int b = 3; b >= 1; --b) {
                if (((r.ticks >> (8 * b)) & 0xFF) != ((previous >> (8 * b)) & 0xFF)) {
                    timeBytes = b + 1;
                    break;
                }
            }
        }
        if (out.size() + 1 + timeBytes > capacity) break;
        out.append(char((r.code & 0x1F) | ((timeBytes - 1) << 5)));
        AppendLe(&out, r.ticks, timeBytes);
        previous = r.ticks;
        first = false;
        ++count;
    }
    if (written) *written = count;
    return out;
}

}  // namespace corvanta::sim
