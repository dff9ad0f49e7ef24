// `corvanta-cli library ...` as processes on both engines: add with its summary, failures and
// exit codes, list as text and JSON, the long CSV, get and report of a stored study, the setting
// [Library] Database; two programs adding the same files at once; a kill -9 in the middle of an
// add.

#include "count_library.h"
#include "library_fixtures.h"
#include "library_test_env.h"

#include "cli_config_home.h"
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace corvanta {
namespace {

using namespace testing_library;
using testing_cli::CliResult;
using testing_cli::RunCli;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CliLibraryTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        QString error;
        db = FreshLibraryUrl(GetParam(), dir, &error);
        ASSERT_FALSE(db.isEmpty()) << error.toStdString();
    }

    // Files of `count` units, two studies each, named unit-NNN.cvd.
    QStringList Files(int count, const QString& folder = QStringLiteral("files")) {
        QDir().mkpath(dir.filePath(folder));
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            CountFileSpec spec;
            spec.serial = QStringLiteral("QL-%1").arg(i, 3, 10, QLatin1Char('0'));
            spec.day = QDate(2025, 1, 1).addDays(i);
            spec.locations = {i % 2 == 0 ? QStringLiteral("Main St & 1st Ave") : QStringLiteral("Oak Rd & 5th St")};
            paths << WriteCountFile(
                dir.filePath(QStringLiteral("%1/unit-%2.cvd").arg(folder).arg(i, 3, 10, QLatin1Char('0'))), spec);
        }
        return paths;
    }

    CliResult Library(QStringList args) {
        args.prepend(QStringLiteral("library"));
        args << QStringLiteral("--db") << db;
        return RunCli(args, 240000);
    }

    QTemporaryDir dir;
    // The tool's settings come from a folder of the test's own.
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    QString db;
};

TEST_P(CliLibraryTest, AddSaysWhatItAddedAndNamesEachFailedFile) {
    QStringList files = Files(3);
    const QString damaged = dir.filePath(QStringLiteral("damaged.cvd"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300, 'x'));
    }
    files.insert(1, damaged);
    CliResult r = Library(QStringList{QStringLiteral("add")} + files +
                          QStringList{QStringLiteral("--jobs"), QStringLiteral("2")});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("added 6 studies, 0 unchanged, 1 failed"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(damaged + QStringLiteral(": not a study data file"))) << r.err.toStdString();

    r = Library(QStringList{QStringLiteral("add")} + files.mid(2));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(files[2] + QStringLiteral(": already in the library (2 studies unchanged)")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("added 0 studies, 4 unchanged, 0 failed"))) << r.out.toStdString();

    r = Library({QStringLiteral("add")});
    EXPECT_EQ(r.exitCode, 1);
    r = Library({QStringLiteral("add"), files[0], QStringLiteral("--jobs"), QStringLiteral("0")});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_P(CliLibraryTest, ListFindsByPartOfTheLocationAsTextAndJson) {
    ASSERT_EQ(Library(QStringList{QStringLiteral("add")} + Files(4)).exitCode, 0);
    CliResult r = Library(
        {QStringLiteral("list"), QStringLiteral("--location"), QStringLiteral("main st"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray array = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 4);
    QString previous = QStringLiteral("9999");
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        QStringList keys = o.keys();
        keys.sort();
        EXPECT_EQ(keys, (QStringList{"flags", "id", "location", "peakHour", "site", "siteId", "start", "stop",
                                     "unitSerial", "vehicles", "warnings"}));
        EXPECT_EQ(o[QStringLiteral("warnings")], QJsonArray());  // a whole file
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d-\\d\\d:\\d\\d$"))
                        .match(o[QStringLiteral("peakHour")].toString())
                        .hasMatch())
            << o[QStringLiteral("peakHour")].toString().toStdString();
        EXPECT_EQ(o[QStringLiteral("location")].toString(), QStringLiteral("Main St & 1st Ave"));
        EXPECT_TRUE(QDateTime::fromString(o[QStringLiteral("start")].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        .isValid());
        EXPECT_TRUE(QDateTime::fromString(o[QStringLiteral("stop")].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        .isValid());
        EXPECT_LT(o[QStringLiteral("start")].toString(), previous);  // newest first
        previous = o[QStringLiteral("start")].toString();
        EXPECT_GT(o[QStringLiteral("vehicles")].toInteger(), 0);
    }
    r = Library({QStringLiteral("list"), QStringLiteral("--unit"), QStringLiteral("QL-001"), QStringLiteral("--from"),
                 QStringLiteral("2025-01-02"), QStringLiteral("--to"), QStringLiteral("2025-01-02")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("ID\tSTART\tSTOP\tUNIT\tALL VEHICLES\tPEAK HOUR\tWARNINGS\tLOCATION"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\tQL-001\t")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\t-\tOak Rd")));  // no warning
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("Oak Rd & 5th St")));

    r = Library({QStringLiteral("list"), QStringLiteral("--from"), QStringLiteral("yesterday")});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_P(CliLibraryTest, ExportGetAndReportOfStoredStudies) {
    const QStringList files = Files(2);
    ASSERT_EQ(Library(QStringList{QStringLiteral("add")} + files).exitCode, 0);
    const QJsonArray all =
        QJsonDocument::fromJson(Library({QStringLiteral("list"), QStringLiteral("--json")}).out.toUtf8()).array();
    ASSERT_EQ(all.size(), 4);

    const QString byLocation = dir.filePath(QStringLiteral("main.csv"));
    CliResult r = Library({QStringLiteral("export"), QStringLiteral("--location"), QStringLiteral("MAIN"),
                           QStringLiteral("--interval"), QStringLiteral("15"), QStringLiteral("-o"), byLocation});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray csv = ReadAll(byLocation);
    EXPECT_TRUE(
        csv.startsWith("study_id,location,date,interval_start,approach,movement,column,class,data_type,volume\r\n"));
    const QList<QByteArray> lines = csv.split('\n');
    // The two studies of unit 000 at Main St; each one's intervals after its first (which begins
    // at the study's start minute) begin on quarter hours.
    QMap<QByteArray, QByteArray> firstStart;
    int quarterHours = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QList<QByteArray> cells = lines[i].trimmed().split(',');
        ASSERT_EQ(cells.size(), 10) << lines[i].toStdString();
        if (!firstStart.contains(cells[0])) firstStart.insert(cells[0], cells[3]);
        if (cells[3] == firstStart[cells[0]]) continue;
        EXPECT_EQ(cells[3].right(2).toInt() % 15, 0) << lines[i].toStdString();
        ++quarterHours;
    }
    EXPECT_EQ(firstStart.size(), 2);
    EXPECT_GT(quarterHours, 0);

    const QString byId = dir.filePath(QStringLiteral("ids.csv"));
    const QString id1 = QString::number(all[0].toObject()[QStringLiteral("id")].toInteger());
    const QString id2 = QString::number(all[3].toObject()[QStringLiteral("id")].toInteger());
    r = Library({QStringLiteral("export"), QStringLiteral("--id"), id1, id2, QStringLiteral("-o"), byId});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray idCsv = ReadAll(byId);
    EXPECT_TRUE(idCsv.split('\n').value(1).startsWith(id1.toLatin1() + ','));
    EXPECT_TRUE(idCsv.contains("\r\n" + id2.toLatin1() + ','));

    // Usage and input errors write nothing.
    const QString none = dir.filePath(QStringLiteral("none.csv"));
    EXPECT_EQ(Library({QStringLiteral("export"), QStringLiteral("--id"), id1, QStringLiteral("--location"),
                       QStringLiteral("x"), QStringLiteral("-o"), none})
                  .exitCode,
              1);
    EXPECT_EQ(Library({QStringLiteral("export"), QStringLiteral("--location"), QStringLiteral("Broadway"),
                       QStringLiteral("-o"), none})
                  .exitCode,
              2);
    EXPECT_EQ(Library({QStringLiteral("export"), QStringLiteral("--id"), QStringLiteral("424242"), QStringLiteral("-o"),
                       none})
                  .exitCode,
              2);
    EXPECT_FALSE(QFile::exists(none));

    // get: the file the study came from, byte for byte.
    const QString got = dir.filePath(QStringLiteral("got.cvd"));
    r = Library({QStringLiteral("get"), id1, QStringLiteral("-o"), got});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString unit = all[0].toObject()[QStringLiteral("unitSerial")].toString();
    EXPECT_EQ(ReadAll(got), ReadAll(dir.filePath(QStringLiteral("files/unit-%1.cvd").arg(unit.mid(3)))));

    // Neither export nor get replaces a study data file that is already there.
    const QByteArray kept = ReadAll(got);
    EXPECT_EQ(Library({QStringLiteral("get"), id1, QStringLiteral("-o"), got}).exitCode, 2);
    EXPECT_EQ(Library({QStringLiteral("export"), QStringLiteral("--id"), id1, QStringLiteral("-o"), got}).exitCode, 2);
    EXPECT_EQ(ReadAll(got), kept);

    // report: the study's report, as `report` makes it from the file.
    const QString text = dir.filePath(QStringLiteral("report.txt"));
    r = Library({QStringLiteral("report"), id1, QStringLiteral("--format"), QStringLiteral("text"),
                 QStringLiteral("-o"), text});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString direct = dir.filePath(QStringLiteral("direct.txt"));
    // The newest study is the second (PM) study of its file.
    const CliResult d =
        RunCli({QStringLiteral("report"), dir.filePath(QStringLiteral("files/unit-%1.cvd").arg(unit.mid(3))),
                QStringLiteral("--study"), QStringLiteral("2"), QStringLiteral("--format"), QStringLiteral("text"),
                QStringLiteral("-o"), direct});
    ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();
    // The same tables; only the file name printed in the report differs.
    const QList<QByteArray> reportLines = ReadAll(text).split('\n');
    const QList<QByteArray> directLines = ReadAll(direct).split('\n');
    ASSERT_EQ(reportLines.size(), directLines.size());
    int differing = 0;
    for (qsizetype i = 0; i < reportLines.size(); ++i)
        if (reportLines[i] != directLines[i]) ++differing;
    EXPECT_LE(differing, 2);
    EXPECT_GT(reportLines.size(), 10);
    // The PDF's footer names the stored file by its own name, never the temporary copy the
    // report was made from.
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    r = Library(
        {QStringLiteral("report"), id1, QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("-o"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils, installed by scripts/install-deps) is needed";
    QProcess toText;
    toText.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(toText.waitForFinished(60000));
    const QString pdfText = QString::fromUtf8(toText.readAllStandardOutput());
    ASSERT_FALSE(pdfText.isEmpty());
    const QString storedName = QStringLiteral("unit-%1.cvd").arg(unit.mid(3));
    EXPECT_TRUE(pdfText.contains(storedName)) << pdfText.left(2000).toStdString();
    EXPECT_FALSE(pdfText.contains(QDir::tempPath())) << pdfText.left(2000).toStdString();
}

TEST_P(CliLibraryTest, TheSettingNamesTheLibraryWhenNoDbIsGiven) {
    const QString ini = dir.filePath(QStringLiteral("config/Corvanta/Corvanta.ini"));
    QDir().mkpath(QFileInfo(ini).absolutePath());
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Library]\nDatabase=" + db.toUtf8() + "\n");
    }
    const QStringList files = Files(1);
    CliResult r = RunCli({QStringLiteral("library"), QStringLiteral("add"), files[0]});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = RunCli({QStringLiteral("library"), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 2);
    // And --db wins over it: the library it names is the one looked for.
    const QString other = dir.filePath(QStringLiteral("other.sqlite"));
    r = RunCli({QStringLiteral("library"), QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--db"),
                QStringLiteral("sqlite:") + other});
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("there is no library at ") + other)) << r.err.toStdString();
}

// Two programs add the same 50 files into one library at once: every study is there once.
TEST_P(CliLibraryTest, TwoProgramsAddingTheSameFilesCreateNoDuplicates) {
    const QStringList files = Files(50);
    QProcess a;
    QProcess b;
    const QStringList args = QStringList{QStringLiteral("library"), QStringLiteral("add")} + files +
                             QStringList{QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--db"), db};
    a.start(QStringLiteral(CORVANTA_CLI), args);
    b.start(QStringLiteral(CORVANTA_CLI), args);
    ASSERT_TRUE(a.waitForFinished(240000));
    ASSERT_TRUE(b.waitForFinished(240000));
    const QString outA = QString::fromUtf8(a.readAllStandardOutput());
    const QString outB = QString::fromUtf8(b.readAllStandardOutput());
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    // Each study was added by exactly one of the two, and found unchanged by the other.
    QRegularExpression summary(QStringLiteral("added (\\d+) stud(?:y|ies), (\\d+) unchanged, 0 failed"));
    const QRegularExpressionMatch ma = summary.match(outA);
    const QRegularExpressionMatch mb = summary.match(outB);
    ASSERT_TRUE(ma.hasMatch()) << outA.toStdString();
    ASSERT_TRUE(mb.hasMatch()) << outB.toStdString();
    EXPECT_EQ(ma.captured(1).toInt() + mb.captured(1).toInt(), 100);
    EXPECT_EQ(ma.captured(2).toInt() + mb.captured(2).toInt(), 100);

    LibraryUrl url;
    ASSERT_TRUE(ParseLibraryUrl(db, url).ok());
    CountLibrary library;
    ASSERT_TRUE(library.Open(url).ok());
    EXPECT_EQ(library.StudyCount(), 100);
    std::vector<int64_t> incomplete;
    ASSERT_TRUE(library.IncompleteStudies(incomplete).ok());
    EXPECT_TRUE(incomplete.empty());
}

// A kill -9 while files are being added: the library opens, and every study in it is complete.
TEST_P(CliLibraryTest, AKillInTheMiddleOfAnAddLeavesOnlyCompleteStudies) {
    const QStringList files = Files(120);
    LibraryUrl url;
    ASSERT_TRUE(ParseLibraryUrl(db, url).ok());
    // The schema exists before the add starts, so the watcher below can count.
    {
        CountLibrary create;
        ASSERT_TRUE(create.Open(url).ok());
    }
    QProcess add;
    add.start(QStringLiteral(CORVANTA_CLI),
              QStringList{QStringLiteral("library"), QStringLiteral("add")} + files +
                  QStringList{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--db"), db});
    ASSERT_TRUE(add.waitForStarted());
    {
        CountLibrary watcher;
        ASSERT_TRUE(watcher.Open(url).ok());
        QElapsedTimer waited;
        waited.start();
        while (watcher.StudyCount() < 20 && waited.elapsed() < 120000 && add.state() == QProcess::Running)
            QThread::msleep(2);
    }
    ASSERT_EQ(add.state(), QProcess::Running) << "the add ended before it could be killed";
    add.kill();  // SIGKILL
    add.waitForFinished();

    CountLibrary library;
    const Status opened = library.Open(url);
    ASSERT_TRUE(opened.ok()) << opened.message().toStdString();
    const int64_t held = library.StudyCount();
    EXPECT_GE(held, 20);
    EXPECT_LT(held, 240);
    EXPECT_EQ(held % 2, 0) << "a file's two studies are added together or not at all";
    std::vector<int64_t> incomplete;
    ASSERT_TRUE(library.IncompleteStudies(incomplete).ok());
    EXPECT_TRUE(incomplete.empty());

    // Adding again finishes the job.
    const CliResult again = Library(QStringList{QStringLiteral("add")} + files);
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(library.StudyCount(), 240);
}

// A location is kept as the file holds it, blanks at either end included, as `info` shows it; the
// plain list keeps each study on one line by escaping line breaks, tabs and backslashes, and the
// JSON list gives the text as it is.
TEST_P(CliLibraryTest, LocationsAreKeptAsTypedAndListedOnOneLine) {
    const QString typed = QStringLiteral("  Elm St\tNorth\r\nSide \\ B  ");
    CountFileSpec recorded;
    recorded.locations = {typed};
    const QString file = WriteCountFile(dir.filePath(QStringLiteral("elm.cvd")), recorded);
    ASSERT_EQ(Library({QStringLiteral("add"), file}).exitCode, 0);
    const CliResult info = RunCli({QStringLiteral("info"), file, QStringLiteral("--json")});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    ASSERT_TRUE(info.out.contains(
        QString::fromUtf8(QJsonDocument(QJsonArray{typed}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)))
        << "info shows the location otherwise: " << info.out.toStdString();

    CliResult r = Library({QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray all = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(all.size(), 2);
    for (const QJsonValue& v : all) EXPECT_EQ(v.toObject()[QStringLiteral("location")].toString(), typed);

    r = Library({QStringLiteral("list")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    for (const QString& line : lines.mid(1)) {
        EXPECT_EQ(line.count(u'\t'), 7) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("\t  Elm St\\tNorth\\r\\nSide \\\\ B  "))) << line.toStdString();
    }

    // Searches find it by any part, blanks included.
    for (const QString& part :
         {QStringLiteral("elm st"), QStringLiteral("  elm"), QStringLiteral("b  "), QStringLiteral("\\ b")}) {
        SCOPED_TRACE(part.toStdString());
        r = Library({QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--location"), part});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 2);
    }
}

// A location to search for beyond 1,000 characters is refused as a bad option on every engine
// (SQLite's pattern matching gives up on long ones), before the library is touched.
TEST_P(CliLibraryTest, AnOverlongLocationFilterIsRefused) {
    ASSERT_EQ(Library(QStringList{QStringLiteral("add")} + Files(1)).exitCode, 0);
    const QString csv = dir.filePath(QStringLiteral("long.csv"));
    for (const int length : {1001, 100000}) {
        SCOPED_TRACE(length);
        const QString location(length, u'x');
        CliResult r = Library({QStringLiteral("list"), QStringLiteral("--location"), location});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("at most 1000"))) << r.err.left(300).toStdString();
        r = Library({QStringLiteral("export"), QStringLiteral("--location"), location, QStringLiteral("-o"), csv});
        EXPECT_EQ(r.exitCode, 2) << r.err.left(300).toStdString();
        EXPECT_FALSE(QFile::exists(csv));
    }
    const CliResult r =
        Library({QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--location"), QString(1000, u'x')});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CliLibraryTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// A --db holding a password, in any form and under any scheme, is refused (exit 2) and the
// password never printed.
TEST(CliLibraryPassword, IsRefusedAndNeverPrinted) {
    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    for (const char* db : {"postgresql://counts%3As3cret@db/traffic", "postgresql://counts:s3cret@db/traffic",
                           "postgresql://counts@db/traffic?password=s3cret", "mysql://root:s3cret@db/traffic",
                           "postgresq://counts:s3cret@db/traffic", "postgresql:/counts:s3cret@db/traffic"}) {
        SCOPED_TRACE(db);
        const CliResult r =
            RunCli({QStringLiteral("library"), QStringLiteral("list"), QStringLiteral("--db"), QString::fromUtf8(db)});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("s3cret"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("*****"))) << r.err.toStdString();
    }
}

}  // namespace
}  // namespace corvanta
