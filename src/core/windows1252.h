#pragma once
// Single-byte Windows-1252 text, the encoding of every text field in records and files.

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace corvanta {

// Decodes Windows-1252 bytes. The five bytes that code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the control characters of the same value, so every byte round-trips.
QString FromWindows1252(const QByteArray& bytes);

// Decodes a fixed-length text field: the bytes up to the first NUL, or all `size` bytes when the
// field holds no NUL.
QString FromWindows1252Field(const char* field, std::size_t size);

// Encodes text as Windows-1252; a character the code page cannot hold becomes "?".
QByteArray ToWindows1252(const QString& text);

// Stores text in a fixed-length field of `size` bytes: at most size - 1 encoded bytes, then NUL
// bytes up to the end of the field.
void SetWindows1252Field(char* field, std::size_t size, const QString& text);

}  // namespace corvanta
