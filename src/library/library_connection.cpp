#include "count_library_impl.h"

#include "study_rows.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>

namespace corvanta {

QString SqlErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("the database gave no reason") : text;
}

CountLibrary::Impl::~Impl() {
    for (sqlite3_stmt* statement : std::as_const(sqliteStatements)) sqlite3_finalize(statement);
    sqliteStatements.clear();
    prepared.clear();
    if (db.isValid()) db.close();
    db = QSqlDatabase();
    if (!name.isEmpty()) QSqlDatabase::removeDatabase(name);
}

void CountLibrary::Impl::TakeHandle() {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid()) return;
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
        sqlite = *static_cast<sqlite3* const*>(handle.data());
    // Qt names PostgreSQL's handle by the struct behind libpq's PGconn.
    else if (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0)
        postgres = *static_cast<PGconn* const*>(handle.data());
}

Status CountLibrary::Impl::Exec(const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) return Status::Error(SqlErrorText(q.lastError()));
    return Status::Ok();
}

QSqlQuery* CountLibrary::Impl::Prepared(const QString& sql, QString& error) {
    auto it = prepared.find(sql);
    if (it == prepared.end()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            error = SqlErrorText(q.lastError());
            return nullptr;
        }
        it = prepared.insert(sql, q);
    }
    return &it.value();
}

QSqlQuery* CountLibrary::Impl::Run(const QString& sql, const QVariantList& values, QString& error) {
    QSqlQuery* q = Prepared(sql, error);
    if (q == nullptr) return nullptr;
    for (int i = 0; i < values.size(); ++i) {
        // An empty text is stored as empty, never as NULL (which a null QString would give).
        const QVariant& v = values[i];
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            q->bindValue(i, QVariant(QString(QLatin1String(""))));
        else
            q->bindValue(i, v);
    }
    if (!q->exec()) {
        error = SqlErrorText(q->lastError());
        return nullptr;
    }
    return q;
}

Status CountLibrary::Impl::InsertStudyParts(int64_t id, const LibraryStudy& s) {
    if (sqlite == nullptr && postgres == nullptr)
        return Status::Error(QStringLiteral("the database driver gave no connection handle"));
    for (const StudyTable& table : StudyTables()) {
        Status st = sqlite != nullptr ? InsertSqliteRows(table, id, s) : CopyPostgresRows(table, id, s);
        if (!st.ok()) return st;
    }
    return Status::Ok();
}

Status CountLibrary::Impl::DeleteStudyParts(int64_t id) {
    for (const StudyTable& table : StudyTables()) {
        QString error;
        if (Run(QStringLiteral("DELETE FROM %1 WHERE study_id = ?").arg(QLatin1String(table.name)),
                {QVariant::fromValue<qlonglong>(id)}, error) == nullptr)
            return Status::Error(error);
    }
    return Status::Ok();
}

namespace {

QString ColumnList(const StudyTable& table) {
    QString list = QStringLiteral("study_id");
    for (const char* column : table.columns) list += QStringLiteral(", ") + QLatin1String(column);
    return list;
}

// SQLite: binds one row's values from `first` on.
class SqliteBinder final : public RowSink {
public:
    SqliteBinder(sqlite3_stmt* statement, int first) : statement_(statement), next_(first) {}
    void Int(long long value) override { sqlite3_bind_int64(statement_, next_++, value); }
    void Text(const QString& value) override {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(statement_, next_++, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }

private:
    sqlite3_stmt* statement_;
    int next_;
};

// PostgreSQL: one row of COPY's text form, each value after a tab, with the backslash, tab and
// line ends of texts escaped as that form requires (so a text is taken as typed, never as a
// NULL or a second field).
class CopyTextWriter final : public RowSink {
public:
    explicit CopyTextWriter(QByteArray& out) : out_(out) {}
    void Int(long long value) override {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_ += '\t';
        out_.append(digits, end - digits);
    }
    void Text(const QString& value) override {
        out_ += '\t';
        for (char c : value.toUtf8()) {
            switch (c) {
            case '\\': out_ += "\\\\"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            default: out_ += c;
            }
        }
    }

private:
    QByteArray& out_;
};

}  // namespace

// The rows go in through prepared inserts of up to kRowsPerInsert rows each, stepped on the
// connection's own handle (inside the transaction Qt opened on it), every value bound: one
// statement per hundred rows instead of one per row.
Status CountLibrary::Impl::InsertSqliteRows(const StudyTable& table, int64_t id, const LibraryStudy& s) {
    constexpr std::size_t kRowsPerInsert = 100;
    const std::size_t rows = table.rows(s);
    const int width = static_cast<int>(table.columns.size()) + 1;
    for (std::size_t first = 0; first < rows; first += kRowsPerInsert) {
        const std::size_t count = std::min(kRowsPerInsert, rows - first);
        const QString key = QStringLiteral("%1/%2").arg(QLatin1String(table.name)).arg(count);
        sqlite3_stmt*& statement = sqliteStatements[key];
        if (statement == nullptr) {
            QString row = QStringLiteral("(?");
            for (int c = 1; c < width; ++c) row += QStringLiteral(", ?");
            row += u')';
            QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(QLatin1String(table.name), ColumnList(table));
            for (std::size_t r = 0; r < count; ++r) sql += (r == 0 ? QString() : QStringLiteral(", ")) + row;
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v3(sqlite, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                   &statement, nullptr) != SQLITE_OK) {
                const QString error = QString::fromUtf8(sqlite3_errmsg(sqlite));
                sqliteStatements.remove(key);
                return Status::Error(error);
            }
        }
        for (std::size_t r = 0; r < count; ++r) {
            const int base = static_cast<int>(r) * width;
            sqlite3_bind_int64(statement, base + 1, id);
            SqliteBinder binder(statement, base + 2);
            table.write(s, first + r, binder);
        }
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE) return Status::Error(QString::fromUtf8(sqlite3_errmsg(sqlite)));
    }
    return Status::Ok();
}

// PostgreSQL: all of a table's rows in one COPY on the connection's own handle, inside the
// transaction Qt opened on it. COPY writes rows in bulk, which took the add of a folder from
// several times SQLite's time to near it; no value is ever part of the statement's text.
Status CountLibrary::Impl::CopyPostgresRows(const StudyTable& table, int64_t id, const LibraryStudy& s) {
    const std::size_t rows = table.rows(s);
    if (rows == 0) return Status::Ok();
    QByteArray data;
    data.reserve(static_cast<qsizetype>(rows * (8 + 8 * table.columns.size())));
    char idDigits[24];
    const auto idEnd = std::to_chars(idDigits, idDigits + sizeof idDigits, static_cast<long long>(id)).ptr;
    CopyTextWriter writer(data);
    for (std::size_t i = 0; i < rows; ++i) {
        data.append(idDigits, idEnd - idDigits);
        table.write(s, i, writer);
        data += '\n';
    }
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(QLatin1String(table.name), ColumnList(table)).toUtf8();
    PGresult* result = PQexec(postgres, sql.constData());
    if (PQresultStatus(result) != PGRES_COPY_IN) {
        const QString error = QString::fromUtf8(PQerrorMessage(postgres)).trimmed();
        PQclear(result);
        return Status::Error(error.isEmpty() ? QStringLiteral("the server refused to take the rows") : error);
    }
    PQclear(result);
    const bool sent = PQputCopyData(postgres, data.constData(), static_cast<int>(data.size())) == 1;
    const bool ended = PQputCopyEnd(postgres, sent ? nullptr : "the rows could not be sent") == 1;
    QString error;
    while ((result = PQgetResult(postgres)) != nullptr) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    if (error.isEmpty() && (!sent || !ended)) error = QString::fromUtf8(PQerrorMessage(postgres)).trimmed();
    if (!error.isEmpty() || !sent || !ended)
        return Status::Error(error.isEmpty() ? QStringLiteral("the rows could not be sent to the server") : error);
    return Status::Ok();
}

}  // namespace corvanta
