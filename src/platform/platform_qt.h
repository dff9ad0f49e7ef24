#pragma once
// The platform layer's plain types as Qt callers need them: paths handed over in the form the
// system takes, and outcomes as Status.

#include "platform.h"
#include "status.h"

#include <QFile>
#include <QString>

namespace corvanta::platform {

// `path` as the platform functions take it: UTF-8 on Windows, the file system's bytes elsewhere.
inline std::string NativePath(const QString& path) {
#ifdef Q_OS_WIN
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// A text of the platform layer (UTF-8 on Windows, the locale's bytes elsewhere) as a QString.
inline QString FromNative(const std::string& text) {
#ifdef Q_OS_WIN
    return QString::fromStdString(text);
#else
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
#endif
}

// Ok, or a Status of `code` carrying the outcome's message.
inline Status ToStatus(const Outcome& outcome, StatusCode code) {
    if (outcome.ok()) return Status::Ok();
    return Status(code, FromNative(outcome.message));
}

}  // namespace corvanta::platform
