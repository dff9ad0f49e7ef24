#include "save_target.h"

#include "platform_qt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace corvanta {

namespace {

// The nearest folder of `path` (itself included) that exists.
QFileInfo NearestExisting(const QString& path) {
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    while (!info.exists() && !info.isRoot()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) break;
        info = QFileInfo(parent);
    }
    return info;
}

Status CannotSave(QString reason) { return Status(StatusCode::kCannotOpen, std::move(reason)); }

}  // namespace

Status SaveTargetProblem(const QString& path) {
    const QFileInfo target(path);
    if (!target.exists() || target.isFile() || target.isDir()) return Status::Ok();
    return CannotSave(QStringLiteral("Not a regular file (a pipe, socket or device); it was left as it is."));
}

Status SaveTargetProblemUpFront(const QString& path) {
    if (Status problem = SaveTargetProblem(path); !problem.ok()) return problem;
    const QFileInfo target(path);
    if (target.isDir()) return CannotSave(QStringLiteral("is a folder"));
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return CannotSave(
            QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.filePath())));
    if (!folder.isDir())
        return CannotSave(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder.filePath())));
    // The saved copy is written beside the file and renamed over it.
    if (!folder.isWritable())
        return CannotSave(
            QStringLiteral("the folder %1 is not writable").arg(QDir::toNativeSeparators(folder.filePath())));
    if (target.exists() && !target.isWritable()) return CannotSave(QStringLiteral("the file is write-protected"));
    return Status::Ok();
}

Status FolderProblemUpFront(const QString& path) {
    const QFileInfo folder(path);
    if (folder.exists()) {
        if (!folder.isDir())
            return CannotSave(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(path)));
        if (!folder.isWritable())
            return CannotSave(QStringLiteral("the folder %1 is not writable").arg(QDir::toNativeSeparators(path)));
        return Status::Ok();
    }
    const QFileInfo existing = NearestExisting(path);
    if (!existing.isDir())
        return CannotSave(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(existing.filePath())));
    if (!existing.isWritable())
        return CannotSave(
            QStringLiteral("the folder %1 is not writable").arg(QDir::toNativeSeparators(existing.filePath())));
    return Status::Ok();
}

bool IsSameFile(const QString& a, const QString& b) {
    const std::optional<platform::FileIdentity> first = platform::IdentityOf(platform::NativePath(a));
    if (!first) return false;
    return first == platform::IdentityOf(platform::NativePath(b));
}

Status WriteAndCommit(QSaveFile& file, const QByteArray& bytes) {
    // A write the disk cuts short reports only the bytes that went; the reason (a full disk)
    // comes with the next try at the rest, so the rest is tried until it fails outright.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) break;
        written += n;
    }
    // Buffered bytes go out here, where their failure still carries its reason; commit() alone
    // would report an unknown error.
    if (written == bytes.size() && file.flush() && file.commit()) return Status::Ok();
    QString reason = file.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        reason = QStringLiteral("the file could not be written in full");
    file.cancelWriting();
    return Status(StatusCode::kIo, reason);
}

}  // namespace corvanta
