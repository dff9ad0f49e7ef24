#include "pty_unit.h"
#include "sim_test_util.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace corvanta::sim {
namespace {

// The PC end of the line: the pty slave opened with POSIX calls, raw.
class Line {
public:
    explicit Line(const QString& path) {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (fd_ < 0) return;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B115200);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~Line() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    void Write(const QByteArray& bytes) {
        ASSERT_EQ(::write(fd_, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // Reads until `count` bytes came or `quietMs` passed without a byte.
    QByteArray Read(int count, int quietMs = 300) {
        QByteArray out;
        while (out.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0) break;
            char buffer[2048];
            const ssize_t n = ::read(fd_, buffer, size_t(std::min<qsizetype>(sizeof buffer, count - out.size())));
            if (n <= 0) break;
            out.append(buffer, int(n));
        }
        return out;
    }
    // One exchange the way the PC frames it: purge, command, read the reply.
    QByteArray Exchange(const QByteArray& request, int replySize, int quietMs = 300) {
        ::tcflush(fd_, TCIOFLUSH);
        Write(request);
        return Read(replySize, quietMs);
    }

private:
    int fd_ = -1;
};

QByteArray Addr(int address) { return QByteArray(1, char(address & 0xFF)) + char(address >> 8); }
const QByteArray kAckByte(1, char(kAck));

UnitOptions Options() {
    UnitOptions o;
    o.clock = QDateTime(QDate(2026, 10, 14), QTime(9, 30), Qt::UTC);
    return o;
}

TEST(PtyUnit, StartsOnAPseudoTerminalAndStops) {
    PtyUnit unit(Options());
    EXPECT_TRUE(unit.PortName().isEmpty());
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    EXPECT_TRUE(unit.PortName().startsWith(QLatin1String("/dev/pts/"))) << unit.PortName().toStdString();
    EXPECT_TRUE(unit.IsRunning());
    const Status again = unit.Start();
    EXPECT_FALSE(again.ok()) << "started once only";
    EXPECT_EQ(again.code(), StatusCode::kFailed);
    EXPECT_EQ(again.message(), QStringLiteral("the virtual unit is already running"));
    EXPECT_TRUE(unit.IsRunning()) << "a refused second start leaves the first one serving";
    unit.Stop();
    unit.Stop();
    EXPECT_FALSE(unit.IsRunning());
}

TEST(PtyUnit, DownloadThroughTheTty) {
    PtyUnit unit(Options());
    unit.LoadSampleStudies();
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    Line line(unit.PortName());
    ASSERT_TRUE(line.IsOpen());

    // A wake pulse; on a pseudo-terminal a purge right after it could discard what the unit has
    // not read yet, so wait until the unit has taken it.
    line.Write(QByteArray(1502, '>'));
    for (int i = 0; i < 200 && unit.Counters().wakeCharacters < 1501; ++i) ::usleep(5000);
    EXPECT_EQ(unit.Counters().wakeCharacters, 1501);
    EXPECT_EQ(line.Exchange(">C", 1), kAckByte);
    const QByteArray status = line.Exchange(">S", 85);
    ASSERT_EQ(status.size(), 85);
    const QByteArray expected = unit.Unit().StatusReply();
    EXPECT_EQ(status.left(65), expected.left(65));
    EXPECT_EQ(status.mid(67, 16), expected.mid(67, 16)) << "the same status apart from the sub-minute clock bytes";
    const int N = uint8_t(status[78]) | (uint8_t(status[79]) << 8);
    const int R = uint8_t(status[80]) | (uint8_t(status[81]) << 8);
    const int P = unit.Unit().PageSize();

    QByteArray image;
    for (int i = 0; i < N; ++i) image += line.Exchange(QByteArray(">R") + Addr(i), P + 2).left(P);
    image += line.Exchange(QByteArray(">R") + Addr(0xFFFF), P + 2).left(R);
    EXPECT_EQ(image, unit.ExpectedRawImage());
    EXPECT_EQ(unit.Counters().blocksServed, N + 1);

    QByteArray serial;
    for (int a = 0; a < 10; ++a) serial += line.Exchange(QByteArray(">G") + Addr(a), 1);
    EXPECT_EQ(serial, QByteArray("QL24-01873"));
}

TEST(PtyUnit, ProgrammingACarriedImageOverTheLine) {
    QFile file(QStringLiteral(CORVANTA_SOURCE_DIR "/resources/firmware/quadrelite_g3_b14_v304.hex"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<test::LoaderBlock> blocks;
    ASSERT_TRUE(test::HexBlocks(file.readAll(), &blocks));

    PtyUnit unit(Options());
    unit.LoadSampleStudies();
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    Line line(unit.PortName());
    ASSERT_TRUE(line.IsOpen());

    EXPECT_EQ(line.Exchange(">(", 1), kAckByte);
    EXPECT_TRUE(line.Exchange(">B", 1, 50).isEmpty());
    EXPECT_TRUE(line.Exchange(">S", 1, 250).isEmpty()) << "the loader stays silent on a status request";
    for (const auto& block : blocks) {
        EXPECT_EQ(line.Exchange(">C", 1), kAckByte);
        ASSERT_EQ(line.Exchange(QByteArray(">W") + Addr(block.address), 1), kAckByte);
        const QByteArray reply = line.Exchange(test::BlockPayload(block), 3);
        ASSERT_EQ(reply.size(), 3);
        EXPECT_EQ(reply[0], char(kAck));
    }
    EXPECT_EQ(line.Exchange(">R", 1), kAckByte);
    EXPECT_EQ(line.Exchange(">)", 1), kAckByte);
    const QByteArray status = line.Exchange(">S", 85);
    ASSERT_EQ(status.size(), 85);
    EXPECT_EQ(status.mid(16, 5), QByteArray("V3.04"));
    EXPECT_EQ(status[23], 14);
    EXPECT_EQ(status[71], 1) << "clock never set since programming";
    EXPECT_EQ(status.mid(78, 4), QByteArray(4, '\0')) << "memory erased";
    EXPECT_EQ(unit.Counters().firmwareBlocksWritten, int(blocks.size()));
}

TEST(PtyUnit, FaultsSwitchedWhileRunning) {
    PtyUnit unit(Options());
    unit.LoadSampleStudies();
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    Line line(unit.PortName());
    ASSERT_TRUE(line.IsOpen());

    Faults drop;
    drop.dropPercent = 100;
    unit.SetFaults(drop);
    EXPECT_EQ(line.Exchange(">S", 85, 150).size(), 84);
    Faults off;
    off.offAfterPages = 1;
    off.offSeconds = 0.3;
    unit.SetFaults(off);
    EXPECT_EQ(line.Exchange(QByteArray(">R") + Addr(0), 530).size(), 530);
    EXPECT_TRUE(line.Exchange(QByteArray(">R") + Addr(1), 530, 150).isEmpty()) << "switched off";
    // The retry loop of a download: keep asking until the unit is back.
    QByteArray page;
    for (int attempt = 0; attempt < 50 && page.size() != 530; ++attempt)
        page = line.Exchange(QByteArray(">R") + Addr(1), 530, 100);
    EXPECT_EQ(page.size(), 530);
    EXPECT_EQ(page.left(528), unit.Unit().Page(1));

    unit.SwitchOff();
    EXPECT_TRUE(line.Exchange(">C", 1, 150).isEmpty());
    unit.SwitchOn();
    EXPECT_EQ(line.Exchange(">C", 1), kAckByte);
}

TEST(PtyUnit, PacedLineDeliversWholeReplies) {
    UnitOptions o = Options();
    o.pace = true;
    o.latencyMs = 2;
    PtyUnit unit(o);
    unit.LoadSampleStudies();
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    Line line(unit.PortName());
    ASSERT_TRUE(line.IsOpen());
    const auto begin = std::chrono::steady_clock::now();
    const QByteArray page = line.Exchange(QByteArray(">R") + Addr(0), 530);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    ASSERT_EQ(page.size(), 530);
    EXPECT_EQ(page.left(528), unit.Unit().Page(0));
    // 534 bytes on a 115,200 baud line and the latency cannot take less than about 48 ms.
    EXPECT_GE(elapsed, std::chrono::microseconds(534 * 86 + 2000));
    unit.SetPacing(false, 0);
    EXPECT_EQ(line.Exchange(">C", 1), kAckByte);
}

}  // namespace
}  // namespace corvanta::sim
