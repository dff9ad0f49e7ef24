// The serial port's own system calls, on a pseudo-terminal standing in for the port: what opening
// the device says, the terminal settings as found put back, and whether the driver can count
// what it has not sent.

#include "platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace corvanta::platform {
namespace {

// A pseudo-terminal pair; the test opens the slave by name as the serial port class does.
class PortFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const Outcome opened = OpenRawPty(&pty_);
        ASSERT_TRUE(opened.ok()) << opened.message;
        port_ = ::open(pty_.slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(port_, 0);
    }
    void TearDown() override {
        if (port_ >= 0) ::close(port_);
        Close(&pty_.master);
        Close(&pty_.slave);
    }
    speed_t PortSpeed() const {
        struct termios tio {};
        EXPECT_EQ(::tcgetattr(port_, &tio), 0);
        return ::cfgetospeed(&tio);
    }

    PtyPair pty_;
    int port_ = -1;
};

TEST_F(PortFixture, TheDeviceItselfSaysWhyItCannotBeOpened) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    struct Case {
        std::string path;
        DeviceProbe expected;
    };
    const Case cases[] = {
        {pty_.slaveName, DeviceProbe::kOpens},
        {"/dev/ttyQuadreliteMissing0", DeviceProbe::kAbsent},
        {folder, DeviceProbe::kOther},  // a folder is no device
    };
    for (const Case& c : cases) EXPECT_EQ(ProbeDevice(c.path), c.expected) << c.path;
}

TEST_F(PortFixture, TheSettingsAsFoundComeBack) {
    const TerminalSettings found = ReadTerminalSettings(pty_.slaveName);
    ASSERT_FALSE(found.empty());
    struct termios changed {};
    ASSERT_EQ(::tcgetattr(port_, &changed), 0);
    ::cfsetospeed(&changed, B9600);
    ASSERT_EQ(::tcsetattr(port_, TCSANOW, &changed), 0);
    ASSERT_EQ(PortSpeed(), speed_t(B9600));

    EXPECT_TRUE(ApplyTerminalSettings(port_, found));
    EXPECT_EQ(PortSpeed(), speed_t(B115200));
}

TEST(TerminalSettings, WhatIsNoTerminalHasNoSettingsToPutBack) {
    const std::string file = std::filesystem::temp_directory_path() / "platform-not-a-terminal";
    std::ofstream(file) << "x";
    EXPECT_TRUE(ReadTerminalSettings(file).empty());
    EXPECT_TRUE(ReadTerminalSettings("/dev/ttyQuadreliteMissing0").empty());
    std::filesystem::remove(file);
    EXPECT_FALSE(ApplyTerminalSettings(0, TerminalSettings{})) << "nothing to put back";
    EXPECT_FALSE(ApplyTerminalSettings(-1, TerminalSettings{{1, 2, 3}})) << "not settings of a terminal";
}

TEST_F(PortFixture, TheDriverSaysWhatItHasNotSentOnlyForATerminal) {
    // A pseudo-terminal hands every byte on at once, so nothing is ever left unsent on it (a real
    // adapter's count cannot be had without one).
    ASSERT_EQ(::write(port_, "abcdef", 6), 6);
    EXPECT_EQ(UnsentOutputBytes(port_), 0);
    const std::string file = std::filesystem::temp_directory_path() / "platform-not-a-port";
    const int notAPort = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(notAPort, 0);
    EXPECT_FALSE(UnsentOutputBytes(notAPort).has_value()) << "a file is no port: the count is unknown, not 0";
    ::close(notAPort);
    std::filesystem::remove(file);
    EXPECT_FALSE(UnsentOutputBytes(-1).has_value());
}

}  // namespace
}  // namespace corvanta::platform
