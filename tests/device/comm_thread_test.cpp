// The communication thread in a real QThread against the scripted unit, with a FakeClock so the
// idle minute passes in milliseconds: the cycle and its status texts, re-reads after a silence or a
// request, the idle minute, the requests in their order, the download that ends the thread, the
// recovery upgrade and termination. Reports run on this (the creating) thread.

#include "comm_thread.h"
#include "download.h"
#include "fake_serial_port.h"
#include "recording_reports.h"
#include "scripted_unit.h"
#include "serial_link.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace corvanta {
namespace {

struct ThreadFixture {
    FakeClock clock;
    FakeSerialPort* port;
    SerialLink link;
    test::ScriptedUnit unit;
    test::RecordingReports reports;
    UnitInfo info;
    std::unique_ptr<TCommThread> thread;
    std::vector<std::pair<QString, int64_t>> timeline;  // status text, clock time

    ThreadFixture() : port(new FakeSerialPort(&clock)), link(std::unique_ptr<SerialPortIo>(port), clock) {
        unit.Attach(*port);
        port->exchangeMs = 50;
        EXPECT_EQ(link.OpenLink(QStringLiteral("/dev/ttyUSB0")), OpenLinkResult::kOk);
        thread = std::make_unique<TCommThread>(link, info, reports, clock);
        reports.onReport = [this](const QString& line) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread()) << "report off the GUI thread";
            if (line.startsWith("status: ")) timeline.emplace_back(line.mid(8), clock.nowMs());
            if (onReport) onReport(line);
        };
    }
    ~ThreadFixture() {
        thread.reset();  // terminates a thread that is still running
        link.CloseLink();
    }

    std::function<void(const QString&)> onReport;

    // Starts the thread and serves its reports until it has finished (false after `limitMs` of
    // real time).
    bool Run(int limitMs = 20000) {
        QEventLoop loop;
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        thread->start(QThread::HighPriority);
        loop.exec();
        return thread->isFinished() && thread->finished.load();
    }
    QStringList Statuses() const { return reports.With("status: "); }
    int64_t TimeOf(const QString& status, int occurrence = 0) const {
        for (const auto& [text, at] : timeline)
            if (text == status && occurrence-- == 0) return at;
        return -1;
    }
};

const QString kReading = QString::fromLatin1(kReadingInfoText);
const QString kConnected = QString::fromLatin1(kConnectedText);
const QString kNotConnected = QString::fromLatin1(kNotConnectedText);
const QString kAbsent = QString::fromLatin1(kOperatorAbsentText);

TEST(CommThread, ReadsTheUnitThenEndsAfterTheIdleMinute) {
    ThreadFixture f;
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.Statuses(), (QStringList{kReading, kConnected, kAbsent}));
    EXPECT_EQ(f.reports.Lines(), (QStringList{"status: " + kReading, "panel", "status: " + kConnected, "panel",
                                              "status: " + kAbsent}));
    EXPECT_STREQ(f.info.serialNumber, "QL24-00042");
    EXPECT_EQ(f.thread->timeoutMinutes, 15);
    EXPECT_FALSE(f.thread->connected.load());
    EXPECT_TRUE(f.thread->started.load());
    EXPECT_EQ(f.unit.commands['S'], 1);  // read once; probing alone does not read again
    const int64_t idle = f.TimeOf(kAbsent) - f.TimeOf(kConnected);
    EXPECT_GT(idle, TCommThread::kIdleTimeoutMs);
    EXPECT_LT(idle, TCommThread::kIdleTimeoutMs + 1000);
    EXPECT_EQ(f.thread->StatusText(), kAbsent);
}

TEST(CommThread, UnitSwitchedOffAndOnIsReadAgain) {
    for (bool newUnit : {false, true}) {
        ThreadFixture f;
        // Probes 3..32 go unanswered: the unit is off for ten cycles of three probes.
        int probes = 0;
        f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
            if (l != 'C') return;
            ++probes;
            if (probes >= 3 && probes < 33) r.clear();
            if (probes == 33 && newUnit) f.unit.SetText(kSerialNumberAddress, "QL24-09999", kSerialNumberLength);
        };
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.Statuses(), (QStringList{kReading, kConnected, kNotConnected, kReading, kConnected, kAbsent}));
        EXPECT_EQ(f.unit.commands['S'], 2);
        EXPECT_EQ(f.reports.refreshes, 4);  // connected, not connected, connected, end
        int pulses = 0;
        for (const QByteArray& w : f.port->Writes()) pulses += w.size() == 1500;
        EXPECT_EQ(pulses, 1 + 10);  // the open, then every unanswered cycle
        // The idle minute restarts only for a different unit.
        const int64_t sinceFirst = f.TimeOf(kAbsent) - f.TimeOf(kConnected, 0);
        const int64_t sinceSecond = f.TimeOf(kAbsent) - f.TimeOf(kConnected, 1);
        if (newUnit) {
            EXPECT_GT(sinceSecond, TCommThread::kIdleTimeoutMs);
            EXPECT_STREQ(f.info.serialNumber, "QL24-09999");
        } else {
            EXPECT_GT(sinceFirst, TCommThread::kIdleTimeoutMs);
            EXPECT_LT(sinceSecond, TCommThread::kIdleTimeoutMs);
        }
    }
}

TEST(CommThread, RequestsRunInOrderAndTheUnitIsReadAgain) {
    ThreadFixture f;
    const uint8_t clockBytes[7] = {1, 2, 3, 4, 5, 6, 24};
    int connectedSeen = 0;
    f.onReport = [&](const QString& line) {
        if (line != "status: " + kConnected) return;
        if (++connectedSeen == 1) {
            // As the main window does: arguments first, then the flags.
            std::memcpy(f.thread->clockToWrite, clockBytes, 7);
            std::memset(f.thread->unitIdToWrite, 0, 33);
            std::memcpy(f.thread->unitIdToWrite, "Elm & 3rd", 9);
            f.thread->newTimeout = 255;
            f.thread->requestWriteTimeout = true;
            f.thread->requestWriteUnitId = true;
            f.thread->requestReset = true;
            f.thread->requestSetClock = true;
        } else {
            EXPECT_FALSE(f.thread->requestSetClock.load());
            EXPECT_FALSE(f.thread->requestReset.load());
            EXPECT_FALSE(f.thread->requestWriteUnitId.load());
            EXPECT_FALSE(f.thread->requestWriteTimeout.load());
            f.thread->Terminate();
        }
    };
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.Statuses(), (QStringList{kReading, kConnected, kReading, kConnected, kNotConnected}));
    ASSERT_EQ(f.unit.clockWrites.size(), 1u);
    EXPECT_EQ(f.unit.clockWrites[0], QByteArray(reinterpret_cast<const char*>(clockBytes), 7));
    EXPECT_EQ(f.unit.commands['Z'], 1);
    EXPECT_STREQ(f.info.unitId, "Elm & 3rd");  // the re-read shows the new ID
    EXPECT_EQ(f.unit.eeprom[58], 255);
    EXPECT_EQ(f.thread->timeoutMinutes, 4);  // 255 is taken as 4
    // Clock, reset, unit ID, timeout: the order of the commands on the line.
    const QByteArray written = f.port->Written();
    const qsizetype d = written.indexOf(">D"), z = written.indexOf(">Z"), id = written.indexOf(">E\x0A\x00"),
                    timeout = written.indexOf(QByteArray(">E\x3A\x00", 4));
    EXPECT_LT(d, z);
    EXPECT_LT(z, id);
    EXPECT_LT(id, timeout);
}

TEST(CommThread, DownloadEndsTheThread) {
    ThreadFixture f;
    f.unit.fullPages = 3;
    f.unit.lastPageBytes = 77;
    RawImage image;
    f.onReport = [&](const QString& line) {
        if (line == "status: " + kConnected) {
            f.thread->rawImage = &image;
            f.thread->requestDownload = true;
        }
    };
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(image.Complete());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.rawImage.data()), qsizetype(image.rawImage.size())),
              f.unit.ExpectedImage());
    EXPECT_EQ(f.Statuses(), (QStringList{kReading, kConnected, kNotConnected}));
    EXPECT_EQ(f.reports.With("line1: ").last(), "Download complete!  4 Blocks read.");
    EXPECT_FALSE(f.thread->requestDownload.load());
    EXPECT_EQ(f.thread->lastStatusCode.load(), 0);
}

TEST(CommThread, InfoReadFailingThreeTimes) {
    ThreadFixture f;
    int statusReads = 0;
    f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
        if (l == 'S' && ++statusReads <= 3) r.chop(2);
    };
    int errors = 0;
    f.onReport = [&](const QString& line) {
        if (line == "status: " + kConnected) f.thread->Terminate();
        if (line == QStringLiteral("status: ") + kInfoErrorText) ++errors;
    };
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.Statuses(), (QStringList{kReading, kInfoErrorText, kNotConnected, kReading, kConnected, kNotConnected}));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(statusReads, 4);
}

TEST(CommThread, TimeoutReadFailing) {
    ThreadFixture f;
    int timeoutReads = 0;
    f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
        if (l == 'G' && args == QByteArray("\x3A\x00", 2) && ++timeoutReads <= 3) r.clear();
    };
    f.onReport = [&](const QString& line) {
        if (line == "status: " + kConnected) f.thread->Terminate();
    };
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.Statuses(), (QStringList{kReading, kEepromErrorText, kNotConnected, kReading, kConnected, kNotConnected}));
}

TEST(CommThread, RecoveryModelForcesTheUpgrade) {
    ThreadFixture f;
    f.unit.model = "RECOVERY";
    f.unit.firmware = "V3.04";
    f.unit.firmwareAfterLoader = "V3.04";
    f.thread->firmwareSource = [](CarriedImage image) {
        EXPECT_EQ(image, CarriedImage::Gen3Buttons18);
        return QByteArray(":0400000001020304F2\r\n:00000001FF\r\n");
    };
    f.onReport = [&](const QString& line) {
        if (line == "upgrade done") f.unit.model = "Quadrelite";
        if (line == "status: " + kConnected && f.unit.model == "Quadrelite") f.thread->Terminate();
    };
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.Statuses(), (QStringList{kReading, kConnected, kRecoveryText, kNotConnected, kReading, kConnected,
                                         kNotConnected}));
    EXPECT_TRUE(f.reports.Lines().contains("upgrade done"));
    ASSERT_EQ(f.unit.programmed.size(), 1u);
    EXPECT_EQ(f.unit.programmed[0].left(4), QByteArray("\x01\x02\x03\x04"));
}

TEST(CommThread, UpgradeRequest) {
    ThreadFixture f;
    f.unit.firmware = "V3.02";
    f.unit.firmwareAfterLoader = "V3.04";
    f.thread->firmwareSource = [](CarriedImage) { return QByteArray(":0400000001020304F2\r\n"); };
    int connectedSeen = 0;
    f.onReport = [&](const QString& line) {
        if (line != "status: " + kConnected) return;
        if (++connectedSeen == 1) f.thread->requestUpgrade = true;
        else f.thread->Terminate();
    };
    ASSERT_TRUE(f.Run());
    EXPECT_STREQ(f.info.firmwareVersion, "V3.04");  // read again after the upgrade
    EXPECT_EQ(f.unit.commands['S'], 2 + 1);         // two info reads and the loader check
}

TEST(CommThread, TerminationBeforeTheStart) {
    ThreadFixture f;
    f.port->ClearRecords();
    f.thread->Terminate();
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(f.thread->started.load());
    EXPECT_TRUE(f.reports.Lines().isEmpty());
    EXPECT_TRUE(f.port->Written().isEmpty());
}

TEST(CommThread, SilentUnitKeepsProbingWithoutTimingOut) {
    ThreadFixture f;
    f.unit.on = false;
    int cycles = 0;
    f.unit.tamper = nullptr;
    f.port->acceptWrite = [&](const QByteArray& b) {
        if (b.size() == 1500 && ++cycles == 250) f.thread->Terminate();  // far beyond a minute
        return int(b.size());
    };
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.Statuses(), (QStringList{kNotConnected, kNotConnected}));
    EXPECT_GT(f.clock.nowMs() - f.TimeOf(kNotConnected), 2 * TCommThread::kIdleTimeoutMs);
}

TEST(CommThread, DestroyingARunningThreadAbortsItsDownload) {
    ThreadFixture f;
    f.unit.fullPages = 2;
    RawImage image;
    bool started = false;
    f.onReport = [&](const QString& line) {
        if (line == "status: " + kConnected) {
            f.unit.on = false;  // switched off: the block reads retry without end
            f.thread->rawImage = &image;
            f.thread->requestDownload = true;
        }
        if (line.startsWith("line1: [Block #1]")) started = true;
    };
    f.thread->start();
    while (!started) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    f.thread.reset();
    EXPECT_TRUE(image.downloadDone.load());
    EXPECT_FALSE(image.Complete());
}

}  // namespace
}  // namespace corvanta
