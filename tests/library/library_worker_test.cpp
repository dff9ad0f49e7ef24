// The library worker on both engines: every request answered by a signal through the caller's
// event loop (never during the call), adds reported file by file with the summary, searches,
// the long CSV written to a file (never over a study data file, never half), stored files given
// back, a stopped add leaving whole studies, and a PostgreSQL server that is not there named in
// plain words.

#include "library_worker.h"

#include "library_fixtures.h"
#include "library_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <functional>
#include <optional>

namespace corvanta {
namespace {

using namespace testing_library;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LibraryWorkerTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        QString error;
        url = FreshLibraryUrl(GetParam(), dir, &error);
        ASSERT_FALSE(url.isEmpty()) << error.toStdString();
        worker.SetUrl(url);
    }

    // Adds `paths` and waits for the summary; the progress seen goes to `progress`.
    AddSummary AddAndWait(const QStringList& paths, std::vector<std::pair<int, int>>* progress = nullptr) {
        std::optional<AddSummary> summary;
        QObject guard;
        QObject::connect(&worker, &LibraryWorker::addProgress, &guard,
                         [&](quint64, int done, int total, const FileAddReport&) {
                             if (progress) progress->push_back({done, total});
                         });
        QObject::connect(&worker, &LibraryWorker::added, &guard,
                         [&](quint64, const Status& status, const AddSummary& s) {
                             EXPECT_TRUE(status.ok()) << status.message().toStdString();
                             summary = s;
                         });
        worker.Add(paths, 2);
        EXPECT_TRUE(WaitFor([&] { return summary.has_value(); }));
        return summary.value_or(AddSummary{});
    }

    std::vector<StudyRow> ListAndWait(const StudyFilter& filter, QString* error = nullptr) {
        std::optional<std::vector<StudyRow>> rows;
        QObject guard;
        QObject::connect(&worker, &LibraryWorker::listed, &guard,
                         [&](quint64, const Status& status, const std::vector<StudyRow>& r) {
                             if (error) *error = status.message();
                             rows = r;
                         });
        worker.List(filter);
        EXPECT_TRUE(WaitFor([&] { return rows.has_value(); }));
        return rows.value_or(std::vector<StudyRow>{});
    }

    // Exports and waits: empty when written, else the error.
    QString ExportAndWait(const std::vector<int64_t>& ids, const QString& path, int interval = 15) {
        std::optional<QString> result;
        QObject guard;
        QObject::connect(&worker, &LibraryWorker::exported, &guard,
                         [&](quint64, const Status& status, const QString&) { result = status.message(); });
        LongCsvOptions options;
        options.intervalMinutes = interval;
        worker.ExportLongCsv(ids, options, path);
        EXPECT_TRUE(WaitFor([&] { return result.has_value(); }));
        return result.value_or(QStringLiteral("no answer"));
    }

    QString File(const QString& name, const CountFileSpec& spec) { return WriteCountFile(dir.filePath(name), spec); }

    QTemporaryDir dir;
    QString url;
    LibraryWorker worker;
};

TEST_P(LibraryWorkerTest, AnswersComeThroughTheEventLoopInRequestOrder) {
    {
        // Opening reads a library that is there; only an add makes one.
        LibraryUrl parsed;
        CountLibrary made;
        ASSERT_TRUE(ParseLibraryUrl(url, parsed).ok());
        ASSERT_TRUE(made.Open(parsed).ok());
    }
    std::vector<quint64> answered;
    bool openedOk = false;
    QObject::connect(&worker, &LibraryWorker::opened, [&](quint64 r, const Status& status) {
        EXPECT_TRUE(status.ok()) << status.message().toStdString();
        openedOk = status.ok();
        answered.push_back(r);
    });
    QObject::connect(&worker, &LibraryWorker::listed,
                     [&](quint64 r, const Status&, const std::vector<StudyRow>&) { answered.push_back(r); });
    bool idle = false;
    QObject::connect(&worker, &LibraryWorker::idle, [&] { idle = true; });
    const quint64 open = worker.Open();
    const quint64 list1 = worker.List({});
    const quint64 list2 = worker.List({QStringLiteral("Main")});
    // Nothing is answered during the calls: the caller goes on at once.
    EXPECT_TRUE(answered.empty());
    EXPECT_EQ(worker.Pending(), 3);
    EXPECT_LT(open, list1);
    EXPECT_LT(list1, list2);
    ASSERT_TRUE(WaitFor([&] { return idle; }));
    EXPECT_TRUE(openedOk);
    EXPECT_EQ(answered, (std::vector<quint64>{open, list1, list2}));
    EXPECT_EQ(worker.Pending(), 0);
}

TEST_P(LibraryWorkerTest, AddReportsEachFileThenTheSummaryAndSearchFindsThem) {
    const QString a = File(QStringLiteral("a.cvd"),
                           {QStringLiteral("QL-1"), QDate(2021, 5, 4), {QStringLiteral("Main St & 1st Ave")}});
    const QString b =
        File(QStringLiteral("b.cvd"), {QStringLiteral("QL-2"), QDate(2024, 3, 1), {QStringLiteral("Oak Rd")}});
    const QString broken = dir.filePath(QStringLiteral("broken.cvd"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a count");
    }
    std::vector<std::pair<int, int>> progress;
    const AddSummary summary = AddAndWait({a, broken, b}, &progress);
    EXPECT_EQ(summary.added, 4);
    EXPECT_EQ(summary.unchanged, 0);
    EXPECT_EQ(summary.failed, 1);
    ASSERT_EQ(summary.files.size(), 3u);
    EXPECT_FALSE(summary.files[1].status.ok());
    EXPECT_FALSE(summary.files[1].status.message().isEmpty());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    // The same files again: nothing added.
    const AddSummary again = AddAndWait({a, b});
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.unchanged, 4);

    struct Case {
        const char* name;
        StudyFilter filter;
        int rows;
    };
    const Case cases[] = {
        {"everything", {}, 4},
        {"part of a location, any case", {QStringLiteral("main st")}, 2},
        {"since a date", {{}, QStringLiteral("2022-01-01")}, 2},
        {"up to a date", {{}, {}, QStringLiteral("2021-05-04")}, 2},
        {"nothing", {QStringLiteral("Broadway")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListAndWait(c.filter).size(), static_cast<size_t>(c.rows));
    }
    QString error;
    StudyFilter bad;
    bad.from = QStringLiteral("yesterday");
    EXPECT_TRUE(ListAndWait(bad, &error).empty());
    EXPECT_TRUE(error.contains(QStringLiteral("yesterday"))) << error.toStdString();
    // A failed search does not spoil the next.
    EXPECT_EQ(ListAndWait({}).size(), 4u);
}

TEST_P(LibraryWorkerTest, LongCsvGoesToAFileAndNeverOverAStudyDataFile) {
    const QString a = File(QStringLiteral("a.cvd"), {});
    ASSERT_EQ(AddAndWait({a}).added, 2);
    const std::vector<StudyRow> rows = ListAndWait({});
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<int64_t> ids{rows[1].id, rows[0].id};

    const QString out = dir.filePath(QStringLiteral("counts.csv"));
    EXPECT_EQ(ExportAndWait(ids, out), QString());
    const QByteArray csv = ReadAll(out);
    EXPECT_TRUE(csv.startsWith(LongCsvHeader())) << csv.left(200).toStdString();
    EXPECT_GT(csv.count('\n'), 10);
    const QByteArray hourly = [&] {
        EXPECT_EQ(ExportAndWait(ids, out, 60), QString());
        return ReadAll(out);
    }();
    EXPECT_LT(hourly.size(), csv.size());

    struct Refusal {
        const char* name;
        std::vector<int64_t> ids;
        QString path;
        QString says;
    };
    const Refusal refusals[] = {
        {"onto a study data file", ids, a, QStringLiteral("study data file")},
        {"an unknown study", {999999}, out, QStringLiteral("999999")},
        {"no study chosen", {}, out, QStringLiteral("no study")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        const QByteArray before = ReadAll(r.path);
        const QString error = ExportAndWait(r.ids, r.path);
        EXPECT_TRUE(error.contains(r.says)) << error.toStdString();
        EXPECT_EQ(ReadAll(r.path), before);
    }
}

TEST_P(LibraryWorkerTest, StoredFileComesBackByteForByte) {
    CountFileSpec spec;
    spec.locations = {QStringLiteral("Elm St"), QStringLiteral("Oak Rd")};
    const QString a = File(QStringLiteral("two.cvd"), spec);
    ASSERT_EQ(AddAndWait({a}).added, 2);
    const std::vector<StudyRow> rows = ListAndWait({QStringLiteral("Oak")});
    ASSERT_EQ(rows.size(), 1u);

    std::optional<StoredFile> got;
    QString error;
    QObject::connect(&worker, &LibraryWorker::gotFile, [&](quint64, const Status& status, const StoredFile& f) {
        error = status.message();
        got = f;
    });
    worker.GetFile(rows[0].id);
    ASSERT_TRUE(WaitFor([&] { return got.has_value(); }));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(got->name, QStringLiteral("two.cvd"));
    EXPECT_EQ(got->bytes, ReadAll(a));
    EXPECT_EQ(got->studyInFile, 2);

    got.reset();
    worker.GetFile(987654);
    ASSERT_TRUE(WaitFor([&] { return got.has_value(); }));
    EXPECT_FALSE(error.isEmpty());
}

// Going away in the middle of an add stops it after the batch being written: the library opens
// afterwards and every study in it is whole. The files are many batches long (files go in by
// batches of up to 32), so the stop falls well before the end.
TEST_P(LibraryWorkerTest, DestroyedDuringAnAddLeavesWholeStudies) {
    constexpr int kFiles = 320;
    QStringList paths;
    for (int i = 0; i < kFiles; ++i) paths << File(QStringLiteral("f%1.cvd").arg(i), {QStringLiteral("QL-%1").arg(i)});
    {
        LibraryWorker busy;
        busy.SetUrl(url);
        int progressed = 0;
        QObject::connect(&busy, &LibraryWorker::addProgress, [&] { ++progressed; });
        busy.Add(paths, 2);
        ASSERT_TRUE(WaitFor([&] { return progressed > 0; }));
    }
    CountLibrary library;
    LibraryUrl parsed;
    ASSERT_TRUE(ParseLibraryUrl(url, parsed).ok());
    ASSERT_TRUE(library.Open(parsed).ok());
    EXPECT_LT(library.StudyCount(), 2 * kFiles);
    std::vector<int64_t> incomplete;
    ASSERT_TRUE(library.IncompleteStudies(incomplete).ok());
    EXPECT_TRUE(incomplete.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, LibraryWorkerTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// A PostgreSQL server that is not there: every request says so in plain words, and a test of the
// connection names the reason.
TEST(LibraryWorkerServerDown, SaysSoInPlainWords) {
    QTemporaryDir empty;
    struct Case {
        const char* name;
        QString url;
    };
    const Case cases[] = {
        {"socket folder without a server", QStringLiteral("postgresql://corvanta@/counts?host=%1").arg(empty.path())},
        {"TCP port nothing listens on", QStringLiteral("postgresql://corvanta@127.0.0.1:1/counts")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryWorker worker;
        worker.SetUrl(c.url);
        std::optional<QString> listError, testMessage, addError;
        bool testOk = true;
        QObject::connect(
            &worker, &LibraryWorker::listed,
            [&](quint64, const Status& status, const std::vector<StudyRow>&) { listError = status.message(); });
        QObject::connect(&worker, &LibraryWorker::tested, [&](quint64, bool ok, const QString& m) {
            testOk = ok;
            testMessage = m;
        });
        QObject::connect(&worker, &LibraryWorker::added,
                         [&](quint64, const Status& status, const AddSummary&) { addError = status.message(); });
        worker.List({});
        worker.Test(c.url);
        worker.Add({QStringLiteral("/nonexistent.cvd")});
        ASSERT_TRUE(WaitFor([&] { return listError && testMessage && addError; }, 30000));
        for (const QString& text : {*listError, *testMessage, *addError}) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("The library's database server"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("cannot be reached"))) << text.toStdString();
        }
        EXPECT_FALSE(testOk);
    }
}

TEST(LibraryWorkerPlainError, LeavesOtherMessagesAsTheyAre) {
    LibraryUrl sqlite;
    sqlite.engine = LibraryEngine::Sqlite;
    EXPECT_EQ(PlainLibraryError(sqlite, QStringLiteral("cannot open: No such file or directory")),
              QStringLiteral("cannot open: No such file or directory"));
    LibraryUrl pg;
    pg.engine = LibraryEngine::Postgres;
    const QString schema = QStringLiteral("cannot open the library x: it was made by a newer Corvanta");
    EXPECT_EQ(PlainLibraryError(pg, schema), schema);
}

}  // namespace
}  // namespace corvanta
