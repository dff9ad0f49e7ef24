#include "firmware_image.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstring>

namespace corvanta::sim {

namespace {

// The code regions of an image: [begin, end) ranges of program memory that hold code; the bytes
// between them stay erased. The second region starts at an address that is not a multiple of 64.
struct Region {
    int begin;
    int end;
};

void Regions(const std::string& version, Region* first, Region* second) {
    if (!version.empty() && version.size() > 1 && version[1] == '2') {  // generation 2: smaller
        *first = {0x0000, 0x0900};
        *second = {0x0950, 0x1800};
    } else {
        *first = {0x0000, 0x0A30};
        *second = {0x0B10, 0x1AA0};
    }
}

// Filler that looks like machine code and differs between images (seeded by the signature).
uint8_t NextFiller(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return uint8_t(x >> 11);
}

void AppendHexRecord(QByteArray* out, int address, uint8_t type, const uint8_t* data, int length) {
    static const char digits[] = "0123456789ABCDEF";
    auto hexByte = [&](uint8_t b) {
        out->append(digits[b >> 4]);
        out->append(digits[b & 15]);
    };
    uint8_t sum = uint8_t(length) + uint8_t(address >> 8) + uint8_t(address) + type;
    out->append(':');
    hexByte(uint8_t(length));
    hexByte(uint8_t(address >> 8));
    hexByte(uint8_t(address));
    hexByte(type);
    for (int i = 0; i < length; ++i) {
        hexByte(data[i]);
        sum = uint8_t(sum + data[i]);
    }
    hexByte(uint8_t(-sum));
    out->append("\r\n");
}

}  // namespace

std::string SignatureText(const std::string& version, int buttonCount) {
    return "QLFW " + version + " B" + std::to_string(buttonCount);
}

bool ReadSignature(const QByteArray& programMemory, FirmwareSignature* signature) {
    if (programMemory.size() < kSignatureAddress + 16) return false;
    const QByteArray field = programMemory.mid(kSignatureAddress, 16);
    const int nul = field.indexOf('\0');
    if (nul < 0) return false;
    static const QRegularExpression pattern(QStringLiteral("^QLFW (\\S{5,7}) B(14|18)$"));
    const auto match = pattern.match(QString::fromLatin1(field.left(nul)));
    if (!match.hasMatch()) return false;
    signature->version = match.captured(1).toStdString();
    signature->buttonCount = match.captured(2).toInt();
    return true;
}

QByteArray BuildProgramMemory(const std::string& version, int buttonCount) {
    QByteArray memory(kProgramMemorySize, char(0xFF));
    const std::string sig = SignatureText(version, buttonCount);
    uint32_t state = 0x9E3779B9u;
    for (char c : sig) state = state * 31u + uint8_t(c);
    if (state == 0) state = 1;
    Region first, second;
    Regions(version, &first, &second);
    for (const Region& r : {first, second})
        for (int a = r.begin; a < r.end; ++a) memory[a] = char(NextFiller(&state));
    for (int i = 0; i < 16; ++i)
        memory[kSignatureAddress + i] =
            i < int(sig.size()) ? sig[size_t(i)] : (i == int(sig.size()) ? '\0' : char(0xFF));
    return memory;
}

QByteArray BuildFirmwareHex(const std::string& version, int buttonCount) {
    const QByteArray memory = BuildProgramMemory(version, buttonCount);
    Region first, second;
    Regions(version, &first, &second);
    const Region signature{kSignatureAddress, kSignatureAddress + 16};
    QByteArray out;
    for (const Region& r : {first, second, signature}) {
        int a = r.begin;
        while (a < r.end) {
            const int length = (r.end - a >= 32) ? 32 : 16;
            AppendHexRecord(&out, a, 0, reinterpret_cast<const uint8_t*>(memory.constData()) + a, length);
            a += length;
        }
    }
    out.append(":00000001FF\r\n");
    return out;
}

}  // namespace corvanta::sim
