// The corvanta program as separate processes, each with folders of its own: one copy per user,
// and --demo connecting to its virtual unit at once.

#include "single_instance.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace corvanta {
namespace {

class AppProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", dir.path());
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("CORVANTA_PORTS");
    }
    void TearDown() override {
        for (auto& process : started) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(10000)) process->kill();
            process->waitForFinished(5000);
        }
    }
    // Starts a copy of the program; the fixture owns it, so TearDown can still stop it.
    QProcess& Start(const QStringList& args) {
        QProcess& process = *started.emplace_back(std::make_unique<QProcess>());
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(CORVANTA_APP_PATH));
        process.setArguments(args);
        process.start();
        EXPECT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
        return process;
    }
    static bool Ended(QProcess& process, int timeoutMs = 20000) {
        return testing::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    // The running copy's socket (TMPDIR is the test's folder).
    QString ServerPath() const { return dir.filePath(SingleInstance::DefaultServerName()); }
    QString IniPath() const { return dir.filePath("config/Corvanta/Corvanta.ini"); }

    QTemporaryDir dir;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> started;
};

TEST_F(AppProcess, SecondCopyRaisesTheFirstAndEnds) {
    // This test plays the running copy.
    SingleInstance running(ServerPath());
    ASSERT_EQ(running.Start(), SingleInstance::Role::First);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    QProcess& second = Start({dir.filePath("study.cvd")});
    ASSERT_TRUE(Ended(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(testing::WaitUntil([&] { return activations.count() == 1; }, 3000));
    EXPECT_FALSE(QFile::exists(IniPath()));  // it ended before loading any settings
}

TEST_F(AppProcess, TwoProgramsOneRuns) {
    QProcess& first = Start({});
    ASSERT_TRUE(testing::WaitUntil([&] { return QFile::exists(ServerPath()); }, 20000))
        << first.readAllStandardError().toStdString();

    QProcess& second = Start({});
    ASSERT_TRUE(Ended(second));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(AppProcess, DemoConnectsToItsVirtualUnit) {
    QProcess& demo = Start({"--demo"});
    // The port a unit answered on is remembered at once: the demo's pseudo-terminal.
    auto remembered = [&] { return QSettings(IniPath(), QSettings::IniFormat).value("PortName").toString(); };
    ASSERT_TRUE(testing::WaitUntil([&] { return remembered().startsWith("/dev/pts/"); }, 20000))
        << demo.readAllStandardError().toStdString();
    EXPECT_EQ(demo.state(), QProcess::Running);
}

TEST_F(AppProcess, BadOptionIsRefused) {
    QProcess& bad = Start({"--no-such-option"});
    ASSERT_TRUE(Ended(bad));
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_TRUE(bad.readAllStandardError().contains("unknown option --no-such-option"));
}

}  // namespace
}  // namespace corvanta
