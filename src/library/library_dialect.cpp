#include "library_dialect.h"

#include <iterator>

namespace corvanta {

namespace {

// PostgreSQL checks a foreign key by a query per inserted row, which cost more than the rows
// themselves on the volume and layout tables (thousands of rows per file). Their rows are only
// ever written with their study, in its transaction, and no study is ever deleted, so the keys
// add no safety there; the study's own keys to its files stay. The stored files, already
// compressed study data, are kept without a second compression.
const char* const kPostgresRelax[] = {
    "ALTER TABLE study_volume DROP CONSTRAINT IF EXISTS study_volume_study_id_fkey",
    "ALTER TABLE study_button DROP CONSTRAINT IF EXISTS study_button_study_id_fkey",
    "ALTER TABLE study_column DROP CONSTRAINT IF EXISTS study_column_study_id_fkey",
    "ALTER TABLE study_approach DROP CONSTRAINT IF EXISTS study_approach_study_id_fkey",
    "ALTER TABLE source_file ALTER COLUMN bytes SET STORAGE EXTERNAL",
};

// SQLite: BEGIN IMMEDIATE takes the write lock at once, so a second writer waits for its busy
// time-out instead of failing when it later tries to write.
constexpr LibraryDialect kSqlite{
    "QSQLITE",
    "INTEGER PRIMARY KEY AUTOINCREMENT",
    "INTEGER",
    "BLOB",
    " WITHOUT ROWID",
    "BEGIN IMMEDIATE",
    "",
    "",
    "",
    nullptr,
    0,
    true,
    "",
};

constexpr LibraryDialect kPostgres{
    "QPSQL",
    "BIGSERIAL PRIMARY KEY",
    "BIGINT",
    "BYTEA",
    "",
    "BEGIN",
    " FOR UPDATE",
    "SELECT pg_advisory_xact_lock(727312)",
    // The server calls a volatile function of the output in the order of ORDER BY.
    "SELECT pg_advisory_xact_lock(k) FROM unnest(CAST(? AS bigint[])) AS t(k) ORDER BY k",
    kPostgresRelax,
    std::size(kPostgresRelax),
    false,
    "ALTER TABLE %1 ALTER COLUMN %2 SET STORAGE EXTERNAL",
};

}  // namespace

const LibraryDialect& DialectFor(LibraryEngine engine) {
    return engine == LibraryEngine::Postgres ? kPostgres : kSqlite;
}

QString DialectSql(const LibraryDialect& dialect, const char* sql) {
    QString text = QString::fromLatin1(sql);
    text.replace(QLatin1String("{id}"), QLatin1String(dialect.idColumn));
    text.replace(QLatin1String("{bigint}"), QLatin1String(dialect.bigInt));
    text.replace(QLatin1String("{blob}"), QLatin1String(dialect.blob));
    text.replace(QLatin1String("{volume_suffix}"), QLatin1String(dialect.volumeTableSuffix));
    return text;
}

}  // namespace corvanta
