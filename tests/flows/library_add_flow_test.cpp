// Which files an add takes from the paths a user names, and the add through both front ends:
// `corvanta-cli library add` as a process and the window's way (the files gathered, the library's
// add, the summary text), on the same tree of folders.

#include "library_add_flow.h"

#include "count_library.h"
#include "library_fixtures.h"
#include "library_url.h"

#include "cli_config_home.h"
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace corvanta {
namespace {

void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(StudyFilesToAdd, FoldersAreSearchedThroughAndFilesTakenAsNamed) {
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* name : {"b.cvd", "a.CVD", "notes.txt", "2024/june/c.cvd", "2024/d.cvd", "other/e.cvd"})
        Touch(root + u'/' + QLatin1String(name));

    const QStringList found = StudyFilesToAdd({root + QStringLiteral("/2024"), root + QStringLiteral("/notes.txt"),
                                               root + QStringLiteral("/b.cvd"), root + QStringLiteral("/2024/d.cvd")});
    // The folder's .cvd files at every depth, in order; a file named as it is, even one that is no
    // study data file (the add says so); a file named twice taken once.
    EXPECT_EQ(found, QStringList({root + QStringLiteral("/2024/d.cvd"), root + QStringLiteral("/2024/june/c.cvd"),
                                  root + QStringLiteral("/notes.txt"), root + QStringLiteral("/b.cvd")}));
    // A path that is not there is passed on, so that the add names it as missing.
    const QString missing = root + QStringLiteral("/not-there");
    EXPECT_EQ(StudyFilesToAdd({missing}), QStringList{missing});
    EXPECT_EQ(StudyFilesToAdd({root}).size(), 5);
}

// A tree of folders holding study data files of units QL-A.. (two studies each), a damaged .cvd
// and a file that is no study data file; and two libraries, one for each front end.
class AddThroughBothFrontEnds : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.filePath(QStringLiteral("counts"));
        for (const auto& [name, serial] :
             std::map<QString, QString>{{QStringLiteral("b.cvd"), QStringLiteral("QL-B")},
                                        {QStringLiteral("a.cvd"), QStringLiteral("QL-A")},
                                        {QStringLiteral("2024/june/c.cvd"), QStringLiteral("QL-C")},
                                        {QStringLiteral("2024/d.cvd"), QStringLiteral("QL-D")}}) {
            QDir().mkpath(QFileInfo(root + u'/' + name).absolutePath());
            testing_library::CountFileSpec spec;
            spec.serial = serial;
            ASSERT_FALSE(testing_library::WriteCountFile(root + u'/' + name, spec).isEmpty());
        }
        QDir().mkpath(root + QStringLiteral("/other"));
        ASSERT_FALSE(
            testing_library::WriteBytes(root + QStringLiteral("/other/broken.cvd"), QByteArray(300, 'x')).isEmpty());
        ASSERT_FALSE(testing_library::WriteBytes(root + QStringLiteral("/2024/notes.txt"), "not a count").isEmpty());
    }

    testing_cli::CliResult Cli(const QStringList& paths) {
        return testing_cli::RunCli(
            QStringList{QStringLiteral("library"), QStringLiteral("add")} + paths +
            QStringList{QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--db"), cliDb});
    }

    // The Library window's add: the files gathered on the GUI thread, then the library's add (on
    // its worker there) and the summary text it shows.
    QString WindowAdd(const QStringList& paths) {
        CountLibrary library;
        LibraryUrl url;
        EXPECT_TRUE(ParseLibraryUrl(windowDb, url).ok());
        EXPECT_TRUE(library.Open(url, LibraryOpenMode::kCreate).ok());
        return AddSummaryText(AddFilesToLibrary(library, StudyFilesToAdd(paths), 2));
    }

    // The units of the studies stored in `db`, in the order they were added, each unit once.
    static QStringList UnitsInAddedOrder(const QString& db) {
        CountLibrary library;
        LibraryUrl url;
        std::vector<StudyRow> rows;
        EXPECT_TRUE(ParseLibraryUrl(db, url).ok());
        EXPECT_TRUE(library.Open(url, LibraryOpenMode::kExisting).ok());
        EXPECT_TRUE(library.List({}, rows).ok());
        std::sort(rows.begin(), rows.end(), [](const StudyRow& x, const StudyRow& y) { return x.id < y.id; });
        QStringList units;
        for (const StudyRow& row : rows) units << row.unitSerial;
        return units;
    }

    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    QString root;
    QString cliDb = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("cli.sqlite"));
    QString windowDb = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("window.sqlite"));
};

TEST_F(AddThroughBothFrontEnds, AFolderIsAddedInTheWindowsOrderWithTheSameSummary) {
    // The folder and, again, a file in it: each file once, folders searched at every depth.
    const QStringList paths = {root, root + QStringLiteral("/2024/d.cvd")};
    struct Round {
        const char* what;
        int exitCode;
        const char* summary;
    };
    const Round rounds[] = {
        {"first add", 2, "added 8 studies, 0 unchanged, 1 failed"},
        {"the same again", 2, "added 0 studies, 8 unchanged, 1 failed"},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        const testing_cli::CliResult cli = Cli(paths);
        EXPECT_EQ(cli.exitCode, round.exitCode) << cli.err.toStdString();
        const QString window = WindowAdd(paths);
        const QStringList cliLines = cli.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(cliLines.isEmpty()) << cli.err.toStdString();
        // The one summary line, word for word; the window then names the failed file, as the
        // command line did on standard error while it went.
        EXPECT_EQ(cliLines.last().toStdString(), round.summary);
        EXPECT_EQ(window.split(u'\n'),
                  QStringList({QLatin1String(round.summary),
                               QDir::toNativeSeparators(root + QStringLiteral("/other/broken.cvd")) +
                                   QStringLiteral(": not a study data file (header cut short at byte 300)")}))
            << window.toStdString();
        EXPECT_TRUE(cli.err.contains(root + QStringLiteral("/other/broken.cvd: not a study data file")))
            << cli.err.toStdString();
    }
    // Two studies of each unit, in the order of the folder's sorted find.
    const QStringList order = {"QL-D", "QL-D", "QL-C", "QL-C", "QL-A", "QL-A", "QL-B", "QL-B"};
    EXPECT_EQ(UnitsInAddedOrder(cliDb), order);
    EXPECT_EQ(UnitsInAddedOrder(windowDb), order);
}

TEST_F(AddThroughBothFrontEnds, NothingToAddIsSaidAndMakesNoLibrary) {
    QDir().mkpath(dir.filePath(QStringLiteral("empty/deeper")));
    QDir().mkpath(dir.filePath(QStringLiteral("text")));
    ASSERT_FALSE(testing_library::WriteBytes(dir.filePath(QStringLiteral("text/notes.txt")), "not a count").isEmpty());
    struct Case {
        const char* what;
        QStringList paths;
        int exitCode;
        const char* out;
    };
    const Case cases[] = {
        {"a folder without any file", {dir.filePath(QStringLiteral("empty"))}, 2, ""},
        {"two folders without a .cvd",
         {dir.filePath(QStringLiteral("empty")), dir.filePath(QStringLiteral("text"))},
         2,
         ""},
        // Something found: the empty folder is passed over, as the window passes it over.
        {"an empty folder and a file",
         {dir.filePath(QStringLiteral("empty")), root + QStringLiteral("/a.cvd")},
         0,
         "added 2 studies, 0 unchanged, 0 failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir.filePath(QStringLiteral("cli.sqlite")));
        const testing_cli::CliResult cli = Cli(c.paths);
        EXPECT_EQ(cli.exitCode, c.exitCode) << cli.err.toStdString();
        EXPECT_EQ(cli.out.toStdString(), c.out);
        if (c.exitCode == 0) continue;
        EXPECT_EQ(cli.err.toStdString(),
                  QStringLiteral("corvanta-cli: %1: no study data file (.cvd) was found there; nothing was added\n")
                      .arg(c.paths.join(QStringLiteral(", ")))
                      .toStdString());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cli.sqlite"))));
    }
}

}  // namespace
}  // namespace corvanta
