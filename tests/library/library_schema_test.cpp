// The tables of a library, on both engines: a library made by an earlier version (by that
// version's own recorded steps) and brought up when it is opened ends with exactly the tables,
// columns, keys and indexes a new library is made with; and what an add writes reads back the
// same from both.

#include "library_schema.h"
#include "count_library.h"
#include "library_dialect.h"
#include "library_fixtures.h"
#include "library_study.h"
#include "library_test_env.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace corvanta {
namespace {

using namespace testing_library;

// A connection of the test's own to the library at `url`, named `name`.
QSqlDatabase RawConnection(const LibraryUrl& url, const QString& name) {
    QSqlDatabase db = QSqlDatabase::addDatabase(
        url.engine == LibraryEngine::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    if (url.engine == LibraryEngine::Sqlite) {
        db.setDatabaseName(url.sqlitePath);
    } else {
        db.setHostName(url.host);
        db.setUserName(url.user);
        db.setDatabaseName(url.database);
    }
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

// Every row of `sql`, its values joined by " | ".
QStringList Rows(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        rows << values.join(QStringLiteral(" | "));
    }
    return rows;
}

// The engine's own account of the library's tables: each column in order with its type,
// nullability and default, each key, unique constraint and index, and how the engine stores each
// table; one line each.
QStringList Catalogue(QSqlDatabase& db, LibraryEngine engine) {
    QStringList lines;
    if (engine == LibraryEngine::Sqlite) {
        for (const QString& table : Rows(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                            "ORDER BY name"))) {
            lines << Rows(db, QStringLiteral("SELECT name, type, ncol, wr, strict FROM pragma_table_list "
                                             "WHERE name = '%1'")
                                  .arg(table));
            for (const QString& c : Rows(db, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
                lines << table + QStringLiteral(" column ") + c;
            for (const QString& k : Rows(db, QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table)))
                lines << table + QStringLiteral(" key ") + k;
            for (const QString& index : Rows(db, QStringLiteral("SELECT name, \"unique\", origin, partial FROM "
                                                                "pragma_index_list('%1') ORDER BY name")
                                                     .arg(table))) {
                const QString name = index.section(QStringLiteral(" | "), 0, 0);
                lines << table + QStringLiteral(" index ") + index + QStringLiteral(" on ") +
                             Rows(db,
                                  QStringLiteral("SELECT name FROM pragma_index_info('%1') ORDER BY seqno").arg(name))
                                 .join(u',');
            }
        }
        lines << Rows(db, QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master WHERE type <> 'table' "
                                         "ORDER BY name"));
    } else {
        lines << Rows(db, QStringLiteral("SELECT table_name, ordinal_position, column_name, data_type, is_nullable, "
                                         "column_default FROM information_schema.columns WHERE table_schema = "
                                         "current_schema() ORDER BY table_name, ordinal_position"));
        lines << Rows(db, QStringLiteral("SELECT conrelid::regclass::text, conname, pg_get_constraintdef(oid) FROM "
                                         "pg_constraint WHERE connamespace = current_schema()::regnamespace ORDER BY "
                                         "1, 2"));
        lines << Rows(db, QStringLiteral("SELECT tablename, indexname, indexdef FROM pg_indexes WHERE schemaname = "
                                         "current_schema() ORDER BY 1, 2"));
        lines << Rows(db, QStringLiteral("SELECT c.relname, a.attname, a.attstorage FROM pg_attribute a JOIN "
                                         "pg_class c ON c.oid = a.attrelid WHERE c.relnamespace = "
                                         "current_schema()::regnamespace AND c.relkind = 'r' AND a.attnum > 0 AND "
                                         "NOT a.attisdropped ORDER BY 1, a.attnum"));
        lines << Rows(db, QStringLiteral("SELECT sequence_name, data_type FROM information_schema.sequences WHERE "
                                         "sequence_schema = current_schema() ORDER BY 1"));
    }
    return lines;
}

class LibrarySchemaTest : public ::testing::TestWithParam<Engine> {
protected:
    // A new library, or with `bySteps` one the program of `version` made (by the recorded steps
    // from the first version on) and this one brought up; its URL.
    LibraryUrl Library(int version, bool bySteps) {
        QString error;
        const QString text = FreshLibraryUrl(GetParam(), dir, &error);
        LibraryUrl url;
        EXPECT_FALSE(text.isEmpty()) << error.toStdString();
        EXPECT_TRUE(ParseLibraryUrl(text, url).ok());
        if (bySteps) {
            const QString name = QStringLiteral("earlier");
            {
                QSqlDatabase db = RawConnection(url, name);
                const Status made = MakeLibrarySchemaBySteps(db, DialectFor(url.engine), version);
                EXPECT_TRUE(made.ok()) << made.message().toStdString();
                const StatusOr<int> stored = LibrarySchemaVersion(db);
                EXPECT_TRUE(stored.ok() && *stored == version);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        CountLibrary library;
        const Status opened = library.Open(url);
        EXPECT_TRUE(opened.ok()) << opened.message().toStdString();
        return url;
    }

    QStringList CatalogueOf(const LibraryUrl& url) {
        QStringList lines;
        const QString name = QStringLiteral("catalogue");
        {
            QSqlDatabase db = RawConnection(url, name);
            lines = Catalogue(db, url.engine);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return lines;
    }

    QTemporaryDir dir;
};

TEST_P(LibrarySchemaTest, AnUpgradedLibraryHasTheTablesOfANewOne) {
    const QStringList fresh = CatalogueOf(Library(kLibrarySchemaVersion, false));
    ASSERT_FALSE(HasFailure());
    // Every table of the current version is there, each with its columns.
    for (const char* table : {"library_schema", "source_file", "study", "study_revision", "study_approach",
                              "study_column", "study_volume", "layout", "layout_button", "site", "site_name"})
        EXPECT_TRUE(std::any_of(fresh.begin(), fresh.end(), [&](const QString& line) {
            return line.startsWith(QLatin1String(table) + QStringLiteral(" | "));
        })) << table;
    // The current version by its steps is how earlier programs made every new library.
    for (int version = 1; version <= kLibrarySchemaVersion; ++version) {
        SCOPED_TRACE(version);
        const QStringList upgraded = CatalogueOf(Library(version, true));
        EXPECT_EQ(upgraded.join(u'\n').toStdString(), fresh.join(u'\n').toStdString());
    }
}

// A database that holds a table of another program under a library table's name is not made a
// library: the open fails, names the clash, and leaves the database as it was.
TEST_P(LibrarySchemaTest, ATableInTheWayLeavesTheDatabaseAsItWas) {
    QString error;
    const QString text = FreshLibraryUrl(GetParam(), dir, &error);
    ASSERT_FALSE(text.isEmpty()) << error.toStdString();
    LibraryUrl url;
    ASSERT_TRUE(ParseLibraryUrl(text, url).ok());
    SideSql(url, {QStringLiteral("CREATE TABLE study_volume (note TEXT)"),
                  QStringLiteral("INSERT INTO study_volume (note) VALUES ('kept')")});
    CountLibrary library;
    const Status s = library.Open(url);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.code(), StatusCode::kIo);
    EXPECT_TRUE(s.message().contains(QStringLiteral("cannot bring the library to schema version")))
        << s.message().toStdString();
    EXPECT_TRUE(s.message().contains(QStringLiteral("study_volume"))) << s.message().toStdString();
    const QString name = QStringLiteral("after");
    {
        QSqlDatabase db = RawConnection(url, name);
        const QStringList tables =
            Rows(db, url.engine == LibraryEngine::Sqlite
                         ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
                         : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                          "current_schema()"));
        EXPECT_EQ(tables, QStringList{QStringLiteral("study_volume")});
        EXPECT_EQ(Rows(db, QStringLiteral("SELECT note FROM study_volume")), QStringList{QStringLiteral("kept")});
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The same file added to a new library and to one brought up from the first version is stored
// as the same rows, and reads back the same.
TEST_P(LibrarySchemaTest, AnAddWritesTheSameRowsToAnUpgradedLibrary) {
    const LibraryUrl urls[] = {Library(kLibrarySchemaVersion, false), Library(1, true)};
    ASSERT_FALSE(HasFailure());
    CountFileSpec spec;
    spec.locations = {QStringLiteral("Main St & 1st Ave"), QStringLiteral("  Oak Rd, \"north\"  ")};
    LibraryFile file;
    ASSERT_TRUE(DecodeLibraryBytes(CountFileBytes(spec), QStringLiteral("two.dat"), file).ok());
    LibraryFile relabelled = file;
    relabelled.studies[0].location = QStringLiteral("Main St & 1st Ave (east)");
    relabelled.studies[0].headerSha256 = QStringLiteral("relabelled");
    QStringList stored[2];
    std::vector<StudyRow> listed[2];
    QByteArray csv[2];
    for (int i = 0; i < 2; ++i) {
        CountLibrary library;
        ASSERT_TRUE(library.Open(urls[i]).ok());
        FileAddOutcome outcome;
        ASSERT_TRUE(library.AddFile(file, outcome).ok());
        ASSERT_TRUE(library.AddFile(relabelled, outcome).ok());
        ASSERT_TRUE(library.List({}, listed[i]).ok());
        ASSERT_TRUE(library.LongCsv({1, 2}, {}, csv[i]).ok());
        library.Close();
        const QString name = QStringLiteral("rows");
        {
            QSqlDatabase db = RawConnection(urls[i], name);
            // Every column but the times of the add itself.
            for (const char* sql :
                 {"SELECT id, sha256, name, size, bytes FROM source_file ORDER BY id",
                  "SELECT id, unit_serial, recorded_start, start_time, stop_time, location, location_folded, comments, "
                  "unit_id, unit_model, firmware, video_mode, video_interval, button_count, first_minute, "
                  "last_minute, vehicles, volume_total, column_count, header_sha256, file_id, file_study, "
                  "peak_hour, layout_id, warnings FROM study ORDER BY id",
                  "SELECT id, study_id, file_id, file_study, header_sha256, location FROM study_revision ORDER BY id",
                  "SELECT * FROM study_approach ORDER BY study_id, approach",
                  "SELECT * FROM study_column ORDER BY study_id, column_no",
                  "SELECT * FROM study_volume ORDER BY study_id, minute_at, column_no",
                  "SELECT * FROM layout ORDER BY id", "SELECT * FROM layout_button ORDER BY layout_id, set_no, button"})
                stored[i] << Rows(db, QString::fromLatin1(sql));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    EXPECT_GT(stored[0].size(), 100);
    EXPECT_EQ(stored[1].join(u'\n').toStdString(), stored[0].join(u'\n').toStdString());
    ASSERT_EQ(listed[0].size(), 2u);
    ASSERT_EQ(listed[1].size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(listed[1][k].location, listed[0][k].location);
        EXPECT_EQ(listed[1][k].revisions, listed[0][k].revisions);
        EXPECT_EQ(listed[1][k].peakHour, listed[0][k].peakHour);
    }
    EXPECT_EQ(csv[1], csv[0]);
}

INSTANTIATE_TEST_SUITE_P(Engines, LibrarySchemaTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

}  // namespace
}  // namespace corvanta
