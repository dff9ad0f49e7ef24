#include "library_schema.h"

#include "library_study.h"
#include "library_tables.h"
#include "site_names.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <vector>

namespace corvanta {

namespace {

// Version 1. Times are "YYYY-MM-DD HH:MM:SS" text, which sorts as time does on both engines;
// minutes are counted from 30 December 1899 00:00 in the unit's wall time.
const char* const kVersion1[] = {
    "CREATE TABLE library_schema (version INTEGER NOT NULL)",
    // Every file ever added, byte for byte; the SHA-256 makes the same file one row.
    "CREATE TABLE source_file (id {id}, sha256 TEXT NOT NULL UNIQUE, name TEXT NOT NULL, size {bigint} NOT NULL, "
    "added_at TEXT NOT NULL, bytes {blob} NOT NULL)",
    // One row per study; the unit serial and the start stamp to the second are its identity.
    "CREATE TABLE study (id {id}, unit_serial TEXT NOT NULL, recorded_start TEXT NOT NULL, "
    "start_time TEXT NOT NULL, stop_time TEXT NOT NULL, location TEXT NOT NULL, location_folded TEXT NOT NULL, "
    "comments TEXT NOT NULL, unit_id TEXT NOT NULL, unit_model TEXT NOT NULL, firmware TEXT NOT NULL, "
    "video_mode INTEGER NOT NULL, video_interval INTEGER NOT NULL, button_count INTEGER NOT NULL, "
    "first_minute {bigint} NOT NULL, last_minute {bigint} NOT NULL, vehicles {bigint} NOT NULL, "
    "volume_total {bigint} NOT NULL, column_count INTEGER NOT NULL, header_sha256 TEXT NOT NULL, "
    "file_id {bigint} NOT NULL REFERENCES source_file(id), file_study INTEGER NOT NULL, "
    "added_at TEXT NOT NULL, updated_at TEXT NOT NULL, UNIQUE (unit_serial, recorded_start))",
    "CREATE INDEX study_start ON study (start_time)",
    "CREATE INDEX study_location ON study (location_folded)",
    // The files a study was read from before its header was edited, oldest first.
    "CREATE TABLE study_revision (id {id}, study_id {bigint} NOT NULL REFERENCES study(id), "
    "file_id {bigint} NOT NULL REFERENCES source_file(id), file_study INTEGER NOT NULL, "
    "header_sha256 TEXT NOT NULL, location TEXT NOT NULL, replaced_at TEXT NOT NULL)",
    "CREATE INDEX study_revision_study ON study_revision (study_id)",
    "CREATE TABLE study_button (study_id {bigint} NOT NULL REFERENCES study(id), set_no INTEGER NOT NULL, "
    "button INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, data_type INTEGER NOT NULL, "
    "approach INTEGER NOT NULL, export_order INTEGER NOT NULL, enabled INTEGER NOT NULL, "
    "PRIMARY KEY (study_id, set_no, button))",
    "CREATE TABLE study_approach (study_id {bigint} NOT NULL REFERENCES study(id), approach INTEGER NOT NULL, "
    "name TEXT NOT NULL, enabled INTEGER NOT NULL, PRIMARY KEY (study_id, approach))",
    "CREATE TABLE study_column (study_id {bigint} NOT NULL REFERENCES study(id), column_no INTEGER NOT NULL, "
    "slot INTEGER NOT NULL, label TEXT NOT NULL, movement TEXT NOT NULL, approach_no INTEGER NOT NULL, "
    "approach TEXT NOT NULL, class TEXT NOT NULL, data_type INTEGER NOT NULL, PRIMARY KEY (study_id, column_no))",
    // One-minute volumes in long form; minutes without a count are not stored.
    "CREATE TABLE study_volume (study_id {bigint} NOT NULL REFERENCES study(id), minute_at {bigint} NOT NULL, "
    "column_no INTEGER NOT NULL, volume INTEGER NOT NULL, PRIMARY KEY (study_id, minute_at, column_no))"
    "{volume_suffix}",
    "INSERT INTO library_schema (version) VALUES (1)",
};

// Version 2: each study's vehicle peak hour for the list, filled for the studies already held
// from their stored files; and the engine's bulk tables relaxed (LibraryDialect::relaxBulkTables).
const char* const kVersion2[] = {
    "ALTER TABLE study ADD COLUMN peak_hour TEXT NOT NULL DEFAULT ''",
};

Status CompleteVersionTwo(QSqlDatabase& db, const LibraryDialect& dialect);

// Version 3: a layout's buttons kept once for every study counted with it (most files of a team
// share a handful of layouts, and a layout is some hundreds of rows), the studies' own copies
// moved there.
const char* const kVersion3[] = {
    "CREATE TABLE layout (id {id}, sha256 TEXT NOT NULL UNIQUE)",
    "CREATE TABLE layout_button (layout_id {bigint} NOT NULL REFERENCES layout(id), set_no INTEGER NOT NULL, "
    "button INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, data_type INTEGER NOT NULL, "
    "approach INTEGER NOT NULL, export_order INTEGER NOT NULL, enabled INTEGER NOT NULL, "
    "PRIMARY KEY (layout_id, set_no, button))",
    // Set in the same transaction as the layout it names.
    "ALTER TABLE study ADD COLUMN layout_id {bigint}",
};

Status CompleteVersionThree(QSqlDatabase& db, const LibraryDialect& dialect);

// Version 4: what is known to be wrong with the file each study was read from (a file cut short,
// invalid data, backwards time stamps, studies missing or not added), one line each, separated by
// line feeds; empty for a whole file. Filled for the studies already held from their stored files.
const char* const kVersion4[] = {
    "ALTER TABLE study ADD COLUMN warnings TEXT NOT NULL DEFAULT ''",
};

Status CompleteVersionFour(QSqlDatabase& db, const LibraryDialect& dialect);

// Version 5: sites, the intersections kept over the years, each study placed at one (the studies
// held get theirs by the rule of an add, site_names.h); and the count checks' findings of each
// study, filled from the stored files.
const char* const kVersion5[] = {
    ("CREATE TABLE site (id {id}, name TEXT NOT NULL, aliases TEXT NOT NULL DEFAULT '', lat DOUBLE PRECISION, lon "
     "DOUBLE PRECISION, node {bigint}, legs TEXT NOT NULL DEFAULT '')"),
    "CREATE TABLE site_name (name_key TEXT NOT NULL UNIQUE, site_id {bigint} NOT NULL REFERENCES site(id))",
    "CREATE INDEX site_name_site ON site_name (site_id)",
    "ALTER TABLE study ADD COLUMN site_id {bigint} REFERENCES site(id)",
    "ALTER TABLE study ADD COLUMN flags TEXT NOT NULL DEFAULT ''",
    "CREATE INDEX study_site ON study (site_id)",
};

Status CompleteVersionFive(QSqlDatabase& db, const LibraryDialect& dialect);

struct Migration {
    int from;                       // applies to a database of this version
    const char* const* statements;  // brings it to from + 1
    std::size_t count;
    // After the statements: what the program computes or the engine needs of its own, or null.
    Status (*fill)(QSqlDatabase&, const LibraryDialect&);
};
// Later versions add their steps here; the machinery writes each version after its step.
constexpr Migration kMigrations[] = {
    {0, kVersion1, std::size(kVersion1), nullptr},
    {1, kVersion2, std::size(kVersion2), CompleteVersionTwo},
    {2, kVersion3, std::size(kVersion3), CompleteVersionThree},
    {3, kVersion4, std::size(kVersion4), CompleteVersionFour},
    {4, kVersion5, std::size(kVersion5), CompleteVersionFive},
};

QString ErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if (code == 11 || code == 26)
        return QStringLiteral("the library file is damaged: ") + text;  // SQLITE_CORRUPT, SQLITE_NOTADB
    return text;
}

// A read that stopped on an error before its last row, as a failure.
Status ReadEnded(const QSqlQuery& q) {
    if (q.lastError().isValid()) return Status(StatusCode::kIo, ErrorText(q.lastError()));
    return Status::Ok();
}

Status Exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) return Status::Error(ErrorText(q.lastError()));
    return Status::Ok();
}

// The stored version: 0 for a database without the library's tables. Asked of the engine's own
// catalogue with its error looked at (the driver's list of tables gives none on a damaged file).
StatusOr<int> StoredVersion(QSqlDatabase& db) {
    QSqlQuery q(db);
    const QString catalogue =
        db.driverName() == QLatin1String("QPSQL")
            ? QStringLiteral(
                  "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                  "current_schema() AND table_name = 'library_schema'")
            : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'library_schema'");
    if (!q.exec(catalogue) || !q.next())
        return Status(StatusCode::kIo, QStringLiteral("cannot read the library's tables: ") + ErrorText(q.lastError()));
    if (q.value(0).toInt() == 0) return 0;
    q.finish();
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM library_schema")) || !q.next())
        return Status(StatusCode::kIo,
                      QStringLiteral("cannot read the library's schema version: ") + ErrorText(q.lastError()));
    return q.value(0).toInt();
}

// Decodes each stored file of `held` (studies ordered by their file, with fileId and fileStudy)
// once, through `read` (SELECT name, bytes FROM source_file WHERE id = ?), and calls
// `each(held study, its decoded study)`. A file that no longer decodes is passed over, its studies
// left as they are, rather than keeping the library shut.
template <typename HeldStudy, typename Each>
Status ForEachStoredStudy(QSqlQuery& read, const std::vector<HeldStudy>& held, Each each) {
    for (std::size_t i = 0; i < held.size();) {
        const qlonglong fileId = held[i].fileId;
        read.bindValue(0, fileId);
        if (!read.exec()) return Status::Error(ErrorText(read.lastError()));
        LibraryFile file;
        bool decoded = false;
        if (read.next())
            decoded = DecodeLibraryBytes(read.value(1).toByteArray(), read.value(0).toString(), file).ok();
        else if (Status s = ReadEnded(read); !s.ok())
            return s;
        read.finish();
        for (; i < held.size() && held[i].fileId == fileId; ++i) {
            if (!decoded) continue;
            for (const LibraryStudy& study : file.studies) {
                if (study.indexInFile != held[i].fileStudy) continue;
                if (Status s = each(held[i], study); !s.ok()) return s;
            }
        }
    }
    return Status::Ok();
}

// Decodes each stored file once and writes the peak hour of each of its studies. A file that no
// longer decodes leaves its studies without a peak hour rather than keeping the library shut.
Status CompleteVersionTwo(QSqlDatabase& db, const LibraryDialect& dialect) {
    for (std::size_t i = 0; i < dialect.relaxBulkTableCount; ++i)
        if (Status s = Exec(db, QString::fromLatin1(dialect.relaxBulkTables[i])); !s.ok()) return s;
    struct Held {
        qlonglong id, fileId;
        int fileStudy;
    };
    std::vector<Held> held;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id, file_id, file_study FROM study ORDER BY file_id, file_study")))
            return Status::Error(ErrorText(q.lastError()));
        while (q.next()) held.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt()});
        if (Status s = ReadEnded(q); !s.ok()) return s;
    }
    QSqlQuery read(db);
    read.setForwardOnly(true);
    QSqlQuery write(db);
    if (!read.prepare(QStringLiteral("SELECT name, bytes FROM source_file WHERE id = ?")) ||
        !write.prepare(QStringLiteral("UPDATE study SET peak_hour = ? WHERE id = ?")))
        return Status::Error(ErrorText(read.lastError().isValid() ? read.lastError() : write.lastError()));
    return ForEachStoredStudy(read, held, [&write](const Held& h, const LibraryStudy& study) {
        if (study.peakHour.isEmpty()) return Status::Ok();
        write.bindValue(0, study.peakHour);
        write.bindValue(1, h.id);
        if (!write.exec()) return Status::Error(ErrorText(write.lastError()));
        return Status::Ok();
    });
}

// Moves each study's buttons to its layout, one layout per distinct set of buttons, and drops
// the studies' own copies.
Status CompleteVersionThree(QSqlDatabase& db, const LibraryDialect&) {
    QSqlQuery read(db);
    read.setForwardOnly(true);
    if (!read.exec(
            QStringLiteral("SELECT study_id, set_no, button, name, type, data_type, approach, export_order, enabled "
                           "FROM study_button ORDER BY study_id, set_no, button")))
        return Status::Error(ErrorText(read.lastError()));
    std::vector<std::pair<qlonglong, std::vector<LibraryButton>>> studies;
    while (read.next()) {
        const qlonglong study = read.value(0).toLongLong();
        if (studies.empty() || studies.back().first != study) studies.push_back({study, {}});
        LibraryButton b;
        b.set = read.value(1).toInt();
        b.button = read.value(2).toInt();
        b.name = read.value(3).toString();
        b.type = read.value(4).toInt();
        b.dataType = read.value(5).toInt();
        b.approach = read.value(6).toInt();
        b.exportOrder = read.value(7).toInt();
        b.enabled = read.value(8).toInt() != 0;
        studies.back().second.push_back(std::move(b));
    }
    // The buttons are dropped below: only after every one of them was read.
    if (Status s = ReadEnded(read); !s.ok()) return s;
    read.finish();

    QSqlQuery addLayout(db);
    QSqlQuery addButton(db);
    QSqlQuery point(db);
    if (!addLayout.prepare(QStringLiteral("INSERT INTO layout (sha256) VALUES (?) RETURNING id")) ||
        !addButton.prepare(
            QStringLiteral("INSERT INTO layout_button (layout_id, set_no, button, name, type, data_type, "
                           "approach, export_order, enabled) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")) ||
        !point.prepare(QStringLiteral("UPDATE study SET layout_id = ? WHERE id = ?")))
        return Status::Error(ErrorText(addLayout.lastError().isValid()   ? addLayout.lastError()
                                       : addButton.lastError().isValid() ? addButton.lastError()
                                                                         : point.lastError()));
    QHash<QString, qlonglong> layouts;
    for (const auto& [study, buttons] : studies) {
        const QString sha = LayoutSha256(buttons);
        auto held = layouts.constFind(sha);
        if (held == layouts.constEnd()) {
            addLayout.bindValue(0, sha);
            if (!addLayout.exec() || !addLayout.next()) return Status::Error(ErrorText(addLayout.lastError()));
            held = layouts.insert(sha, addLayout.value(0).toLongLong());
            addLayout.finish();
            for (const LibraryButton& b : buttons) {
                const QVariantList values = {
                    held.value(),     b.set,      b.button,   b.name.isNull() ? QStringLiteral("") : b.name,
                    b.type,           b.dataType, b.approach, b.exportOrder,
                    b.enabled ? 1 : 0};
                for (int i = 0; i < values.size(); ++i) addButton.bindValue(i, values[i]);
                if (!addButton.exec()) return Status::Error(ErrorText(addButton.lastError()));
            }
        }
        point.bindValue(0, held.value());
        point.bindValue(1, study);
        if (!point.exec()) return Status::Error(ErrorText(point.lastError()));
    }
    return Exec(db, QStringLiteral("DROP TABLE study_button"));
}

// Reads each stored file that a study points at once, and writes its warnings to its studies. A
// stored file that no longer reads says so in its studies' warnings.
Status CompleteVersionFour(QSqlDatabase& db, const LibraryDialect&) {
    std::vector<qlonglong> fileIds;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT DISTINCT file_id FROM study ORDER BY file_id")))
            return Status::Error(ErrorText(q.lastError()));
        while (q.next()) fileIds.push_back(q.value(0).toLongLong());
        if (q.lastError().isValid()) return Status::Error(ErrorText(q.lastError()));
    }
    QSqlQuery read(db);
    read.setForwardOnly(true);
    QSqlQuery write(db);
    if (!read.prepare(QStringLiteral("SELECT name, bytes FROM source_file WHERE id = ?")) ||
        !write.prepare(QStringLiteral("UPDATE study SET warnings = ? WHERE file_id = ?")))
        return Status::Error(ErrorText(read.lastError().isValid() ? read.lastError() : write.lastError()));
    for (const qlonglong fileId : fileIds) {
        read.bindValue(0, fileId);
        if (!read.exec()) return Status::Error(ErrorText(read.lastError()));
        QStringList warnings;
        if (!read.next()) {
            if (read.lastError().isValid()) return Status::Error(ErrorText(read.lastError()));
            warnings << QStringLiteral("Stored file missing: the file this study was read from is not in the library");
        } else if (Status s = LibraryFileWarnings(read.value(1).toByteArray(), read.value(0).toString(), warnings);
                   !s.ok()) {
            warnings = {QStringLiteral("Stored file unreadable: %1").arg(s.message())};
        }
        read.finish();
        if (warnings.isEmpty()) continue;
        write.bindValue(0, warnings.join(u'\n'));
        write.bindValue(1, fileId);
        if (!write.exec()) return Status::Error(ErrorText(write.lastError()));
    }
    return Status::Ok();
}

// Places each study at the site its location names (one site per key, as an add makes them), and
// writes each study's findings from its stored file; a file that no longer decodes leaves its
// studies' findings empty (not checked) rather than keeping the library shut.
Status CompleteVersionFive(QSqlDatabase& db, const LibraryDialect&) {
    struct Held {
        qlonglong id, fileId;
        int fileStudy;
        QString location, unitSerial;
    };
    std::vector<Held> held;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id, file_id, file_study, location, unit_serial FROM study ORDER BY file_id, "
                                   "file_study, id")))
            return Status::Error(ErrorText(q.lastError()));
        while (q.next())
            held.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt(), q.value(3).toString(),
                            q.value(4).toString()});
        if (Status s = ReadEnded(q); !s.ok()) return s;
    }
    QSqlQuery addSite(db);
    QSqlQuery addName(db);
    QSqlQuery place(db);
    QSqlQuery read(db);
    read.setForwardOnly(true);
    QSqlQuery flag(db);
    if (!addSite.prepare(QStringLiteral("INSERT INTO site (name, legs) VALUES (?, ?) RETURNING id")) ||
        !addName.prepare(QStringLiteral("INSERT INTO site_name (name_key, site_id) VALUES (?, ?)")) ||
        !place.prepare(QStringLiteral("UPDATE study SET site_id = ? WHERE id = ?")) ||
        !read.prepare(QStringLiteral("SELECT name, bytes FROM source_file WHERE id = ?")) ||
        !flag.prepare(QStringLiteral("UPDATE study SET flags = ? WHERE id = ?")))
        return Status::Error(QStringLiteral("cannot prepare the sites' statements"));
    QHash<QString, qlonglong> sites;
    for (const Held& h : held) {
        const QString key = SiteKeyFor(h.location, h.unitSerial);
        auto site = sites.constFind(key);
        if (site == sites.constEnd()) {
            const QString name = SiteNameFor(h.location, h.unitSerial);
            addSite.bindValue(0, name);
            addSite.bindValue(1, SiteStreets(name).join(u'\n'));
            if (!addSite.exec() || !addSite.next()) return Status::Error(ErrorText(addSite.lastError()));
            site = sites.insert(key, addSite.value(0).toLongLong());
            addSite.finish();
            addName.bindValue(0, key);
            addName.bindValue(1, site.value());
            if (!addName.exec()) return Status::Error(ErrorText(addName.lastError()));
        }
        place.bindValue(0, site.value());
        place.bindValue(1, h.id);
        if (!place.exec()) return Status::Error(ErrorText(place.lastError()));
    }
    return ForEachStoredStudy(read, held, [&flag](const Held& h, const LibraryStudy& study) {
        flag.bindValue(0, study.flags);
        flag.bindValue(1, h.id);
        if (!flag.exec()) return Status::Error(ErrorText(flag.lastError()));
        return Status::Ok();
    });
}

// The current schema in an empty database, made from the tables' descriptions (library_tables.h).
Status MakeNewSchema(QSqlDatabase& db, const LibraryDialect& dialect) {
    for (const QString& sql : NewSchemaStatements(dialect))
        if (Status s = Exec(db, sql); !s.ok())
            return Status::Error(QStringLiteral("cannot bring the library to schema version %1: %2")
                                     .arg(kLibrarySchemaVersion)
                                     .arg(s.message()));
    QSqlQuery q(db);
    if (!q.prepare(InsertSql(SchemaVersionTable()))) return Status::Error(ErrorText(q.lastError()));
    const QVariantList values = RowValues(SchemaVersionTable(), RowSource{});
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) return Status::Error(ErrorText(q.lastError()));
    return Status::Ok();
}

// Runs the recorded steps from schema `version` up to `target` inside the caller's transaction,
// writing each version after its step.
Status Upgrade(QSqlDatabase& db, const LibraryDialect& dialect, int version, int target) {
    for (const Migration& m : kMigrations) {
        if (m.from != version || version >= target) continue;
        auto failed = [&m](const Status& s) {
            return Status::Error(
                QStringLiteral("cannot bring the library to schema version %1: %2").arg(m.from + 1).arg(s.message()));
        };
        for (std::size_t i = 0; i < m.count; ++i)
            if (Status s = Exec(db, DialectSql(dialect, m.statements[i])); !s.ok()) return failed(s);
        if (m.fill != nullptr)
            if (Status s = m.fill(db, dialect); !s.ok()) return failed(s);
        if (m.from > 0) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE library_schema SET version = ?"));
            q.addBindValue(m.from + 1);
            if (!q.exec()) return Status::Error(ErrorText(q.lastError()));
        }
        version = m.from + 1;
    }
    if (version != target)
        return Status::Error(QStringLiteral("no way from schema version %1 to %2").arg(version).arg(target));
    return Status::Ok();
}

}  // namespace

QString NewerSchemaMessage(int found) {
    return QStringLiteral(
               "this library was made by a newer version of Corvanta (schema version %1; this version "
               "reads up to %2); update Corvanta to open it")
        .arg(found)
        .arg(kLibrarySchemaVersion);
}

StatusOr<int> LibrarySchemaVersion(QSqlDatabase& db) { return StoredVersion(db); }

Status EnsureLibrarySchema(QSqlDatabase& db, const LibraryDialect& dialect) {
    const StatusOr<int> stored = StoredVersion(db);
    if (!stored.ok()) return stored.status();
    int version = *stored;
    if (version > kLibrarySchemaVersion) return Status::Error(NewerSchemaMessage(version));
    if (version == kLibrarySchemaVersion) return Status::Ok();

    if (Status s = Exec(db, QString::fromLatin1(dialect.begin)); !s.ok()) return s;
    auto fail = [&db](const QString& text) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return Status::Error(text);
    };
    if (*dialect.schemaLock != '\0')
        if (Status s = Exec(db, QString::fromLatin1(dialect.schemaLock)); !s.ok()) return fail(s.message());
    // Another program may have made or moved the schema while this one waited for the lock.
    const StatusOr<int> storedNow = StoredVersion(db);
    if (!storedNow.ok()) return fail(storedNow.message());
    version = *storedNow;
    if (version > kLibrarySchemaVersion) return fail(NewerSchemaMessage(version));
    const Status made =
        version == 0 ? MakeNewSchema(db, dialect) : Upgrade(db, dialect, version, kLibrarySchemaVersion);
    if (!made.ok()) return fail(made.message());
    if (Status s = Exec(db, QStringLiteral("COMMIT")); !s.ok()) return fail(s.message());
    return Status::Ok();
}

Status MakeLibrarySchemaBySteps(QSqlDatabase& db, const LibraryDialect& dialect, int version) {
    const StatusOr<int> stored = StoredVersion(db);
    if (!stored.ok()) return stored.status();
    if (*stored != 0) return Status::Error(QStringLiteral("the database holds a library already"));
    if (version < 1 || version > kLibrarySchemaVersion)
        return Status::Error(QStringLiteral("there is no schema version %1").arg(version));
    if (Status s = Exec(db, QString::fromLatin1(dialect.begin)); !s.ok()) return s;
    if (Status s = Upgrade(db, dialect, 0, version); !s.ok()) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return s;
    }
    return Exec(db, QStringLiteral("COMMIT"));
}

}  // namespace corvanta
