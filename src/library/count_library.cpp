#include "count_library.h"

#include "binning.h"
#include "button_table.h"
#include "count_library_impl.h"
#include "csv_writer.h"
#include "data_type.h"
#include "library_errors.h"
#include "library_schema.h"
#include "library_tables.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <tuple>

namespace corvanta {

namespace {

std::atomic<int> connectionCounter{0};

// Qt 6.4's SQL module registers its clean-up for the application's end on the first use of its
// driver list, behind an unlocked flag: threads making their first connections at the same moment
// can each register it, and the application's end then runs it forever (each run after the first
// registers it again). Connections are therefore made one thread at a time.
std::mutex connectionMaking;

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
            out = at.date().toString(Qt::ISODate) +
                  (endOfDay ? QStringLiteral(" 23:59:59") : QStringLiteral(" 00:00:00"));
        else
            out = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return true;
    }
    return false;
}

Status NoStudy(int64_t id) {
    return Status(StatusCode::kNotFound, QStringLiteral("the library holds no study %1").arg(id));
}

}  // namespace

int FileAddOutcome::Count(StudyAddKind kind) const {
    return static_cast<int>(
        std::count_if(studies.begin(), studies.end(), [kind](const StudyAddOutcome& s) { return s.kind == kind; }));
}

QByteArray LongCsvHeader() {
    return QByteArrayLiteral("study_id,location,date,interval_start,approach,movement,column,class,data_type,volume");
}

CountLibrary::CountLibrary() = default;
CountLibrary::~CountLibrary() = default;

bool CountLibrary::IsOpen() const { return d_ && d_->db.isOpen(); }

Status CountLibrary::Open(const LibraryUrl& url, LibraryOpenMode mode, int busyTimeoutMs) {
    d_.reset();
    url_ = url;
    auto impl = std::make_unique<Impl>();
    impl->dialect = &DialectFor(url.engine);
    impl->shown = url.Display();
    const QString driver = QString::fromLatin1(impl->dialect->driver);
    {
        const std::lock_guard lock(connectionMaking);
        if (!QSqlDatabase::isDriverAvailable(driver))
            return Status(
                StatusCode::kCannotOpen,
                QStringLiteral("the database driver %1 is not installed (Debian: %2)")
                    .arg(driver, url.engine == LibraryEngine::Postgres ? QStringLiteral("libqt6sql6-psql")
                                                                       : QStringLiteral("libqt6sql6-sqlite")));
        impl->name = QStringLiteral("corvanta-library-%1").arg(connectionCounter.fetch_add(1));
        impl->db = QSqlDatabase::addDatabase(driver, impl->name);
    }
    QSqlDatabase& db = impl->db;
    if (url.engine == LibraryEngine::Sqlite) {
        if (Status s = OpenSqlite(*impl, mode, busyTimeoutMs); !s.ok()) return s;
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
        if (!db.open()) {
            const QString reason = OpenFailureReason(url, SqlErrorText(db.lastError()));
            return Status(StatusCode::kCannotOpen,
                          QStringLiteral("cannot open the library %1: %2").arg(url.Display(), reason));
        }
        static_cast<void>(impl->Exec(QStringLiteral("SET client_min_messages TO WARNING")));
    }
    // The many rows of a study go straight through the connection's own handle.
    impl->TakeHandle();
    if (Status s = BringSchemaUp(*impl, mode); !s.ok()) return s;
    d_ = std::move(impl);
    return Status::Ok();
}

bool CountLibrary::IsReadOnly() const { return d_ && d_->readOnly; }

void CountLibrary::Close() { d_.reset(); }

namespace {
// What the list shows of a study, and after these the number of its revisions.
constexpr ReadColumn<StudyRow> kListedColumns[] = {
    {"id", [](const QVariant& v, StudyRow& r) { r.id = v.toLongLong(); }},
    {"location", [](const QVariant& v, StudyRow& r) { r.location = v.toString(); }},
    {"start_time", [](const QVariant& v, StudyRow& r) { r.start = v.toString(); }},
    {"stop_time", [](const QVariant& v, StudyRow& r) { r.stop = v.toString(); }},
    {"unit_serial", [](const QVariant& v, StudyRow& r) { r.unitSerial = v.toString(); }},
    {"unit_id", [](const QVariant& v, StudyRow& r) { r.unitId = v.toString(); }},
    {"vehicles", [](const QVariant& v, StudyRow& r) { r.vehicles = v.toLongLong(); }},
    {"peak_hour", [](const QVariant& v, StudyRow& r) { r.peakHour = v.toString(); }},
    {"warnings", [](const QVariant& v, StudyRow& r) { r.warnings = v.toString().split(u'\n', Qt::SkipEmptyParts); }},
    {"site_id", [](const QVariant& v, StudyRow& r) { r.siteId = v.toLongLong(); }},
    {"flags", [](const QVariant& v, StudyRow& r) { r.flags = v.toString(); }},
};

QString RowSelect() {
    return QStringLiteral("SELECT ") + SelectList(StudyTable(), "s", kListedColumns) +
           QStringLiteral(", (SELECT COUNT(*) FROM study_revision r WHERE r.study_id = s.id), ") +
           SelectList(SiteTable(), "t", {"name"}) +
           QStringLiteral(" FROM study s LEFT JOIN site t ON t.id = s.site_id");
}

StudyRow RowOf(const QSqlQuery& q) {
    StudyRow r;
    ReadRow(q, 0, kListedColumns, r);
    r.revisions = q.value(static_cast<int>(std::size(kListedColumns))).toInt();
    r.site = q.value(static_cast<int>(std::size(kListedColumns)) + 1).toString();
    return r;
}

// What a stored file is given back with, read from the file's row and the study's.
constexpr ReadColumn<StoredFile> kStoredFileColumns[] = {
    {"name", [](const QVariant& v, StoredFile& f) { f.name = v.toString(); }},
    {"bytes", [](const QVariant& v, StoredFile& f) { f.bytes = v.toByteArray(); }},
};
constexpr ReadColumn<StoredFile> kStoredStudyColumns[] = {
    {"file_study", [](const QVariant& v, StoredFile& f) { f.studyInFile = v.toInt(); }},
};
}  // namespace

Status CheckStudyFilter(const StudyFilter& filter) {
    if (filter.location.size() > kMaxLocationFilter)
        return Status(StatusCode::kInvalid, QStringLiteral("the location to search for is %1 characters long; a search "
                                                           "takes at most %2")
                                                .arg(filter.location.size())
                                                .arg(kMaxLocationFilter));
    return Status::Ok();
}

Status CountLibrary::List(const StudyFilter& filter, std::vector<StudyRow>& rows) {
    rows.clear();
    if (Status s = CheckStudyFilter(filter); !s.ok()) return s;
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    QString sql = RowSelect() + QStringLiteral(" WHERE 1 = 1");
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
            return Status(StatusCode::kInvalid,
                          QStringLiteral("\"%1\" is not a date as YYYY-MM-DD (or YYYY-MM-DD HH:MM)").arg(text));
        sql += QStringLiteral(" AND s.start_time") + QLatin1String(op);
        values << at;
    }
    if (!filter.unitSerial.isEmpty()) {
        sql += QStringLiteral(" AND s.unit_serial = ?");
        values << filter.unitSerial.trimmed();
    }
    if (filter.siteId != 0) {
        sql += QStringLiteral(" AND s.site_id = ?");
        values << QVariant::fromValue<qlonglong>(filter.siteId);
    }
    sql += QStringLiteral(" ORDER BY s.start_time DESC, s.id DESC");
    const StatusOr<QSqlQuery*> listed = d_->Run(sql, values);
    if (!listed.ok()) return listed.status();
    QSqlQuery* q = *listed;
    while (q->next()) rows.push_back(RowOf(*q));
    Status ended = RowsEnded(*q);
    q->finish();
    if (!ended.ok()) rows.clear();
    return ended;
}

Status CountLibrary::Rows(const std::vector<int64_t>& ids, std::vector<StudyRow>& rows) {
    rows.clear();
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    for (int64_t id : ids) {
        const StatusOr<QSqlQuery*> row =
            d_->Run(RowSelect() + QStringLiteral(" WHERE s.id = ?"), {QVariant::fromValue<qlonglong>(id)});
        if (!row.ok()) return row.status();
        QSqlQuery* q = *row;
        if (!q->next()) {
            const Status ended = RowsEnded(*q);
            q->finish();
            rows.clear();
            return ended.ok() ? NoStudy(id) : ended;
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
    if (n < 1)
        return Status(StatusCode::kInvalid,
                      QStringLiteral("the interval must be a whole number of minutes, at least 1"));
    Impl& d = *d_;
    // Nothing of a CSV that could not be read whole is given back.
    auto fail = [&csv](const Status& why) {
        csv.clear();
        return why;
    };
    CsvWriter out(kDataCsvFormat);
    for (const QByteArray& title : LongCsvHeader().split(',')) out.Encoded(title);
    out.EndRow();
    struct Column {
        CsvCell approach, movement, label, vehicleClass, dataType;
    };
    for (int64_t id : ids) {
        const QVariant sid = QVariant::fromValue<qlonglong>(id);
        StatusOr<QSqlQuery*> run =
            d.Run(QStringLiteral("SELECT %1 FROM study WHERE id = ?")
                      .arg(SelectList(StudyTable(), nullptr, {"location", "first_minute", "last_minute"})),
                  {sid});
        if (!run.ok()) return fail(run.status());
        QSqlQuery* q = *run;
        if (!q->next()) {
            const Status ended = RowsEnded(*q);
            q->finish();
            return fail(ended.ok() ? NoStudy(id) : ended);
        }
        const CsvCell location = out.Prepare(q->value(0).toString());
        const int64_t first = q->value(1).toLongLong();
        const int64_t last = q->value(2).toLongLong();
        q->finish();

        std::vector<Column> columns;
        run = d.Run(QStringLiteral("SELECT %1 FROM study_column WHERE study_id = ? ORDER BY column_no")
                        .arg(SelectList(StudyColumnTable(), nullptr,
                                        {"column_no", "label", "movement", "approach", "class", "data_type"})),
                    {sid});
        if (!run.ok()) return fail(run.status());
        q = *run;
        while (q->next()) {
            const int code = q->value(5).toInt();
            const std::optional<DataType> type = DataTypeFromCode(code);
            const QString typeName = type ? DataTypeName(options.dataTypeNames, *type) : QString::number(code);
            columns.push_back({out.Prepare(q->value(3).toString()), out.Prepare(q->value(2).toString()),
                               out.Prepare(q->value(1).toString()), out.Prepare(q->value(4).toString()),
                               out.Prepare(typeName)});
        }
        if (Status ended = RowsEnded(*q); !ended.ok()) {
            q->finish();
            return fail(ended);
        }
        q->finish();

        // The standard export's intervals, up to the stop minute.
        const std::vector<int64_t> starts = IntervalStartMinutes(first, last, n);
        std::vector<int64_t> sums(starts.size() * columns.size(), 0);

        run = d.Run(QStringLiteral("SELECT %1 FROM study_volume WHERE study_id = ?")
                        .arg(SelectList(VolumeTable(), nullptr, {"minute_at", "column_no", "volume"})),
                    {sid});
        if (!run.ok()) return fail(run.status());
        q = *run;
        while (q->next()) {
            const int64_t minute = q->value(0).toLongLong();
            const int column = q->value(1).toInt();
            if (minute < first || column < 0 || static_cast<std::size_t>(column) >= columns.size()) continue;
            const std::size_t k =
                static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), minute) - starts.begin()) - 1;
            sums[k * columns.size() + static_cast<std::size_t>(column)] += q->value(2).toLongLong();
        }
        if (Status ended = RowsEnded(*q); !ended.ok()) {
            q->finish();
            return fail(ended);
        }
        q->finish();

        for (std::size_t k = 0; k < starts.size(); ++k) {
            const QString start = MinuteText(starts[k]);
            const CsvCell startCell = out.Prepare(start);
            const CsvCell date = out.Prepare(start.left(10));
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const Column& col = columns[c];
                out.Number(id).Cell(location).Cell(date).Cell(startCell).Cell(col.approach).Cell(col.movement);
                out.Cell(col.label).Cell(col.vehicleClass).Cell(col.dataType).Number(sums[k * columns.size() + c]);
                out.EndRow();
            }
        }
    }
    csv = out.Take();
    return Status::Ok();
}

Status CountLibrary::GetFile(int64_t id, StoredFile& file) {
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    const StatusOr<QSqlQuery*> stored = d_->Run(
        QStringLiteral("SELECT %1, %2, %3 FROM study s JOIN source_file f ON f.id = s.file_id WHERE s.id = ?")
            .arg(SelectList(SourceFileTable(), "f", kStoredFileColumns),
                 SelectList(StudyTable(), "s", kStoredStudyColumns), SelectList(SourceFileTable(), "f", {"sha256"})),
        {QVariant::fromValue<qlonglong>(id)});
    if (!stored.ok()) return stored.status();
    QSqlQuery* q = *stored;
    if (!q->next()) {
        const Status ended = RowsEnded(*q);
        q->finish();
        return ended.ok() ? NoStudy(id) : ended;
    }
    ReadRow(*q, 0, kStoredFileColumns, file);
    ReadRow(*q, static_cast<int>(std::size(kStoredFileColumns)), kStoredStudyColumns, file);
    const QString sha =
        q->value(static_cast<int>(std::size(kStoredFileColumns) + std::size(kStoredStudyColumns))).toString();
    q->finish();
    // The bytes given back are the bytes that were added, or nothing.
    if (QString::fromLatin1(QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex()) != sha) {
        file = StoredFile{};
        return Status(
            StatusCode::kIo,
            QStringLiteral("the library file is damaged: the stored file of study %1 does not match its SHA-256")
                .arg(id));
    }
    return Status::Ok();
}

Status CountLibrary::IncompleteStudies(std::vector<int64_t>& ids) {
    ids.clear();
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    const StatusOr<QSqlQuery*> incomplete =
        d_->Run(QStringLiteral(
                    "SELECT s.id FROM study s WHERE s.volume_total <> (SELECT COALESCE(SUM(v.volume), 0) FROM "
                    "study_volume v WHERE v.study_id = s.id) OR s.column_count <> (SELECT COUNT(*) FROM study_column c "
                    "WHERE c.study_id = s.id) OR NOT EXISTS (SELECT 1 FROM source_file f WHERE f.id = s.file_id) "
                    "OR NOT EXISTS (SELECT 1 FROM layout_button b WHERE b.layout_id = s.layout_id) "
                    "ORDER BY s.id"),
                {});
    if (!incomplete.ok()) return incomplete.status();
    QSqlQuery* q = *incomplete;
    while (q->next()) ids.push_back(q->value(0).toLongLong());
    Status ended = RowsEnded(*q);
    q->finish();
    if (!ended.ok()) ids.clear();
    return ended;
}

int64_t CountLibrary::StudyCount() {
    int64_t count = -1;
    return CountStudies(count).ok() ? count : -1;
}

Status CountLibrary::CountStudies(int64_t& count) {
    count = -1;
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    const StatusOr<QSqlQuery*> counted = d_->Run(QStringLiteral("SELECT COUNT(*) FROM study"), {});
    if (!counted.ok()) return counted.status();
    QSqlQuery* q = *counted;
    if (!q->next()) {
        const Status ended = RowsEnded(*q);
        q->finish();
        return ended.ok() ? Status(StatusCode::kIo, QStringLiteral("the library gave no count of its studies")) : ended;
    }
    count = q->value(0).toLongLong();
    q->finish();
    return Status::Ok();
}

}  // namespace corvanta
