// The count library on PostgreSQL servers that go away or are not what the URL names: an add
// stopped at the first lost connection with one reason in words and the files and studies
// counted apart (through the library, the window's worker and corvanta-cli as a process, whose
// terminal gets nothing of Qt's own warnings); a database that does not exist named so; and two
// adds of the same files in opposite orders, which must never wait on each other crosswise.

#include "count_library.h"
#include "library_add.h"
#include "library_fixtures.h"
#include "library_test_env.h"
#include "library_worker.h"

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <optional>
#include <set>
#include <thread>
#include <tuple>

namespace corvanta {
namespace {

using namespace testing_library;

// `count` files of one unit each, two studies a file, in `dir`.
QStringList CountFiles(const QTemporaryDir& dir, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        CountFileSpec recorded;
        recorded.serial = QStringLiteral("QL-%1").arg(i, 4, 10, QLatin1Char('0'));
        recorded.day = QDate(2025, 3, 1).addDays(i % 200);
        paths << WriteCountFile(dir.filePath(QStringLiteral("unit-%1.cvd").arg(i, 4, 10, QLatin1Char('0'))), recorded);
    }
    return paths;
}

LibraryUrl Parsed(const QString& text) {
    LibraryUrl url;
    EXPECT_TRUE(ParseLibraryUrl(text, url).ok()) << text.toStdString();
    return url;
}

// The words a reason may never be given in: the server's raw severity words and codes, or a
// library that merely "is not open".
void ExpectPlainWords(const QString& text) {
    for (const char* raw : {"FATAL", "(57P", "not open", "QPSQL", "QSql", "\n"})
        EXPECT_FALSE(text.contains(QLatin1String(raw))) << text.toStdString();
}

// A server of the test's own, which it may stop.
// Stopped either way, the server's going is said in the same words.
class LostServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        QString error;
        // Durable: what was committed before an immediate stop is there after it.
        ASSERT_TRUE(server.Start(true, &error)) << error.toStdString();
        url = server.CreateDatabase(QStringLiteral("counts"), &error);
        ASSERT_FALSE(url.isEmpty()) << error.toStdString();
    }
    void Halt() {
        QString error;
        ASSERT_TRUE(server.Halt(QString::fromLatin1(GetParam()), &error)) << error.toStdString();
    }
    // After the server is back: the library holds exactly `studies`, each complete, and the
    // `inDoubt` files (two studies each, committed together) either all or none: the server may
    // have kept the commit it could not answer.
    void ExpectLibraryHolds(int studies, int inDoubt = 0) {
        QString error;
        ASSERT_TRUE(server.Resume(&error)) << error.toStdString();
        CountLibrary library;
        ASSERT_TRUE(library.Open(Parsed(url)).ok());
        const int64_t held = library.StudyCount();
        EXPECT_TRUE(held == studies || held == studies + 2 * inDoubt)
            << held << " held, " << studies << " said added, " << inDoubt << " files in doubt";
        std::vector<int64_t> incomplete;
        ASSERT_TRUE(library.IncompleteStudies(incomplete).ok());
        EXPECT_TRUE(incomplete.empty());
    }
    static QString Reason() { return QStringLiteral("the database server was shut down"); }

    QTemporaryDir dir;
    PgServer server;
    QString url;
};

TEST_P(LostServerTest, AnAddStopsAtTheFirstLostConnectionWithOneReason) {
    constexpr int kFiles = 120;
    const QStringList paths = CountFiles(dir, kFiles);
    CountLibrary library;
    ASSERT_TRUE(library.Open(Parsed(url)).ok());
    bool halted = false;
    const AddSummary summary = AddFilesToLibrary(library, paths, 2, [&](const FileAddReport&, int done, int) {
        if (halted || done < 5) return;
        halted = true;
        Halt();
    });
    ASSERT_TRUE(halted);
    EXPECT_EQ(summary.stopped.code(), StatusCode::kIo);
    EXPECT_TRUE(summary.stopped.message().startsWith(Reason())) << summary.stopped.message().toStdString();
    ExpectPlainWords(summary.stopped.message());
    EXPECT_TRUE(library.ConnectionLost());
    // No file is named for the server's going: the files done are reported, the rest counted.
    for (const FileAddReport& report : summary.files)
        EXPECT_TRUE(report.status.ok()) << report.status.message().toStdString();
    EXPECT_EQ(summary.failed, 0);
    EXPECT_GE(summary.filesDone, 5);
    EXPECT_GT(summary.filesNotAdded, 0);
    EXPECT_EQ(summary.filesDone + summary.filesNotAdded, kFiles);
    EXPECT_EQ(static_cast<int>(summary.files.size()), summary.filesDone);
    EXPECT_EQ(summary.added, 2 * summary.filesDone);
    ASSERT_GE(summary.filesNotAdded, 2);
    EXPECT_LE(summary.filesInDoubt, summary.filesNotAdded);
    QString said = QStringLiteral("added %1 studies from %2 files; %3 files not added: %4")
                       .arg(summary.added)
                       .arg(summary.filesDone)
                       .arg(summary.filesNotAdded)
                       .arg(summary.stopped.message());
    if (summary.filesInDoubt > 0)
        said += QStringLiteral(
                    " (%1 of them %2 being committed as it went and may be in the library; adding them "
                    "again keeps each study once)")
                    .arg(summary.filesInDoubt)
                    .arg(summary.filesInDoubt == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    EXPECT_EQ(StoppedAddText(summary), said);
    ExpectLibraryHolds(summary.added, summary.filesInDoubt);
}

// The Library window's add goes through the worker: it stops as well, its answer carries the one
// message, and the next request connects afresh once the server is back.
TEST_P(LostServerTest, TheWindowsAddStopsWithTheOneMessage) {
    const QStringList paths = CountFiles(dir, 300);
    LibraryWorker worker;
    worker.SetUrl(url);
    int failedReports = 0;
    bool halted = false;
    std::optional<std::pair<Status, AddSummary>> answer;
    QObject::connect(&worker, &LibraryWorker::addProgress, [&](quint64, int, int, const FileAddReport& report) {
        if (!report.status.ok()) ++failedReports;
        if (halted) return;
        halted = true;
        Halt();
    });
    QObject::connect(&worker, &LibraryWorker::added, [&](quint64, const Status& status, const AddSummary& summary) {
        answer = {status, summary};
    });
    worker.Add(paths, 1);
    QElapsedTimer waited;
    waited.start();
    while (!answer && waited.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(answer.has_value());
    const auto& [status, summary] = *answer;
    ASSERT_FALSE(status.ok()) << "the add ended before the server was stopped";
    EXPECT_EQ(failedReports, 0);
    EXPECT_GT(summary.filesNotAdded, 0);
    EXPECT_EQ(status.message(), StoppedAddText(summary));
    EXPECT_TRUE(status.message().contains(QStringLiteral("files not added: ") + Reason()))
        << status.message().toStdString();
    ExpectPlainWords(status.message());

    QString error;
    ASSERT_TRUE(server.Resume(&error)) << error.toStdString();
    std::optional<std::vector<StudyRow>> rows;
    QObject::connect(&worker, &LibraryWorker::listed, [&](quint64, const Status& s, const std::vector<StudyRow>& r) {
        EXPECT_TRUE(s.ok()) << s.message().toStdString();
        rows = r;
    });
    worker.List({});
    while (!rows && waited.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(rows.has_value());
    // The files in doubt (two studies each, committed together) are there all or not at all.
    const int held = static_cast<int>(rows->size());
    EXPECT_TRUE(held == summary.added || held == summary.added + 2 * summary.filesInDoubt)
        << held << " held, " << summary.added << " said added, " << summary.filesInDoubt << " files in doubt";
}

// corvanta-cli as a process: one line on standard error names the cause and counts files and
// studies apart, exit 4, and none of Qt's or the server's own lines reach the terminal.
TEST_P(LostServerTest, TheToolSaysItOnceInWords) {
    constexpr int kFiles = 300;
    const QStringList paths = CountFiles(dir, kFiles);
    {
        CountLibrary create;
        ASSERT_TRUE(create.Open(Parsed(url)).ok());
    }
    QProcess add;
    add.start(QStringLiteral(CORVANTA_CLI),
              QStringList{QStringLiteral("library"), QStringLiteral("add")} + paths +
                  QStringList{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--db"), url});
    ASSERT_TRUE(add.waitForStarted());
    {
        CountLibrary watcher;
        ASSERT_TRUE(watcher.Open(Parsed(url)).ok());
        QElapsedTimer waited;
        waited.start();
        while (watcher.StudyCount() < 2 && waited.elapsed() < 120000 && add.state() == QProcess::Running)
            QThread::msleep(2);
    }
    ASSERT_EQ(add.state(), QProcess::Running) << "the add ended before the server could be stopped";
    Halt();
    ASSERT_TRUE(add.waitForFinished(120000));
    const QString out = QString::fromUtf8(add.readAllStandardOutput());
    const QString err = QString::fromUtf8(add.readAllStandardError());
    EXPECT_EQ(add.exitCode(), 4) << err.toStdString();
    const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << err.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^corvanta-cli: added (\\d+) stud(?:y|ies) from (\\d+) files?; (\\d+) files? not added: "
                           "(.*?)(?: \\((\\d+) of them (?:was|were) being committed as it went and may be in the "
                           "library; adding them again keeps each study once\\))?$"))
            .match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(m.captured(4).startsWith(Reason())) << lines[0].toStdString();
    const int studies = m.captured(1).toInt();
    EXPECT_EQ(studies, 2 * m.captured(2).toInt());
    EXPECT_EQ(m.captured(2).toInt() + m.captured(3).toInt(), kFiles);
    ExpectPlainWords(err.chopped(1));
    ExpectPlainWords(out.chopped(out.endsWith(u'\n') ? 1 : 0));
    ExpectLibraryHolds(studies, m.captured(5).toInt());
}

// The connection goes away while a batch is being committed: the server may or may not have
// kept it, so the add must say those files are in doubt, not that they were not added. Here the
// server's own session ends itself at the commit (a deferred trigger), which rolls the batch back.
TEST(LostAtCommit, TheFilesBeingCommittedAreSaidToBeInDoubt) {
    QTemporaryDir dir;
    PgServer server;
    QString error;
    ASSERT_TRUE(server.Start(false, &error)) << error.toStdString();
    const QString url = server.CreateDatabase(QStringLiteral("counts"), &error);
    ASSERT_FALSE(url.isEmpty()) << error.toStdString();
    {
        CountLibrary create;
        ASSERT_TRUE(create.Open(Parsed(url), LibraryOpenMode::kCreate).ok());
    }
    SideSql(Parsed(url),
            {QStringLiteral("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                            "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END $$"),
             QStringLiteral("CREATE CONSTRAINT TRIGGER end_at_commit AFTER INSERT ON study DEFERRABLE INITIALLY "
                            "DEFERRED FOR EACH ROW EXECUTE FUNCTION end_session()")});
    const QStringList paths = CountFiles(dir, 4);
    CountLibrary library;
    ASSERT_TRUE(library.Open(Parsed(url)).ok());
    const AddSummary summary = AddFilesToLibrary(library, paths, 1);
    ASSERT_EQ(summary.stopped.code(), StatusCode::kIo) << summary.stopped.message().toStdString();
    EXPECT_EQ(summary.filesDone, 0);
    EXPECT_EQ(summary.added, 0);
    EXPECT_GE(summary.filesInDoubt, 1);
    EXPECT_EQ(summary.filesNotAdded, 4);
    const QString said = StoppedAddText(summary);
    EXPECT_TRUE(said.contains(QStringLiteral("being committed as it went and may be in the library")))
        << said.toStdString();
    ExpectPlainWords(said);
}

INSTANTIATE_TEST_SUITE_P(StopModes, LostServerTest, ::testing::Values("fast", "immediate"),
                         [](const auto& param) { return std::string(param.param); });

// A server that answers but holds no such database: said so, never as a server that may be down,
// by the library, the window's worker and the tool alike.
TEST(MissingDatabase, IsNamedAsMissing) {
    QString error;
    PgServer* server = SharedServer(&error);
    ASSERT_NE(server, nullptr) << error.toStdString();
    const QString url = QStringLiteral("postgresql://corvanta@/no_such_counts?host=%1").arg(server->SocketDir());
    auto expectMissing = [](const QString& text) {
        EXPECT_TRUE(text.contains(QStringLiteral("the database \"no_such_counts\" does not exist")))
            << text.toStdString();
        for (const char* wrong : {"may be down", "cannot be reached", "FATAL", "(3D000)", "\n"})
            EXPECT_FALSE(text.contains(QLatin1String(wrong))) << text.toStdString();
    };

    CountLibrary library;
    const Status opened = library.Open(Parsed(url));
    ASSERT_FALSE(opened.ok());
    expectMissing(opened.message());

    LibraryWorker worker;
    worker.SetUrl(url);
    std::optional<QString> listed, tested;
    QObject::connect(&worker, &LibraryWorker::listed,
                     [&](quint64, const Status& s, const std::vector<StudyRow>&) { listed = s.message(); });
    QObject::connect(&worker, &LibraryWorker::tested, [&](quint64, bool, const QString& m) { tested = m; });
    worker.List({});
    worker.Test(url);
    QElapsedTimer waited;
    waited.start();
    while (!(listed && tested) && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(listed && tested);
    expectMissing(*listed);
    expectMissing(*tested);

    const testing_cli::CliResult r =
        testing_cli::RunCli({QStringLiteral("library"), QStringLiteral("list"), QStringLiteral("--db"), url});
    EXPECT_EQ(r.exitCode, 4);
    expectMissing(r.err.trimmed());
}

// Two adds of the same files, one in the opposite order of the other, side by side: neither ever
// meets a deadlock (not even one the server breaks and a retry hides), every study is added by one
// of them and found unchanged by the other, and the library ends as one add alone leaves it.
TEST(ConcurrentAdds, TheSameFilesInOppositeOrdersNeverDeadlock) {
    QString error;
    PgServer* server = SharedServer(&error);
    ASSERT_NE(server, nullptr) << error.toStdString();
    QTemporaryDir dir;
    constexpr int kFiles = 80;
    const QStringList forward = CountFiles(dir, kFiles);
    QStringList backward = forward;
    std::reverse(backward.begin(), backward.end());
    auto rowsOf = [](CountLibrary& library) {
        std::vector<StudyRow> rows;
        EXPECT_TRUE(library.List({}, rows).ok());
        std::set<std::tuple<QString, QString, QString, QString, int64_t>> shown;
        for (const StudyRow& r : rows) shown.insert({r.unitSerial, r.start, r.stop, r.location, r.vehicles});
        return shown;
    };
    QTemporaryDir alone;
    CountLibrary reference;
    ASSERT_TRUE(reference.Open(Parsed(FreshLibraryUrl(Engine::Sqlite, alone, &error))).ok());
    ASSERT_EQ(AddFilesToLibrary(reference, forward, 2).failed, 0);
    const auto expected = rowsOf(reference);
    const qsizetype logBefore = server->LogText().size();

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const QString url = FreshLibraryUrl(Engine::Postgres, dir, &error);
        ASSERT_FALSE(url.isEmpty()) << error.toStdString();
        {
            CountLibrary create;
            ASSERT_TRUE(create.Open(Parsed(url)).ok());
        }
        AddSummary summaries[2];
        std::thread adders[2];
        for (int side = 0; side < 2; ++side)
            adders[side] = std::thread([&, side] {
                CountLibrary library;
                if (!library.Open(Parsed(url)).ok()) return;
                summaries[side] = AddFilesToLibrary(library, side == 0 ? forward : backward, 2);
            });
        for (std::thread& t : adders) t.join();
        for (const AddSummary& s : summaries) {
            ASSERT_EQ(static_cast<int>(s.files.size()), kFiles);
            for (const FileAddReport& report : s.files)
                EXPECT_TRUE(report.status.ok())
                    << report.path.toStdString() << ": " << report.status.message().toStdString();
        }
        EXPECT_EQ(summaries[0].added + summaries[1].added, 2 * kFiles);
        EXPECT_EQ(summaries[0].unchanged + summaries[1].unchanged, 2 * kFiles);
        CountLibrary library;
        ASSERT_TRUE(library.Open(Parsed(url)).ok());
        EXPECT_EQ(rowsOf(library), expected);
        std::vector<int64_t> incomplete;
        ASSERT_TRUE(library.IncompleteStudies(incomplete).ok());
        EXPECT_TRUE(incomplete.empty());
    }
    EXPECT_FALSE(server->LogText().mid(logBefore).contains(QStringLiteral("deadlock detected")))
        << server->LogText().mid(logBefore).toStdString();
}

}  // namespace
}  // namespace corvanta
