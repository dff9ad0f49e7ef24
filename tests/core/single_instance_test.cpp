// One copy of Corvanta (and of Relaynor) per user: a later copy asks the running one to come to the
// front and ends.

#include "single_instance.h"
#include "platform_qt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <array>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace corvanta {
namespace {

// Sets the user variables for one case and puts the previous values back afterwards.
class UserEnvironment {
public:
    UserEnvironment(std::optional<QByteArray> user, std::optional<QByteArray> userName,
                    std::optional<QByteArray> logName) {
        const std::array<std::optional<QByteArray>, 3> values{user, userName, logName};
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (qEnvironmentVariableIsSet(kNames[i])) saved_[i] = qgetenv(kNames[i]);
            if (values[i])
                qputenv(kNames[i], *values[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    ~UserEnvironment() {
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (saved_[i])
                qputenv(kNames[i], *saved_[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    UserEnvironment(const UserEnvironment&) = delete;
    UserEnvironment& operator=(const UserEnvironment&) = delete;

private:
    static constexpr std::array<const char*, 3> kNames{"USER", "USERNAME", "LOGNAME"};
    std::array<std::optional<QByteArray>, 3> saved_;
};

TEST(SingleInstance, NameIsTheProgramAndTheUser) {
    struct Case {
        std::optional<QByteArray> user, userName, logName;
        QString expectedUser;
    };
    const Case cases[] = {
        {"alice", "bob", "carol", "alice"},
        {std::nullopt, "bob", "carol", "bob"},
        {"", "", "carol", "carol"},  // set but empty counts as not set
        {std::nullopt, std::nullopt, "carol", "carol"},
        {"d/e f.g", std::nullopt, std::nullopt, "d_e_f_g"},  // nothing of a path or a space
        {"x-y_Z9", std::nullopt, std::nullopt, "x-y_Z9"},
#ifdef Q_OS_UNIX
        {std::nullopt, std::nullopt, std::nullopt, QStringLiteral("uid") + QString::number(::getuid())},
#endif
    };
    // Windows's named pipes are seen by every session of the user: the session is named there too.
    const QString session = platform::FromNative(platform::SessionSuffix());
#ifdef Q_OS_WIN
    EXPECT_TRUE(session.startsWith(QLatin1String("-s"))) << session.toStdString();
#else
    EXPECT_EQ(session, QString());
#endif
    for (const Case& c : cases) {
        UserEnvironment environment(c.user, c.userName, c.logName);
        SCOPED_TRACE(c.expectedUser.toStdString());
        EXPECT_EQ(SingleInstance::DefaultServerName(), "Corvanta2Mutex-" + c.expectedUser + session);
        EXPECT_EQ(SingleInstance::ServerNameFor(QLatin1String(SingleInstance::kRelaynorName)),
                  "RelaynorMutex-" + c.expectedUser + session);
    }
}

// The two programs never answer for each other.
TEST(SingleInstance, ProgramsHaveTheirOwnNames) {
    EXPECT_NE(SingleInstance::DefaultServerName(),
              SingleInstance::ServerNameFor(QLatin1String(SingleInstance::kRelaynorName)));
}

TEST(SingleInstance, SecondObjectFindsTheFirst) {
    QTemporaryDir dir;
#ifdef Q_OS_WIN
    // A pipe name, not a path: one of this run's own.
    const QString name = QStringLiteral("CorvantaTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
#else
    const QString name = dir.filePath("instance");  // a socket in a folder of the test's own
#endif
    SingleInstance first(name);
    const auto firstRole = first.Start();
    ASSERT_TRUE(firstRole.ok()) << firstRole.message().toStdString();
    ASSERT_EQ(*firstRole, SingleInstance::Role::First);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    // The request is delivered even though this thread only serves it afterwards.
    SingleInstance second(name);
    EXPECT_TRUE(second.AskRunningCopy(200));
    EXPECT_TRUE(activations.count() == 1 || activations.wait(3000));
    EXPECT_EQ(activations.count(), 1);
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
    const auto copyRole = copy.Start();
    ASSERT_TRUE(copyRole.ok()) << copyRole.message().toStdString();
    EXPECT_EQ(*copyRole, SingleInstance::Role::First);
    SingleInstance later(name);
    EXPECT_TRUE(later.AskRunningCopy(200));
}
#endif

}  // namespace
}  // namespace corvanta

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
