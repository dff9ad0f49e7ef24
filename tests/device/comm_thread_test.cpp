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
#include "unit_reading.h"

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
    const UnitInfo& info = reports.lastUnit.info;  // the unit as the last panel report showed it
    std::unique_ptr<TCommThread> thread;
    std::vector<std::pair<QString, int64_t>> timeline;  // status text, clock time

    ThreadFixture() : port(new FakeSerialPort(&clock)), link(std::unique_ptr<SerialPortIo>(port), clock) {
        unit.Attach(*port);
        port->exchangeMs = 50;
        EXPECT_EQ(link.OpenLink(QStringLiteral("/dev/ttyUSB0")), OpenLinkResult::kOk);
        thread = std::make_unique<TCommThread>(link, reports, clock);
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
        QObject::connect(thread.get(), &TCommThread::ended, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        thread->start(QThread::HighPriority);
        loop.exec();
        return thread->Ended() && thread->wait(5000);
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
    EXPECT_EQ(f.reports.Lines(),
              (QStringList{"status: " + kReading, "panel", "status: " + kConnected, "panel", "status: " + kAbsent}));
    EXPECT_STREQ(f.info.serialNumber, "QL24-00042");
    EXPECT_EQ(f.reports.lastUnit.timeoutMinutes, 15);
    EXPECT_FALSE(f.reports.lastUnit.connected);
    EXPECT_FALSE(f.thread->Connected());
    EXPECT_EQ(f.unit.commands['S'], 1);  // read once; probing alone does not read again
    const int64_t idle = f.TimeOf(kAbsent) - f.TimeOf(kConnected);
    EXPECT_GT(idle, TCommThread::kIdleTimeoutMs);
    EXPECT_LT(idle, TCommThread::kIdleTimeoutMs + 1000);
    EXPECT_EQ(f.thread->StatusText(), kAbsent);
}

// A unit that has been read counts as gone only once its probes have gone unanswered for the
// reading's silence: probes lost for a while (a noisy line) leave it connected, a unit off for
// longer is seen gone then and read again when it is back.
TEST(CommThread, UnitSilentForLongerThanTheSilenceIsReadAgain) {
    struct Case {
        const char* what;
        int64_t silentMs;  // probes unanswered for this long after the unit was read
        bool newUnit;      // it comes back as another unit
        QStringList statuses;
    };
    const Case cases[] = {
        {"probes lost for 4 s", 4000, false, {kReading, kConnected, kAbsent}},
        {"off for 8 s", 8000, false, {kReading, kConnected, kNotConnected, kReading, kConnected, kAbsent}},
        {"off for 8 s, back as another unit",
         8000,
         true,
         {kReading, kConnected, kNotConnected, kReading, kConnected, kAbsent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadFixture f;
        int64_t silentFrom = -1;
        bool back = false;
        f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
            if (l != 'C' || back || f.unit.commands['S'] == 0) return;
            if (silentFrom < 0) silentFrom = f.clock.nowMs();
            if (f.clock.nowMs() - silentFrom < c.silentMs) {
                r.clear();
                return;
            }
            back = true;
            if (c.newUnit) f.unit.SetText(kSerialNumberAddress, "QL24-09999", kSerialNumberLength);
        };
        ASSERT_TRUE(f.Run(30000));
        EXPECT_EQ(f.Statuses(), c.statuses);
        EXPECT_EQ(f.unit.commands['S'], c.statuses.count(kReading));
        EXPECT_EQ(f.reports.refreshes, c.statuses.count(kConnected) + c.statuses.count(kNotConnected) + 1);
        int pulses = 0;
        for (const QByteArray& w : f.port->Writes()) pulses += w.size() == 1500;
        if (c.silentMs < kSilenceBeforeGivingUpMs) {
            EXPECT_EQ(pulses, 1);  // the open's only
            continue;
        }
        // Seen gone after the silence, and woken by a pulse after every unanswered cycle since.
        const int64_t gone = f.TimeOf(kNotConnected) - silentFrom;
        EXPECT_GE(gone, kSilenceBeforeGivingUpMs);
        EXPECT_LT(gone, kSilenceBeforeGivingUpMs + 1000);
        EXPECT_GT(pulses, 2);
        // The idle minute restarts only for a different unit.
        const int64_t sinceFirst = f.TimeOf(kAbsent) - f.TimeOf(kConnected, 0);
        const int64_t sinceSecond = f.TimeOf(kAbsent) - f.TimeOf(kConnected, 1);
        if (c.newUnit) {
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
    const std::array<uint8_t, 7> clockBytes = {1, 2, 3, 4, 5, 6, 24};
    std::array<uint8_t, 33> unitId{};
    std::memcpy(unitId.data(), "Elm & 3rd", 9);
    const std::vector<CommRequest> all = {CommRequest::SetClock, CommRequest::Reset, CommRequest::WriteUnitId,
                                          CommRequest::WriteTimeout};
    std::vector<std::pair<CommRequest, int>> serviced;
    QObject::connect(f.thread.get(), &TCommThread::requestServiced, [&](CommRequest request, int status) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        serviced.emplace_back(request, status);
    });
    int connectedSeen = 0;
    f.onReport = [&](const QString& line) {
        if (line != "status: " + kConnected) return;
        if (++connectedSeen == 1) {
            // Asked in another order than they run.
            f.thread->RequestWriteTimeout(255);
            f.thread->RequestWriteUnitId(unitId);
            f.thread->RequestReset();
            f.thread->RequestSetClock(clockBytes);
            for (CommRequest request : all) EXPECT_TRUE(f.thread->RequestPending(request));
        } else {
            for (CommRequest request : all) EXPECT_FALSE(f.thread->RequestPending(request));
            f.thread->RequestStop();
        }
    };
    ASSERT_TRUE(f.Run());
    // Each answered, in the order they ran, after the worker went on without waiting for it.
    ASSERT_EQ(serviced.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(serviced[i].first, all[i]) << i;
        EXPECT_EQ(serviced[i].second, 0) << i;
    }
    EXPECT_EQ(f.Statuses(), (QStringList{kReading, kConnected, kReading, kConnected, kNotConnected}));
    ASSERT_EQ(f.unit.clockWrites.size(), 1u);
    EXPECT_EQ(f.unit.clockWrites[0], QByteArray(reinterpret_cast<const char*>(clockBytes.data()), 7));
    EXPECT_EQ(f.unit.commands['Z'], 1);
    EXPECT_STREQ(f.info.unitId, "Elm & 3rd");  // the re-read shows the new ID
    EXPECT_EQ(f.unit.eeprom[58], 255);
    EXPECT_EQ(f.reports.lastUnit.timeoutMinutes, 4);  // 255 is taken as 4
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
    int status = -1;
    QObject::connect(f.thread.get(), &TCommThread::downloadEnded, [&](int s) {
        status = s;
        image = f.thread->TakeDownloadedImage();
    });
    f.onReport = [&](const QString& line) {
        if (line == "status: " + kConnected) f.thread->RequestDownload();
    };
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(image.Complete());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.rawImage.data()), qsizetype(image.rawImage.size())),
              f.unit.ExpectedImage());
    EXPECT_EQ(f.Statuses(), (QStringList{kReading, kConnected, kNotConnected}));
    EXPECT_EQ(f.reports.With("line1: ").last(), "Download complete!  4 Blocks read.");
    EXPECT_FALSE(f.thread->RequestPending(CommRequest::Download));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(f.thread->TakeDownloadedImage().rawImage.empty()) << "handed over once";
}

TEST(CommThread, AbortStopsARunningDownloadAndWithdrawsAPendingOne) {
    ThreadFixture f;
    f.unit.fullPages = 6;
    RawImage image;
    int ended = 0;
    bool withdrawn = false;
    QObject::connect(f.thread.get(), &TCommThread::downloadEnded, [&] {
        ++ended;
        image = f.thread->TakeDownloadedImage();
    });
    f.onReport = [&](const QString& line) {
        if (line == "status: " + kConnected) {
            // Asked and withdrawn before the worker took it: nothing is read, the thread goes on.
            f.thread->RequestDownload();
            withdrawn = f.thread->AbortDownload();
            f.thread->RequestDownload();
        }
        // Asked while block 3 is being read: that read is its last.
        if (line.startsWith("line1: [Block #3]")) {
            EXPECT_FALSE(f.thread->AbortDownload());
        }
    };
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(withdrawn);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(image.downloadDone);
    EXPECT_FALSE(image.Complete());
    EXPECT_EQ(image.rawImageReceived, 2u * 528u);
    EXPECT_EQ(f.reports.With("line1: ").last(), "Download aborted at block #3!");
}

// The unit is read as corvanta-cli reads it: an exchange that fails is tried again until the
// unit has answered nothing for the silence, then the reading ends with its error text, which
// stays until the next reading (no "not connected" for a unit that answers).
TEST(CommThread, ReadingTriesAgainUntilTheUnitHasBeenSilent) {
    struct Case {
        const char* what;
        bool status;     // the status comes back short; else the timeout byte is not answered
        int64_t failMs;  // for this long from the first such exchange
        QStringList statuses;
    };
    const QString infoError = QString::fromLatin1(kInfoErrorText);
    const QString eepromError = QString::fromLatin1(kEepromErrorText);
    const Case cases[] = {
        {"status short for 1 s", true, 1000, {kReading, kConnected, kNotConnected}},
        {"status short for 6 s", true, 6000, {kReading, infoError, kReading, kConnected, kNotConnected}},
        {"timeout unanswered for 1 s", false, 1000, {kReading, kConnected, kNotConnected}},
        {"timeout unanswered for 6 s", false, 6000, {kReading, eepromError, kReading, kConnected, kNotConnected}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadFixture f;
        int64_t failingFrom = -1;
        int failed = 0;
        f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
            const bool target = c.status ? l == 'S' : l == 'G' && args == QByteArray("\x3A\x00", 2);
            if (!target) return;
            if (failingFrom < 0) failingFrom = f.clock.nowMs();
            if (f.clock.nowMs() - failingFrom >= c.failMs) return;
            ++failed;
            if (c.status)
                r.chop(2);
            else
                r.clear();
        };
        f.onReport = [&](const QString& line) {
            if (line == "status: " + kConnected) f.thread->RequestStop();
        };
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.Statuses(), c.statuses);
        EXPECT_GT(failed, 3);  // more than the three tries of a count
        if (c.statuses.size() > 3) {
            const int64_t waited = f.TimeOf(c.statuses[1]) - failingFrom;
            EXPECT_GE(waited, kSilenceBeforeGivingUpMs);
            EXPECT_LT(waited, kSilenceBeforeGivingUpMs + 1000);
        }
    }
}

// Each unit operation's result reaches the window in full; a reset asked for with a clock setting
// is not sent when the clock setting failed, and is answered with the clock's failure.
TEST(CommThread, AFailedClockSettingStopsTheResetAndBothAreAnswered) {
    ThreadFixture f;
    f.unit.tamper = [](char l, const QByteArray&, QByteArray& r) {
        if (l == 'D') r = QByteArray(1, '\x15');  // refused
    };
    std::vector<std::pair<CommRequest, UnitOperationOutcome>> serviced;
    QObject::connect(f.thread.get(), &TCommThread::requestServiced,
                     [&](CommRequest request, int, const UnitOperationOutcome& outcome) {
                         serviced.emplace_back(request, outcome);
                     });
    int connectedSeen = 0;
    f.onReport = [&](const QString& line) {
        if (line != "status: " + kConnected) return;
        if (++connectedSeen == 1) {
            f.thread->RequestSetClock({1, 2, 3, 4, 5, 6, 24});
            f.thread->RequestReset();
        } else {
            f.thread->RequestStop();
        }
    };
    ASSERT_TRUE(f.Run());
    const UnitOperationOutcome clockFailed{
        UnitOperationResult::kClockNotSet, ResultCode(CommandResult::kWrongReply), {}};
    ASSERT_EQ(serviced.size(), 2u);
    EXPECT_EQ(serviced[0].first, CommRequest::SetClock);
    EXPECT_EQ(serviced[0].second, clockFailed);
    EXPECT_EQ(serviced[1].first, CommRequest::Reset);
    EXPECT_EQ(serviced[1].second, clockFailed);
    EXPECT_EQ(f.unit.commands['D'], kUnitCommandAttempts);
    EXPECT_EQ(f.unit.commands['Z'], 0);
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
        if (line == "status: " + kConnected && f.unit.model == "Quadrelite") f.thread->RequestStop();
    };
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.Statuses(),
              (QStringList{kReading, kConnected, kRecoveryText, kNotConnected, kReading, kConnected, kNotConnected}));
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
        if (++connectedSeen == 1)
            f.thread->RequestUpgrade();
        else
            f.thread->RequestStop();
    };
    ASSERT_TRUE(f.Run());
    EXPECT_STREQ(f.info.firmwareVersion, "V3.04");  // read again after the upgrade
    EXPECT_EQ(f.unit.commands['S'], 2 + 1);         // two info reads and the loader check
}

TEST(CommThread, TerminationBeforeTheStart) {
    ThreadFixture f;
    f.port->ClearRecords();
    f.thread->RequestStop();
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(f.thread->Ended());
    EXPECT_TRUE(f.reports.Lines().isEmpty());
    EXPECT_TRUE(f.port->Written().isEmpty());
}

TEST(CommThread, SilentUnitKeepsProbingWithoutTimingOut) {
    ThreadFixture f;
    f.unit.on = false;
    int cycles = 0;
    f.unit.tamper = nullptr;
    f.port->acceptWrite = [&](const QByteArray& b) {
        if (b.size() == 1500 && ++cycles == 250) f.thread->RequestStop();  // far beyond a minute
        return int(b.size());
    };
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.Statuses(), (QStringList{kNotConnected, kNotConnected}));
    EXPECT_GT(f.clock.nowMs() - f.TimeOf(kNotConnected), 2 * TCommThread::kIdleTimeoutMs);
}

TEST(CommThread, DestroyingARunningThreadAbortsItsDownload) {
    ThreadFixture f;
    f.unit.fullPages = 2;
    bool started = false;
    bool endedReported = false;
    QObject::connect(f.thread.get(), &TCommThread::downloadEnded, [&] { endedReported = true; });
    f.onReport = [&](const QString& line) {
        if (line == "status: " + kConnected) {
            f.unit.on = false;  // switched off: the block reads retry without end
            f.thread->RequestDownload();
        }
        if (line.startsWith("line1: [Block #1]")) started = true;
    };
    f.thread->start();
    while (!started) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    f.thread.reset();  // returns: the download is aborted and its reports no longer wait
    QCoreApplication::processEvents();
    EXPECT_FALSE(endedReported);
}

}  // namespace
}  // namespace corvanta
