// corvanta-cli end to end: the program runs against the virtual unit on a pseudo-terminal; exit
// codes, outputs, the unit's state afterwards, the raw file, Ctrl-C during a download and the
// firmware upgrade to the carried image.

#include "cli_runner.h"
#include "pty_unit.h"
#include "serial_link.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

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
        QString error;
        EXPECT_TRUE(unit.Start(&error)) << error.toStdString();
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
        {{"unit", "info"}, 1},                                   // no --port
        {{"unit", "--port"}, 1},                                 // option without its value
        {{"unit", "--port", "/dev/null", "--bogus", "info"}, 1},
        {{"unit", "--port", "/dev/null", "dance"}, 1},
        {{"unit", "--port", "/dev/null", "set-clock", "--json"}, 1},
        {{"download", "--port", "/dev/null"}, 1},                // no --raw
        {{"unit", "--port", "/dev/null", "set-timeout", "7"}, 2},
        {{"unit", "--port", "/dev/null", "set-timeout", "abc"}, 2},
        {{"unit", "--port", "/dev/null", "set-id", QString(33, QLatin1Char('x'))}, 2},
        {{"unit", "--port", "/dev/null", "set-id", QStringLiteral("\u4e2d")}, 2},  // not in Windows-1252
        {{"download", "--port", "/dev/null", "--raw", "/nonexistent-dir/x.raw"}, 2},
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
    const sim::UnitStatus status = sim.unit.Status();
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
    const QDateTime unitClock = sim.unit.Status().clock;
    EXPECT_LT(std::abs(QDateTime(now.date(), now.time(), Qt::UTC).secsTo(unitClock)), 5) << unitClock.toString().toStdString();

    ASSERT_GT(sim.unit.Status().fullPages, 0);
    r = RunCli({"unit", "--port", sim.port, "reset"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(sim.unit.Status().fullPages, 0);
    EXPECT_EQ(sim.unit.Status().lastPageBytes, 0);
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

TEST(CliEndToEnd, CtrlCAbortsADownloadWithoutTouchingTheFile) {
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
    p.start(QStringLiteral(CORVANTA_CLI), {"download", "--port", sim.port, "--raw", path});
    ASSERT_TRUE(p.waitForStarted());
    // Wait until the unit has gone silent and the download's retries have reached a wake pulse
    // (its 1,502 characters fall on the switched-off unit), so the interrupt lands in the retries.
    const auto retrying = [&] {
        const sim::UnitCounters c = sim.unit.Counters();
        return c.blocksServed >= 10 && c.bytesIgnored >= SerialLink::kWakeCharacters;
    };
    QDeadlineTimer deadline(30000);
    while (!retrying() && !deadline.hasExpired()) QThread::msleep(10);
    ASSERT_TRUE(retrying()) << "blocks served " << sim.unit.Counters().blocksServed;
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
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

TEST(CliEndToEnd, UpgradeToTheCarriedImage) {
    sim::UnitOptions options;
    options.firmwareVersion = "V3.02";
    options.buttonCount = 14;
    SimFixture sim(options, Samples::Loaded);
    const CliResult r = RunCli({"upgrade", "--port", sim.port}, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Firmware now V3.04 (was V3.02)")) << r.out.toStdString();
    EXPECT_EQ(sim.unit.Status().firmwareVersion, "V3.04");
    EXPECT_EQ(sim.unit.Status().buttonCount, 14);
    EXPECT_EQ(sim.unit.Status().model, "Quadrelite");
    EXPECT_EQ(sim.unit.Counters().firmwareBlocksRejected, 0);

    // A unit for which no image is carried is left alone.
    sim::UnitOptions newer;
    newer.firmwareVersion = "V4.00";
    SimFixture other(newer);
    const CliResult none = RunCli({"upgrade", "--port", other.port});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(other.unit.Unit().CommandCount('B'), 0);
    EXPECT_EQ(other.unit.Unit().CommandCount('('), 0);
}

}  // namespace
}  // namespace corvanta
