#include "library_add_flow.h"

#include <QDirIterator>
#include <QFileInfo>

namespace corvanta {

QStringList StudyFilesToAdd(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            files << path;
            continue;
        }
        QStringList found;
        QDirIterator it(path, {QStringLiteral("*.cvd"), QStringLiteral("*.CVD")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        found.sort();
        files += found;
    }
    files.removeDuplicates();
    return files;
}

}  // namespace corvanta
