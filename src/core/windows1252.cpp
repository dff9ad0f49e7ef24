#include "windows1252.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace corvanta {

namespace {

// Unicode code points of bytes 0x80..0x9F; the undefined bytes keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t DecodeByte(uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

// The byte for one UTF-16 unit, or '?' when the code page has none.
char EncodeUnit(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == unit) return static_cast<char>(0x80 + i);
    }
    return '?';
}

}  // namespace

QString FromWindows1252(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out[i] = QChar(DecodeByte(static_cast<uint8_t>(bytes[i])));
    }
    return text;
}

QString FromWindows1252Field(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
    return FromWindows1252(QByteArray(field, static_cast<qsizetype>(length)));
}

QByteArray ToWindows1252(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;  // one character outside the code page, one "?"
            bytes.append('?');
            continue;
        }
        bytes.append(EncodeUnit(c.unicode()));
    }
    return bytes;
}

void SetWindows1252Field(char* field, std::size_t size, const QString& text) {
    if (size == 0) return;
    std::memset(field, 0, size);
    const QByteArray bytes = ToWindows1252(text);
    const std::size_t n = std::min(static_cast<std::size_t>(bytes.size()), size - 1);
    std::memcpy(field, bytes.constData(), n);
}

}  // namespace corvanta
