#include "count_library.h"

#include "library_dialect.h"
#include "library_schema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <tuple>

namespace corvanta {

namespace {

std::atomic<int> connectionCounter{0};

QString ErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("the database gave no reason") : text;
}

QString NowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// A value for the client library's connection string: quoted, with its quotes and backslashes
// escaped, so a value can hold neither a second key nor a password.
QString ConnectionValue(const QString& value) {
    QString escaped = value;
    escaped.replace(u'\\', QLatin1String("\\\\"));
    escaped.replace(u'\'', QLatin1String("\\'"));
    return u'\'' + escaped + u'\'';
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" as the stored form; a bare date is the
// start of its day, or with `endOfDay` its last second.
bool NormaliseTime(const QString& text, bool endOfDay, QString& out) {
    const QString t = text.trimmed();
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime at = QDateTime::fromString(t, QString::fromLatin1(format));
        if (!at.isValid()) continue;
        if (std::strlen(format) == 10)
            out = at.date().toString(Qt::ISODate) + (endOfDay ? QStringLiteral(" 23:59:59") : QStringLiteral(" 00:00:00"));
        else
            out = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return true;
    }
    return false;
}

// `text` as a JSON string, quotes and control characters escaped.
QByteArray JsonText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

QByteArray CsvCell(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bool quote = false;
    for (char c : bytes)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
    if (!quote) return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

}  // namespace

int FileAddOutcome::Count(StudyAddKind kind) const {
    return static_cast<int>(std::count_if(studies.begin(), studies.end(),
                                          [kind](const StudyAddOutcome& s) { return s.kind == kind; }));
}

QByteArray LongCsvHeader() {
    return QByteArrayLiteral("study_id,location,date,interval_start,approach,movement,column,class,data_type,volume");
}

struct CountLibrary::Impl {
    QString name;
    QSqlDatabase db;
    const LibraryDialect* dialect = nullptr;
    QHash<QString, QSqlQuery> prepared;   // statements kept for reuse on this connection
    // SQLite only: the connection's own handle and the row statements prepared on it.
    sqlite3* sqlite = nullptr;
    QHash<QString, sqlite3_stmt*> sqliteStatements;

    ~Impl() {
        for (sqlite3_stmt* statement : std::as_const(sqliteStatements)) sqlite3_finalize(statement);
        sqliteStatements.clear();
        prepared.clear();
        if (db.isValid()) db.close();
        db = QSqlDatabase();
        if (!name.isEmpty()) QSqlDatabase::removeDatabase(name);
    }

    Status Exec(const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql)) return Status::Error(ErrorText(q.lastError()));
        return Status::Ok();
    }

    // A statement prepared once per connection.
    QSqlQuery* Prepared(const QString& sql, QString& error) {
        auto it = prepared.find(sql);
        if (it == prepared.end()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.prepare(sql)) {
                error = ErrorText(q.lastError());
                return nullptr;
            }
            it = prepared.insert(sql, q);
        }
        return &it.value();
    }

    // Runs `sql` with `values` bound in order; the query stays open for its rows.
    QSqlQuery* Run(const QString& sql, const QVariantList& values, QString& error) {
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
            error = ErrorText(q->lastError());
            return nullptr;
        }
        return q;
    }

    // Inserts the rows of one study's part: the study and one bound JSON array holding the rows,
    // each an array of the other columns' values (see JsonRowsInsertSql).
    Status InsertJsonRows(const char* table, const QStringList& columns, const QStringList& types, int64_t id,
                          const QByteArray& json) {
        QString error;
        const QString sql = JsonRowsInsertSql(*dialect, table, columns, types);
        if (Run(sql, {QVariant::fromValue<qlonglong>(id), QString::fromUtf8(json)}, error) == nullptr)
            return Status::Error(error);
        return Status::Ok();
    }

    // SQLite: the rows go in through prepared inserts of up to kSqliteRowsPerInsert rows each,
    // stepped on the connection's own handle (inside the transaction Qt opened on it), every
    // value bound: one statement per hundred rows instead of one per row. `bind(i, statement,
    // base)` binds row i's values after the study, at base + 2 on.
    static constexpr std::size_t kSqliteRowsPerInsert = 100;
    Status InsertSqliteRows(const char* table, const QStringList& columns, int64_t id, std::size_t rows,
                            const std::function<void(std::size_t, sqlite3_stmt*, int)>& bind) {
        const int width = static_cast<int>(columns.size());
        for (std::size_t first = 0; first < rows; first += kSqliteRowsPerInsert) {
            const std::size_t count = std::min(kSqliteRowsPerInsert, rows - first);
            const QString key = QStringLiteral("%1/%2").arg(QLatin1String(table)).arg(count);
            sqlite3_stmt*& statement = sqliteStatements[key];
            if (statement == nullptr) {
                QString row = QStringLiteral("(?");
                for (int c = 1; c < width; ++c) row += QStringLiteral(", ?");
                row += u')';
                QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(QLatin1String(table), columns.join(QStringLiteral(", ")));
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
                bind(first + r, statement, base);
            }
            const int rc = sqlite3_step(statement);
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            if (rc != SQLITE_DONE) return Status::Error(QString::fromUtf8(sqlite3_errmsg(sqlite)));
        }
        return Status::Ok();
    }

    static void BindText(sqlite3_stmt* statement, int position, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(statement, position, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }

    Status InsertStudyPartsSqlite(int64_t id, const LibraryStudy& s) {
        if (Status st = InsertSqliteRows("study_button",
                                         {"study_id", "set_no", "button", "name", "type", "data_type", "approach",
                                          "export_order", "enabled"},
                                         id, s.buttons.size(),
                                         [&s](std::size_t i, sqlite3_stmt* q, int base) {
                                             const LibraryButton& b = s.buttons[i];
                                             sqlite3_bind_int(q, base + 2, b.set);
                                             sqlite3_bind_int(q, base + 3, b.button);
                                             BindText(q, base + 4, b.name);
                                             sqlite3_bind_int(q, base + 5, b.type);
                                             sqlite3_bind_int(q, base + 6, b.dataType);
                                             sqlite3_bind_int(q, base + 7, b.approach);
                                             sqlite3_bind_int(q, base + 8, b.exportOrder);
                                             sqlite3_bind_int(q, base + 9, b.enabled ? 1 : 0);
                                         });
            !st.ok())
            return st;
        if (Status st = InsertSqliteRows("study_approach", {"study_id", "approach", "name", "enabled"}, id,
                                         s.approaches.size(),
                                         [&s](std::size_t i, sqlite3_stmt* q, int base) {
                                             const LibraryApproach& a = s.approaches[i];
                                             sqlite3_bind_int(q, base + 2, a.number);
                                             BindText(q, base + 3, a.name);
                                             sqlite3_bind_int(q, base + 4, a.enabled ? 1 : 0);
                                         });
            !st.ok())
            return st;
        if (Status st = InsertSqliteRows("study_column",
                                         {"study_id", "column_no", "slot", "label", "movement", "approach_no", "approach",
                                          "class", "data_type"},
                                         id, s.columns.size(),
                                         [&s](std::size_t i, sqlite3_stmt* q, int base) {
                                             const LibraryColumn& c = s.columns[i];
                                             sqlite3_bind_int(q, base + 2, c.number);
                                             sqlite3_bind_int(q, base + 3, c.slot);
                                             BindText(q, base + 4, c.label);
                                             BindText(q, base + 5, c.movement);
                                             sqlite3_bind_int(q, base + 6, c.approachNumber);
                                             BindText(q, base + 7, c.approach);
                                             BindText(q, base + 8, c.vehicleClass);
                                             sqlite3_bind_int(q, base + 9, c.dataType);
                                         });
            !st.ok())
            return st;
        return InsertSqliteRows("study_volume", {"study_id", "minute_at", "column_no", "volume"}, id, s.volumes.size(),
                                [&s](std::size_t i, sqlite3_stmt* q, int base) {
                                    const MinuteVolume& m = s.volumes[i];
                                    sqlite3_bind_int64(q, base + 2, m.minute);
                                    sqlite3_bind_int(q, base + 3, m.column);
                                    sqlite3_bind_int(q, base + 4, m.volume);
                                });
    }

    // PostgreSQL: each table's rows in one statement, one bound array literal per column taken
    // apart by unnest (arrays of integers read far faster than JSON, whose numbers are numeric).
    Status InsertArrayRows(const char* table, const QStringList& columns, const QStringList& types, int64_t id,
                           const std::vector<QByteArray>& arrays) {
        QString sql = QStringLiteral("INSERT INTO %1 (%2) SELECT ?, * FROM unnest(").arg(QLatin1String(table), columns.join(QStringLiteral(", ")));
        QVariantList values{QVariant::fromValue<qlonglong>(id)};
        for (std::size_t c = 0; c < arrays.size(); ++c) {
            sql += (c == 0 ? QString() : QStringLiteral(", ")) + QStringLiteral("CAST(? AS %1[])").arg(types.value(static_cast<qsizetype>(c)));
            values << QString::fromUtf8(arrays[c]);
        }
        sql += u')';
        QString error;
        if (Run(sql, values, error) == nullptr) return Status::Error(error);
        return Status::Ok();
    }

    // Array literals, one per column: "{1,2,3}", texts quoted with their quotes and backslashes
    // escaped (a quoted NULL is the text, never a null).
    struct ArrayColumns {
        std::vector<QByteArray> arrays;
        explicit ArrayColumns(std::size_t columns) : arrays(columns, QByteArray("{")) {}
        void Int(std::size_t c, long long value) {
            QByteArray& a = arrays[c];
            if (a.size() > 1) a += ',';
            a += QByteArray::number(value);
        }
        void Text(std::size_t c, const QString& value) {
            QByteArray& a = arrays[c];
            if (a.size() > 1) a += ',';
            QByteArray utf8 = value.toUtf8();
            utf8.replace("\\", "\\\\");
            utf8.replace("\"", "\\\"");
            a += '"' + utf8 + '"';
        }
        const std::vector<QByteArray>& Done() {
            for (QByteArray& a : arrays) a += '}';
            return arrays;
        }
    };

    Status InsertStudyPartsArrays(int64_t id, const LibraryStudy& s) {
        ArrayColumns buttons(8);
        for (const LibraryButton& b : s.buttons) {
            buttons.Int(0, b.set);
            buttons.Int(1, b.button);
            buttons.Text(2, b.name);
            buttons.Int(3, b.type);
            buttons.Int(4, b.dataType);
            buttons.Int(5, b.approach);
            buttons.Int(6, b.exportOrder);
            buttons.Int(7, b.enabled ? 1 : 0);
        }
        if (Status st = InsertArrayRows("study_button",
                                        {"study_id", "set_no", "button", "name", "type", "data_type", "approach",
                                         "export_order", "enabled"},
                                        {"INTEGER", "INTEGER", "TEXT", "INTEGER", "INTEGER", "INTEGER", "INTEGER", "INTEGER"},
                                        id, buttons.Done());
            !st.ok())
            return st;
        ArrayColumns approaches(3);
        for (const LibraryApproach& a : s.approaches) {
            approaches.Int(0, a.number);
            approaches.Text(1, a.name);
            approaches.Int(2, a.enabled ? 1 : 0);
        }
        if (Status st = InsertArrayRows("study_approach", {"study_id", "approach", "name", "enabled"},
                                        {"INTEGER", "TEXT", "INTEGER"}, id, approaches.Done());
            !st.ok())
            return st;
        ArrayColumns columns(8);
        for (const LibraryColumn& c : s.columns) {
            columns.Int(0, c.number);
            columns.Int(1, c.slot);
            columns.Text(2, c.label);
            columns.Text(3, c.movement);
            columns.Int(4, c.approachNumber);
            columns.Text(5, c.approach);
            columns.Text(6, c.vehicleClass);
            columns.Int(7, c.dataType);
        }
        if (Status st = InsertArrayRows("study_column",
                                        {"study_id", "column_no", "slot", "label", "movement", "approach_no", "approach",
                                         "class", "data_type"},
                                        {"INTEGER", "INTEGER", "TEXT", "TEXT", "INTEGER", "TEXT", "TEXT", "INTEGER"}, id,
                                        columns.Done());
            !st.ok())
            return st;
        ArrayColumns volumes(3);
        for (QByteArray& a : volumes.arrays) a.reserve(static_cast<qsizetype>(s.volumes.size() * 6 + 2));
        for (const MinuteVolume& m : s.volumes) {
            volumes.Int(0, m.minute);
            volumes.Int(1, m.column);
            volumes.Int(2, m.volume);
        }
        return InsertArrayRows("study_volume", {"study_id", "minute_at", "column_no", "volume"}, {"BIGINT", "INTEGER", "INTEGER"},
                               id, volumes.Done());
    }

    Status InsertStudyParts(int64_t id, const LibraryStudy& s) {
        if (sqlite != nullptr) return InsertStudyPartsSqlite(id, s);
        if (dialect->arrayRows) return InsertStudyPartsArrays(id, s);
        QByteArray json;
        json.reserve(static_cast<qsizetype>(64 + s.buttons.size() * 40));
        json += '[';
        for (std::size_t i = 0; i < s.buttons.size(); ++i) {
            const LibraryButton& b = s.buttons[i];
            if (i > 0) json += ',';
            json += '[' + QByteArray::number(b.set) + ',' + QByteArray::number(b.button) + ',' + JsonText(b.name) + ',' +
                    QByteArray::number(b.type) + ',' + QByteArray::number(b.dataType) + ',' +
                    QByteArray::number(b.approach) + ',' + QByteArray::number(b.exportOrder) + ',' +
                    (b.enabled ? '1' : '0') + ']';
        }
        json += ']';
        if (Status st = InsertJsonRows("study_button",
                                       {"study_id", "set_no", "button", "name", "type", "data_type", "approach",
                                        "export_order", "enabled"},
                                       {"INTEGER", "INTEGER", "TEXT", "INTEGER", "INTEGER", "INTEGER", "INTEGER", "INTEGER"},
                                       id, json);
            !st.ok())
            return st;

        json = "[";
        for (std::size_t i = 0; i < s.approaches.size(); ++i) {
            const LibraryApproach& a = s.approaches[i];
            if (i > 0) json += ',';
            json += '[' + QByteArray::number(a.number) + ',' + JsonText(a.name) + ',' + (a.enabled ? '1' : '0') + ']';
        }
        json += ']';
        if (Status st = InsertJsonRows("study_approach", {"study_id", "approach", "name", "enabled"},
                                       {"INTEGER", "TEXT", "INTEGER"}, id, json);
            !st.ok())
            return st;

        json = "[";
        for (std::size_t i = 0; i < s.columns.size(); ++i) {
            const LibraryColumn& c = s.columns[i];
            if (i > 0) json += ',';
            json += '[' + QByteArray::number(c.number) + ',' + QByteArray::number(c.slot) + ',' + JsonText(c.label) + ',' +
                    JsonText(c.movement) + ',' + QByteArray::number(c.approachNumber) + ',' + JsonText(c.approach) + ',' +
                    JsonText(c.vehicleClass) + ',' + QByteArray::number(c.dataType) + ']';
        }
        json += ']';
        if (Status st = InsertJsonRows("study_column",
                                       {"study_id", "column_no", "slot", "label", "movement", "approach_no", "approach",
                                        "class", "data_type"},
                                       {"INTEGER", "INTEGER", "TEXT", "TEXT", "INTEGER", "TEXT", "TEXT", "INTEGER"}, id, json);
            !st.ok())
            return st;

        json.clear();
        json.reserve(static_cast<qsizetype>(2 + s.volumes.size() * 18));
        json += '[';
        char buffer[64];
        for (std::size_t i = 0; i < s.volumes.size(); ++i) {
            const MinuteVolume& m = s.volumes[i];
            const int n = std::snprintf(buffer, sizeof buffer, "%s[%lld,%d,%d]", i > 0 ? "," : "",
                                        static_cast<long long>(m.minute), m.column, m.volume);
            json.append(buffer, n);
        }
        json += ']';
        return InsertJsonRows("study_volume", {"study_id", "minute_at", "column_no", "volume"},
                              {"BIGINT", "INTEGER", "INTEGER"}, id, json);
    }

    Status DeleteStudyParts(int64_t id) {
        for (const char* table : {"study_button", "study_approach", "study_column", "study_volume"}) {
            QString error;
            if (Run(QStringLiteral("DELETE FROM %1 WHERE study_id = ?").arg(QLatin1String(table)),
                    {QVariant::fromValue<qlonglong>(id)}, error) == nullptr)
                return Status::Error(error);
        }
        return Status::Ok();
    }

    // The values of the study row's descriptive columns, in the order of kStudyFields.
    static QVariantList StudyValues(const LibraryStudy& s, int64_t fileId, const QString& now) {
        return {s.start,
                s.stop,
                s.location,
                s.location.toCaseFolded(),
                s.comments,
                s.unitId,
                s.unitModel,
                s.firmware,
                s.videoMode,
                s.videoInterval,
                s.buttonCount,
                QVariant::fromValue<qlonglong>(s.firstMinute),
                QVariant::fromValue<qlonglong>(s.lastMinute),
                QVariant::fromValue<qlonglong>(s.vehicles),
                QVariant::fromValue<qlonglong>(s.volumeTotal),
                static_cast<int>(s.columns.size()),
                s.headerSha256,
                QVariant::fromValue<qlonglong>(fileId),
                s.indexInFile,
                s.peakHour,
                now};
    }
};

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
            return Status::Error(ErrorText(error));
        q.finish();
        QThread::msleep(10);
    }
}

}  // namespace

namespace {
const char* const kStudyFields[] = {"start_time",   "stop_time",    "location",     "location_folded", "comments",
                                    "unit_id",      "unit_model",   "firmware",     "video_mode",      "video_interval",
                                    "button_count", "first_minute", "last_minute",  "vehicles",        "volume_total",
                                    "column_count", "header_sha256", "file_id",     "file_study",      "peak_hour",
                                    "updated_at"};
}  // namespace

CountLibrary::CountLibrary() = default;
CountLibrary::~CountLibrary() = default;

bool CountLibrary::IsOpen() const { return d_ && d_->db.isOpen(); }

Status CountLibrary::Open(const LibraryUrl& url, int busyTimeoutMs) {
    d_.reset();
    url_ = url;
    auto impl = std::make_unique<Impl>();
    impl->dialect = &DialectFor(url.engine);
    const QString driver = QString::fromLatin1(impl->dialect->driver);
    if (!QSqlDatabase::isDriverAvailable(driver))
        return Status::Error(QStringLiteral("the database driver %1 is not installed (Debian: %2)")
                                 .arg(driver, url.engine == LibraryEngine::Postgres ? QStringLiteral("libqt6sql6-psql")
                                                                                    : QStringLiteral("libqt6sql6-sqlite")));
    impl->name = QStringLiteral("corvanta-library-%1").arg(connectionCounter.fetch_add(1));
    impl->db = QSqlDatabase::addDatabase(driver, impl->name);
    QSqlDatabase& db = impl->db;
    if (url.engine == LibraryEngine::Sqlite) {
        const QFileInfo file(url.sqlitePath);
        if (file.isDir()) return Status::Error(QStringLiteral("%1 is a folder, not a library file").arg(url.sqlitePath));
        if (!QDir().mkpath(file.absolutePath()))
            return Status::Error(QStringLiteral("cannot create the folder %1").arg(file.absolutePath()));
        db.setDatabaseName(url.sqlitePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    } else {
        if (!url.host.isEmpty()) db.setHostName(url.host);
        if (url.port != 0) db.setPort(url.port);
        if (!url.user.isEmpty()) db.setUserName(url.user);
        if (!url.database.isEmpty()) db.setDatabaseName(url.database);
        // No password is ever set here: the client library reads PGPASSWORD, ~/.pgpass or the
        // service file. A server that does not answer is given up after 10 seconds unless the URL
        // says otherwise.
        QStringList options;
        if (!url.options.contains(QStringLiteral("connect_timeout"))) options << QStringLiteral("connect_timeout=10");
        for (auto it = url.options.begin(); it != url.options.end(); ++it)
            options << it.key() + u'=' + ConnectionValue(it.value());
        db.setConnectOptions(options.join(u';'));
    }
    if (!db.open()) {
        const QString reason = ErrorText(db.lastError());
        return Status::Error(QStringLiteral("cannot open the library %1: %2").arg(url.Display(), reason));
    }
    if (url.engine == LibraryEngine::Sqlite) {
        // WAL lets readers go on while one program writes; NORMAL keeps every committed add
        // through a crash of the program (only a power cut may lose the last ones). A 32 MB page
        // cache and a checkpoint every 32 MB of log (not every 4 MB) keep a large add from
        // writing the same index pages over and over: about a sixth less time for a folder.
        if (Status s = SwitchToWal(db, busyTimeoutMs); !s.ok())
            return Status::Error(QStringLiteral("cannot open the library %1: %2").arg(url.Display(), s.message()));
        for (const char* pragma : {"PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON", "PRAGMA cache_size=-32768", "PRAGMA wal_autocheckpoint=8192"})
            if (Status s = impl->Exec(QString::fromLatin1(pragma)); !s.ok())
                return Status::Error(QStringLiteral("cannot open the library %1: %2").arg(url.Display(), s.message()));
    } else {
        static_cast<void>(impl->Exec(QStringLiteral("SET client_min_messages TO WARNING")));
    }
    if (url.engine == LibraryEngine::Sqlite) {
        // The many rows of a study go straight through the connection's own handle.
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            impl->sqlite = *static_cast<sqlite3* const*>(handle.data());
    }
    if (Status s = EnsureLibrarySchema(db, *impl->dialect); !s.ok())
        return Status::Error(QStringLiteral("cannot open the library %1: %2").arg(url.Display(), s.message()));
    d_ = std::move(impl);
    return Status::Ok();
}

Status CountLibrary::AddFile(const LibraryFile& file, FileAddOutcome& outcome) {
    outcome = FileAddOutcome{};
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    Impl& d = *d_;
    if (Status s = d.Exec(QString::fromLatin1(d.dialect->begin)); !s.ok()) return s;
    Status s = AddFileInTransaction(file, outcome);
    if (s.ok()) s = d.Exec(QStringLiteral("COMMIT"));
    if (!s.ok()) {
        static_cast<void>(d.Exec(QStringLiteral("ROLLBACK")));
        outcome = FileAddOutcome{};
    }
    return s;
}

std::vector<Status> CountLibrary::AddFiles(const std::vector<const LibraryFile*>& files, std::vector<FileAddOutcome>& outcomes) {
    outcomes.assign(files.size(), FileAddOutcome{});
    std::vector<Status> statuses(files.size(), Status::Ok());
    if (files.empty()) return statuses;
    if (!IsOpen()) {
        statuses.assign(files.size(), Status::Error(QStringLiteral("the library is not open")));
        return statuses;
    }
    Impl& d = *d_;
    // Files that did not go in with the others are added alone afterwards, each in its own
    // transaction: what they fail with then is their own doing, not the batch's.
    std::vector<bool> alone(files.size(), files.size() == 1);
    if (files.size() > 1) {
        bool batchOk = d.Exec(QString::fromLatin1(d.dialect->begin)).ok();
        for (std::size_t i = 0; batchOk && i < files.size(); ++i) {
            if (!d.Exec(QStringLiteral("SAVEPOINT add_file")).ok()) {
                batchOk = false;
                break;
            }
            if (AddFileInTransaction(*files[i], outcomes[i]).ok()) {
                batchOk = d.Exec(QStringLiteral("RELEASE SAVEPOINT add_file")).ok();
                continue;
            }
            outcomes[i] = FileAddOutcome{};
            alone[i] = true;
            batchOk = d.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT add_file")).ok() &&
                      d.Exec(QStringLiteral("RELEASE SAVEPOINT add_file")).ok();
        }
        if (batchOk) batchOk = d.Exec(QStringLiteral("COMMIT")).ok();
        if (!batchOk) {
            // Nothing of the batch stayed: every file is tried again on its own.
            static_cast<void>(d.Exec(QStringLiteral("ROLLBACK")));
            alone.assign(files.size(), true);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        if (alone[i]) statuses[i] = AddFile(*files[i], outcomes[i]);
    return statuses;
}

Status CountLibrary::AddFileInTransaction(const LibraryFile& file, FileAddOutcome& outcome) {
    outcome = FileAddOutcome{};
    Impl& d = *d_;
    auto fail = [&outcome](const QString& text) {
        outcome = FileAddOutcome{};
        return Status::Error(text);
    };
    const QString now = NowText();

    std::optional<int64_t> fileId;
    bool fileNew = false;
    bool fileUsed = false;
    auto ensureFile = [&]() -> Status {
        if (fileId) return Status::Ok();
        QString error;
        QSqlQuery* q = d.Run(QStringLiteral("INSERT INTO source_file (sha256, name, size, added_at, bytes) VALUES "
                                            "(?, ?, ?, ?, ?) ON CONFLICT (sha256) DO NOTHING RETURNING id"),
                             {file.sha256, file.name, QVariant::fromValue<qlonglong>(file.bytes.size()), now, file.bytes},
                             error);
        if (q == nullptr) return Status::Error(error);
        if (q->next()) {
            fileId = q->value(0).toLongLong();
            fileNew = true;
            q->finish();
            return Status::Ok();
        }
        q->finish();
        q = d.Run(QStringLiteral("SELECT id FROM source_file WHERE sha256 = ?"), {file.sha256}, error);
        if (q == nullptr) return Status::Error(error);
        if (!q->next()) return Status::Error(QStringLiteral("the stored file vanished while it was added"));
        fileId = q->value(0).toLongLong();
        q->finish();
        return Status::Ok();
    };

    QString insertStudy = QStringLiteral("INSERT INTO study (unit_serial, recorded_start, added_at");
    QString updateStudy = QStringLiteral("UPDATE study SET ");
    QString marks = QStringLiteral("?, ?, ?");
    for (std::size_t i = 0; i < std::size(kStudyFields); ++i) {
        insertStudy += QStringLiteral(", ") + QLatin1String(kStudyFields[i]);
        marks += QStringLiteral(", ?");
        updateStudy += (i == 0 ? QString() : QStringLiteral(", ")) + QLatin1String(kStudyFields[i]) + QStringLiteral(" = ?");
    }
    insertStudy += QStringLiteral(") VALUES (") + marks +
                   QStringLiteral(") ON CONFLICT (unit_serial, recorded_start) DO NOTHING RETURNING id");
    updateStudy += QStringLiteral(" WHERE id = ?");

    for (const LibraryStudy& s : file.studies) {
        if (Status st = ensureFile(); !st.ok()) return fail(st.message());
        QString error;
        QVariantList values = {s.unitSerial, s.recordedStart, now};
        values += Impl::StudyValues(s, *fileId, now);
        // The key decides: the insert does nothing when another add, here or in another program,
        // holds the study already.
        QSqlQuery* q = d.Run(insertStudy, values, error);
        if (q == nullptr) return fail(error);
        if (q->next()) {
            const int64_t id = q->value(0).toLongLong();
            q->finish();
            if (Status st = d.InsertStudyParts(id, s); !st.ok()) return fail(st.message());
            outcome.studies.push_back({StudyAddKind::Added, id, s.location});
            fileUsed = true;
            continue;
        }
        q->finish();
        q = d.Run(QStringLiteral("SELECT id, header_sha256, file_id, file_study, location FROM study WHERE unit_serial = ? "
                                 "AND recorded_start = ?") +
                      QLatin1String(d.dialect->rowLock),
                  {s.unitSerial, s.recordedStart}, error);
        if (q == nullptr) return fail(error);
        if (!q->next()) return fail(QStringLiteral("study %1 could neither be added nor found").arg(s.indexInFile));
        const int64_t id = q->value(0).toLongLong();
        const QString heldSha = q->value(1).toString();
        const QVariant heldFile = q->value(2);
        const QVariant heldFileStudy = q->value(3);
        const QString heldLocation = q->value(4).toString();
        q->finish();
        if (heldSha == s.headerSha256) {
            outcome.studies.push_back({StudyAddKind::Unchanged, id, s.location});
            continue;
        }
        // Re-labelled: the earlier file stays as a revision of the study.
        if (d.Run(QStringLiteral("INSERT INTO study_revision (study_id, file_id, file_study, header_sha256, location, "
                                 "replaced_at) VALUES (?, ?, ?, ?, ?, ?)"),
                  {QVariant::fromValue<qlonglong>(id), heldFile, heldFileStudy, heldSha, heldLocation, now}, error) == nullptr)
            return fail(error);
        QVariantList update = Impl::StudyValues(s, *fileId, now);
        update << QVariant::fromValue<qlonglong>(id);
        if (d.Run(updateStudy, update, error) == nullptr) return fail(error);
        if (Status st = d.DeleteStudyParts(id); !st.ok()) return fail(st.message());
        if (Status st = d.InsertStudyParts(id, s); !st.ok()) return fail(st.message());
        outcome.studies.push_back({StudyAddKind::Updated, id, s.location});
        fileUsed = true;
    }
    if (fileNew && !fileUsed) {
        QString error;
        if (d.Run(QStringLiteral("DELETE FROM source_file WHERE id = ?"), {QVariant::fromValue<qlonglong>(*fileId)}, error) ==
            nullptr)
            return fail(error);
    }
    return Status::Ok();
}

namespace {
const char* const kRowSelect =
    "SELECT s.id, s.location, s.start_time, s.stop_time, s.unit_serial, s.unit_id, s.vehicles, "
    "(SELECT COUNT(*) FROM study_revision r WHERE r.study_id = s.id), s.peak_hour FROM study s";

StudyRow RowOf(const QSqlQuery& q) {
    StudyRow r;
    r.id = q.value(0).toLongLong();
    r.location = q.value(1).toString();
    r.start = q.value(2).toString();
    r.stop = q.value(3).toString();
    r.unitSerial = q.value(4).toString();
    r.unitId = q.value(5).toString();
    r.vehicles = q.value(6).toLongLong();
    r.revisions = q.value(7).toInt();
    r.peakHour = q.value(8).toString();
    return r;
}
}  // namespace

Status CountLibrary::List(const StudyFilter& filter, std::vector<StudyRow>& rows) {
    rows.clear();
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    QString sql = QString::fromLatin1(kRowSelect) + QStringLiteral(" WHERE 1 = 1");
    QVariantList values;
    if (!filter.location.isEmpty()) {
        QString pattern = filter.location.toCaseFolded();
        pattern.replace(u'!', QLatin1String("!!"));
        pattern.replace(u'%', QLatin1String("!%"));
        pattern.replace(u'_', QLatin1String("!_"));
        sql += QStringLiteral(" AND s.location_folded LIKE ? ESCAPE '!'");
        values << u'%' + pattern + u'%';
    }
    for (const auto& [text, endOfDay, op] :
         {std::tuple{filter.from, false, " >= ?"}, std::tuple{filter.to, true, " <= ?"}}) {
        if (text.isEmpty()) continue;
        QString at;
        if (!NormaliseTime(text, endOfDay, at))
            return Status::Error(QStringLiteral("\"%1\" is not a date as YYYY-MM-DD (or YYYY-MM-DD HH:MM)").arg(text));
        sql += QStringLiteral(" AND s.start_time") + QLatin1String(op);
        values << at;
    }
    if (!filter.unitSerial.isEmpty()) {
        sql += QStringLiteral(" AND s.unit_serial = ?");
        values << filter.unitSerial.trimmed();
    }
    sql += QStringLiteral(" ORDER BY s.start_time DESC, s.id DESC");
    QString error;
    QSqlQuery* q = d_->Run(sql, values, error);
    if (q == nullptr) return Status::Error(error);
    while (q->next()) rows.push_back(RowOf(*q));
    q->finish();
    return Status::Ok();
}

Status CountLibrary::Rows(const std::vector<int64_t>& ids, std::vector<StudyRow>& rows) {
    rows.clear();
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    for (int64_t id : ids) {
        QString error;
        QSqlQuery* q = d_->Run(QString::fromLatin1(kRowSelect) + QStringLiteral(" WHERE s.id = ?"),
                               {QVariant::fromValue<qlonglong>(id)}, error);
        if (q == nullptr) return Status::Error(error);
        if (!q->next()) {
            q->finish();
            return Status::Error(QStringLiteral("the library holds no study %1").arg(id));
        }
        rows.push_back(RowOf(*q));
        q->finish();
    }
    return Status::Ok();
}

Status CountLibrary::LongCsv(const std::vector<int64_t>& ids, const LongCsvOptions& options, QByteArray& csv) {
    csv.clear();
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    const int n = options.intervalMinutes;
    if (n < 1) return Status::Error(QStringLiteral("the interval must be a whole number of minutes, at least 1"));
    Impl& d = *d_;
    csv += LongCsvHeader() + "\r\n";
    struct Column {
        QByteArray approach, movement, label, vehicleClass, dataType;
    };
    for (int64_t id : ids) {
        const QVariant sid = QVariant::fromValue<qlonglong>(id);
        QString error;
        QSqlQuery* q = d.Run(QStringLiteral("SELECT location, first_minute, last_minute FROM study WHERE id = ?"), {sid}, error);
        if (q == nullptr) return Status::Error(error);
        if (!q->next()) {
            q->finish();
            return Status::Error(QStringLiteral("the library holds no study %1").arg(id));
        }
        const QByteArray location = CsvCell(q->value(0).toString());
        const int64_t first = q->value(1).toLongLong();
        const int64_t last = q->value(2).toLongLong();
        q->finish();

        std::vector<Column> columns;
        q = d.Run(QStringLiteral("SELECT column_no, label, movement, approach, class, data_type FROM study_column WHERE "
                                 "study_id = ? ORDER BY column_no"),
                  {sid}, error);
        if (q == nullptr) return Status::Error(error);
        while (q->next()) {
            const int type = q->value(5).toInt();
            const QString typeName = type >= 1 && type <= 4 ? options.dataTypeNames[static_cast<std::size_t>(type - 1)]
                                                            : QString::number(type);
            columns.push_back({CsvCell(q->value(3).toString()), CsvCell(q->value(2).toString()),
                               CsvCell(q->value(1).toString()), CsvCell(q->value(4).toString()), CsvCell(typeName)});
        }
        q->finish();

        // The standard export's intervals: the first at the start minute, then every whole
        // multiple of the interval counted from midnight of the first day, up to the stop minute.
        std::vector<int64_t> starts{first};
        const int64_t midnight = first >= 0 ? first / 1440 * 1440 : -((-first + 1439) / 1440) * 1440;
        for (int64_t b = midnight + ((first - midnight) / n + 1) * n; b <= last; b += n) starts.push_back(b);
        std::vector<int64_t> sums(starts.size() * columns.size(), 0);

        q = d.Run(QStringLiteral("SELECT minute_at, column_no, volume FROM study_volume WHERE study_id = ?"), {sid}, error);
        if (q == nullptr) return Status::Error(error);
        while (q->next()) {
            const int64_t minute = q->value(0).toLongLong();
            const int column = q->value(1).toInt();
            if (minute < first || column < 0 || static_cast<std::size_t>(column) >= columns.size()) continue;
            const std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), minute) -
                                                           starts.begin()) - 1;
            sums[k * columns.size() + static_cast<std::size_t>(column)] += q->value(2).toLongLong();
        }
        q->finish();

        const QByteArray idText = QByteArray::number(static_cast<qlonglong>(id));
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const QByteArray start = MinuteText(starts[k]).toLatin1();
            const QByteArray date = start.left(10);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const Column& col = columns[c];
                csv += idText + ',' + location + ',' + date + ',' + start + ',' + col.approach + ',' + col.movement + ',' +
                       col.label + ',' + col.vehicleClass + ',' + col.dataType + ',' +
                       QByteArray::number(static_cast<qlonglong>(sums[k * columns.size() + c])) + "\r\n";
            }
        }
    }
    return Status::Ok();
}

Status CountLibrary::GetFile(int64_t id, StoredFile& file) {
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    QString error;
    QSqlQuery* q = d_->Run(QStringLiteral("SELECT f.name, f.bytes, s.file_study, f.sha256 FROM study s JOIN source_file f "
                                          "ON f.id = s.file_id WHERE s.id = ?"),
                           {QVariant::fromValue<qlonglong>(id)}, error);
    if (q == nullptr) return Status::Error(error);
    if (!q->next()) {
        q->finish();
        return Status::Error(QStringLiteral("the library holds no study %1").arg(id));
    }
    file.name = q->value(0).toString();
    file.bytes = q->value(1).toByteArray();
    file.studyInFile = q->value(2).toInt();
    const QString sha = q->value(3).toString();
    q->finish();
    // The bytes given back are the bytes that were added, or nothing.
    if (QString::fromLatin1(QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex()) != sha)
        return Status::Error(QStringLiteral("the stored file of study %1 does not match its SHA-256").arg(id));
    return Status::Ok();
}

Status CountLibrary::IncompleteStudies(std::vector<int64_t>& ids) {
    ids.clear();
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    QString error;
    QSqlQuery* q = d_->Run(
        QStringLiteral("SELECT s.id FROM study s WHERE s.volume_total <> (SELECT COALESCE(SUM(v.volume), 0) FROM "
                       "study_volume v WHERE v.study_id = s.id) OR s.column_count <> (SELECT COUNT(*) FROM study_column c "
                       "WHERE c.study_id = s.id) OR NOT EXISTS (SELECT 1 FROM source_file f WHERE f.id = s.file_id) "
                       "ORDER BY s.id"),
        {}, error);
    if (q == nullptr) return Status::Error(error);
    while (q->next()) ids.push_back(q->value(0).toLongLong());
    q->finish();
    return Status::Ok();
}

int64_t CountLibrary::StudyCount() {
    if (!IsOpen()) return -1;
    QString error;
    QSqlQuery* q = d_->Run(QStringLiteral("SELECT COUNT(*) FROM study"), {}, error);
    if (q == nullptr || !q->next()) return -1;
    const int64_t count = q->value(0).toLongLong();
    q->finish();
    return count;
}

}  // namespace corvanta
