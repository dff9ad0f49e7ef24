#include "count_library_impl.h"

#include "library_errors.h"
#include "library_tables.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace corvanta {

QString SqlErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    if (text.isEmpty()) text = QStringLiteral("the database gave no reason");
    // SQLite's result code (extended or not), or PostgreSQL's SQLSTATE of damaged data.
    const QString native = error.nativeErrorCode();
    const int code = native.toInt() & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) return QStringLiteral("the library file is damaged: ") + text;
    if (native == QLatin1String("XX001") || native == QLatin1String("XX002"))
        return QStringLiteral("the library's database is damaged: ") + text;
    return text;
}

Status SqlFailure(const QSqlError& error) { return Status(StatusCode::kIo, SqlErrorText(error)); }

Status AddStepFailure(const Status& step) { return Status::Error(step.message()); }

Status RowsEnded(const QSqlQuery& query) {
    if (query.lastError().isValid()) return SqlFailure(query.lastError());
    return Status::Ok();
}

void CountLibrary::Impl::Checkpoint() {
    if (sqlite == nullptr || readOnly) return;
    // TRUNCATE empties the log when no other program reads; without a busy handler it does what
    // PASSIVE does when others read, instead of waiting for them.
    sqlite3_busy_timeout(sqlite, 0);
    static_cast<void>(sqlite3_wal_checkpoint_v2(sqlite, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr));
}

CountLibrary::Impl::~Impl() {
    for (sqlite3_stmt* statement : std::as_const(sqliteStatements)) sqlite3_finalize(statement);
    sqliteStatements.clear();
    prepared.clear();
    Checkpoint();
    if (db.isValid()) db.close();
    db = QSqlDatabase();
    if (!name.isEmpty()) QSqlDatabase::removeDatabase(name);
}

void CountLibrary::Impl::TakeHandle() {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid()) return;
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0) sqlite = *static_cast<sqlite3* const*>(handle.data());
    // Qt names PostgreSQL's handle by the struct behind libpq's PGconn.
    else if (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0)
        postgres = *static_cast<PGconn* const*>(handle.data());
    // The server's notices would go to standard error as they come; what matters reaches the
    // caller as a failure.
    if (postgres != nullptr)
        PQsetNoticeProcessor(
            postgres, [](void*, const char*) {}, nullptr);
}

namespace {

// Whether a server answers where the lost connection went, asked with the connection's own
// settings and a short time-out.
bool ServerAnswers(PGconn* connection) {
    PQconninfoOption* options = PQconninfo(connection);
    if (options == nullptr) return false;
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr || qstrcmp(o->keyword, "connect_timeout") == 0) continue;
        keywords.push_back(o->keyword);
        values.push_back(o->val);
    }
    keywords.push_back("connect_timeout");
    values.push_back("3");
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    const PGPing ping = PQpingParams(keywords.data(), values.data(), 0);
    PQconninfoFree(options);
    return ping == PQPING_OK;
}

}  // namespace

Status CountLibrary::Impl::LostStatus(const Status& cause) const {
    if (cause.code() == StatusCode::kIo) return cause;
    const QString heard = postgres != nullptr ? QString::fromUtf8(PQerrorMessage(postgres)) : QString();
    const QString said = cause.message() + u'\n' + heard;
    // A server shut down does not always get to say so before the connection drops: then
    // whether it is still there tells.
    if (postgres != nullptr && ReadServerTrouble(said) != ServerTrouble::kShutDown && !ServerAnswers(postgres))
        return Status(StatusCode::kIo, QStringLiteral("the database server was shut down or can no longer be reached"));
    return Status(StatusCode::kIo, LostConnectionReason(said));
}

bool CountLibrary::Impl::Lost() const {
    if (gone || !db.isOpen()) return true;
    return postgres != nullptr && PQstatus(postgres) == CONNECTION_BAD;
}

bool CountLibrary::Impl::GoneAfterFailure() {
    if (Lost()) return true;
    if (postgres == nullptr) return false;
    // Outside a transaction a statement this plain fails only on a connection that is gone.
    gone = !Exec(QStringLiteral("SELECT 1")).ok();
    return Lost();
}

Status CountLibrary::Impl::Exec(const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) return Status::Error(SqlErrorText(q.lastError()));
    return Status::Ok();
}

StatusOr<QSqlQuery*> CountLibrary::Impl::Prepared(const QString& sql) {
    auto it = prepared.find(sql);
    if (it == prepared.end()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) return SqlFailure(q.lastError());
        it = prepared.insert(sql, q);
    }
    return &it.value();
}

StatusOr<QSqlQuery*> CountLibrary::Impl::Run(const QString& sql, const QVariantList& values) {
    StatusOr<QSqlQuery*> statement = Prepared(sql);
    if (!statement.ok()) return statement;
    QSqlQuery* q = *statement;
    for (int i = 0; i < values.size(); ++i) {
        // An empty text is stored as empty, never as NULL (which a null QString would give).
        const QVariant& v = values[i];
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            q->bindValue(i, QVariant(QString(QLatin1String(""))));
        else
            q->bindValue(i, v);
    }
    if (!q->exec()) return SqlFailure(q->lastError());
    return q;
}

namespace {

// libpq's parameters of one row: integers and texts as text, bytes as they are.
class PostgresParams final : public RowSink {
public:
    void Int(long long value) override { Add(QByteArray::number(value), 0); }
    void Text(const QString& value) override { Add(value.toUtf8(), 0); }
    void Bytes(const QByteArray& value) override { Add(value, 1); }
    // Pointers into the values, valid while this lives.
    std::vector<const char*> Values() const {
        std::vector<const char*> pointers;
        for (const QByteArray& v : values_) pointers.push_back(v.constData());
        return pointers;
    }
    std::vector<int> lengths, formats;

private:
    void Add(const QByteArray& value, int format) {
        values_.push_back(value);
        lengths.push_back(static_cast<int>(value.size()));
        formats.push_back(format);
    }
    std::vector<QByteArray> values_;
};

}  // namespace

Status CountLibrary::Impl::InsertSourceFile(const LibraryFile& file, const QString& addedAt,
                                            std::optional<int64_t>& newId) {
    newId.reset();
    RowSource source;
    source.file = &file;
    source.now = addedAt;
    static const QString kUnlessHeld = QStringLiteral(" ON CONFLICT (sha256) DO NOTHING RETURNING id");
    if (postgres != nullptr) {
        // The bytes go over as they are, not as hex text twice their size for the server to parse.
        PostgresParams params;
        WriteRow(SourceFileTable(), source, params);
        const std::vector<const char*> values = params.Values();
        const QByteArray sql = (InsertSql(SourceFileTable(), 1, true) + kUnlessHeld).toUtf8();
        PGresult* result = PQexecParams(postgres, sql.constData(), static_cast<int>(values.size()), nullptr,
                                        values.data(), params.lengths.data(), params.formats.data(), 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        if (ok && PQntuples(result) == 1) newId = std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10);
        const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
        if (!ok) return Status::Error(error.isEmpty() ? QStringLiteral("the server refused the file") : error);
        return Status::Ok();
    }
    const StatusOr<QSqlQuery*> q =
        Run(InsertSql(SourceFileTable()) + kUnlessHeld, RowValues(SourceFileTable(), source));
    if (!q.ok()) return AddStepFailure(q.status());
    if ((*q)->next()) newId = (*q)->value(0).toLongLong();
    (*q)->finish();
    return Status::Ok();
}

Status CountLibrary::Impl::InsertRows(const LibraryTable& table, int64_t key, const LibraryStudy& s) {
    if (sqlite != nullptr) return InsertSqliteRows(table, key, s);
    if (postgres != nullptr) return CopyPostgresRows(table, key, s);
    return Status::Error(QStringLiteral("the database driver gave no connection handle"));
}

Status CountLibrary::Impl::InsertStudyParts(int64_t id, const LibraryStudy& s) {
    for (const LibraryTable* table : StudyPartTables())
        if (Status st = InsertRows(*table, id, s); !st.ok()) return st;
    return Status::Ok();
}

Status CountLibrary::Impl::EnsureLayout(const LibraryStudy& s, int64_t& layoutId) {
    // The key decides, as for studies: another add, here or in another program, may hold the
    // layout already, and then its buttons are there too.
    RowSource source;
    source.study = &s;
    StatusOr<QSqlQuery*> inserted =
        Run(InsertSql(LayoutTable()) + QStringLiteral(" ON CONFLICT (sha256) DO NOTHING RETURNING id"),
            RowValues(LayoutTable(), source));
    if (!inserted.ok()) return AddStepFailure(inserted.status());
    QSqlQuery* q = *inserted;
    if (q->next()) {
        layoutId = q->value(0).toLongLong();
        q->finish();
        return InsertRows(LayoutButtonTable(), layoutId, s);
    }
    q->finish();
    StatusOr<QSqlQuery*> held = Run(QStringLiteral("SELECT id FROM layout WHERE sha256 = ?"), {s.layoutSha256});
    if (!held.ok()) return AddStepFailure(held.status());
    q = *held;
    if (!q->next()) return Status::Error(QStringLiteral("the stored layout vanished while it was added"));
    layoutId = q->value(0).toLongLong();
    q->finish();
    return Status::Ok();
}

Status CountLibrary::Impl::DeleteStudyParts(int64_t id) {
    for (const LibraryTable* table : StudyPartTables()) {
        const StatusOr<QSqlQuery*> deleted =
            Run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                    .arg(QLatin1String(table->name), QLatin1String(table->columns.front().name)),
                {QVariant::fromValue<qlonglong>(id)});
        if (!deleted.ok()) return AddStepFailure(deleted.status());
    }
    return Status::Ok();
}

namespace {

// SQLite: binds one row's values from `first` on.
class SqliteBinder final : public RowSink {
public:
    SqliteBinder(sqlite3_stmt* statement, int first) : statement_(statement), next_(first) {}
    void Int(long long value) override { sqlite3_bind_int64(statement_, next_++, value); }
    void Text(const QString& value) override {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(statement_, next_++, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void Bytes(const QByteArray& value) override {
        sqlite3_bind_blob(statement_, next_++, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }

private:
    sqlite3_stmt* statement_;
    int next_;
};

// PostgreSQL: rows in COPY's binary form: each value as its length and its bytes, integers at
// their column's width in network order. The server stores them without parsing text, and a
// text is taken as typed whatever it holds.
class CopyBinaryWriter final : public RowSink {
public:
    CopyBinaryWriter(QByteArray& out, const LibraryTable& table) : out_(out), table_(table) {
        for (const TableColumn& c : table.columns)
            if (c.write != nullptr) ++width_;
    }
    void BeginRow() {
        Put16(static_cast<uint16_t>(width_));
        next_ = 0;
    }
    void Int(long long value) override {
        if (table_.columns[next_++].kind == ColumnKind::Int32) {
            Put32(4);
            Put32(static_cast<uint32_t>(static_cast<int32_t>(value)));
        } else {
            Put32(8);
            Put64(static_cast<uint64_t>(value));
        }
    }
    void Text(const QString& value) override { Bytes(value.toUtf8()); }
    void Bytes(const QByteArray& value) override {
        ++next_;
        Put32(static_cast<uint32_t>(value.size()));
        out_ += value;
    }
    // The signature, flags and header extension before the rows, and the end after them.
    static QByteArray Header() { return QByteArray("PGCOPY\n\377\r\n\0", 11) + QByteArray(8, '\0'); }
    static QByteArray Trailer() { return QByteArray("\377\377", 2); }

private:
    void Put16(uint16_t v) {
        const char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
        out_.append(b, 2);
    }
    void Put32(uint32_t v) {
        const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
        out_.append(b, 4);
    }
    void Put64(uint64_t v) {
        Put32(static_cast<uint32_t>(v >> 32));
        Put32(static_cast<uint32_t>(v));
    }

    QByteArray& out_;
    const LibraryTable& table_;
    std::size_t width_ = 0;
    std::size_t next_ = 0;  // the column of the next value: the bulk tables number none themselves
};

}  // namespace

// The rows go in through prepared inserts of up to kRowsPerInsert rows each, stepped on the
// connection's own handle (inside the transaction Qt opened on it), every value bound: one
// statement per hundred rows instead of one per row.
Status CountLibrary::Impl::InsertSqliteRows(const LibraryTable& table, int64_t id, const LibraryStudy& s) {
    constexpr std::size_t kRowsPerInsert = 100;
    const std::size_t rows = table.rows(s);
    const int width = static_cast<int>(table.columns.size());
    RowSource source;
    source.study = &s;
    source.key = id;
    for (std::size_t first = 0; first < rows; first += kRowsPerInsert) {
        const std::size_t count = std::min(kRowsPerInsert, rows - first);
        const QString key = QStringLiteral("%1/%2").arg(QLatin1String(table.name)).arg(count);
        sqlite3_stmt*& statement = sqliteStatements[key];
        if (statement == nullptr) {
            const QByteArray text = InsertSql(table, count).toUtf8();
            if (sqlite3_prepare_v3(sqlite, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                   &statement, nullptr) != SQLITE_OK) {
                const QString error = QString::fromUtf8(sqlite3_errmsg(sqlite));
                sqliteStatements.remove(key);
                return Status::Error(error);
            }
        }
        for (std::size_t r = 0; r < count; ++r) {
            SqliteBinder binder(statement, static_cast<int>(r) * width + 1);
            source.row = first + r;
            WriteRow(table, source, binder);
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
Status CountLibrary::Impl::CopyPostgresRows(const LibraryTable& table, int64_t id, const LibraryStudy& s) {
    const std::size_t rows = table.rows(s);
    if (rows == 0) return Status::Ok();
    QByteArray data = CopyBinaryWriter::Header();
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): size_t and qsizetype have the same width, nothing is lost
    data.reserve(static_cast<qsizetype>(rows * (6 + 8 * table.columns.size()) + 32));
    CopyBinaryWriter writer(data, table);
    RowSource source;
    source.study = &s;
    source.key = id;
    for (std::size_t i = 0; i < rows; ++i) {
        writer.BeginRow();
        source.row = i;
        WriteRow(table, source, writer);
    }
    data += CopyBinaryWriter::Trailer();
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN (FORMAT binary)")
                               .arg(QLatin1String(table.name), WrittenColumns(table))
                               .toUtf8();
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
