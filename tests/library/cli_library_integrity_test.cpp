// `corvanta-cli library ...` about the database itself, as processes: a damaged library file gives
// one message and exit 4, never part of an answer; reading never makes a library; a library this
// user may not write is read; the library file alone holds every committed study after a
// command; check and backup.

#include "count_library.h"
#include "file_bytes.h"
#include "library_fixtures.h"
#include "library_test_env.h"

#include "cli_config_home.h"
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvanta {
namespace {

using namespace testing_library;
using testing_cli::CliResult;
using testing_cli::RunCli;

using testing_files::ReadAll;

CliResult Library(QStringList args, const QString& db) {
    args.prepend(QStringLiteral("library"));
    args << QStringLiteral("--db") << db;
    return RunCli(args, 240000);
}

// The studies `library list --json` printed, or -1 when it printed no list.
int Listed(const CliResult& r) {
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8());
    return doc.isArray() ? static_cast<int>(doc.array().size()) : -1;
}

// ---------------------------------------------------------------------------------------------
// A damaged library file

class CliDamagedLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sound_ = new QTemporaryDir;
        const QString made =
            FillLibrary(QStringLiteral("sqlite:") + sound_->filePath(QStringLiteral("sound.sqlite")), 200);
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    }
    static void TearDownTestSuite() {
        delete sound_;
        sound_ = nullptr;
    }

    // A copy of the sound library with two pages of `table` overwritten; its URL.
    QString Damaged(const QString& table, const QString& pageType) {
        const QString path = dir.filePath(QStringLiteral("damaged-%1.sqlite").arg(++copies));
        EXPECT_TRUE(QFile::copy(sound_->filePath(QStringLiteral("sound.sqlite")), path));
        EXPECT_EQ(DamagePages(path, table, pageType, 2), 2);
        return QStringLiteral("sqlite:") + path;
    }

    static QTemporaryDir* sound_;
    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    int copies = 0;
};
QTemporaryDir* CliDamagedLibraryTest::sound_ = nullptr;

TEST_F(CliDamagedLibraryTest, EveryCommandSaysSoWithExit4AndGivesNoPart) {
    // The first study whose stored file lies on a damaged page.
    const QString damagedFiles = Damaged(QStringLiteral("source_file"), QStringLiteral("overflow"));
    QString badFile;
    {
        LibraryUrl url;
        ASSERT_TRUE(ParseLibraryUrl(damagedFiles, url).ok());
        CountLibrary library;
        ASSERT_TRUE(library.Open(url).ok());
        for (int id = 1; id <= 400 && badFile.isEmpty(); ++id) {
            StoredFile file;
            if (!library.GetFile(id, file).ok()) badFile = QString::number(id);
        }
        ASSERT_FALSE(badFile.isEmpty());
    }
    QStringList allIds;
    for (int id = 1; id <= 400; ++id) allIds << QString::number(id);
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const QString cvd = dir.filePath(QStringLiteral("got.cvd"));
    const QString newFile = WriteCountFile(dir.filePath(QStringLiteral("new.cvd")), {QStringLiteral("QL-NEW")});
    struct Case {
        const char* name;
        QString db;
        QStringList args;
        QString written;  // a file the command would write
    };
    const QString study = Damaged(QStringLiteral("study"), QStringLiteral("leaf"));
    const QString volumes = Damaged(QStringLiteral("study_volume"), QStringLiteral("leaf"));
    const Case cases[] = {
        {"list", study, {QStringLiteral("list")}, {}},
        {"list as JSON", study, {QStringLiteral("list"), QStringLiteral("--json")}, {}},
        {"list of a location",
         study,
         {QStringLiteral("list"), QStringLiteral("--location"), QStringLiteral("main")},
         {}},
        {"export of a location",
         study,
         {QStringLiteral("export"), QStringLiteral("--location"), QStringLiteral("main"), QStringLiteral("-o"), out},
         out},
        {"export of damaged volumes", volumes,
         QStringList{QStringLiteral("export"), QStringLiteral("-o"), out, QStringLiteral("--id")} + allIds, out},
        {"get", damagedFiles, {QStringLiteral("get"), badFile, QStringLiteral("-o"), cvd}, cvd},
        {"report",
         damagedFiles,
         {QStringLiteral("report"), badFile, QStringLiteral("--format"), QStringLiteral("text"), QStringLiteral("-o"),
          out},
         out},
        {"add", volumes, {QStringLiteral("add"), newFile}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = Library(c.args, c.db);
        EXPECT_EQ(r.exitCode, 4) << r.out.left(300).toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("the library file is damaged: "))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("Main St"))) << "part of the list was printed";
        if (!c.written.isEmpty()) {
            EXPECT_FALSE(QFile::exists(c.written));
        }
    }
    // The added file went nowhere.
    const CliResult unit =
        Library({QStringLiteral("list"), QStringLiteral("--unit"), QStringLiteral("QL-NEW"), QStringLiteral("--json")},
                volumes);
    EXPECT_EQ(unit.exitCode, 0) << unit.err.toStdString();
    EXPECT_EQ(Listed(unit), 0);

    const CliResult check = Library({QStringLiteral("check")}, study);
    EXPECT_EQ(check.exitCode, 4);
    EXPECT_TRUE(check.err.contains(QStringLiteral("SQLite's integrity check: "))) << check.err.toStdString();
    const CliResult sound = Library({QStringLiteral("check")},
                                    QStringLiteral("sqlite:") + sound_->filePath(QStringLiteral("sound.sqlite")));
    EXPECT_EQ(sound.exitCode, 0) << sound.err.toStdString();
    EXPECT_TRUE(sound.out.contains(QStringLiteral("study 400"))) << sound.out.toStdString();
    EXPECT_TRUE(sound.out.contains(QStringLiteral("the library is sound"))) << sound.out.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Where there is no library

const QString kTypo = QStringLiteral("typo #1 ?a=b%20/Corvanta Library.sqlite");

class CliLibraryPresenceTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        QString error;
        db = FreshLibraryUrl(GetParam(), dir, &error);
        ASSERT_FALSE(db.isEmpty()) << error.toStdString();
        // A mistyped folder for SQLite (named with what a file URI would take for its own: the
        // default library's name has a space); an empty database for PostgreSQL.
        if (GetParam() == Engine::Sqlite) db = QStringLiteral("sqlite:") + dir.filePath(kTypo);
        ASSERT_TRUE(ParseLibraryUrl(db, url).ok());
    }

    // The library's tables in the database: the file's, or the PostgreSQL schema's.
    int Tables() {
        if (GetParam() == Engine::Sqlite)
            return QFileInfo::exists(QFileInfo(dir.filePath(kTypo)).absolutePath()) ? 1 : 0;
        int count = -1;
        {
            QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("presence"));
            side.setHostName(url.host);
            side.setUserName(url.user);
            side.setDatabaseName(url.database);
            EXPECT_TRUE(side.open());
            QSqlQuery q(side);
            if (q.exec(QStringLiteral(
                    "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()")) &&
                q.next())
                count = q.value(0).toInt();
            q.finish();
            side.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("presence"));
        return count;
    }

    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    QString db;
    LibraryUrl url;
};

TEST_P(CliLibraryPresenceTest, OnlyAnAddMakesALibrary) {
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const QStringList commands[] = {
        {QStringLiteral("list")},
        {QStringLiteral("list"), QStringLiteral("--json")},
        {QStringLiteral("export"), QStringLiteral("--location"), QStringLiteral("main"), QStringLiteral("-o"), out},
        {QStringLiteral("export"), QStringLiteral("--id"), QStringLiteral("1"), QStringLiteral("-o"), out},
        {QStringLiteral("get"), QStringLiteral("1"), QStringLiteral("-o"), dir.filePath(QStringLiteral("got.cvd"))},
        {QStringLiteral("report"), QStringLiteral("1"), QStringLiteral("--format"), QStringLiteral("text"),
         QStringLiteral("-o"), out},
        {QStringLiteral("check")},
        {QStringLiteral("backup"), dir.filePath(QStringLiteral("backup.sqlite"))},
    };
    const QString says = GetParam() == Engine::Sqlite ? QStringLiteral("there is no library at ") + dir.filePath(kTypo)
                                                      : QStringLiteral("there is no library in the database ");
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const CliResult r = Library(command, db);
        EXPECT_EQ(r.exitCode, 4) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(says)) << r.err.toStdString();
        EXPECT_EQ(Tables(), 0) << "reading made a library";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{}) << "a command wrote a file";

    const QString file = WriteCountFile(dir.filePath(QStringLiteral("a.cvd")), {});
    const CliResult added = Library({QStringLiteral("add"), file}, db);
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    if (GetParam() == Engine::Sqlite) {
        EXPECT_TRUE(QFileInfo(dir.filePath(kTypo)).isFile()) << "made somewhere else";
    }
    EXPECT_EQ(Listed(Library({QStringLiteral("list"), QStringLiteral("--json")}, db)), 2);
    EXPECT_EQ(Library({QStringLiteral("check")}, db).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CliLibraryPresenceTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         EngineName);

// Exit 3 is a unit's; a library that cannot be opened is 4, whatever the reason.
TEST(CliLibraryExit, ALibraryThatCannotBeOpenedExits4) {
    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    QDir().mkpath(dir.filePath(QStringLiteral("no-server")));
    QDir().mkpath(dir.filePath(QStringLiteral("a-folder")));
    const QString text = dir.filePath(QStringLiteral("notes.sqlite"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    struct Case {
        const char* name;
        QString db;
        const char* says;
    };
    const Case cases[] = {
        {"a server that is not running",
         QStringLiteral("postgresql://corvanta@/counts?host=") + dir.filePath(QStringLiteral("no-server")),
         "cannot open the library"},
        {"a folder", QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("a-folder")), "is a folder"},
        {"a file that is no database", QStringLiteral("sqlite:") + text, "the library file is damaged: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = Library({QStringLiteral("list")}, c.db);
        EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    EXPECT_EQ(QFileInfo(text).size(), 8192);
}

#ifndef Q_OS_WIN  // file modes and another user (runuser) are POSIX; Windows keeps permissions in ACLs
// ---------------------------------------------------------------------------------------------
// A library this user may read but not write

// As root, whom file modes do not stop, the commands run as the unprivileged user `nobody` on
// files owned by root (mode 0644 in a folder of 0755): the case of another user's library. As
// anyone else, on files of mode 0444 in a folder of 0555.
class CliReadOnlyLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        asRoot = ::geteuid() == 0;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("out"))).constData(), 0777);
    }
    void TearDown() override {
        for (const QString& folder : folders) {
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                ::chmod(QFile::encodeName(QDir(folder).filePath(name)).constData(), 0644);
        }
    }

    // `files` copied into a folder of their own that this user (or `nobody`) may not write.
    QString ReadOnlyFolder(const QString& name, const QStringList& files) {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        folders << folder;
        for (const QString& file : files) {
            const QString to = QDir(folder).filePath(QFileInfo(file).fileName());
            EXPECT_TRUE(QFile::copy(file, to)) << file.toStdString();
            ::chmod(QFile::encodeName(to).constData(), asRoot ? 0644 : 0444);
        }
        ::chmod(QFile::encodeName(folder).constData(), asRoot ? 0755 : 0555);
        return folder;
    }

    CliResult Run(QStringList args, const QString& db) {
        args.prepend(QStringLiteral("library"));
        args << QStringLiteral("--db") << db;
        if (!asRoot) return RunCli(args, 120000);
        QProcess p;
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                                       QStringLiteral("--"), QStringLiteral(CORVANTA_CLI)} +
                                               args);
        CliResult r;
        if (!p.waitForFinished(120000)) return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    bool asRoot = false;
    QTemporaryDir dir;
    QStringList folders;
};

TEST_F(CliReadOnlyLibraryTest, ReadingCommandsReadItAndAnAddIsRefused) {
    const QString source = dir.filePath(QStringLiteral("source/lib.sqlite"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    const QString made = FillLibrary(QStringLiteral("sqlite:") + source, 4);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    struct Case {
        const char* name;
        QString folder;
    };
    std::vector<Case> cases;
    cases.push_back({"a closed library", ReadOnlyFolder(QStringLiteral("closed"), {source})});
    {
        // A library whose last studies are still in its log: copied while a program holds it
        // open (and idle), with and without its shared-memory file.
        LibraryUrl url;
        ASSERT_TRUE(ParseLibraryUrl(QStringLiteral("sqlite:") + source, url).ok());
        CountLibrary open;
        ASSERT_TRUE(open.Open(url).ok());
        LibraryFile file;
        ASSERT_TRUE(
            DecodeLibraryBytes(CountFileBytes({QStringLiteral("QL-LOG")}), QStringLiteral("log.cvd"), file).ok());
        FileAddOutcome outcome;
        ASSERT_TRUE(open.AddFile(file, outcome).ok());
        ASSERT_GT(QFileInfo(source + QStringLiteral("-wal")).size(), 0);
        const QStringList withLog = {source, source + QStringLiteral("-wal")};
        cases.push_back(
            {"its log and shared memory beside it",
             ReadOnlyFolder(QStringLiteral("logged"), withLog + QStringList{source + QStringLiteral("-shm")})});
        cases.push_back({"its log without its shared memory", ReadOnlyFolder(QStringLiteral("no-shm"), withLog)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(c.folder).filePath(QStringLiteral("lib.sqlite"));
        const QString db = QStringLiteral("sqlite:") + path;
        ASSERT_FALSE(asRoot ? false : ::access(QFile::encodeName(path).constData(), W_OK) == 0)
            << "the test cannot make the file read-only";
        const QByteArray before = ReadAll(path);
        const QByteArray logBefore = ReadAll(path + QStringLiteral("-wal"));
        const int studies = c.folder.endsWith(QLatin1String("closed")) ? 8 : 10;

        const CliResult list = Run({QStringLiteral("list"), QStringLiteral("--json")}, db);
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        EXPECT_EQ(Listed(list), studies) << list.out.toStdString();
        const QString got = dir.filePath(QStringLiteral("out/%1.cvd").arg(QFileInfo(c.folder).fileName()));
        const CliResult get = Run({QStringLiteral("get"), QStringLiteral("1"), QStringLiteral("-o"), got}, db);
        EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
        EXPECT_FALSE(ReadAll(got).isEmpty());
        const QString csv = dir.filePath(QStringLiteral("out/%1.csv").arg(QFileInfo(c.folder).fileName()));
        const CliResult exported = Run(
            {QStringLiteral("export"), QStringLiteral("--location"), QStringLiteral("main"), QStringLiteral("-o"), csv},
            db);
        EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        EXPECT_TRUE(ReadAll(csv).startsWith("study_id,"));

        const CliResult add = Run({QStringLiteral("add"), WriteCountFile(dir.filePath(QStringLiteral("out/new.cvd")),
                                                                         {QStringLiteral("QL-NEW")})},
                                  db);
        EXPECT_EQ(add.exitCode, 4) << add.out.toStdString() << add.err.toStdString();
        EXPECT_TRUE(add.err.contains(QStringLiteral("cannot be written"))) << add.err.toStdString();
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_EQ(ReadAll(path + QStringLiteral("-wal")), logBefore);
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// The library file after a command

// Another program holds the library open, so SQLite's own checkpoint at the last close never
// comes: the command must write its log into the file itself.
TEST(CliLibraryFile, AfterEachCommandTheFileAloneHoldsEveryStudy) {
    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    const QString path = dir.filePath(QStringLiteral("lib.sqlite"));
    const QString db = QStringLiteral("sqlite:") + path;
    LibraryUrl url;
    ASSERT_TRUE(ParseLibraryUrl(db, url).ok());
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << WriteCountFile(dir.filePath(QStringLiteral("u%1.cvd").arg(i)), {QStringLiteral("QL-%1").arg(i)});
    const CliResult first = Library({QStringLiteral("add"), files[0]}, db);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    CountLibrary other;
    ASSERT_TRUE(other.Open(url, LibraryOpenMode::kExisting).ok());
    const CliResult added = Library(QStringList{QStringLiteral("add")} + files.mid(1), db);
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();

    const QString alone = dir.filePath(QStringLiteral("alone/lib.sqlite"));
    QDir().mkpath(QFileInfo(alone).absolutePath());
    ASSERT_TRUE(QFile::copy(path, alone));
    LibraryUrl aloneUrl;
    ASSERT_TRUE(ParseLibraryUrl(QStringLiteral("sqlite:") + alone, aloneUrl).ok());
    CountLibrary copy;
    const Status opened = copy.Open(aloneUrl, LibraryOpenMode::kExisting);
    ASSERT_TRUE(opened.ok()) << opened.message().toStdString();
    EXPECT_EQ(copy.StudyCount(), 10);
}

// Backups taken while another program adds are each one moment of the library: whole files only,
// every study complete.
TEST(CliLibraryBackup, BackupsWhileAnotherProgramAddsAreEachWhole) {
    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    const QString db = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("lib.sqlite"));
    QStringList files;
    for (int i = 0; i < 80; ++i)
        files << WriteCountFile(dir.filePath(QStringLiteral("u%1.cvd").arg(i)), {QStringLiteral("QL-%1").arg(i)});
    ASSERT_EQ(Library({QStringLiteral("add"), files[0]}, db).exitCode, 0);
    QProcess add;
    add.start(QStringLiteral(CORVANTA_CLI),
              QStringList{QStringLiteral("library"), QStringLiteral("add")} + files.mid(1) +
                  QStringList{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--db"), db});
    ASSERT_TRUE(add.waitForStarted());
    const QString backup = dir.filePath(QStringLiteral("backup.sqlite"));
    std::vector<int64_t> counts;
    for (int round = 0; round < 4; ++round) {
        const CliResult r = Library({QStringLiteral("backup"), backup}, db);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        LibraryUrl url;
        ASSERT_TRUE(ParseLibraryUrl(QStringLiteral("sqlite:") + backup, url).ok());
        CountLibrary copy;
        ASSERT_TRUE(copy.Open(url, LibraryOpenMode::kExisting).ok());
        counts.push_back(copy.StudyCount());
        EXPECT_EQ(counts.back() % 2, 0) << "a file's two studies are copied together or not at all";
        LibraryCheckResult checked;
        ASSERT_TRUE(copy.Check(checked).ok());
        EXPECT_TRUE(checked.problems.isEmpty()) << checked.problems.join(u'\n').toStdString();
    }
    ASSERT_TRUE(add.waitForFinished(240000));
    EXPECT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();
    ASSERT_EQ(Library({QStringLiteral("backup"), backup}, db).exitCode, 0);
    LibraryUrl url;
    ASSERT_TRUE(ParseLibraryUrl(QStringLiteral("sqlite:") + backup, url).ok());
    CountLibrary last;
    ASSERT_TRUE(last.Open(url, LibraryOpenMode::kExisting).ok());
    EXPECT_EQ(last.StudyCount(), 160);
    EXPECT_GE(counts.front(), 2);
    // Not over a study data file.
    EXPECT_EQ(Library({QStringLiteral("backup"), files[0]}, db).exitCode, 2);
}

}  // namespace
}  // namespace corvanta
