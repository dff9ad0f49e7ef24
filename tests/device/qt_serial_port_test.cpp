// The machine's serial port when it fails under its user: a pseudo-terminal whose far end hangs
// up stands for an adapter pulled out of its socket.

#include "qt_serial_port.h"
#include "serial_link.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace corvanta {
namespace {

// A pseudo-terminal pair; the test plays the unit on the master side.
struct PtyPair {
    int master = -1;
    int slave = -1;
    QString name;
    PtyPair() {
        char path[256] = {};
        if (::openpty(&master, &slave, path, nullptr, nullptr) == 0) name = QString::fromLocal8Bit(path);
    }
    ~PtyPair() { HangUp(); }
    void HangUp() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        master = slave = -1;
    }
};

int64_t ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Exchanges as a download's retries make them, for `ms` of real time.
void RetryFor(SerialPortIo& port, int ms) {
    QElapsedTimer timer;
    timer.start();
    uint8_t page[530];
    const uint8_t command[4] = {'>', 'R', 0, 0};
    while (timer.elapsed() < ms) {
        static_cast<void>(port.Purge());
        static_cast<void>(port.Write(command, 4));
        static_cast<void>(port.Read(page, 530));
    }
}

// The port is reached through a link in a folder of the test, so that a "new adapter" can be
// put in its place under the same name.
TEST(QtSerialPortLoss, AHungUpPortIsReopenedAboutOnceASecondWithoutSpinning) {
    QTemporaryDir dir;
    const QString name = dir.filePath("ttyTEST0");
    PtyPair first;
    ASSERT_FALSE(first.name.isEmpty());
    ASSERT_TRUE(QFile::link(first.name, name));

    QtSerialPort port;
    ASSERT_TRUE(port.Open(name).ok());
    ASSERT_TRUE(port.SetTimeouts(SerialLink::kTimeouts).ok());
    const StatusOr<LineSettings> found = port.GetLineSettings();
    ASSERT_TRUE(found.ok());
    const StatusOr<LineSettings> line = BuildLineSettings(QStringLiteral("115200,N,8,1"), *found);
    ASSERT_TRUE(line.ok());
    ASSERT_TRUE(port.SetLineSettings(*line).ok());

    first.HangUp();
    // The unplugged adapter's name goes with it: the freed pseudo-terminal may be handed to
    // another program meanwhile, and a retry must not find that one under the name.
    ASSERT_TRUE(QFile::remove(name));
    const int64_t cpuBefore = ThreadCpuMs();
    RetryFor(port, 3500);
    const int64_t cpuMs = ThreadCpuMs() - cpuBefore;
    // A spinning loop would use the whole 3.5 s; the bounds leave room for a loaded machine,
    // where the time-outs stretch and fewer attempts fall due.
    EXPECT_LT(cpuMs, 1200) << "the retries spin";
    EXPECT_GE(port.ReopenAttempts(), 1);
    EXPECT_LE(port.ReopenAttempts(), 5);
    EXPECT_TRUE(port.IsOpen());  // to its user the port stays open while it is away

    // The adapter is back under its name: the next due attempt opens it with its settings, and
    // the far end hears the next command.
    PtyPair second;
    ASSERT_FALSE(second.name.isEmpty());
    ASSERT_TRUE(QFile::link(second.name, name));
    // About a second, or longer on a loaded machine where the time-outs stretch.
    QElapsedTimer back;
    back.start();
    do RetryFor(port, 100);
    while (port.Lost() && back.elapsed() < 5000);
    ASSERT_FALSE(port.Lost());
    const StatusOr<LineSettings> now = port.GetLineSettings();
    ASSERT_TRUE(now.ok()) << now.message().toStdString();
    EXPECT_EQ(now->baudRate, 115200);
    ::tcflush(second.master, TCIFLUSH);
    const uint8_t probe[2] = {'>', 'C'};
    EXPECT_EQ(port.Write(probe, 2), 2);
    char heard[2] = {};
    ::fcntl(second.master, F_SETFL, O_NONBLOCK);
    QElapsedTimer wait;
    wait.start();
    ssize_t n = 0;
    while (n < 2 && wait.elapsed() < 1000) {
        const ssize_t r = ::read(second.master, heard + n, static_cast<size_t>(2 - n));
        if (r > 0)
            n += r;
        else
            ::usleep(1000);
    }
    EXPECT_EQ(QByteArray(heard, static_cast<int>(n)), QByteArray(">C"));

    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

// A port that cannot be opened or set says why: no such port, or not open for the setting.
TEST(QtSerialPortFailures, SayWhy) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("ttyNONE");
    QtSerialPort port;
    const Status opened = port.Open(missing);
    EXPECT_EQ(opened.code(), StatusCode::kNotFound);
    EXPECT_EQ(opened.message(), QStringLiteral("there is no port ") + missing);
    EXPECT_EQ(port.LastOpenFailure(), PortOpenFailure::kAbsent);
    EXPECT_EQ(port.SetTimeouts(SerialLink::kTimeouts).code(), StatusCode::kIo);
    const StatusOr<LineSettings> line = port.GetLineSettings();
    EXPECT_EQ(line.status(), Status(StatusCode::kIo, QStringLiteral("the port is not open")));
    EXPECT_EQ(port.SetLineSettings(LineSettings{}).code(), StatusCode::kIo);

    PtyPair pty;
    ASSERT_FALSE(pty.name.isEmpty());
    ASSERT_TRUE(port.Open(pty.name).ok());
    LineSettings nineBits;
    nineBits.dataBits = 9;
    EXPECT_EQ(port.SetLineSettings(nineBits),
              Status(StatusCode::kInvalid, QStringLiteral("9 data bits cannot be set")));
}

// A port another program holds is told apart from one this user may not open: QSerialPort says
// "permission" for both, the device itself says which.
TEST(QtSerialPortFailures, APortHeldByAnotherProgramIsInUse) {
    PtyPair pty;
    ASSERT_FALSE(pty.name.isEmpty());
    QtSerialPort holder;
    ASSERT_TRUE(holder.Open(pty.name).ok());

    QtSerialPort second;
    const Status opened = second.Open(pty.name);
    EXPECT_EQ(opened, Status(StatusCode::kCannotOpen, pty.name + QStringLiteral(" is in use by another program")));
    EXPECT_EQ(second.LastOpenFailure(), PortOpenFailure::kInUse);

    holder.Close();
    EXPECT_TRUE(second.Open(pty.name).ok()) << "let go, the port opens";
    EXPECT_EQ(second.LastOpenFailure(), PortOpenFailure::kNone);
}

}  // namespace
}  // namespace corvanta
