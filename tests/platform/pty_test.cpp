// The pseudo-terminal calls the virtual unit is served through: a raw line, reads that never
// block, waits that end on data, on a wake-up or after their time.

#include "platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace corvanta::platform {
namespace {

using namespace std::chrono_literals;

// An open pty pair with a wake pipe, closed when the test ends.
class PtyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const Outcome opened = OpenRawPty(&pty_);
        ASSERT_TRUE(opened.ok()) << opened.message;
        const Outcome piped = OpenWakePipe(&wakeRead_, &wakeWrite_);
        ASSERT_TRUE(piped.ok()) << piped.message;
    }
    void TearDown() override {
        if (pc_ >= 0) ::close(pc_);
        Close(&pty_.master);
        Close(&pty_.slave);
        Close(&wakeRead_);
        Close(&wakeWrite_);
    }
    // The PC's end, opened by name as a program would.
    int OpenPcEnd() {
        pc_ = ::open(pty_.slaveName.c_str(), O_RDWR | O_NOCTTY);
        return pc_;
    }
    // What the unit's end receives, until `count` bytes came or a wait of ten seconds found none.
    std::string ReadAtUnit(std::size_t count) {
        std::string got;
        while (got.size() < count && WaitForLine(pty_.master, false, wakeRead_, 10s) == LineEvent::kReadable) {
            char buffer[64];
            const Transfer t = ReadSome(pty_.master, buffer, sizeof buffer);
            if (t.bytes <= 0) break;
            got.append(buffer, size_t(t.bytes));
        }
        return got;
    }

    PtyPair pty_;
    Handle wakeRead_ = kNoHandle;
    Handle wakeWrite_ = kNoHandle;
    int pc_ = -1;
};

TEST_F(PtyFixture, OpensARawLineAtTheUnitsSpeed) {
    EXPECT_EQ(pty_.slaveName.rfind("/dev/pts/", 0), 0u) << pty_.slaveName;
    struct termios tio {};
    ASSERT_EQ(::tcgetattr(int(pty_.slave), &tio), 0);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << "line editing, echo or signal characters left on";
    EXPECT_EQ(tio.c_oflag & OPOST, 0u) << "output processing left on";
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B115200));
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    // Nothing of the unit's may leak into a program the tests start.
    for (const Handle h : {pty_.master, pty_.slave, wakeRead_, wakeWrite_})
        EXPECT_NE(::fcntl(int(h), F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << h << " is inherited";
}

TEST_F(PtyFixture, BytesPassUnchangedBothWays) {
    ASSERT_GE(OpenPcEnd(), 0);
    // Bytes a cooked line would change: CR, LF, the interrupt and end-of-file characters.
    const std::string toUnit("A\r\n\x03\x04\x7f\xff", 7);
    ASSERT_EQ(::write(pc_, toUnit.data(), toUnit.size()), ssize_t(toUnit.size()));
    EXPECT_EQ(ReadAtUnit(toUnit.size()), toUnit);

    const std::string toPc("B\n\r\x00", 4);
    const Transfer written = WriteSome(pty_.master, toPc.data(), toPc.size());
    EXPECT_EQ(written.bytes, (long long)toPc.size());
    char buffer[16];
    std::string got;
    while (got.size() < toPc.size()) {
        const ssize_t n = ::read(pc_, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, size_t(n));
    }
    EXPECT_EQ(got, toPc);
}

TEST_F(PtyFixture, AReadOfAnEmptyLineDoesNotBlock) {
    ASSERT_GE(OpenPcEnd(), 0);
    char byte;
    const Transfer t = ReadSome(pty_.master, &byte, 1);
    EXPECT_EQ(t.bytes, 0);
    EXPECT_EQ(t.error, Transfer::Error::kWouldBlock);
}

TEST_F(PtyFixture, AWaitEndsAfterItsTimeWhenNothingComes) {
    ASSERT_GE(OpenPcEnd(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForLine(pty_.master, false, wakeRead_, 30ms), LineEvent::kNothing);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 29ms);
    EXPECT_EQ(WaitForLine(pty_.master, false, wakeRead_, -5ms), LineEvent::kNothing) << "a time already past";
}

TEST_F(PtyFixture, AWaitEndsAsSoonAsDataComes) {
    ASSERT_GE(OpenPcEnd(), 0);
    std::thread pc([this] {
        std::this_thread::sleep_for(20ms);
        ASSERT_EQ(::write(pc_, "x", 1), 1);
    });
    EXPECT_EQ(WaitForLine(pty_.master, false, wakeRead_, 60s), LineEvent::kReadable);
    pc.join();
}

TEST_F(PtyFixture, AWakeUpComesBeforeWaitingData) {
    ASSERT_GE(OpenPcEnd(), 0);
    ASSERT_EQ(::write(pc_, "x", 1), 1);
    std::this_thread::sleep_for(20ms);
    Wake(wakeWrite_);
    EXPECT_EQ(WaitForLine(pty_.master, false, wakeRead_, 60s), LineEvent::kWoken);
}

TEST_F(PtyFixture, AWaitEndsWhenAStalledLineCanTakeBytesAgain) {
    ASSERT_GE(OpenPcEnd(), 0);
    EXPECT_EQ(WaitForLine(pty_.master, true, wakeRead_, 60s), LineEvent::kNothing);
}

TEST(Pty, WithoutAReaderTheUnitsEndReportsTheLineAsReadable) {
    // With the slave closed and nobody on it, the master reads EIO: the unit must hear of it
    // rather than wait for ever.
    PtyPair pty;
    ASSERT_TRUE(OpenRawPty(&pty).ok());
    Close(&pty.slave);
    Handle wakeRead = kNoHandle, wakeWrite = kNoHandle;
    ASSERT_TRUE(OpenWakePipe(&wakeRead, &wakeWrite).ok());
    EXPECT_EQ(WaitForLine(pty.master, false, wakeRead, 60s), LineEvent::kReadable);
    char byte;
    EXPECT_EQ(ReadSome(pty.master, &byte, 1).error, Transfer::Error::kOther);
    Close(&pty.master);
    Close(&wakeRead);
    Close(&wakeWrite);
    EXPECT_EQ(pty.master, kNoHandle);
}

}  // namespace
}  // namespace corvanta::platform
