// The count library about its own database: a SQLite file with damaged pages fails every read
// with one message instead of a shorter answer, takes no write, and keeps through a schema upgrade
// what the upgrade could not read; the full check on both engines; the backup copy.

#include "count_library.h"
#include "file_bytes.h"
#include "library_fixtures.h"
#include "library_schema.h"
#include "library_test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <map>

namespace corvanta {
namespace {

using namespace testing_library;

using testing_files::ReadAll;

LibraryUrl SqliteUrl(const QString& path) {
    LibraryUrl url;
    EXPECT_TRUE(ParseLibraryUrl(QStringLiteral("sqlite:") + path, url).ok());
    return url;
}

constexpr int kFiles = 200;  // 400 studies: the big tables span many pages

// One sound library of 400 studies, made once; each test damages a copy of its own.
class DamagedLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sound_ = new QTemporaryDir;
        const QString made = FillLibrary(QStringLiteral("sqlite:") + SoundPath(), kFiles);
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    }
    static void TearDownTestSuite() {
        delete sound_;
        sound_ = nullptr;
    }
    static QString SoundPath() { return sound_->filePath(QStringLiteral("sound.sqlite")); }

    // A copy of the sound library with `count` pages of `table` overwritten.
    QString DamagedCopy(const QString& table, const QString& pageType, int count = 2) {
        const QString path = dir.filePath(QStringLiteral("damaged-%1.sqlite").arg(++copies));
        EXPECT_TRUE(QFile::copy(SoundPath(), path));
        EXPECT_EQ(DamagePages(path, table, pageType, count), count) << table.toStdString();
        return path;
    }

    static QTemporaryDir* sound_;
    QTemporaryDir dir;
    int copies = 0;
};
QTemporaryDir* DamagedLibraryTest::sound_ = nullptr;

std::vector<int64_t> AllIds() {
    std::vector<int64_t> ids;
    for (int64_t id = 1; id <= 2 * kFiles; ++id) ids.push_back(id);
    return ids;
}

TEST_F(DamagedLibraryTest, EveryReadFailsWithOneMessageInsteadOfAShorterAnswer) {
    struct Case {
        const char* name;
        const char* table;
        const char* pageType;
        // The read; `given` says how much of an answer it handed back despite failing.
        std::function<Status(CountLibrary&, std::size_t& given)> read;
    };
    const Case cases[] = {
        {"the list", "study", "leaf",
         [](CountLibrary& l, std::size_t& given) {
             std::vector<StudyRow> rows;
             const Status s = l.List({}, rows);
             given = rows.size();
             return s;
         }},
        {"a search by location", "study", "leaf",
         [](CountLibrary& l, std::size_t& given) {
             std::vector<StudyRow> rows;
             const Status s = l.List({QStringLiteral("main")}, rows);
             given = rows.size();
             return s;
         }},
        {"the long CSV", "study_volume", "leaf",
         [](CountLibrary& l, std::size_t& given) {
             QByteArray csv;
             const Status s = l.LongCsv(AllIds(), {}, csv);
             given = static_cast<std::size_t>(csv.size());
             return s;
         }},
        {"the columns of the long CSV", "study_column", "leaf",
         [](CountLibrary& l, std::size_t& given) {
             QByteArray csv;
             const Status s = l.LongCsv(AllIds(), {}, csv);
             given = static_cast<std::size_t>(csv.size());
             return s;
         }},
        {"the incomplete-study scan", "study", "leaf",
         [](CountLibrary& l, std::size_t& given) {
             std::vector<int64_t> ids;
             const Status s = l.IncompleteStudies(ids);
             given = ids.size();
             return s;
         }},
        {"the stored files", "source_file", "overflow",
         [](CountLibrary& l, std::size_t& given) {
             // Every study's file, until one fails: none comes back other than it was added.
             for (int64_t id : AllIds()) {
                 StoredFile file;
                 if (Status s = l.GetFile(id, file); !s.ok()) {
                     given = static_cast<std::size_t>(file.bytes.size());
                     return s;
                 }
             }
             return Status::Ok();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DamagedCopy(QString::fromLatin1(c.table), QString::fromLatin1(c.pageType));
        CountLibrary library;
        const Status opened = library.Open(SqliteUrl(path), LibraryOpenMode::kExisting);
        ASSERT_TRUE(opened.ok()) << opened.message().toStdString();
        std::size_t given = 0;
        const Status s = c.read(library, given);
        ASSERT_FALSE(s.ok()) << "a damaged library was read as if whole";
        EXPECT_TRUE(s.message().startsWith(QStringLiteral("the library file is damaged: ")))
            << s.message().toStdString();
        EXPECT_EQ(s.code(), StatusCode::kIo);
        EXPECT_EQ(given, 0u) << "part of an answer was handed back";
    }
}

TEST_F(DamagedLibraryTest, NothingIsWrittenIntoADamagedFile) {
    const QString path = DamagedCopy(QStringLiteral("study_volume"), QStringLiteral("leaf"));
    const QByteArray before = ReadAll(path);
    CountLibrary library;
    ASSERT_TRUE(library.Open(SqliteUrl(path)).ok());
    CountFileSpec spec;
    spec.serial = QStringLiteral("QL-NEW");
    LibraryFile file;
    ASSERT_TRUE(DecodeLibraryBytes(CountFileBytes(spec), QStringLiteral("new.cvd"), file).ok());
    FileAddOutcome outcome;
    const Status added = library.AddFile(file, outcome);
    ASSERT_FALSE(added.ok());
    EXPECT_TRUE(added.message().startsWith(QStringLiteral("the library file is damaged: ")))
        << added.message().toStdString();
    std::vector<FileAddOutcome> outcomes;
    for (const Status& s : library.AddFiles({&file, &file}, outcomes)) EXPECT_FALSE(s.ok());
    library.Close();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
}

// A library of the first schema version, with its buttons kept per study, whose button table has
// damaged pages: the upgrade must not move half the buttons and drop the table.
TEST_F(DamagedLibraryTest, AnUpgradeKeepsWhatItCouldNotRead) {
    const QString path = dir.filePath(QStringLiteral("earlier.sqlite"));
    ASSERT_TRUE(QFile::copy(SoundPath(), path));
    const LibraryUrl url = SqliteUrl(path);
    SideSql(url,
            {QStringLiteral("CREATE TABLE study_button AS SELECT s.id AS study_id, b.set_no, b.button, b.name, b.type, "
                            "b.data_type, b.approach, b.export_order, b.enabled FROM study s JOIN layout_button b ON "
                            "b.layout_id = s.layout_id"),
             QStringLiteral("DROP TABLE layout_button"), QStringLiteral("DROP TABLE layout"),
             QStringLiteral("ALTER TABLE study DROP COLUMN layout_id"),
             QStringLiteral("ALTER TABLE study DROP COLUMN peak_hour"),
             QStringLiteral("UPDATE library_schema SET version = 1"), QStringLiteral("VACUUM")});
    ASSERT_EQ(DamagePages(path, QStringLiteral("study_button"), QStringLiteral("leaf"), 2), 2);

    CountLibrary library;
    const Status s = library.Open(url);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("the library file is damaged: "))) << s.message().toStdString();
    EXPECT_EQ(SideSql(url, {QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'study_button'")}).toInt(),
              1);
    EXPECT_EQ(SideSql(url, {QStringLiteral("SELECT version FROM library_schema")}).toInt(), 1);
}

TEST_F(DamagedLibraryTest, TheCheckNamesTheDamage) {
    CountLibrary sound;
    ASSERT_TRUE(sound.Open(SqliteUrl(SoundPath()), LibraryOpenMode::kExisting).ok());
    LibraryCheckResult result;
    ASSERT_TRUE(sound.Check(result).ok());
    EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(u'\n').toStdString();
    sound.Close();

    CountLibrary damaged;
    ASSERT_TRUE(
        damaged
            .Open(SqliteUrl(DamagedCopy(QStringLiteral("study"), QStringLiteral("leaf"))), LibraryOpenMode::kExisting)
            .ok());
    ASSERT_TRUE(damaged.Check(result).ok());
    ASSERT_FALSE(result.problems.isEmpty());
    EXPECT_TRUE(result.problems.first().startsWith(QStringLiteral("SQLite's integrity check: ")))
        << result.problems.first().toStdString();
}

// A backup of a damaged library writes nothing over the earlier backup, and leaves nothing beside it.
TEST_F(DamagedLibraryTest, ABackupThatFailsLeavesTheEarlierBackupAsItWas) {
    const QString target = dir.filePath(QStringLiteral("backups/library.sqlite"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    {
        CountLibrary sound;
        ASSERT_TRUE(sound.Open(SqliteUrl(SoundPath()), LibraryOpenMode::kExisting).ok());
        const Status s = sound.Backup(target);
        ASSERT_TRUE(s.ok()) << s.message().toStdString();
    }
    const QByteArray earlier = ReadAll(target);
    ASSERT_FALSE(earlier.isEmpty());
    CountLibrary damaged;
    ASSERT_TRUE(damaged
                    .Open(SqliteUrl(DamagedCopy(QStringLiteral("study_volume"), QStringLiteral("leaf"))),
                          LibraryOpenMode::kExisting)
                    .ok());
    const Status s = damaged.Backup(target);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("the library file is damaged"))) << s.message().toStdString();
    EXPECT_EQ(ReadAll(target), earlier);
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"library.sqlite"});
}

class LibraryCareTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        QString error;
        urlText = FreshLibraryUrl(GetParam(), dir, &error);
        ASSERT_FALSE(urlText.isEmpty()) << error.toStdString();
        ASSERT_TRUE(ParseLibraryUrl(urlText, url).ok());
        const QString made = FillLibrary(urlText, 3);
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    }

    LibraryCheckResult Checked() {
        CountLibrary library;
        LibraryCheckResult result;
        EXPECT_TRUE(library.Open(url, LibraryOpenMode::kExisting).ok());
        const Status s = library.Check(result);
        EXPECT_TRUE(s.ok()) << s.message().toStdString();
        return result;
    }

    QTemporaryDir dir;
    QString urlText;
    LibraryUrl url;
};

TEST_P(LibraryCareTest, TheCheckCountsEveryTableAndNamesEachBrokenKey) {
    LibraryCheckResult sound = Checked();
    EXPECT_TRUE(sound.problems.isEmpty()) << sound.problems.join(u'\n').toStdString();
    std::map<QString, int64_t> rows(sound.tables.begin(), sound.tables.end());
    EXPECT_EQ(rows[QStringLiteral("study")], 6);
    EXPECT_EQ(rows[QStringLiteral("source_file")], 3);
    EXPECT_EQ(rows[QStringLiteral("layout")], 1);
    EXPECT_GT(rows[QStringLiteral("study_volume")], 0);

    struct Case {
        const char* name;
        QStringList statements;
        const char* says;
    };
    const Case cases[] = {
        {"volumes of no study",
         {QStringLiteral("INSERT INTO study_volume (study_id, minute_at, column_no, volume) VALUES (999999, 1, 0, 5)")},
         "1 rows of study_volume belong to no study"},
        {"a study whose volumes do not add up",
         {QStringLiteral("UPDATE study SET volume_total = volume_total + 1 WHERE id = 2")},
         "1 studies are incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideSql(url, c.statements);
        const LibraryCheckResult found = Checked();
        EXPECT_TRUE(found.problems.join(u'\n').contains(QLatin1String(c.says)))
            << found.problems.join(u'\n').toStdString();
    }
}

TEST_P(LibraryCareTest, ABackupIsOneFileHoldingTheWholeLibrary) {
    CountLibrary library;
    ASSERT_TRUE(library.Open(url, LibraryOpenMode::kExisting).ok());
    const QString target = dir.filePath(QStringLiteral("copy.sqlite"));
    const Status s = library.Backup(target);
    if (GetParam() == Engine::Postgres) {
        EXPECT_EQ(s.code(), StatusCode::kRefused);
        EXPECT_TRUE(s.message().contains(QStringLiteral("pg_dump"))) << s.message().toStdString();
        EXPECT_FALSE(QFile::exists(target));
        return;
    }
    ASSERT_TRUE(s.ok()) << s.message().toStdString();
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("-wal")));
    // Readable by whoever may read the library, not only by the one who took the copy.
    EXPECT_EQ(QFileInfo(target).permissions(), QFileInfo(url.sqlitePath).permissions());
    // The copy alone, moved away from everything, is the library.
    const QString moved = dir.filePath(QStringLiteral("elsewhere/copy.sqlite"));
    QDir().mkpath(QFileInfo(moved).absolutePath());
    ASSERT_TRUE(QFile::rename(target, moved));
    CountLibrary copy;
    ASSERT_TRUE(copy.Open(SqliteUrl(moved), LibraryOpenMode::kExisting).ok());
    EXPECT_EQ(copy.StudyCount(), 6);
    StoredFile file;
    EXPECT_TRUE(copy.GetFile(1, file).ok());
    // Never over the library itself.
    const Status self = library.Backup(url.sqlitePath);
    EXPECT_EQ(self.code(), StatusCode::kRefused);
    EXPECT_EQ(library.StudyCount(), 6);
}

INSTANTIATE_TEST_SUITE_P(Engines, LibraryCareTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

}  // namespace
}  // namespace corvanta
