// SerialLink against the recording fake port: opening step by step with every result code, closing,
// the wake pulse variants, the probe and the time-out model.

#include "serial_link.h"
#include "fake_serial_port.h"
#include "scripted_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace corvanta {
namespace {

using Op = FakeSerialPort::Op;

struct LinkFixture {
    FakeClock clock;
    FakeSerialPort* port;
    SerialLink link;
    test::ScriptedUnit unit;

    LinkFixture() : port(new FakeSerialPort(&clock)), link(std::unique_ptr<SerialPortIo>(port), clock) {}
    void AttachUnit() { unit.Attach(*port); }
    bool Has(Op op) const {
        const auto ops = port->Ops();
        return std::find(ops.begin(), ops.end(), op) != ops.end();
    }
    int Count(Op op) const {
        const auto ops = port->Ops();
        return static_cast<int>(std::count(ops.begin(), ops.end(), op));
    }
};

TEST(SerialLinkOpen, RefusesMalformedNamesWithoutTouchingThePort) {
    for (const char* name : {"", "   ", "COM0", "com0", "COM-3", "/dev/tty\nUSB0", "COM\t1"}) {
        LinkFixture f;
        EXPECT_EQ(f.link.OpenLink(QString::fromLatin1(name)), OpenLinkResult::kBadPortName) << name;
        EXPECT_TRUE(f.port->Events().empty()) << name;
    }
    for (const char* name : {"COM1", "COM256", "/dev/ttyUSB0", "/dev/pts/7", "ttyACM0"})
        EXPECT_FALSE(SerialLink::IsMalformedPortName(QString::fromLatin1(name))) << name;
}

TEST(SerialLinkOpen, EachFailingStepClosesThePortWithItsCode) {
    struct Case {
        const char* what;
        std::function<void(FakeSerialPort&)> breakIt;
        OpenLinkResult code;
        bool restored;  // saved settings written back before closing
    };
    const Case cases[] = {
        {"port absent", [](FakeSerialPort& p) { p.existingPorts = {"/dev/ttyUSB1"}; }, OpenLinkResult::kOpenFailed,
         false},
        {"save settings", [](FakeSerialPort& p) { p.failSaveSettings = true; }, OpenLinkResult::kSaveSettingsFailed,
         false},
        {"set time-outs", [](FakeSerialPort& p) { p.failSetTimeouts = true; }, OpenLinkResult::kSetTimeoutsFailed,
         false},
        {"read line", [](FakeSerialPort& p) { p.failGetLineSettings = true; }, OpenLinkResult::kGetLineFailed, false},
        {"apply line", [](FakeSerialPort& p) { p.failSetLineSettings = true; }, OpenLinkResult::kSetLineFailed, false},
        {"clear error", [](FakeSerialPort& p) { p.failClearError = true; }, OpenLinkResult::kClearErrorFailed, false},
        {"clear break", [](FakeSerialPort& p) { p.failSetBreak = true; }, OpenLinkResult::kClearBreakFailed, false},
        {"purge", [](FakeSerialPort& p) { p.failPurge = true; }, OpenLinkResult::kPurgeFailed, false},
        {"wake pulse",
         [](FakeSerialPort& p) {
             p.acceptWrite = [](const QByteArray& b) { return b.size() == 1500 ? 700 : int(b.size()); };
         },
         OpenLinkResult::kWakeFailed, true},
        {"no unit", [](FakeSerialPort&) {}, OpenLinkResult::kNoProbeAck, true},
    };
    for (const Case& c : cases) {
        LinkFixture f;
        c.breakIt(*f.port);
        EXPECT_EQ(f.link.OpenLink(QStringLiteral("/dev/ttyUSB0")), c.code) << c.what;
        EXPECT_FALSE(f.port->IsOpen()) << c.what;
        EXPECT_FALSE(f.link.IsOpen()) << c.what;
        EXPECT_EQ(f.Has(Op::RestoreSettings), c.restored) << c.what;
        EXPECT_TRUE(f.link.PortName().isEmpty()) << c.what;
    }
}

TEST(SerialLinkOpen, PortWithoutUnitIsProbedTwentyTimesAndLeftAsFound) {
    LinkFixture f;
    EXPECT_EQ(f.link.OpenLink(QStringLiteral("/dev/ttyUSB0")), OpenLinkResult::kNoProbeAck);
    const QByteArray written = f.port->Written();
    EXPECT_EQ(written.count(">C"), SerialLink::kOpenProbes);
    EXPECT_EQ(f.port->Timeouts(), f.port->initialTimeouts);  // written back before closing
    const auto ops = f.port->Ops();
    EXPECT_EQ(ops.back(), Op::Close);
    EXPECT_EQ(ops[ops.size() - 2], Op::RestoreSettings);
}

TEST(SerialLinkOpen, ConfiguresWakesAndFindsTheUnit) {
    LinkFixture f;
    f.AttachUnit();
    ASSERT_EQ(f.link.OpenLink(QStringLiteral("/dev/ttyUSB0")), OpenLinkResult::kOk);
    EXPECT_TRUE(f.link.IsOpen());
    EXPECT_EQ(f.link.PortName(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(f.port->Timeouts(), (PortTimeouts{200, 1, 200, 10, 250}));
    LineSettings line = f.port->lineSettings();
    EXPECT_EQ(line.baudRate, 115200);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, Parity::None);
    EXPECT_EQ(line.stopBits, StopBits::One);
    EXPECT_FALSE(line.hardwareFlowControl);
    EXPECT_FALSE(line.softwareFlowControl);
    // The order of the configuration steps.
    const std::vector<Op> expected = {
        Op::Open,       Op::SaveSettings, Op::SetTimeouts, Op::GetLineSettings, Op::SetLineSettings,
        Op::ClearError, Op::BreakOff,     Op::Purge};
    const auto ops = f.port->Ops();
    ASSERT_GE(ops.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ops.begin()));
    EXPECT_TRUE(f.Has(Op::LowLatency));
    // 1,502 ">" reach the unit before the probe's ">C" (the first ">" of the pulse opens a command).
    EXPECT_EQ(f.unit.wakeCharacters, SerialLink::kWakeCharacters);
    EXPECT_EQ(f.unit.commands['C'], 1);

    f.link.CloseLink();
    EXPECT_FALSE(f.link.IsOpen());
    EXPECT_EQ(f.port->Timeouts(), f.port->initialTimeouts);
    f.link.CloseLink();  // nothing to do the second time
    EXPECT_EQ(f.Count(Op::Close), 1);
}

TEST(SerialLinkOpen, ProbeRepliesOtherThanAckCountAsFailures) {
    LinkFixture f;
    f.AttachUnit();
    int probes = 0;
    f.unit.tamper = [&](char letter, const QByteArray&, QByteArray& reply) {
        if (letter == 'C' && ++probes < 20) reply = QByteArray("\x15");
    };
    EXPECT_EQ(f.link.OpenLink(QStringLiteral("COM4")), OpenLinkResult::kOk);
    EXPECT_EQ(probes, 20);  // the twentieth probe was the first acknowledged
}

TEST(SerialLinkWake, CharacterVariantSendsTwoThenFifteenHundred) {
    LinkFixture f;
    ASSERT_TRUE(f.port->Open(QStringLiteral("x")).ok());
    EXPECT_EQ(f.link.WakeUnit(), WakeResult::kOk);
    const auto writes = f.port->Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], QByteArray(2, '>'));
    EXPECT_EQ(writes[1], QByteArray(1500, '>'));
    EXPECT_EQ(f.port->Ops().front(), Op::Open);
    EXPECT_EQ(f.port->Ops()[1], Op::Purge);  // the pulse follows a purge
    EXPECT_FALSE(f.Has(Op::BreakOn));
}

TEST(SerialLinkWake, ShortWritesGiveTheirCodes) {
    for (int shortAt : {2, 1500}) {
        LinkFixture f;
        ASSERT_TRUE(f.port->Open(QStringLiteral("x")).ok());
        f.port->acceptWrite = [shortAt](const QByteArray& b) { return b.size() == shortAt ? 1 : int(b.size()); };
        EXPECT_EQ(f.link.WakeUnit(), shortAt == 2 ? WakeResult::kFirstWriteShort : WakeResult::kSecondWriteShort);
    }
}

TEST(SerialLinkWake, BreakVariantHoldsTheBreakForAQuarterSecondAndSendsNothing) {
    LinkFixture f;
    f.link.wakeByCharacters = false;
    ASSERT_TRUE(f.port->Open(QStringLiteral("x")).ok());
    f.port->failSetBreak = true;  // even a refused break reports success
    EXPECT_EQ(f.link.WakeUnit(), WakeResult::kOk);
    f.port->failSetBreak = false;
    f.port->ClearRecords();
    EXPECT_EQ(f.link.WakeUnit(), WakeResult::kOk);
    EXPECT_TRUE(f.port->Written().isEmpty());
    int64_t on = -1, off = -1;
    for (const auto& e : f.port->Events()) {
        if (e.op == Op::BreakOn) on = e.atMs;
        if (e.op == Op::BreakOff) off = e.atMs;
    }
    ASSERT_GE(on, 0);
    ASSERT_GE(off, 0);
    EXPECT_GE(off - on, SerialLink::kWakeBreakMs);
    EXPECT_FALSE(f.port->breakOn());
}

TEST(SerialLinkProbe, ResultCodes) {
    struct Case {
        const char* what;
        std::function<void(FakeSerialPort&)> setUp;
        ProbeResult code;
    };
    const Case cases[] = {
        {"acknowledged", [](FakeSerialPort& p) { p.onWrite = [&p](const QByteArray&) { p.Reply('\x06'); }; },
         ProbeResult::kAck},
        {"silence", [](FakeSerialPort&) {}, ProbeResult::kNoReply},
        {"other byte", [](FakeSerialPort& p) { p.onWrite = [&p](const QByteArray&) { p.Reply('?'); }; },
         ProbeResult::kWrongReply},
        {"command not written", [](FakeSerialPort& p) { p.acceptWrite = [](const QByteArray&) { return 1; }; },
         ProbeResult::kNotWritten},
    };
    for (const Case& c : cases) {
        LinkFixture f;
        ASSERT_TRUE(f.port->Open(QStringLiteral("x")).ok());
        ASSERT_TRUE(f.port->SetTimeouts(SerialLink::kTimeouts).ok());
        c.setUp(*f.port);
        EXPECT_EQ(f.link.Probe(), c.code) << c.what;
    }
}

TEST(SerialLinkProbe, StaleBytesNeverReachTheNextCommand) {
    LinkFixture f;
    ASSERT_TRUE(f.port->Open(QStringLiteral("x")).ok());
    ASSERT_TRUE(f.port->SetTimeouts(SerialLink::kTimeouts).ok());
    f.port->Reply('\x06');  // left over from an aborted exchange
    EXPECT_EQ(f.link.Probe(), ProbeResult::kNoReply);
}

TEST(SerialLinkProbe, UnansweredProbeCostsTheReadTimeout) {
    LinkFixture f;
    ASSERT_TRUE(f.port->Open(QStringLiteral("x")).ok());
    ASSERT_TRUE(f.port->SetTimeouts(SerialLink::kTimeouts).ok());
    const int64_t before = f.clock.nowMs();
    EXPECT_EQ(f.link.Probe(), ProbeResult::kNoReply);
    EXPECT_EQ(f.clock.nowMs() - before, 201);
}

TEST(PortTimeoutModel, ReadDeadline) {
    const PortTimeouts t = SerialLink::kTimeouts;
    struct Case {
        int count, received;
        int64_t lastByte;
        int64_t deadline;
    };
    const Case cases[] = {
        {1, 0, 0, 201},                                               // nothing yet: only the total applies
        {85, 0, 0, 285},      {530, 0, 0, 730}, {530, 100, 50, 250},  // the interval after the last byte comes first
        {530, 400, 600, 730},                                         // the total comes first
        {85, 10, 85, 285},                                            // equal
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadDeadline(t, c.count, 0, c.received, c.lastByte), c.deadline) << c.count << "/" << c.received;
    EXPECT_EQ(ReadDeadline(PortTimeouts{}, 10, 0, 0, 0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(WriteLimit(t, 1500), 15250);
    EXPECT_EQ(WriteLimit(t, 2), 270);
}

TEST(PortLineSettings, BuildFromModeText) {
    const LineSettings found{9600, 7, Parity::Even, StopBits::Two, true, true};
    struct Case {
        const char* mode;
        LineSettings expected;
        const char* refusal;  // the part a refusal names; nullptr when the text is sound
    };
    const Case cases[] = {
        {"115200,N,8,1", {115200, 8, Parity::None, StopBits::One, false, false}, nullptr},
        {"9600,e,7,2", {9600, 7, Parity::Even, StopBits::Two, false, false}, nullptr},
        {"4800,O,5,1.5", {4800, 5, Parity::Odd, StopBits::OneAndHalf, false, false}, nullptr},
        {"115200,N,8", {}, "is not speed,parity,data bits,stop bits"},
        {"fast,N,8,1", {}, "has no valid speed"},
        {"115200,X,8,1", {}, "has no valid parity"},
        {"115200,N,9,1", {}, "has no valid data bits"},
        {"115200,N,8,3", {}, "has no valid stop bits"},
        {"", {}, "is not speed,parity,data bits,stop bits"},
    };
    for (const Case& c : cases) {
        const StatusOr<LineSettings> built = BuildLineSettings(QString::fromLatin1(c.mode), found);
        if (!c.refusal) {
            ASSERT_TRUE(built.ok()) << c.mode << ": " << built.message().toStdString();
            EXPECT_EQ(*built, c.expected) << c.mode;
            continue;
        }
        ASSERT_FALSE(built.ok()) << c.mode;
        EXPECT_EQ(built.code(), StatusCode::kInvalid) << c.mode;
        EXPECT_TRUE(built.message().startsWith(QStringLiteral("the line mode \"%1\" ").arg(c.mode)))
            << built.message().toStdString();
        EXPECT_TRUE(built.message().contains(QString::fromLatin1(c.refusal))) << built.message().toStdString();
    }
}

}  // namespace
}  // namespace corvanta
