// corvanta-cli end to end: the program runs against the virtual unit on a pseudo-terminal; exit
// codes, outputs, the unit's state afterwards, the raw file, Ctrl-C during a download, and the
// firmware upgrade: which units it programs and how a run that ends in the loader stops.

#include "cli_runner.h"
#include "firmware.h"
#include "hex_image.h"
#include "pty_unit.h"
#include "serial_link.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

// The sample studies are loaded before the unit is switched on, as a unit's memory is filled
// before it is plugged in: nothing changes under the unit's own thread.
enum class Samples { None, Loaded };

struct SimFixture {
    sim::PtyUnit unit;
    QString port;
    explicit SimFixture(sim::UnitOptions options = {}, Samples samples = Samples::None) : unit(options) {
        if (samples == Samples::Loaded) unit.LoadSampleStudies();
        const Status started = unit.Start();
        EXPECT_TRUE(started.ok()) << started.message().toStdString();
        port = unit.PortName();
    }
};

TEST(CliEndToEnd, UsageAndInputErrors) {
    struct Case {
        QStringList args;
        int exitCode;
    };
    const Case cases[] = {
        {{}, 1},
        {{"frobnicate"}, 1},
        {{"unit", "info"}, 1},    // no --port
        {{"unit", "--port"}, 1},  // option without its value
        {{"unit", "--port", "/dev/null", "--bogus", "info"}, 1},
        {{"unit", "--port", "/dev/null", "dance"}, 1},
        {{"unit", "--port", "/dev/null", "set-clock", "--json"}, 1},
        {{"download", "--port", "/dev/null"}, 1},  // no --raw
        {{"unit", "--port", "/dev/null", "set-timeout", "7"}, 2},
        {{"unit", "--port", "/dev/null", "set-timeout", "abc"}, 2},
        {{"unit", "--port", "/dev/null", "set-id", QString(33, QLatin1Char('x'))}, 2},
        {{"unit", "--port", "/dev/null", "set-id", QStringLiteral("\u4e2d")}, 2},  // not in Windows-1252
        {{"download", "--port", "/dev/null", "--raw", "/nonexistent-dir/x.raw"}, 2},
        {{"download", "--port", "/dev/null", "--raw", "x.raw", "--give-up-after", "soon"}, 2},
        {{"download", "--port", "/dev/null", "--raw", "x.raw", "--give-up-after", "-5"}, 2},
        {{"download", "--port", "/dev/null", "--raw", "/tmp"}, 2},                              // a folder
        {{"download", "--port", "/dev/null", "-o", "x.cvd", "--split", "/dev/null/parts"}, 2},  // no folder
        {{"unit", "--port", "/dev/corvanta-no-such-port", "info"}, 3},
        {{"unit", "--port", "", "info"}, 3},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << c.args.join(' ').toStdString();
    }
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("download --port NAME --raw FILE"));
}

TEST(CliEndToEnd, InfoAsTextAndJson) {
    sim::UnitOptions options;
    options.unitId = "Main & 5th";
    options.timeoutMinutes = 120;
    SimFixture sim(options, Samples::Loaded);
    const CliResult text = RunCli({"unit", "--port", sim.port, "info"});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QRegularExpression("Model: +Quadrelite-18\n"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QRegularExpression("Firmware: +V3.08\n")));
    EXPECT_TRUE(text.out.contains(QRegularExpression("Serial number: +QL24-01873\n")));
    EXPECT_TRUE(text.out.contains(QRegularExpression("Unit ID: +Main & 5th\n")));
    EXPECT_TRUE(text.out.contains(QRegularExpression("Timeout: +2 Hours\n")));
    EXPECT_TRUE(text.out.contains("Button #18: "));
    EXPECT_TRUE(text.out.contains("Reset Counter: "));

    const CliResult json = RunCli({"unit", "--port", sim.port, "info", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    const sim::UnitStatus status = sim.unit.CurrentStatus();
    EXPECT_EQ(o["serialNumber"].toString(), "QL24-01873");
    EXPECT_EQ(o["unitId"].toString(), "Main & 5th");
    EXPECT_EQ(o["buttonCount"].toInt(), 18);
    EXPECT_EQ(o["fullPages"].toInt(), status.fullPages);
    EXPECT_EQ(o["lastPageBytes"].toInt(), status.lastPageBytes);
    EXPECT_EQ(o["usedBytes"].toInteger(), sim.unit.ExpectedRawImage().size());
    EXPECT_EQ(o["timeoutMinutes"].toInt(), 120);
    EXPECT_TRUE(o["health"].isObject());
    EXPECT_FALSE(o["recoveryMode"].toBool());
}

TEST(CliEndToEnd, ChangesTheUnit) {
    SimFixture sim({}, Samples::Loaded);
    CliResult r = RunCli({"unit", "--port", sim.port, "set-id", "  Café & 5th  "});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QByteArray id;
    for (int a = 10; a < 42; ++a) id.append(char(sim.unit.Unit().EepromByte(a)));
    EXPECT_EQ(id, QByteArray("Caf\xE9 & 5th") + QByteArray(32 - 10, '\0'));

    r = RunCli({"unit", "--port", sim.port, "set-timeout", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(sim.unit.Unit().EepromByte(58), 0);
    EXPECT_TRUE(r.out.contains("No Timeout"));

    sim.unit.Unit().SetClock(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    r = RunCli({"unit", "--port", sim.port, "set-clock"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime unitClock = sim.unit.CurrentStatus().clock;
    EXPECT_LT(std::abs(QDateTime(now.date(), now.time(), Qt::UTC).secsTo(unitClock)), 5)
        << unitClock.toString().toStdString();

    ASSERT_GT(sim.unit.CurrentStatus().fullPages, 0);
    r = RunCli({"unit", "--port", sim.port, "reset"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(sim.unit.CurrentStatus().fullPages, 0);
    EXPECT_EQ(sim.unit.CurrentStatus().lastPageBytes, 0);
    EXPECT_EQ(sim.unit.Unit().CommandCount('Z'), 1);
}

TEST(CliEndToEnd, RawDownloadIsByteIdentical) {
    for (double corrupt : {0.0, 10.0}) {
        sim::UnitOptions options;
        options.corruptPercent = corrupt;
        options.dropPercent = corrupt / 2;
        SimFixture sim(options, Samples::Loaded);
        QTemporaryDir dir;
        const QString path = dir.filePath("unit.raw");
        const CliResult r = RunCli({"download", "--port", sim.port, "--raw", path});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), sim.unit.ExpectedRawImage()) << corrupt;
        EXPECT_TRUE(r.err.contains("Download complete!")) << r.err.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"unit.raw"});  // no temporary left
    }
}

// The files the process `pid` has open under `folder` (unnamed temporary files included).
QStringList OpenFilesUnder(qint64 pid, const QString& folder) {
    QStringList found;
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n =
            ::readlink(QFile::encodeName(fdFolder + QLatin1Char('/') + fd).constData(), target, sizeof target - 1);
        if (n <= 0) continue;
        const QString path = QFile::decodeName(QByteArray(target, static_cast<int>(n)));
        if (path.startsWith(folder + QLatin1Char('/'))) found.append(path);
    }
    return found;
}

// A line that loses a fifth of the unit's replies: connecting retries each exchange as the
// download does, so the tool connects on every seed and the download is byte-identical.
TEST(CliEndToEnd, ConnectsThroughAFifthOfRepliesLost) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        sim::UnitOptions options;
        options.dropPercent = 20;
        options.seed = seed;
        SimFixture sim(options, Samples::Loaded);
        QTemporaryDir dir;
        const QString path = dir.filePath("unit.raw");
        const CliResult r = RunCli({"download", "--port", sim.port, "--raw", path});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), sim.unit.ExpectedRawImage());
        EXPECT_GT(sim.unit.Counters().repliesDropped, 0);
    }
}

// Ctrl-C, SIGTERM and SIGHUP during the retries of a unit switched off: the download stops with
// exit 3, the earlier file (which --overwrite would have replaced) stays as it was, and no file of the download was
// ever opened (where a file system has no unnamed temporary files, one would have been left behind).
TEST(CliEndToEnd, InterruptAbortsADownloadWithoutTouchingTheFile) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        sim::UnitOptions options;
        options.offAfterPages = 10;
        options.offSeconds = 3600;  // does not come back
        SimFixture sim(options, Samples::Loaded);
        QTemporaryDir dir;
        const QString path = dir.filePath("unit.raw");
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("earlier download");
        }
        QProcess p;
        p.start(QStringLiteral(CORVANTA_CLI), {"download", "--port", sim.port, "--raw", path, "--overwrite"});
        ASSERT_TRUE(p.waitForStarted());
        // Wait until the unit has gone silent and the download's retries have reached a wake pulse
        // (its 1,502 characters fall on the switched-off unit), so the signal lands in the retries.
        const auto retrying = [&] {
            const sim::UnitCounters c = sim.unit.Counters();
            return c.blocksServed >= 10 && c.bytesIgnored >= SerialLink::kWakeCharacters;
        };
        QDeadlineTimer deadline(30000);
        while (!retrying() && !deadline.hasExpired()) QThread::msleep(10);
        ASSERT_TRUE(retrying()) << "blocks served " << sim.unit.Counters().blocksServed;
        EXPECT_EQ(OpenFilesUnder(p.processId(), dir.path()).join(", ").toStdString(), "");
        ::kill(static_cast<pid_t>(p.processId()), signalNumber);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 3);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains("Download aborted at block #")) << err.toStdString();
        EXPECT_TRUE(err.contains("nothing was written")) << err.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("earlier download"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"unit.raw"});
    }
}

// A unit switched off for good mid-download: the tool gives up after --give-up-after seconds
// without any data, exit 3, and leaves the earlier file (given up to --overwrite) as it was.
TEST(CliEndToEnd, DownloadGivesUpOnAUnitSwitchedOffForGood) {
    sim::UnitOptions options;
    options.offAfterPages = 10;
    options.offSeconds = 3600;  // does not come back
    SimFixture sim(options, Samples::Loaded);
    QTemporaryDir dir;
    const QString path = dir.filePath("unit.raw");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier download");
    }
    QElapsedTimer timer;
    timer.start();
    const CliResult r =
        RunCli({"download", "--port", sim.port, "--raw", path, "--give-up-after", "2", "--overwrite"}, 30000);
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_TRUE(r.err.contains("Unit not answering, download given up at block #11!")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("has not answered for 2 s")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("nothing was written")) << r.err.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier download"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"unit.raw"});
}

// A disk that fills up while the download is saved: the message names the cause, and nothing but
// what was there before is left. The small disk is a tmpfs mounted in a mount namespace of the
// test's own; where the system does not allow one, the test is skipped.
TEST(CliEndToEnd, FullDiskIsNamed) {
    SimFixture sim({}, Samples::Loaded);
    QTemporaryDir dir;
    for (const char* option : {"--raw", "-o"}) {
        SCOPED_TRACE(option);
        const QString disk = dir.filePath(QStringLiteral("disk%1").arg(option));
        ASSERT_TRUE(QDir().mkpath(disk));
        // 64 KiB with 52 KiB taken: the save can begin but not end.
        const QString script = QStringLiteral(
            "disk=$1; shift; mount -t tmpfs -o size=64k corvanta-test \"$disk\" || exit 77; "
            "head -c 53248 /dev/zero > \"$disk/filler\" || exit 77; \"$@\"; code=$?; "
            "ls -A \"$disk\" >&2; exit $code");
        QProcess p;
        p.start(QStringLiteral("unshare"),
                {"-rm", "sh", "-c", script, "sh", disk, QStringLiteral(CORVANTA_CLI), "download", "--port", sim.port,
                 QString::fromLatin1(option), disk + "/count.data"});
        ASSERT_TRUE(p.waitForStarted(5000));
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (p.exitCode() == 77 || err.startsWith("unshare:"))
            GTEST_SKIP() << "no tmpfs in a mount namespace here: " << err.toStdString();
        EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("cannot write %1/count.data: No space left on device").arg(disk)))
            << err.toStdString();
        EXPECT_TRUE(err.endsWith("filler\n")) << err.toStdString();  // the listing: nothing else was left
    }
}

// A port the user may not open is named as such, with the group that may: the pseudo-terminal
// is made unreadable to the tool (run as nobody when the tests run as root).
TEST(CliEndToEnd, PortWithoutPermissionNamesTheGroup) {
    SimFixture sim;
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(sim.port).constData(), &info), 0);
    // The port's own group; a port of the group root (no group to join) is named with dialout.
    const group* g = info.st_gid == 0 ? nullptr : ::getgrgid(info.st_gid);
    const QString groupName = g ? QString::fromLocal8Bit(g->gr_name) : QStringLiteral("dialout");
    const bool asRoot = ::geteuid() == 0;
    if (!asRoot) {
        ASSERT_EQ(::chmod(QFile::encodeName(sim.port).constData(), 0), 0);
    }

    QProcess p;
    if (asRoot)
        p.setChildProcessModifier([] {
            // nobody, in no group that may open the port
            const gid_t groups[] = {65534};
            if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        });
    p.start(QStringLiteral(CORVANTA_CLI), {"unit", "--port", sim.port, "info"});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(p.waitForFinished(30000));
    if (!asRoot) ::chmod(QFile::encodeName(sim.port).constData(), info.st_mode & 07777);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 3) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("cannot open port %1: permission denied").arg(sim.port)))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("usermod -aG %1 ").arg(groupName))) << err.toStdString();
    EXPECT_EQ(sim.unit.Counters().bytesReceived, 0);  // nothing reached the unit
}

// The command programs the units the window offers an upgrade to, every unit in recovery mode,
// and with --force any unit an image fits; every other unit is told why and left alone. A unit
// holding counts (not in recovery mode) is programmed only with --erase-data: without it the
// command says how much the unit holds and to download it first. The cases run side by side
// (each programming takes about half a minute of loader time-outs).
TEST(CliEndToEnd, UpgradeFollowsTheWindowsOfferRulesAndKeepsTheUnitsData) {
    struct Case {
        const char* what;
        const char* model;
        const char* firmware;
        int buttons;
        Samples data;
        QStringList flags;
        int exitCode;
        const char* firmwareAfter;  // programmed to this, or nullptr: nothing sent
        const char* says;           // on standard error
        bool saysHowMuch = false;   // the refusal names the amount of data held
    };
    const Case cases[] = {
        {"older, holding data",
         "Quadrelite",
         "V3.02",
         14,
         Samples::Loaded,
         {},
         2,
         nullptr,
         "bytes of count data, which programming would erase. Download them first",
         true},
        {"older, holding data, --erase-data",
         "Quadrelite",
         "V3.02",
         14,
         Samples::Loaded,
         {"--erase-data"},
         0,
         "V3.04",
         "programming quadrelite_g3_b14_v304.hex"},
        {"older, no data",
         "Quadrelite",
         "V3.02",
         14,
         Samples::None,
         {},
         0,
         "V3.04",
         "programming quadrelite_g3_b14_v304.hex"},
        {"equal",
         "Quadrelite",
         "V3.04",
         18,
         Samples::Loaded,
         {},
         2,
         nullptr,
         "The unit's firmware V3.04 is already the carried version; nothing was programmed.\n"
         "Add --force to program it anyway"},
        {"newer",
         "Quadrelite",
         "V3.05",
         18,
         Samples::Loaded,
         {},
         2,
         nullptr,
         "The unit's firmware V3.05 is newer than the carried V3.04; nothing was programmed.\n"},
        // (Firmware before 3.04 does not report its button count: such a unit counts as 14 buttons.)
        {"other button count",
         "Quadrelite",
         "V3.05",
         16,
         Samples::Loaded,
         {},
         2,
         nullptr,
         "The carried firmware V3.04 is for units with 14 or 18 buttons, but the unit (firmware V3.05) has 16; "
         "nothing was programmed.\n"},
        {"no image for generation 4",
         "Quadrelite",
         "V4.00",
         18,
         Samples::Loaded,
         {},
         2,
         nullptr,
         "No firmware is carried for units with firmware V4.00; nothing was programmed.\n"},
        {"recovery, newer, holding data",
         "Recovery",
         "V3.05",
         18,
         Samples::Loaded,
         {},
         0,
         "V3.04",
         "Unit in Recovery Mode... upgrade forced.\nUnit firmware V3.05; programming quadrelite_g3_b18_v304.hex"},
        {"recovery, no image",
         "Recovery",
         "V4.00",
         18,
         Samples::Loaded,
         {},
         2,
         nullptr,
         "Unit in Recovery Mode... upgrade forced.\nNo firmware is carried for units with firmware V4.00; "
         "nothing was programmed.\n"},
        {"--force, newer, holding data",
         "Quadrelite",
         "V3.05",
         18,
         Samples::Loaded,
         {"--force"},
         2,
         nullptr,
         "then run the upgrade again with --erase-data; nothing was programmed.\n",
         true},
        {"--force --erase-data, newer",
         "Quadrelite",
         "V3.05",
         18,
         Samples::Loaded,
         {"--force", "--erase-data"},
         0,
         "V3.04",
         "programming quadrelite_g3_b18_v304.hex"},
        {"--force, no image",
         "Quadrelite",
         "V3.05",
         16,
         Samples::Loaded,
         {"--force", "--erase-data"},
         2,
         nullptr,
         "has 16; nothing was programmed.\n"},
    };
    std::vector<std::unique_ptr<SimFixture>> sims;
    std::vector<QByteArray> recorded;  // the data each unit held before
    // The units are programmed side by side; joined threads (rather than futures) keep the
    // hand-over of the results visible to ThreadSanitizer.
    std::vector<CliResult> results(std::size(cases));
    std::vector<std::thread> runs;
    for (const Case& c : cases) {
        sim::UnitOptions options;
        options.model = c.model;
        options.firmwareVersion = c.firmware;
        options.buttonCount = c.buttons;
        sims.push_back(std::make_unique<SimFixture>(options, c.data));
        recorded.push_back(sims.back()->unit.ExpectedRawImage());
        QStringList args{"upgrade", "--port", sims.back()->port};
        args << c.flags;
        runs.emplace_back([args, &result = results[runs.size()]] { result = RunCli(args, 180000); });
    }
    for (std::thread& run : runs) run.join();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const CliResult& r = results[i];
        sim::PtyUnit& unit = sims[i]->unit;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << c.what << "\n" << r.err.toStdString();
        if (c.saysHowMuch) {
            ASSERT_GT(recorded[i].size(), 0) << c.what;
            EXPECT_TRUE(r.err.contains(QStringLiteral("The unit holds %1 bytes of count data").arg(recorded[i].size())))
                << c.what << "\n"
                << r.err.toStdString();
        }
        // A unit in recovery mode is announced before anything else is said.
        EXPECT_EQ(r.err.startsWith(QLatin1String("Unit in Recovery Mode... upgrade forced.\n")),
                  std::strcmp(c.model, "Recovery") == 0)
            << c.what << "\n"
            << r.err.toStdString();
        if (c.firmwareAfter) {
            EXPECT_TRUE(r.out.contains(QStringLiteral("Firmware now %1 (was %2)").arg(c.firmwareAfter, c.firmware)))
                << c.what << "\n"
                << r.out.toStdString();
            EXPECT_EQ(unit.CurrentStatus().firmwareVersion, c.firmwareAfter) << c.what;
            EXPECT_EQ(unit.CurrentStatus().buttonCount, c.buttons) << c.what;
            EXPECT_EQ(unit.CurrentStatus().model, "Quadrelite") << c.what;
            EXPECT_EQ(unit.Counters().firmwareBlocksRejected, 0) << c.what;
        } else {
            EXPECT_TRUE(r.out.isEmpty()) << c.what;
            EXPECT_EQ(unit.CurrentStatus().firmwareVersion, c.firmware) << c.what;
            EXPECT_EQ(unit.Unit().CommandCount('('), 0) << c.what;
            EXPECT_EQ(unit.Unit().CommandCount('B'), 0) << c.what;
            EXPECT_EQ(unit.ExpectedRawImage(), recorded[i]) << c.what << ": the data are kept";
        }
    }
}

// A unit that never acknowledges leaving its loader is still in it: the command stops there,
// sends it nothing more (no status reads) and says that it must be reset.
TEST(CliEndToEnd, UpgradeEndingInTheLoaderSendsNothingMore) {
    sim::UnitOptions options;
    options.firmwareVersion = "V3.02";
    options.buttonCount = 14;
    options.loaderStuck = true;
    SimFixture sim(options, Samples::Loaded);
    const CliResult r = RunCli({"upgrade", "--port", sim.port, "--erase-data"}, 120000);
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Upgrade complete.  Unit needs to be reset before use (3)!\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the unit must be reset before use")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(sim.unit.CurrentStatus().inLoader);
    FirmwareImage image;
    const QByteArray text = CarriedImageText(CarriedImage::Gen3Buttons14);
    ASSERT_TRUE(ParseHexImage(text.constData(), static_cast<std::size_t>(text.size()), image).ok());
    EXPECT_EQ(sim.unit.Counters().firmwareBlocksWritten, image.blocksUsed);
    // Ten attempts to leave and one more; one status read when connecting and one loader check
    // after each ">B", and nothing after the last ">R".
    EXPECT_EQ(sim.unit.Unit().CommandCount('R'), 11);
    EXPECT_EQ(sim.unit.Unit().CommandCount('S'), sim.unit.Unit().CommandCount('B') + 1);
    EXPECT_EQ(sim.unit.Unit().CommandCount('Z'), 0);
    EXPECT_EQ(sim.unit.Unit().CommandCount('D'), 0);
    EXPECT_EQ(sim.unit.Unit().CommandCount(')'), 0);
}

}  // namespace
}  // namespace corvanta
