#pragma once
// Readable failure messages for Qt texts (GoogleTest finds PrintTo by the type's namespace).

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    if (bytes.size() > 200) {
        *os << bytes.size() << " bytes";
        return;
    }
    *os << '"' << bytes.toStdString() << '"';
}
