// What both programs say on the command line: --help and --version without a display, the help of
// one corvanta-cli command, and one clear line (plus a JSON object with --json) per failure.

#include "cli_runner.h"
#include "corvanta_version.h"
#include "study_window_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

// Runs `program` with no display at all: no platform plugin chosen, no X or Wayland server.
CliResult RunWithoutDisplay(const QString& program, const QStringList& args, const QString& workingDir = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(program, args);
    CliResult r;
    if (!p.waitForStarted() || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(CommandLineMessages, HelpAndVersionNeedNoDisplay) {
    const QString app = QStringLiteral(CORVANTA_APP_PATH);
    const QString cli = QStringLiteral(CORVANTA_CLI);
    struct Case {
        QString program;
        QStringList args;
        QString starts;  // what standard output starts with
        QString holds;   // and holds
    };
    const QString version = QStringLiteral(CORVANTA_VERSION_TEXT);
    const Case cases[] = {
        {app, {"--help"}, "Usage: corvanta [--demo]", "--version"},
        {app, {"--demo", "--help"}, "Usage: corvanta [--demo]", "--port NAME"},
        {app, {"--version"}, "Corvanta " + version, version},
        {cli, {"--help"}, "Usage:", "corvanta-cli export FILE.cvd"},
        {cli, {"--version"}, "corvanta-cli " + version, version},
        // One command's help: its own options, not the others'.
        {cli, {"export", "--help"}, "Usage:\n  corvanta-cli export FILE.cvd", "--utdf-interval"},
        {cli, {"info", "x.cvd", "--help"}, "Usage:\n  corvanta-cli info FILE.cvd", "--json"},
        {cli, {"unit", "--help"}, "Usage:\n  corvanta-cli unit --port NAME info", "set-timeout"},
        {cli, {"download", "-h"}, "Usage:\n  corvanta-cli download", "--split DIR"},
    };
    for (const Case& c : cases) {
        const QString what = QFileInfo(c.program).fileName() + " " + c.args.join(' ');
        SCOPED_TRACE(what.toStdString());
        const CliResult r = RunWithoutDisplay(c.program, c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(c.starts)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.holds)) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // A command's help leaves the other commands out.
    const CliResult exportHelp = RunCli({"export", "--help"});
    EXPECT_FALSE(exportHelp.out.contains("set-clock"));
}

// A command line Corvanta cannot use is refused with its reason and the usage, without a display,
// rather than ending in the windowing system's abort.
TEST(CommandLineMessages, BadOptionsAreRefusedWithoutADisplay) {
    const QString app = QStringLiteral(CORVANTA_APP_PATH);
    struct Case {
        QStringList args;
        QString reason;
    };
    const Case cases[] = {
        {{"--bogus"}, "corvanta: unknown option --bogus\n"},
        {{"--platform", "xcb", "x.cvd", "--frobnicate"}, "corvanta: unknown option --frobnicate\n"},
        {{"--demo", "--port"}, "corvanta: --port needs a port name\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = RunWithoutDisplay(app, c.args);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.reason)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Usage: corvanta [--demo]")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST(CommandLineMessages, OneLinePerFailureNamingTheFileAndTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 812 bytes: the unit information and part of the header, then the file ends.
    QFile cut(dir.filePath("x.cvd"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(QByteArray(812, '\0'));
    cut.close();
    QFile locked(dir.filePath("locked.cvd"));
    ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
    locked.write(QByteArray(100, '\0'));
    locked.close();
    locked.setPermissions(QFileDevice::WriteOwner);
    const bool canReadAnyway = QFile(locked.fileName()).open(QIODevice::ReadOnly);  // as root

    struct Case {
        QStringList args;  // run in `dir`
        int exitCode;
        QString line;  // the one line on standard error
    };
    std::vector<Case> cases = {
        {{"info", "x.cvd"}, 2, "corvanta-cli: x.cvd: not a study data file (header cut short at byte 812)"},
        {{"info", "./"}, 2, "corvanta-cli: ./: is a folder"},
        {{"info", "missing.cvd"}, 2, "corvanta-cli: missing.cvd: no such file"},
        {{"export", "x.cvd", "--format", "csv", "-o", "out.csv"},
         2,
         "corvanta-cli: x.cvd: not a study data file (header cut short at byte 812)"},
        {{"export", "./", "--format", "csv", "-o", "out.csv"}, 2, "corvanta-cli: ./: is a folder"},
        {{"info", "--bogus"}, 1, "corvanta-cli: unknown option --bogus"},
    };
    if (!canReadAnyway)
        cases.push_back({{"info", "locked.cvd"}, 2, "corvanta-cli: locked.cvd: cannot be read (Permission denied)"});
    for (const Case& c : cases) {
        const QString what = c.args.join(' ');
        SCOPED_TRACE(what.toStdString());
        const CliResult r = RunWithoutDisplay(QStringLiteral(CORVANTA_CLI), c.args, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err.split('\n').first(), c.line) << r.err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_EQ(r.err, c.line + "\n");  // nothing else, no doubled text
        }
        EXPECT_FALSE(r.err.contains("Error")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();

        // With --json the same failure is also a JSON object on standard output.
        const CliResult json =
            RunWithoutDisplay(QStringLiteral(CORVANTA_CLI), c.args + QStringList{"--json"}, dir.path());
        EXPECT_EQ(json.exitCode, c.exitCode);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
        EXPECT_EQ("corvanta-cli: " + object["error"].toString(), c.line.section('\n', 0, 0));
        if (c.exitCode == 2) {
            EXPECT_EQ(object["file"].toString(), c.args[1]);
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("out.csv")));
}

}  // namespace
}  // namespace corvanta
