// End to end: the real SerialLink on QSerialPort talks to the virtual unit through a
// pseudo-terminal. Info read, unit ID, timeout, reset, clock, downloads with line faults and the
// communication thread owning the port.

#include "comm_thread.h"
#include "download.h"
#include "pty_unit.h"
#include "recording_reports.h"
#include "serial_link.h"
#include "status_print.h"
#include "unit_commands.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace corvanta {
namespace {

struct PtyFixture {
    std::unique_ptr<sim::PtyUnit> sim;
    SerialLink link;  // on QSerialPort
    UnitInfo info;
    UnitHealth health;

    explicit PtyFixture(sim::UnitOptions options = {}) {
        sim = std::make_unique<sim::PtyUnit>(options);
        const Status unitStarted = sim->Start();
        started = unitStarted.ok();
        EXPECT_TRUE(started) << unitStarted.message().toStdString();
    }
    ~PtyFixture() {
        link.CloseLink();
        sim->Stop();
    }
    OpenLinkResult Open() { return link.OpenLink(sim->PortName()); }
    // Reads the unit into `info` and `health`.
    Status ReadInfo() {
        StatusOr<UnitInfoRead> read = ReadUnitInfo(link);
        if (!read.ok()) return read.status();
        info = read->info;
        health = read->health;
        return {};
    }
    bool started = false;
};

TEST(EndToEnd, OpensReadsAndCloses) {
    sim::UnitOptions options;
    options.unitId = "Main & 5th NB";
    options.timeoutMinutes = 30;
    PtyFixture f(options);
    ASSERT_TRUE(f.started);
    ASSERT_EQ(f.Open(), OpenLinkResult::kOk);
    ASSERT_EQ(f.ReadInfo(), Status());
    EXPECT_EQ(QByteArray(f.info.model).trimmed(), "Quadrelite");
    EXPECT_STREQ(f.info.firmwareVersion, "V3.08");
    EXPECT_EQ(f.info.buttonCount, 18);
    EXPECT_STREQ(f.info.serialNumber, "QL24-01873");
    EXPECT_STREQ(f.info.unitId, "Main & 5th NB");
    EXPECT_EQ(f.info.memorySizeCode, 4);
    EXPECT_EQ(f.health.failedAddress, 0);
    const StatusOr<uint8_t> minutes = ReadTimeout(f.link);
    ASSERT_EQ(minutes.status(), Status());
    EXPECT_EQ(*minutes, 30);
    f.link.CloseLink();
    EXPECT_FALSE(f.link.IsOpen());
    // The port can be opened again at once.
    EXPECT_EQ(f.Open(), OpenLinkResult::kOk);
}

// The terminal settings of the port as another program left them.
bool PortTermios(const QString& path, termios* tio, const termios* set = nullptr) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = set ? ::tcsetattr(fd, TCSANOW, set) == 0 : ::tcgetattr(fd, tio) == 0;
    ::close(fd);
    return ok;
}

TEST(EndToEnd, ClosingLeavesThePortAsFound) {
    PtyFixture f;
    ASSERT_TRUE(f.started);
    termios before{};
    ASSERT_TRUE(PortTermios(f.sim->PortName(), &before));
    cfsetispeed(&before, B4800);
    cfsetospeed(&before, B4800);
    before.c_cflag |= CSTOPB;
    ASSERT_TRUE(PortTermios(f.sim->PortName(), nullptr, &before));
    ASSERT_TRUE(PortTermios(f.sim->PortName(), &before));

    ASSERT_EQ(f.Open(), OpenLinkResult::kOk);
    termios during{};
    ASSERT_TRUE(PortTermios(f.sim->PortName(), &during));
    EXPECT_EQ(cfgetospeed(&during), speed_t(B115200));
    EXPECT_EQ(during.c_cflag & CSTOPB, 0u);
    f.link.CloseLink();

    termios after{};
    ASSERT_TRUE(PortTermios(f.sim->PortName(), &after));
    EXPECT_EQ(cfgetospeed(&after), speed_t(B4800));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(EndToEnd, PortsWithoutAUnit) {
    SerialLink link;
    EXPECT_EQ(link.OpenLink(QStringLiteral("/dev/corvanta-no-such-port")), OpenLinkResult::kOpenFailed);
    EXPECT_EQ(link.OpenLink(QString()), OpenLinkResult::kBadPortName);
    // A unit that is switched off: opened, pulsed, 20 unanswered probes (about 4 seconds).
    PtyFixture f;
    ASSERT_TRUE(f.started);
    f.sim->SwitchOff();
    EXPECT_EQ(f.Open(), OpenLinkResult::kNoProbeAck);
    EXPECT_FALSE(f.link.IsOpen());
}

TEST(EndToEnd, WritesTheUnit) {
    PtyFixture f;
    ASSERT_TRUE(f.started);
    f.sim->LoadSampleStudies();
    ASSERT_EQ(f.Open(), OpenLinkResult::kOk);

    uint8_t id[32] = {};
    std::memcpy(id, "Oak Ave & 1st", 13);
    EXPECT_EQ(WriteUnitId(f.link, id), CommandResult::kOk);
    EXPECT_EQ(WriteTimeout(f.link, 60), CommandResult::kOk);
    EXPECT_EQ(f.sim->Unit().EepromByte(58), 60);

    const QDateTime when(QDate(2025, 7, 9), QTime(16, 45, 12, 500));
    uint8_t clock[7];
    MakeClockBytes(when, clock);
    EXPECT_EQ(SetUnitClock(f.link, clock), CommandResult::kOk);

    ASSERT_GT(f.sim->CurrentStatus().fullPages, 0);
    EXPECT_EQ(ResetUnit(f.link), CommandResult::kOk);

    ASSERT_EQ(f.ReadInfo(), Status());
    EXPECT_STREQ(f.info.unitId, "Oak Ave & 1st");
    EXPECT_EQ(f.info.fullPages, 0);
    EXPECT_EQ(f.info.lastPageBytes, 0);
    EXPECT_EQ(f.info.unitYear, 25);
    EXPECT_EQ(f.info.unitMonth, 7);
    EXPECT_EQ(f.info.unitDay, 9);
    EXPECT_EQ(f.info.unitHour, 16);
    EXPECT_EQ(f.info.unitMinute, 45);
}

TEST(EndToEnd, DownloadIsByteIdenticalDespiteLineFaults) {
    struct Case {
        const char* what;
        double drop, corrupt;
        int offAfterPages;
    };
    const Case cases[] = {
        {"clean line", 0, 0, -1},
        {"dropped bytes", 8, 0, -1},
        {"corrupted bytes", 0, 8, -1},
        {"switched off and on during the download", 0, 0, 5},
    };
    for (const Case& c : cases) {
        sim::UnitOptions options;
        options.dropPercent = c.drop;
        options.corruptPercent = c.corrupt;
        options.offAfterPages = c.offAfterPages;
        options.offSeconds = 0.5;
        options.seed = 7;
        PtyFixture f(options);
        ASSERT_TRUE(f.started);
        f.sim->LoadSampleStudies();
        f.sim->SetFaults(sim::Faults{});  // clean while connecting
        ASSERT_EQ(f.Open(), OpenLinkResult::kOk) << c.what;
        Status r = InfoStatus(InfoResult::kCommandNotWritten);
        for (int i = 0; i < 3 && !r.ok(); ++i) r = f.ReadInfo();
        ASSERT_EQ(r, Status()) << c.what;
        f.sim->SetFaults(sim::FaultsOf(options));
        RawImage image;
        const std::atomic<bool> neverAbort{false};
        test::RecordingReports reports;
        ASSERT_EQ(DownloadData(f.link, f.info, nullptr, image, neverAbort, reports), DownloadResult::kOk) << c.what;
        EXPECT_TRUE(image.Complete()) << c.what;
        const QByteArray got(reinterpret_cast<const char*>(image.rawImage.data()), qsizetype(image.rawImage.size()));
        EXPECT_EQ(got, f.sim->ExpectedRawImage()) << c.what;
        EXPECT_GT(got.size(), 10 * 528) << c.what;
        if (c.offAfterPages >= 0) {
            EXPECT_EQ(f.sim->Counters().commands['R'] > f.info.fullPages + 1, true) << c.what;
        }
    }
}

TEST(EndToEnd, ThreadOwnsThePortWhileItRuns) {
    PtyFixture f;
    ASSERT_TRUE(f.started);
    f.sim->LoadSampleStudies();
    ASSERT_EQ(f.Open(), OpenLinkResult::kOk);
    test::RecordingReports reports;
    RawImage image;
    auto thread = std::make_unique<TCommThread>(f.link, reports);
    reports.onReport = [&](const QString& line) {
        if (line == QStringLiteral("status: ") + kConnectedText) thread->RequestDownload();
    };
    QObject::connect(thread.get(), &TCommThread::downloadEnded, [&] { image = thread->TakeDownloadedImage(); });
    QEventLoop loop;
    QObject::connect(thread.get(), &TCommThread::ended, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    thread->start(QThread::HighPriority);
    loop.exec();
    ASSERT_TRUE(thread->Ended());
    thread.reset();
    EXPECT_TRUE(image.Complete());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.rawImage.data()), qsizetype(image.rawImage.size())),
              f.sim->ExpectedRawImage());
    EXPECT_EQ(reports.With("status: "), (QStringList{kReadingInfoText, kConnectedText, kNotConnectedText}));
    // Back on this thread the link works as before.
    EXPECT_EQ(f.link.Probe(), ProbeResult::kAck);
    f.link.CloseLink();
    EXPECT_EQ(f.Open(), OpenLinkResult::kOk);
}

}  // namespace
}  // namespace corvanta
