// One copy of Corvanta per user: a later copy asks the running one to come to the front and ends.

#include "single_instance.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace corvanta {
namespace {

TEST(SingleInstance, NameIsPerUser) {
    const QString name = SingleInstance::DefaultServerName();
    EXPECT_TRUE(name.startsWith("Corvanta2Mutex-"));
    EXPECT_FALSE(name.contains('/'));
}

TEST(SingleInstance, SecondObjectFindsTheFirst) {
    QTemporaryDir dir;
    const QString name = dir.filePath("instance");
    SingleInstance first(name);
    ASSERT_EQ(first.Start(), SingleInstance::Role::First);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    // The request is delivered even though this thread only serves it afterwards.
    SingleInstance second(name);
    EXPECT_TRUE(second.AskRunningCopy(200));
    EXPECT_TRUE(testing::WaitUntil([&] { return activations.count() == 1; }, 3000));
}

#ifdef Q_OS_UNIX
TEST(SingleInstance, NameLeftByACrashedCopyIsTakenOver) {
    QTemporaryDir dir;
    const QString name = dir.filePath("instance");
    // A socket file with nobody listening, as a copy that crashed leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(name));

    SingleInstance copy(name);
    EXPECT_EQ(copy.Start(), SingleInstance::Role::First);
    SingleInstance later(name);
    EXPECT_TRUE(later.AskRunningCopy(200));
}
#endif

#ifdef CORVANTA_APP_PATH
// The program itself, started as separate processes with folders of their own.
class TwoCopies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", dir.path());
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("CORVANTA_PORTS", "");
    }
    void Start(QProcess& process, const QStringList& args) {
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(CORVANTA_APP_PATH));
        process.setArguments(args);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }
    QString ServerPath() const { return dir.filePath(SingleInstance::DefaultServerName()); }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

TEST_F(TwoCopies, SecondCopyRaisesTheFirstAndEnds) {
    // This test plays the running copy.
    SingleInstance running(ServerPath());
    ASSERT_EQ(running.Start(), SingleInstance::Role::First);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    QProcess second;
    Start(second, {dir.filePath("study.cvd")});
    ASSERT_TRUE(testing::WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(testing::WaitUntil([&] { return activations.count() == 1; }, 3000));
}

TEST_F(TwoCopies, TwoProgramsOneRuns) {
    QProcess first;
    Start(first, {});
    ASSERT_TRUE(testing::WaitUntil([&] { return QFile::exists(ServerPath()); }, 20000))
        << first.readAllStandardError().toStdString();

    QProcess second;
    Start(second, {});
    ASSERT_TRUE(testing::WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000)) first.kill();
    first.waitForFinished(5000);
}
#endif

}  // namespace
}  // namespace corvanta
