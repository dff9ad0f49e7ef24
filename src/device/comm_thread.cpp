#include "comm_thread.h"

#include "download.h"
#include "serial_link.h"
#include "unit_commands.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <memory>

namespace corvanta {

namespace {

// What a cycle of run() found, compared with the cycle before to see a change: the probe's
// result (ProbeResult numbers; kCycleConnected is its kAck), or one of these.
constexpr int kCycleConnected = 0;
constexpr int kCycleServiced = -1;     // a request ran, or the unit needs reading again
constexpr int kCycleInfoFailed = 99;   // the unit answered but its information could not be read
constexpr int kCycleNone = -101;       // before the first cycle: that one always counts as a change

// Passes every report to the GUI thread's CommReports and waits for it.
class SynchronizedReports final : public CommReports {
public:
    SynchronizedReports(TCommThread& thread, CommReports& target) : thread_(thread), target_(target) {}

    void PostStatus(const QString& text) override { run([&] { target_.PostStatus(text); }); }
    void RefreshUnitPanel() override { run([&] { target_.RefreshUnitPanel(); }); }
    void ShowDownloadStatus(const QString& text) override { run([&] { target_.ShowDownloadStatus(text); }); }
    void ShowDownloadTitle(const QString& text) override { run([&] { target_.ShowDownloadTitle(text); }); }
    void ShowDownloadBlocks(const QString& text) override { run([&] { target_.ShowDownloadBlocks(text); }); }
    void SetDownloadProgressMaximum(int maximum) override {
        run([&] { target_.SetDownloadProgressMaximum(maximum); });
    }
    void StepDownloadProgress() override { run([&] { target_.StepDownloadProgress(); }); }
    void ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) override {
        run([&] { target_.ShowUpgradeStart(caption, blocksTotal, bytesTotal); });
    }
    void ShowUpgradeStatus(const QString& text) override { run([&] { target_.ShowUpgradeStatus(text); }); }
    void ShowUpgradeProgress(int blocksWritten, int bytesWritten) override {
        run([&] { target_.ShowUpgradeProgress(blocksWritten, bytesWritten); });
    }
    void ShowUpgradeFailed() override { run([&] { target_.ShowUpgradeFailed(); }); }
    void ShowUpgradeDone() override { run([&] { target_.ShowUpgradeDone(); }); }

private:
    void run(const std::function<void()>& routine) { thread_.Synchronize(routine); }

    TCommThread& thread_;
    CommReports& target_;
};

}  // namespace

struct TCommThread::Impl {
    Impl(TCommThread& owner, SerialLink& l, UnitInfo& info, CommReports& r, const DeviceClock& c)
        : link(l), unitInfo(info), reports(r), clock(c), synced(owner, r) {}

    SerialLink& link;
    UnitInfo& unitInfo;
    CommReports& reports;
    const DeviceClock& clock;
    SynchronizedReports synced;
    // Lives in the creating thread; Synchronize runs routines through it.
    std::unique_ptr<QObject> invoker = std::make_unique<QObject>();

    mutable QMutex statusMutex;
    QString statusText;
    int64_t lastActivity = 0;
    char lastSerial[11] = {};
};

TCommThread::TCommThread(SerialLink& link, UnitInfo& unitInfo, CommReports& reports,
                         const DeviceClock& clock, QObject* parent)
    : QThread(parent), impl_(new Impl(*this, link, unitInfo, reports, clock)) {
    // The worker takes the port over when it first uses it.
    link.ReleaseThread();
}

TCommThread::~TCommThread() {
    if (isRunning()) {
        Terminate();
        // A download ends only when aborted; the thread must not outlive this object.
        if (rawImage) rawImage->abortRequested.store(true);
        const bool serve = QThread::currentThread() == impl_->invoker->thread();
        while (!wait(10))
            if (serve) QCoreApplication::processEvents();
    }
    delete impl_;
}

void TCommThread::Synchronize(const std::function<void()>& routine) {
    QObject* invoker = impl_->invoker.get();
    if (QThread::currentThread() == invoker->thread()) {
        routine();
        return;
    }
    QMetaObject::invokeMethod(invoker, [&routine] { routine(); }, Qt::BlockingQueuedConnection);
}

void TCommThread::ClearRequests() {
    requestUpgrade.store(false);
    requestSetClock.store(false);
    requestReset.store(false);
    requestWriteUnitId.store(false);
    requestDownload.store(false);
    requestWriteTimeout.store(false);
}

QString TCommThread::StatusText() const {
    QMutexLocker lock(&impl_->statusMutex);
    return impl_->statusText;
}

void TCommThread::run() {
    Impl& d = *impl_;
    SerialLink& link = d.link;
    CommReports& reports = d.synced;
    auto post = [&](const QString& text) {
        {
            QMutexLocker lock(&d.statusMutex);
            d.statusText = text;
        }
        reports.PostStatus(text);
    };
    auto post1 = [&](const char* text) { post(QString::fromLatin1(text)); };
    auto now = [&] { return d.clock.nowMs(); };
    auto upgrade = [&] {
        FirmwareUpgrade up(link, d.unitInfo, reports, d.clock);
        up.terminationRequested = [this] { return Terminated(); };
        up.imageSource = firmwareSource;
        lastStatusCode.store(ResultCode(up.Run()));
        if (up.statusText.size()) {
            QMutexLocker lock(&d.statusMutex);
            d.statusText = up.statusText;
        }
        // The parsed image goes with `up`.
    };

    if (Terminated()) {
        link.ReleaseThread();
        finished.store(true);
        started.store(true);
        return;
    }

    finished.store(false);
    ClearRequests();
    connected.store(false);
    started.store(true);
    d.lastActivity = now();
    int previous = kCycleNone;

    while (!Terminated()) {
        int r = ResultCode(ProbeResult::kNoReply);
        for (int i = 0; i < kProbesPerCycle; ++i)
            if ((r = ResultCode(link.Probe())) == kCycleConnected) break;

        if (r == kCycleConnected && previous != kCycleConnected) {
            connected.store(true);
            post1(kReadingInfoText);
            InfoResult info = InfoResult::kOk;
            for (int i = 0; i < kInfoAttempts; ++i)
                if ((info = ReadUnitInfo(link, d.unitInfo, health, d.clock)) == InfoResult::kOk) break;
            if (info == InfoResult::kOk) {
                uint8_t minutes = 0;
                if (!ReadTimeout(link, minutes)) {
                    post1(kEepromErrorText);
                    r = kCycleServiced;
                } else {
                    timeoutMinutes = minutes;
                    reports.RefreshUnitPanel();
                    post1(kConnectedText);
                    if (std::memcmp(d.lastSerial, d.unitInfo.serialNumber, sizeof d.lastSerial) != 0) {
                        std::memcpy(d.lastSerial, d.unitInfo.serialNumber, sizeof d.lastSerial);
                        d.lastActivity = now();
                    }
                    if (IsRecoveryModel(d.unitInfo.model)) {
                        post1(kRecoveryText);
                        upgrade();
                        r = kCycleServiced;
                    }
                }
            } else {
                for (int i = 0; i < kProbesPerCycle; ++i)
                    if (link.Probe() == ProbeResult::kAck) break;
                post1(kInfoErrorText);
                r = kCycleInfoFailed;
            }
        }

        if (r != kCycleConnected) {
            if (r != previous) {
                connected.store(false);
                post1(kNotConnectedText);
                reports.RefreshUnitPanel();
            }
            // A pulse that does not go out shows in the next cycle's probes.
            static_cast<void>(link.WakeUnit());
        }

        auto serviced = [&](std::atomic<bool>& flag) {
            flag.store(false);
            d.lastActivity = now();
            r = kCycleServiced;
        };
        if (requestUpgrade.load()) {
            upgrade();
            serviced(requestUpgrade);
        }
        if (requestSetClock.load()) {
            lastStatusCode.store(ResultCode(SetUnitClock(link, clockToWrite)));
            serviced(requestSetClock);
        }
        if (requestReset.load()) {
            lastStatusCode.store(ResultCode(ResetUnit(link)));
            serviced(requestReset);
        }
        if (requestWriteUnitId.load()) {
            lastStatusCode.store(ResultCode(WriteUnitId(link, unitIdToWrite)));
            serviced(requestWriteUnitId);
        }
        if (requestDownload.load()) {
            if (rawImage)
                lastStatusCode.store(ResultCode(DownloadData(link, d.unitInfo, dataPointerOverride,
                                                             *rawImage, reports, d.clock)));
            serviced(requestDownload);
            break;  // the thread always ends after a download
        }
        if (requestWriteTimeout.load()) {
            const CommandResult w = WriteTimeout(link, newTimeout);
            if (w == CommandResult::kOk) timeoutMinutes = EffectiveTimeout(newTimeout);
            lastStatusCode.store(ResultCode(w));
            serviced(requestWriteTimeout);
        }

        if (connected.load() && now() - d.lastActivity > kIdleTimeoutMs) break;
        previous = r;
    }

    const bool idle = connected.load() && now() - d.lastActivity > kIdleTimeoutMs;
    const QString last = QString::fromLatin1(idle ? kOperatorAbsentText : kNotConnectedText);
    {
        QMutexLocker lock(&d.statusMutex);
        d.statusText = last;
    }
    ClearRequests();
    connected.store(false);
    reports.RefreshUnitPanel();
    reports.PostStatus(last);
    link.ReleaseThread();
    finished.store(true);
}

}  // namespace corvanta
