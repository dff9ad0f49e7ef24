#pragma once
// A file's bytes for a test to compare and to plant: read whole (empty when it cannot be read)
// or written whole.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace corvanta::testing_files {

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file at `path` with `bytes`; false unless all of them were written.
inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace corvanta::testing_files
