#include "library_dialect.h"

namespace corvanta {

namespace {

// SQLite: BEGIN IMMEDIATE takes the write lock at once, so a second writer waits for its busy
// time-out instead of failing when it later tries to write.
constexpr LibraryDialect kSqlite{
    "QSQLITE", "INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER", "BLOB", " WITHOUT ROWID", "BEGIN IMMEDIATE", "", "",
    30000, "json_each(?)", false,
};

constexpr LibraryDialect kPostgres{
    "QPSQL", "BIGSERIAL PRIMARY KEY", "BIGINT", "BYTEA", "", "BEGIN", " FOR UPDATE",
    "SELECT pg_advisory_xact_lock(727312)", 60000, "json_array_elements(CAST(? AS json)) AS rows(value)", true,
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

QString JsonRowsInsertSql(const LibraryDialect& dialect, const char* table, const QStringList& columns,
                          const QStringList& types) {
    QString sql = QStringLiteral("INSERT INTO %1 (%2) SELECT ?").arg(QLatin1String(table), columns.join(QStringLiteral(", ")));
    for (qsizetype i = 1; i < columns.size(); ++i) {
        const QString field = QStringLiteral("(value ->> %1)").arg(i - 1);
        sql += QStringLiteral(", ") +
               (dialect.jsonFieldsNeedCast ? QStringLiteral("CAST(%1 AS %2)").arg(field, types.value(i - 1)) : field);
    }
    return sql + QStringLiteral(" FROM ") + QLatin1String(dialect.jsonRowsSource);
}

}  // namespace corvanta
