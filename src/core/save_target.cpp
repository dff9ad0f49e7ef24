#include "save_target.h"

#include <QFileInfo>

namespace corvanta {

QString SaveTargetProblem(const QString& path) {
    const QFileInfo target(path);
    if (!target.exists() || target.isFile() || target.isDir()) return {};
    return QStringLiteral("Not a regular file (a pipe, socket or device); it was left as it is.");
}

}  // namespace corvanta
