// The corvanta program as separate processes, each with folders of its own: one copy per user,
// and --demo connecting to its virtual unit at once.

#include "main_form.h"
#include "process_data_form.h"
#include "single_instance.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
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
    const auto runningRole = running.Start();
    ASSERT_TRUE(runningRole.ok()) << runningRole.message().toStdString();
    ASSERT_EQ(*runningRole, SingleInstance::Role::First);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    QSignalSpy opens(&running, &SingleInstance::openRequested);

    QProcess& second = Start({dir.filePath("study.cvd")});
    ASSERT_TRUE(Ended(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(testing::WaitUntil([&] { return activations.count() == 1; }, 3000));
    ASSERT_EQ(opens.count(), 1);
    EXPECT_EQ(opens[0][0].toString(), dir.filePath("study.cvd"));
    EXPECT_FALSE(QFile::exists(IniPath()));  // it ended before loading any settings

    // A name relative to the second copy's folder arrives as an absolute path; no file, no request
    // to open anything.
    QDir().mkpath(dir.filePath("sub"));
    QProcess& relative = *started.emplace_back(std::make_unique<QProcess>());
    relative.setProcessEnvironment(env);
    relative.setWorkingDirectory(dir.filePath("sub"));
    relative.start(QStringLiteral(CORVANTA_APP_PATH), {"site name.cvd"});
    ASSERT_TRUE(Ended(relative));
    QSignalSpy* spy = &opens;
    EXPECT_TRUE(testing::WaitUntil([&] { return spy->count() == 2; }, 3000));
    EXPECT_EQ(opens[1][0].toString(), dir.filePath("sub/site name.cvd"));
    QProcess& plain = Start({});
    ASSERT_TRUE(Ended(plain));
    EXPECT_TRUE(testing::WaitUntil([&] { return activations.count() == 3; }, 3000));
    EXPECT_EQ(opens.count(), 2);
}

TEST_F(AppProcess, SecondCopyHandsItsFileToTheRunningWindow) {
    // This test runs the window, wired as the program wires it.
    const QString file =
        testing::WriteDownload(dir.filePath("handed over.cvd"), testing::MakeDownload(testing::TwoStudyScript()));
    SingleInstance running(ServerPath());
    const auto runningRole = running.Start();
    ASSERT_TRUE(runningRole.ok()) << runningRole.message().toStdString();
    ASSERT_EQ(*runningRole, SingleInstance::Role::First);
    QTemporaryDir home;
    TMainForm::Options options;
    options.programVersion = QStringLiteral("2.8.0.22");
    options.location = testing::TempLocation(home);
    options.enumeratePorts = [] { return QStringList{}; };
    TMainForm form(std::move(options));
    testing::MessageRecorder messages;
    form.ProcessDataForm()->SetMessageFunction(messages.Function());
    QObject::connect(&running, &SingleInstance::activationRequested, &form, &TMainForm::BringToFront);
    QObject::connect(&running, &SingleInstance::openRequested, &form, &TMainForm::OpenFileFromAnotherCopy);
    std::vector<StudyMessage> mainMessages;
    form.SetMessageFunction([&](QWidget*, const StudyMessage& message) {
        mainMessages.push_back(message);
        return QMessageBox::Ok;
    });
    form.show();
    ASSERT_TRUE(testing::WaitUntil([&] { return !form.StatusPanelText().isEmpty(); }, 10000));

    QString caption;
    int studies = -1;
    testing::WhenDialogShown<TProcessDataForm>(
        [&](TProcessDataForm* window) {
            testing::WaitUntil([&] { return window->Data().studyCount() > 0; }, 5000);
            caption = window->windowTitle();
            studies = window->Data().studyCount();
            window->ButtonCloseClick();
        },
        30000);
    QProcess& second = Start({file});
    ASSERT_TRUE(Ended(second));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(testing::WaitUntil([&] { return studies >= 0; }, 30000));
    EXPECT_EQ(caption, "Unit Data (handed over.cvd)");
    EXPECT_EQ(studies, 2);
    EXPECT_TRUE(mainMessages.empty());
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
