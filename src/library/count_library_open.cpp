// Opening a count library: a SQLite file read-write, read-only, or from a private copy when SQLite
// cannot read it where it lies; the schema brought up to date; the check before any write.

#include "count_library.h"

#include "count_library_impl.h"
#include "library_schema.h"
#include "platform_qt.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

namespace corvanta {

namespace {

// Switching a new file to WAL needs the whole file to itself, and SQLite answers "busy" at once
// instead of waiting, so two programs opening a new library together would have one fail. Try
// again until the busy time-out is used up.
Status SwitchToWal(QSqlDatabase& db, int busyTimeoutMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) return Status::Ok();
        const QSqlError error = q.lastError();
        const int code = error.nativeErrorCode().toInt() & 0xff;
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || waited.elapsed() >= busyTimeoutMs)
            return SqlFailure(error);
        q.finish();
        QThread::msleep(10);
    }
}

// SQLite's primary result code of a failure, 0 when it gave none.
int SqliteCode(const QSqlError& error) { return error.nativeErrorCode().toInt() & 0xff; }

bool IsCannotWrite(int code) { return code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM; }

// The file as a URI, so that SQLite is told how to open it: "rwc" may create it, "rw" and "ro"
// never do.
QString SqliteUri(const QString& path, const char* mode) {
    const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
    return QStringLiteral("file:") + QString::fromLatin1(encoded) + QStringLiteral("?mode=") + QLatin1String(mode);
}

// This user may change the file and make its -wal and -shm files beside it (access() also says
// no on a read-only mount; root may write whatever the file's mode).
bool CanWrite(const QString& path) {
    return platform::MayWrite(platform::NativePath(QFileInfo(path).absoluteFilePath())) &&
           platform::MayWrite(platform::NativePath(QFileInfo(path).absolutePath()));
}

// Opens `path` with `mode` and reads its catalogue, which is where a file SQLite cannot read in
// place fails. `code` is SQLite's result code of a failure.
Status OpenFile(QSqlDatabase& db, const QString& path, const char* mode, int busyTimeoutMs, int& code) {
    code = 0;
    db.close();
    db.setDatabaseName(SqliteUri(path, mode));
    QString options = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (qstrcmp(mode, "ro") == 0) options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        code = SqliteCode(db.lastError());
        return Status(StatusCode::kCannotOpen, SqlErrorText(db.lastError()));
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !q.next()) {
        code = SqliteCode(q.lastError());
        return SqlFailure(q.lastError());
    }
    return Status::Ok();
}

struct FileState {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};
FileState StateOf(const QString& path) {
    const QFileInfo info(path);
    return {info.exists(), info.exists() ? info.size() : 0, info.exists() ? info.lastModified() : QDateTime()};
}

}  // namespace

Status CountLibrary::OpenSqlite(Impl& impl, LibraryOpenMode mode, int busyTimeoutMs) {
    const QString path = url_.sqlitePath;
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo file(path);
    auto cannotOpen = [&](const Status& why) {
        return Status(why.code(), QStringLiteral("cannot open the library %1: %2").arg(url_.Display(), why.message()));
    };
    if (file.isDir())
        return Status(StatusCode::kCannotOpen, QStringLiteral("%1 is a folder, not a library file").arg(shown));
    if (mode == LibraryOpenMode::kCreate) {
        if (!QDir().mkpath(file.absolutePath()))
            return Status(StatusCode::kCannotOpen,
                          QStringLiteral("cannot create the folder %1").arg(file.absolutePath()));
    } else if (!file.exists()) {
        return Status(StatusCode::kNotFound, QStringLiteral("there is no library at %1").arg(shown));
    }
    int code = 0;
    // A library that is there but may not be written is opened read-only even for an add, which
    // CheckWritable then refuses in so many words.
    const bool exists = file.exists();
    if (!exists || CanWrite(path)) {
        Status s = OpenFile(impl.db, path, mode == LibraryOpenMode::kCreate ? "rwc" : "rw", busyTimeoutMs, code);
        // A file that is there but holds no library is left as it is (the WAL switch writes).
        if (s.ok() && mode == LibraryOpenMode::kExisting) {
            const StatusOr<int> version = LibrarySchemaVersion(impl.db);
            if (!version.ok()) return cannotOpen(version.status());
            if (*version == 0)
                return Status(StatusCode::kNotFound,
                              QStringLiteral("there is no library at %1 (the file holds none of the library's tables)")
                                  .arg(shown));
        }
        // WAL lets readers go on while one program writes; NORMAL keeps every committed add
        // through a crash of the program (only a power cut may lose the last ones). A 32 MB page
        // cache and a checkpoint every 32 MB of log (not every 4 MB) keep a large add from
        // writing the same index pages over and over: about a sixth less time for a folder.
        if (s.ok()) s = SwitchToWal(impl.db, busyTimeoutMs);
        for (const char* pragma : {"PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON", "PRAGMA cache_size=-32768",
                                   "PRAGMA wal_autocheckpoint=8192"})
            if (s.ok()) s = impl.Exec(QString::fromLatin1(pragma));
        if (s.ok()) return Status::Ok();
        if (code == 0) code = s.message().contains(QLatin1String("readonly")) ? SQLITE_READONLY : 0;
        if (!exists || !IsCannotWrite(code)) return cannotOpen(s);
    }
    // Reading a library this program may not write.
    impl.readOnly = true;
    Status s = OpenFile(impl.db, path, "ro", busyTimeoutMs, code);
    if (s.ok()) return Status::Ok();
    if (!IsCannotWrite(code)) return cannotOpen(s);
    // SQLite reads a WAL library through its -shm file, and a read-only connection can neither
    // make a missing one nor (without "immutable", which would skip the -wal's studies) do
    // without it. No program has the library open then (the first makes the -shm file), so a
    // copy of the file and its log, unchanged while copied, is the library as it stands.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString wal = path + QStringLiteral("-wal");
        const FileState before[] = {StateOf(path), StateOf(wal)};
        impl.snapshot = std::make_unique<QTemporaryDir>();
        const QString copy = impl.snapshot->filePath(QStringLiteral("library.sqlite"));
        if (!impl.snapshot->isValid() || !QFile::copy(path, copy) ||
            (before[1].exists && !QFile::copy(wal, copy + QStringLiteral("-wal"))))
            return cannotOpen(
                Status(StatusCode::kCannotOpen,
                       QStringLiteral("it cannot be written here, and no copy of it could be made to read")));
        const FileState after[] = {StateOf(path), StateOf(wal)};
        if (before[0] == after[0] && before[1] == after[1] && !QFileInfo::exists(path + QStringLiteral("-shm"))) {
            s = OpenFile(impl.db, copy, "rw", busyTimeoutMs, code);
            return s.ok() ? Status::Ok() : cannotOpen(s);
        }
        impl.snapshot.reset();
        QThread::msleep(50);
    }
    return Status(StatusCode::kIo,
                  QStringLiteral("the library %1 kept changing while it was being read; try again").arg(shown));
}

Status CountLibrary::BringSchemaUp(Impl& impl, LibraryOpenMode mode) {
    const QString shown =
        url_.engine == LibraryEngine::Sqlite ? QDir::toNativeSeparators(url_.sqlitePath) : url_.Display();
    const StatusOr<int> version = LibrarySchemaVersion(impl.db);
    if (!version.ok())
        return Status(version.code(),
                      QStringLiteral("cannot open the library %1: %2").arg(url_.Display(), version.message()));
    if (*version == kLibrarySchemaVersion) return Status::Ok();
    if (*version > kLibrarySchemaVersion)
        return Status(
            StatusCode::kRefused,
            QStringLiteral("cannot open the library %1: %2").arg(url_.Display(), NewerSchemaMessage(*version)));
    if (*version == 0 && mode == LibraryOpenMode::kExisting)
        return Status(
            StatusCode::kNotFound,
            url_.engine == LibraryEngine::Sqlite
                ? QStringLiteral("there is no library at %1").arg(shown)
                : QStringLiteral("there is no library in the database %1 (it holds none of the library's tables; "
                                 "the first add creates them)")
                      .arg(shown));
    if (impl.readOnly && *version == 0)
        return Status(
            StatusCode::kCannotOpen,
            QStringLiteral("the library %1 cannot be written by this user (it is read-only here)").arg(shown));
    if (impl.readOnly)
        return Status(StatusCode::kCannotOpen,
                      QStringLiteral(
                          "the library %1 was made by an earlier version of Corvanta (schema version %2) and must be "
                          "brought up to date, which needs it to be written: open it once where this user may write it")
                          .arg(shown)
                          .arg(*version));
    // An upgrade writes: never into a damaged library.
    if (*version > 0)
        if (Status s = impl.QuickCheck(); !s.ok()) return s;
    if (Status s = EnsureLibrarySchema(impl.db, *impl.dialect); !s.ok())
        return Status(StatusCode::kIo,
                      QStringLiteral("cannot open the library %1: %2").arg(url_.Display(), s.message()));
    return Status::Ok();
}

Status CountLibrary::Impl::QuickCheck() {
    if (sqlite == nullptr && db.driverName() != QLatin1String("QSQLITE")) return Status::Ok();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) return SqlFailure(q.lastError());
    const QString first = q.next() ? q.value(0).toString() : QString();
    if (Status ended = RowsEnded(q); !ended.ok()) return ended;
    if (first == QLatin1String("ok")) return Status::Ok();
    return Status(StatusCode::kIo,
                  QStringLiteral("the library file is damaged: SQLite's quick check found \"%1\"; nothing is "
                                 "written into a damaged library (`corvanta-cli library check` lists the "
                                 "damage; restore the library from a backup)")
                      .arg(first.isEmpty() ? QStringLiteral("no answer") : first));
}

Status CountLibrary::CheckWritable() {
    if (!IsOpen()) {
        // A connection that went away says why, not merely that it is closed.
        const Status closed = Status::Error(QStringLiteral("the library is not open"));
        return d_ ? d_->LostStatus(closed) : closed;
    }
    Impl& d = *d_;
    if (d.readOnly)
        return Status(StatusCode::kCannotOpen,
                      QStringLiteral("the library %1 cannot be written by this user (it is read-only "
                                     "here); nothing was added")
                          .arg(d.shown));
    if (d.writeChecked) return Status::Ok();
    if (Status s = d.QuickCheck(); !s.ok()) return s;
    d.writeChecked = true;
    return Status::Ok();
}

}  // namespace corvanta
