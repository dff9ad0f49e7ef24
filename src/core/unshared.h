#pragma once
// Unshared: the one way a text or byte array is handed to another thread in this program.
//
// QString and QByteArray share their buffer between copies and count its users with atomics
// inside Qt's own library. Debian's Qt is not built for ThreadSanitizer, so the checker cannot see
// that the last user on one thread came after the other thread's, and a buffer released on the
// other side looks like a race. A copy that owns a buffer of its own shares nothing, costs one
// copy of a short text, and keeps every hand-over one the checker can follow.
//
// Call it where a value is captured for, or taken from, another thread (a request's arguments,
// an answer's results), not on every assignment.

#include "status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvanta {

// A copy with a buffer of its own; a null text stays null.
inline QString Unshared(const QString& text) {
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}
inline QByteArray Unshared(const QByteArray& bytes) {
    return bytes.isNull() ? QByteArray() : QByteArray(bytes.constData(), bytes.size());
}
inline QStringList Unshared(const QStringList& texts) {
    QStringList copy;
    copy.reserve(texts.size());
    for (const QString& text : texts) copy << Unshared(text);
    return copy;
}
inline Status Unshared(const Status& status) {
    return status.ok() ? Status::Ok() : Status(status.code(), Unshared(status.message()));
}

}  // namespace corvanta
