#pragma once
// The count library's connection, shared by its files (opening and reading in count_library.cpp,
// adding in count_library_add.cpp, a study's rows in library_connection.cpp). Not for callers.

#include "count_library.h"
#include "library_dialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

namespace corvanta {

struct LibraryTable;

// The database's own words for a failure, never empty; a damaged database says so first ("the
// library file is damaged: ...").
QString SqlErrorText(const class QSqlError& error);
// A failed statement or read as a Status (kIo).
Status SqlFailure(const class QSqlError& error);
// A failed step of an add as the add gives it on: kFailed with the step's words, so that on a
// connection that went away LostStatus still reads why from it (it takes a kIo cause as told).
Status AddStepFailure(const Status& step);
// After the last row of `query`: a read that ended on an error (a damaged page, a lost
// connection) fails instead of passing for a shorter answer.
Status RowsEnded(const QSqlQuery& query);

struct CountLibrary::Impl {
    QString name;
    QSqlDatabase db;
    const LibraryDialect* dialect = nullptr;
    QHash<QString, QSqlQuery> prepared;  // statements kept for reuse on this connection
    // The connection's own handle under Qt's driver, through which a study's many rows go:
    // SQLite's (with the row statements prepared on it) or PostgreSQL's.
    sqlite3* sqlite = nullptr;
    QHash<QString, sqlite3_stmt*> sqliteStatements;
    pg_conn* postgres = nullptr;
    QString shown;  // the library's URL, for messages
    bool readOnly = false;
    bool writeChecked = false;  // CheckWritable passed on this connection
    // A read-only library that SQLite cannot read where it lies (a WAL file without its shared
    // memory file in a folder this program may not write) is read from a copy in here.
    std::unique_ptr<QTemporaryDir> snapshot;

    ~Impl();

    // Writes a SQLite library's log into its file, fully when nobody else reads it, else as far
    // as they allow, without waiting for them.
    void Checkpoint();
    // SQLite's quick check of the whole file (ok on PostgreSQL).
    Status QuickCheck();

    // Takes the engine's handle from Qt's driver once the database is open.
    void TakeHandle();

    Status Exec(const QString& sql);
    // Whether the connection went away (Qt's driver closed it, or the server did).
    bool Lost() const;
    // After a failure outside a transaction: whether the connection is gone, asked of the server
    // when the client library has not noticed yet (a server stopped at once may answer the failing
    // statement before the connection is seen to close).
    bool GoneAfterFailure();
    bool gone = false;  // a connection found gone so stays gone (Lost)
    // `cause` of a failure on a connection that went away as kIo, and why in words, read from
    // the failing statement's text and from what the client library last heard from the server.
    Status LostStatus(const Status& cause) const;
    // Takes, in one fixed order, the keys of every row the files' add may lock (their stored
    // files, layouts and study keys), at the start of the transaction that adds them, so that
    // two adds of the same files in any order never wait on each other crosswise. Nothing on an
    // engine whose transactions already take the whole database.
    Status ClaimKeys(const std::vector<const LibraryFile*>& files);
    // A statement prepared once per connection. Fails as SqlFailure: kIo, in the database's words.
    StatusOr<QSqlQuery*> Prepared(const QString& sql);
    // Runs `sql` with `values` bound in order; the query stays open for its rows. Fails as Prepared.
    StatusOr<QSqlQuery*> Run(const QString& sql, const QVariantList& values);

    // Stores the file's bytes unless a file of the same SHA-256 is held already; `newId` is the
    // new row's id, or empty when the file was held.
    Status InsertSourceFile(const LibraryFile& file, const QString& addedAt, std::optional<int64_t>& newId);

    // A study's own rows (library_tables.h), inside the caller's transaction.
    Status InsertStudyParts(int64_t id, const LibraryStudy& s);
    // The id of the study's layout, stored with its buttons unless held already.
    Status EnsureLayout(const LibraryStudy& s, int64_t& layoutId);
    Status DeleteStudyParts(int64_t id);
    // The id of the site whose name or alias matches the study's location (SiteKeyFor), made
    // with its name when none does (count_library_sites.cpp).
    Status EnsureSite(const LibraryStudy& s, int64_t& siteId);

private:
    Status InsertRows(const LibraryTable& table, int64_t key, const LibraryStudy& s);
    Status InsertSqliteRows(const LibraryTable& table, int64_t id, const LibraryStudy& s);
    Status CopyPostgresRows(const LibraryTable& table, int64_t id, const LibraryStudy& s);
};

}  // namespace corvanta
