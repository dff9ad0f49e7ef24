// One copy of Corvanta per user: a later copy asks the running one to come to the front and ends.

#include "single_instance.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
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
    EXPECT_GT(name.size(), QStringLiteral("Corvanta2Mutex-").size());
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

}  // namespace
}  // namespace corvanta
