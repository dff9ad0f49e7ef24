// What the unit and its line can do to a download, end to end: corvanta-cli against the virtual
// unit on a pseudo-terminal, one row per fault. Every download ends byte-identical, or is ended
// and reported with exit 3 and nothing written, within its limits; none hangs.

#include "cli_runner.h"
#include "pty_unit.h"
#include "study_file.h"
#include "unit_health_check.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

enum class Outcome { ByteIdentical, NothingWritten };

struct FaultCase {
    const char* what;
    std::function<void(sim::UnitOptions&)> fault;
    // Done to the running unit before the tool starts, and while it downloads (given the port
    // name the tool was given); may be empty.
    std::function<void(sim::PtyUnit&)> atStart;
    std::function<void(sim::PtyUnit&, const QString& port)> during;
    Outcome outcome;
    const char* message;            // a part of standard error
    int limitMs;                    // the run ends within this
    const char* giveUpAfter = "3";  // seconds of silence before the tool gives up
};

struct FaultRun {
    std::unique_ptr<sim::PtyUnit> unit;
    QString port;
    QByteArray expected;
    CliResult result;
    qint64 elapsedMs = 0;
};

// Waits (at most 30 s) until the unit has served `blocks` data pages.
void AfterBlocks(sim::PtyUnit& unit, int blocks) {
    QDeadlineTimer deadline(30000);
    while (unit.Counters().blocksServed < blocks && !deadline.hasExpired()) QThread::msleep(5);
}

TEST(UnitFaultMatrix, EveryDownloadEndsByteIdenticalOrReported) {
    const auto drop = [](double percent) { return [percent](sim::UnitOptions& o) { o.dropPercent = percent; }; };
    const FaultCase cases[] = {
        {"1% of replies lose a byte", drop(1), {}, {}, Outcome::ByteIdentical, "Download complete!", 60000},
        {"5% of replies lose a byte", drop(5), {}, {}, Outcome::ByteIdentical, "Download complete!", 60000},
        {"20% of replies lose a byte", drop(20), {}, {}, Outcome::ByteIdentical, "Download complete!", 90000},
        {"5% of replies with a changed byte",
         [](sim::UnitOptions& o) { o.corruptPercent = 5; },
         {},
         {},
         Outcome::ByteIdentical,
         "Download complete!",
         60000},
        {"switched off mid-download and on again",
         [](sim::UnitOptions& o) {
             o.offAfterPages = 10;
             o.offSeconds = 3;
         },
         {},
         {},
         Outcome::ByteIdentical,
         "Unit not responding, retrying... (Abort to stop)",
         60000,
         "20"},
        {"switched off for good mid-download",
         [](sim::UnitOptions& o) {
             o.offAfterPages = 10;
             o.offSeconds = 3600;
         },
         {},
         {},
         Outcome::NothingWritten,
         "has not answered for 3 s",
         30000},
        {"comes back as another unit",
         [](sim::UnitOptions& o) {
             o.offAfterPages = 10;
             o.offSeconds = 1;
             o.comesBackAs = "QL24-02946";
         },
         {},
         {},
         Outcome::NothingWritten,
         "unit QL24-01873 was replaced by unit QL24-02946",
         30000,
         "20"},
        {"never answers",
         {},
         [](sim::PtyUnit& u) { u.SwitchOff(); },
         {},
         Outcome::NothingWritten,
         "no unit answers on",
         30000},
        // Paced like a real line (about 3 s for the whole download), so that the port goes while
        // pages are still coming however slowly the machine runs the watching thread.
        {"the port vanishes mid-download",
         [](sim::UnitOptions& o) {
             o.pace = true;
             o.latencyMs = 16;
         },
         {},
         [](sim::PtyUnit& u, const QString& port) {
             AfterBlocks(u, 10);
             QFile::remove(port);
             u.Stop();
         },
         Outcome::NothingWritten,
         "or its adapter is gone and has not come back for 3 s",
         30000},
    };

    // The rows run side by side: most of their time is spent waiting on the line.
    std::vector<FaultRun> runs(std::size(cases));
    QTemporaryDir dir;
    QTemporaryDir links;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FaultCase& c = cases[i];
        FaultRun& run = runs[i];
        sim::UnitOptions options;
        options.seed = static_cast<uint32_t>(i + 1);
        if (c.fault) c.fault(options);
        run.unit = std::make_unique<sim::PtyUnit>(options);
        run.unit->LoadSampleStudies();
        run.expected = run.unit->ExpectedRawImage();
        const Status started = run.unit->Start();
        ASSERT_TRUE(started.ok()) << started.message().toStdString();
        if (c.atStart) c.atStart(*run.unit);
        // The tool is given a link of the test's own: a closed pseudo-terminal's number goes to the
        // next one opened (another test's unit, with the same serial), so a port reopened by its
        // /dev/pts name could reach that unit; the link goes with the unit.
        run.port = links.filePath(QStringLiteral("port%1").arg(i));
        ASSERT_TRUE(QFile::link(run.unit->PortName(), run.port));
        const QStringList args{"download",
                               "--port",
                               run.port,
                               "--raw",
                               dir.filePath(QStringLiteral("unit%1.raw").arg(i)),
                               "--give-up-after",
                               QString::fromLatin1(c.giveUpAfter)};
        threads.emplace_back([&run, args, limit = c.limitMs] {
            QElapsedTimer timer;
            timer.start();
            run.result = RunCli(args, limit + 30000);
            run.elapsedMs = timer.elapsed();
        });
        if (c.during) threads.emplace_back([&c, &run] { c.during(*run.unit, run.port); });
    }
    for (std::thread& t : threads) t.join();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FaultCase& c = cases[i];
        const FaultRun& run = runs[i];
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("unit%1.raw").arg(i));
        EXPECT_LT(run.elapsedMs, c.limitMs);
        EXPECT_TRUE(run.result.err.contains(QLatin1String(c.message))) << run.result.err.toStdString();
        if (c.outcome == Outcome::ByteIdentical) {
            EXPECT_EQ(run.result.exitCode, 0) << run.result.err.toStdString();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), run.expected);
        } else {
            EXPECT_EQ(run.result.exitCode, 3) << run.result.err.toStdString();
            EXPECT_FALSE(QFile::exists(path));
        }
    }
    // Nothing but the finished downloads was left in the folder.
    int identical = 0;
    for (const FaultCase& c : cases) identical += c.outcome == Outcome::ByteIdentical;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), identical);
}

// The identity bytes carry no checksum: on a line that changes bytes of the replies, the unit's
// serial number, unit ID and timeout still come out exact (each byte confirmed by a second read),
// and the study data file never receives a damaged serial number. The health counters are such
// bytes too: each comes out exact or marked unconfirmed, in the text as in JSON.
TEST(UnitFaultMatrix, TheIdentityComesOutExactOnANoisyLine) {
    struct NoiseCase {
        double corruptPercent;
        uint32_t seed;
    };
    std::vector<NoiseCase> cases;
    for (double percent : {5.0, 10.0, 20.0})
        for (uint32_t seed : {11u, 12u, 13u}) cases.push_back({percent, seed});

    struct NoiseRun {
        std::unique_ptr<sim::PtyUnit> unit;
        CliResult info;
        CliResult text;
        CliResult download;
    };
    std::vector<NoiseRun> runs(cases.size());
    QTemporaryDir dir;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        sim::UnitOptions options;
        options.corruptPercent = cases[i].corruptPercent;
        options.seed = cases[i].seed;
        options.unitId = "Elm St & Oak Ave";
        options.timeoutMinutes = 15;
        NoiseRun& run = runs[i];
        run.unit = std::make_unique<sim::PtyUnit>(options);
        run.unit->LoadSampleStudies();
        const Status started = run.unit->Start();
        ASSERT_TRUE(started.ok()) << started.message().toStdString();
        const QString port = run.unit->PortName();
        const QString path = dir.filePath(QStringLiteral("noisy%1.cvd").arg(i));
        threads.emplace_back([&run, port, path] {
            run.info = RunCli({"unit", "--port", port, "info", "--json"}, 90000);
            run.text = RunCli({"unit", "--port", port, "info"}, 90000);
            run.download = RunCli({"download", "--port", port, "-o", path}, 120000);
        });
    }
    for (std::thread& t : threads) t.join();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].corruptPercent << "% seed " << cases[i].seed);
        const NoiseRun& run = runs[i];
        EXPECT_GT(run.unit->Counters().repliesCorrupted, 0);
        ASSERT_EQ(run.info.exitCode, 0) << run.info.err.toStdString();
        const QJsonObject info = QJsonDocument::fromJson(run.info.out.toUtf8()).object();
        EXPECT_EQ(info.value("serialNumber").toString(), "QL24-01873");
        EXPECT_EQ(info.value("unitId").toString(), "Elm St & Oak Ave");
        EXPECT_EQ(info.value("timeout").toString(), "15 Minutes");
        EXPECT_EQ(info.value("timeoutMinutes").toInt(), 15);
        ASSERT_TRUE(info.value("health").isObject());
        EXPECT_EQ(testing_health::HealthJsonProblems(info.value("health").toObject(), run.unit->Unit())
                      .join("; ")
                      .toStdString(),
                  "");
        ASSERT_EQ(run.text.exitCode, 0) << run.text.err.toStdString();
        EXPECT_TRUE(run.text.out.contains(QRegularExpression("Serial number: +QL24-01873\n")))
            << run.text.out.toStdString();
        EXPECT_EQ(testing_health::HealthTextProblems(run.text.out, run.unit->Unit()).join("; ").toStdString(), "")
            << run.text.out.toStdString();

        ASSERT_EQ(run.download.exitCode, 0) << run.download.err.toStdString();
        UnitData saved;
        const ReadResult read =
            ReadStudyFile(dir.filePath(QStringLiteral("noisy%1.cvd").arg(i)), StudyFileContext{}, saved);
        ASSERT_EQ(read.status.code(), StatusCode::kOk);
        EXPECT_STREQ(saved.unitInfo.serialNumber, "QL24-01873");
        EXPECT_STREQ(saved.unitInfo.unitId, "Elm St & Oak Ave");
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.rawImage.data()), qsizetype(read.rawImage.size())),
                  run.unit->ExpectedRawImage());
    }
}

// A unit unplugged just as an operation reaches it: the command never runs and never answers.
// The tool says that the operation failed (exit 3) instead of reporting it done, within a few
// seconds; a reset that never ran has erased nothing.
TEST(UnitFaultMatrix, AnOperationCutOffByAnUnpluggedUnitIsReportedAsFailed) {
    struct OperationCase {
        const char* what;
        char command;
        QStringList args;  // after "unit --port NAME"
        const char* message;
    };
    const OperationCase cases[] = {
        {"unplugged during a reset", 'Z', {"reset"}, "the unit did not accept the reset"},
        {"unplugged while the clock is set", 'D', {"set-clock"}, "the unit did not accept the clock"},
        {"unplugged while the unit ID is written", 'E', {"set-id", "Main St"}, "writing the unit ID failed"},
        {"unplugged while the timeout is written", 'E', {"set-timeout", "30"}, "writing the timeout failed"},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim::PtyUnit unit(sim::UnitOptions{});
        unit.LoadSampleStudies();
        const QByteArray recorded = unit.ExpectedRawImage();
        const Status started = unit.Start();
        ASSERT_TRUE(started.ok()) << started.message().toStdString();
        sim::Faults faults;
        faults.offAtCommand = c.command;
        unit.SetFaults(faults);

        QElapsedTimer timer;
        timer.start();
        const CliResult r = RunCli(QStringList{"unit", "--port", unit.PortName()} + c.args, 60000);
        EXPECT_LT(timer.elapsed(), 20000);
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_EQ(unit.Counters().commands[c.command], 1) << "the command reached the unit once";
        EXPECT_EQ(unit.ExpectedRawImage(), recorded);
    }
}

// Every command that needs the unit ends with exit 3 and the port named when no unit answers
// there, before it does anything else.
TEST(UnitFaultMatrix, EveryUnitCommandEndsWithExit3WhenNoUnitAnswers) {
    sim::PtyUnit unit(sim::UnitOptions{});
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    unit.SwitchOff();
    const QString port = unit.PortName();
    const QStringList commands[] = {
        {"unit", "--port", port, "info", "--json"},
        {"unit", "--port", port, "set-clock"},
        {"unit", "--port", port, "set-timeout", "30"},
        {"upgrade", "--port", port, "--force"},
    };
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliResult r = RunCli(args, 60000);
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("corvanta-cli: no unit answers on %1").arg(port)))
            << r.err.toStdString();
        EXPECT_EQ(unit.Counters().commands['E'], 0) << "nothing was written";
    }
}

}  // namespace
}  // namespace corvanta
