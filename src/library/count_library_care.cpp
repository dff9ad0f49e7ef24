// Looking after a count library: the full check and the backup copy.

#include "count_library.h"

#include "count_library_impl.h"
#include "library_tables.h"
#include "platform_qt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>

namespace corvanta {

namespace {

constexpr int kIdsShown = 20;

// Runs a one-number query; a query that fails is itself a problem of the library.
bool CountOf(QSqlDatabase& db, const QString& sql, int64_t& count, QStringList& problems, const QString& what) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql) || !q.next()) {
        problems << QStringLiteral("%1 cannot be read: %2").arg(what, SqlErrorText(q.lastError()));
        return false;
    }
    count = q.value(0).toLongLong();
    return true;
}

// The keys between the tables: each row's owner is there.
struct KeyCheck {
    const char* sql;
    const char* says;  // "%1" the number of rows
};
constexpr KeyCheck kKeyChecks[] = {
    {"SELECT COUNT(*) FROM study s WHERE NOT EXISTS (SELECT 1 FROM source_file f WHERE f.id = s.file_id)",
     "%1 studies name a stored file that is not there"},
    {"SELECT COUNT(*) FROM study s WHERE s.layout_id IS NULL OR NOT EXISTS (SELECT 1 FROM layout l WHERE l.id = "
     "s.layout_id)",
     "%1 studies name a layout that is not there"},
    {"SELECT COUNT(*) FROM study_revision r WHERE NOT EXISTS (SELECT 1 FROM study s WHERE s.id = r.study_id) OR NOT "
     "EXISTS (SELECT 1 FROM source_file f WHERE f.id = r.file_id)",
     "%1 earlier files of studies belong to no study or are not there"},
    {"SELECT COUNT(*) FROM layout_button b WHERE NOT EXISTS (SELECT 1 FROM layout l WHERE l.id = b.layout_id)",
     "%1 layout buttons belong to no layout"},
    {"SELECT COUNT(*) FROM study s WHERE s.site_id IS NULL OR NOT EXISTS (SELECT 1 FROM site t WHERE t.id = s.site_id)",
     "%1 studies name a site that is not there"},
    {"SELECT COUNT(*) FROM site_name n WHERE NOT EXISTS (SELECT 1 FROM site t WHERE t.id = n.site_id)",
     "%1 names of sites belong to no site"},
};

}  // namespace

Status CountLibrary::Check(LibraryCheckResult& result) {
    result = LibraryCheckResult{};
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    Impl& d = *d_;
    QStringList& problems = result.problems;
    if (url_.engine == LibraryEngine::Sqlite) {
        QSqlQuery q(d.db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
            problems << QStringLiteral("SQLite's integrity check cannot run: %1").arg(SqlErrorText(q.lastError()));
        } else {
            while (q.next())
                if (const QString row = q.value(0).toString(); row != QLatin1String("ok"))
                    problems << QStringLiteral("SQLite's integrity check: %1").arg(row);
            if (Status ended = RowsEnded(q); !ended.ok()) problems << ended.message();
        }
    }
    QStringList tables;
    for (const LibraryTable* table :
         {&SourceFileTable(), &StudyTable(), &RevisionTable(), &LayoutTable(), &LayoutButtonTable()})
        tables << QLatin1String(table->name);
    for (const LibraryTable* table : StudyPartTables()) tables << QLatin1String(table->name);
    for (const QString& table : tables) {
        int64_t rows = 0;
        if (CountOf(d.db, QStringLiteral("SELECT COUNT(*) FROM ") + table, rows, problems,
                    QStringLiteral("the table ") + table))
            result.tables.emplace_back(table, rows);
    }
    for (const KeyCheck& check : kKeyChecks) {
        int64_t rows = 0;
        if (CountOf(d.db, QString::fromLatin1(check.sql), rows, problems, QStringLiteral("a key between the tables")) &&
            rows > 0)
            problems << QString::fromLatin1(check.says).arg(rows);
    }
    for (const LibraryTable* table : StudyPartTables()) {
        int64_t rows = 0;
        const QLatin1String name(table->name);
        const QString sql =
            QStringLiteral("SELECT COUNT(*) FROM %1 x WHERE NOT EXISTS (SELECT 1 FROM study s WHERE s.id = x.%2)")
                .arg(name, QLatin1String(table->columns.front().name));
        if (CountOf(d.db, sql, rows, problems, QStringLiteral("the table ") + name) && rows > 0)
            problems << QStringLiteral("%1 rows of %2 belong to no study").arg(rows).arg(name);
    }
    std::vector<int64_t> incomplete;
    if (Status s = IncompleteStudies(incomplete); !s.ok()) {
        problems << QStringLiteral("the studies cannot be read whole: %1").arg(s.message());
    } else if (!incomplete.empty()) {
        QStringList ids;
        for (std::size_t i = 0; i < incomplete.size() && i < kIdsShown; ++i) ids << QString::number(incomplete[i]);
        if (incomplete.size() > kIdsShown) ids << QStringLiteral("...");
        problems << QStringLiteral(
                        "%1 studies are incomplete (volumes or columns that do not add up, or a missing file or "
                        "layout): %2")
                        .arg(incomplete.size())
                        .arg(ids.join(QStringLiteral(", ")));
    }
    return Status::Ok();
}

namespace {

// Copies the open library `source` into the new file `path` and makes it one file of its own.
Status CopyInto(sqlite3* source, const QString& path) {
    sqlite3* dest = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &dest, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(dest != nullptr ? sqlite3_errmsg(dest) : "out of memory");
        sqlite3_close(dest);
        return Status(StatusCode::kCannotOpen, why);
    }
    auto fail = [dest](StatusCode code, const QString& why) {
        sqlite3_close(dest);
        return Status(code, why);
    };
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
    if (backup == nullptr) return fail(StatusCode::kIo, QString::fromUtf8(sqlite3_errmsg(dest)));
    // All pages in one step: one read transaction on the library, so the copy is one moment of it
    // whatever other programs add meanwhile.
    int rc = SQLITE_OK;
    for (int tries = 0; tries < 1500; ++tries) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        QThread::msleep(20);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const QString why = QString::fromUtf8(sqlite3_errstr(rc));
        return fail(StatusCode::kIo,
                    (rc & 0xff) == SQLITE_CORRUPT ? QStringLiteral("the library file is damaged: ") + why : why);
    }
    // The copy needs no -wal file beside it.
    if (sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(StatusCode::kIo, QString::fromUtf8(sqlite3_errmsg(dest)));
    QString checked;
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(dest, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW)
        checked = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    sqlite3_finalize(check);
    if (checked != QLatin1String("ok"))
        return fail(StatusCode::kIo,
                    QStringLiteral("the library file is damaged: SQLite's quick check of the copy found \"%1\"")
                        .arg(checked.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(dest)) : checked));
    if (sqlite3_close(dest) != SQLITE_OK)
        return Status(StatusCode::kIo, QStringLiteral("the copy could not be closed"));
    QFile written(path);
    if (!written.open(QIODevice::ReadWrite) || !platform::FlushToDisk(written.handle()))
        return Status(StatusCode::kIo, QStringLiteral("the copy could not be written to the disk"));
    return Status::Ok();
}

}  // namespace

Status CountLibrary::Backup(const QString& path) {
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    if (url_.engine != LibraryEngine::Sqlite || d_->sqlite == nullptr)
        return Status(StatusCode::kRefused,
                      QStringLiteral("library backup copies a SQLite library; a PostgreSQL library is "
                                     "backed up with the server's own tools (pg_dump)"));
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo target(path);
    if (target.isDir()) return Status(StatusCode::kCannotOpen, QStringLiteral("%1 is a folder").arg(shown));
    if (target.exists() && target.canonicalFilePath() == QFileInfo(url_.sqlitePath).canonicalFilePath())
        return Status(StatusCode::kRefused,
                      QStringLiteral("%1 is the library itself; a backup goes to another file").arg(shown));
    if (!QFileInfo(target.absolutePath()).isDir())
        return Status(StatusCode::kCannotOpen, QStringLiteral("cannot write %1: the folder %2 does not exist")
                                                   .arg(shown, QDir::toNativeSeparators(target.absolutePath())));
    // Written under another name beside the target and renamed over it once whole.
    QString part;
    {
        QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                 QStringLiteral(".XXXXXX"));
        temporary.setAutoRemove(false);
        if (!temporary.open())
            return Status(StatusCode::kCannotOpen,
                          QStringLiteral("cannot write %1: %2").arg(shown, temporary.errorString()));
        part = temporary.fileName();
    }
    Status copied = CopyInto(d_->sqlite, part);
    // The temporary file is private to this user; the copy is as readable as the library is.
    if (copied.ok() && !QFile::setPermissions(part, QFileInfo(url_.sqlitePath).permissions()))
        copied = Status(StatusCode::kIo, QStringLiteral("the copy's permissions could not be set"));
    if (copied.ok() && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0)
        return Status::Ok();
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    if (!copied.ok())
        return Status(copied.code(), QStringLiteral("no backup was written to %1: %2").arg(shown, copied.message()));
    return Status(StatusCode::kIo,
                  QStringLiteral("cannot write %1: the finished copy could not take its name").arg(shown));
}

}  // namespace corvanta
