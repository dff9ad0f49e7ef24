#include "comm_thread.h"

#include "report_channel.h"
#include "result_code.h"
#include "serial_link.h"
#include "unit_commands.h"
#include "unit_reading.h"
#include "unshared.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

namespace corvanta {

namespace {

// Outcomes of one probe cycle besides the probe's own codes.
constexpr int kUnitAnswered = ResultCode(ProbeResult::kAck);
// The first cycle's "previous" outcome: no cycle yields it, so the first cycle counts as a change.
constexpr int kNoCycleYet = -101;
// The unit answered but must be read again on the next answered cycle (after a request, or when
// its timeout could not be read).
constexpr int kReadAgain = -1;
// The unit answered but its information could not be read.
constexpr int kInfoUnreadable = 99;
// The unit answered and was read, but its timeout could not be read.
constexpr int kTimeoutUnreadable = 98;

// The requests not yet taken by the worker, with their arguments.
struct PendingRequests {
    bool upgrade = false;
    bool setClock = false;
    bool reset = false;
    bool writeUnitId = false;
    bool download = false;
    bool writeTimeout = false;
    std::array<uint8_t, 7> clockBytes{};
    std::array<uint8_t, 33> unitId{};
    uint8_t timeoutMinutes = 0;
    DataPointerOverride dataPointer;
    std::size_t memoryLimit = std::numeric_limits<std::size_t>::max();

    static bool PendingRequests::*FlagOf(CommRequest request) {
        switch (request) {
            case CommRequest::Upgrade:
                return &PendingRequests::upgrade;
            case CommRequest::SetClock:
                return &PendingRequests::setClock;
            case CommRequest::Reset:
                return &PendingRequests::reset;
            case CommRequest::WriteUnitId:
                return &PendingRequests::writeUnitId;
            case CommRequest::Download:
                return &PendingRequests::download;
            case CommRequest::WriteTimeout:
                return &PendingRequests::writeTimeout;
        }
        return &PendingRequests::upgrade;
    }
    bool& flag(CommRequest request) { return this->*FlagOf(request); }
    bool flag(CommRequest request) const { return this->*FlagOf(request); }
    bool any() const { return upgrade || setClock || reset || writeUnitId || download || writeTimeout; }
};

}  // namespace

struct TCommThread::Impl {
    Impl(TCommThread& owner, SerialLink& l, CommReports& r, const DeviceClock& c)
        : thread(owner), link(l), target(r), clock(c) {}

    TCommThread& thread;
    SerialLink& link;
    CommReports& target;
    const DeviceClock& clock;
    // Lives on the creating (GUI) thread: reports and results run there.
    ReportChannel channel;

    // Shared: the request queue and the stop flag, under `mutex`.
    mutable std::mutex mutex;
    PendingRequests pending;
    bool stopRequested = false;
    // Read by the download after every block; the download's own stop condition.
    std::atomic<bool> downloadAbort{false};

    // Worker only.
    UnitSnapshot unit;
    int64_t lastActivity = 0;
    char lastSerial[11] = {};

    // GUI thread only.
    UnitSnapshot guiUnit;
    QString guiStatus;
    bool guiEnded = false;
    RawImage downloaded;

    // Takes `request` off the queue with its arguments; false when it is not pending.
    bool take(CommRequest request, PendingRequests& arguments) {
        std::lock_guard lock(mutex);
        bool& flag = pending.flag(request);
        if (!flag) return false;
        flag = false;
        arguments = pending;
        return true;
    }
};

namespace {

// Passes every report to the GUI thread and waits for it; keeps the GUI thread's view of the
// unit and the status text up to date on the way. A text is handed over unshared (unshared.h):
// the window keeps it after the worker's own copy is gone.
class SynchronizedReports final : public CommReports {
public:
    SynchronizedReports(TCommThread& thread, CommReports& target, UnitSnapshot& guiUnit, QString& guiStatus)
        : thread_(thread), target_(target), guiUnit_(guiUnit), guiStatus_(guiStatus) {}

    void PostStatus(const QString& text) override {
        run([&] {
            guiStatus_ = Unshared(text);
            target_.PostStatus(guiStatus_);
        });
    }
    void RefreshUnitPanel(const UnitSnapshot& unit) override {
        run([&] {
            guiUnit_ = unit;
            target_.RefreshUnitPanel(unit);
        });
    }
    void ShowDownloadStatus(const QString& text) override {
        run([&] { target_.ShowDownloadStatus(Unshared(text)); });
    }
    void ShowDownloadTitle(const QString& text) override {
        run([&] { target_.ShowDownloadTitle(Unshared(text)); });
    }
    void ShowDownloadBlocks(const QString& text) override {
        run([&] { target_.ShowDownloadBlocks(Unshared(text)); });
    }
    void SetDownloadProgressMaximum(int maximum) override {
        run([&] { target_.SetDownloadProgressMaximum(maximum); });
    }
    void StepDownloadProgress() override {
        run([&] { target_.StepDownloadProgress(); });
    }
    void ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) override {
        run([&] { target_.ShowUpgradeStart(Unshared(caption), blocksTotal, bytesTotal); });
    }
    void ShowUpgradeStatus(const QString& text) override {
        run([&] { target_.ShowUpgradeStatus(Unshared(text)); });
    }
    void ShowUpgradeProgress(int blocksWritten, int bytesWritten) override {
        run([&] { target_.ShowUpgradeProgress(blocksWritten, bytesWritten); });
    }
    void ShowUpgradeFailed() override {
        run([&] { target_.ShowUpgradeFailed(); });
    }
    void ShowUpgradeDone() override {
        run([&] { target_.ShowUpgradeDone(); });
    }

private:
    void run(const std::function<void()>& routine) { thread_.Synchronize(routine); }

    TCommThread& thread_;
    CommReports& target_;
    UnitSnapshot& guiUnit_;
    QString& guiStatus_;
};

// One run of the thread's body on the worker.
class Worker {
public:
    Worker(TCommThread& thread, TCommThread::Impl& d)
        : thread_(thread), d_(d), reports_(thread, d.target, d.guiUnit, d.guiStatus) {}

    void Run();

private:
    int probeCycle(bool unitAnswering);
    int readAnsweringUnit();
    // Services the pending requests in their order; true when the thread is to end (a download).
    bool serviceRequests(int& outcome);
    UpgradeResult runUpgrade();
    void post(const char* text) { reports_.PostStatus(QString::fromLatin1(text)); }
    void refresh() { reports_.RefreshUnitPanel(d_.unit); }
    void serviced(CommRequest request, const UnitOperationOutcome& outcome, int status);
    void serviced(CommRequest request, const UnitOperationOutcome& outcome) {
        serviced(request, outcome, ResultCode(outcome.result));
    }
    int64_t now() const { return d_.clock.nowMs(); }
    bool idleTimeOut() const { return d_.unit.connected && now() - d_.lastActivity > TCommThread::kIdleTimeoutMs; }

    TCommThread& thread_;
    TCommThread::Impl& d_;
    SynchronizedReports reports_;
};

void Worker::Run() {
    d_.unit.connected = false;
    d_.lastActivity = now();
    int previous = kNoCycleYet;
    bool unitAnswering = false;  // the last cycle found the unit answering and read

    while (!thread_.StopRequested()) {
        int outcome = probeCycle(unitAnswering);
        if (outcome == kUnitAnswered && previous != kUnitAnswered) outcome = readAnsweringUnit();
        unitAnswering = outcome == kUnitAnswered;

        if (outcome != kUnitAnswered) {
            if (outcome != previous) {
                d_.unit.connected = false;
                // A unit that answers but cannot be read keeps its error text: one state, said once.
                if (outcome != kInfoUnreadable && outcome != kTimeoutUnreadable) post(kNotConnectedText);
                refresh();
            }
            // A pulse that does not go out shows in the next cycle's probes.
            static_cast<void>(d_.link.WakeUnit());
        }

        if (serviceRequests(outcome)) break;  // the thread always ends after a download
        if (idleTimeOut()) break;
        previous = outcome;
    }

    const char* last = idleTimeOut() ? kOperatorAbsentText : kNotConnectedText;
    {
        std::lock_guard lock(d_.mutex);
        d_.pending = PendingRequests{};
    }
    d_.unit.connected = false;
    refresh();
    post(last);
}

int Worker::probeCycle(bool unitAnswering) {
    // A unit that has been answering counts as gone only once its probes have gone unanswered for
    // as long as a reading waits for it: on a line that loses replies a few lost probes are no
    // unit gone. Otherwise a cycle is a few probes, between wake pulses.
    ExchangeRetries retries = unitAnswering ? ExchangeRetries(d_.clock, kSilenceBeforeGivingUpMs) : ExchangeRetries();
    for (int failures = 1;; ++failures) {
        const ProbeResult probe = d_.link.Probe();
        if (probe == ProbeResult::kAck) return kUnitAnswered;
        // A probe that did not go out finds a port gone, not a line that lost a reply.
        const bool portGone = unitAnswering && probe == ProbeResult::kNotWritten;
        if (portGone || !retries.Again(failures, TCommThread::kProbesPerCycle - 1) || thread_.StopRequested())
            return ResultCode(probe);
    }
}

int Worker::readAnsweringUnit() {
    d_.unit.connected = true;
    post(kReadingInfoText);
    // Read as corvanta-cli reads it: a line that loses replies slows the reading, it does not end it.
    UnitReading read{d_.unit.info, d_.unit.health, static_cast<uint8_t>(d_.unit.timeoutMinutes)};
    const UnitReadOutcome outcome = ReadConnectedUnit(d_.link, read, d_.clock);
    if (!outcome.info.ok()) {
        // The outcome of these probes is not used: they only bring the unit back in step.
        for (int i = 0; i < TCommThread::kProbesPerCycle; ++i)
            if (d_.link.Probe() == ProbeResult::kAck) break;
        post(kInfoErrorText);
        return kInfoUnreadable;
    }
    if (!outcome.ok()) {
        post(kEepromErrorText);
        return kTimeoutUnreadable;
    }
    d_.unit.info = read.info;
    d_.unit.health = read.health;
    d_.unit.timeoutMinutes = read.timeoutMinutes;
    refresh();
    post(kConnectedText);
    // A different unit restarts the idle minute; the same unit seen again does not.
    if (std::memcmp(d_.lastSerial, d_.unit.info.serialNumber, sizeof d_.lastSerial) != 0) {
        std::memcpy(d_.lastSerial, d_.unit.info.serialNumber, sizeof d_.lastSerial);
        d_.lastActivity = now();
    }
    if (IsRecoveryModel(d_.unit.info.model)) {
        post(kRecoveryText);
        static_cast<void>(runUpgrade());  // its outcome shows in the programming window
        return kReadAgain;
    }
    return kUnitAnswered;
}

UpgradeResult Worker::runUpgrade() {
    FirmwareUpgrade upgrade(d_.link, d_.unit.info, reports_, d_.clock);
    upgrade.terminationRequested = [this] { return thread_.StopRequested(); };
    // The image text comes from the GUI thread's side: taken unshared.
    if (thread_.firmwareSource)
        upgrade.imageSource = [source = thread_.firmwareSource](CarriedImage image) { return Unshared(source(image)); };
    return upgrade.Run();
}

void Worker::serviced(CommRequest request, const UnitOperationOutcome& outcome, int status) {
    d_.lastActivity = now();
    UnitOperationOutcome answer = outcome;
    answer.readBack = Unshared(outcome.readBack);
    d_.channel.Post([&thread = thread_, request, status, answer = std::move(answer)] {
        emit thread.requestServiced(request, status, answer);
    });
}

bool Worker::serviceRequests(int& outcome) {
    PendingRequests arguments;
    auto taken = [&](CommRequest request) {
        if (!d_.take(request, arguments)) return false;
        outcome = kReadAgain;  // the next answered cycle reads the unit afresh
        return true;
    };

    if (taken(CommRequest::Upgrade)) {
        const UpgradeResult upgrade = runUpgrade();
        UnitOperationOutcome upgraded;
        if (upgrade != UpgradeResult::kOk) upgraded = {UnitOperationResult::kUpgradeFailed, ResultCode(upgrade), {}};
        serviced(CommRequest::Upgrade, upgraded, ResultCode(upgrade));
    }
    // A clock setting that failed stops a reset asked for with it.
    std::optional<UnitOperationOutcome> clockFailure;
    if (taken(CommRequest::SetClock)) {
        const UnitOperationOutcome clock = SetClockAndReset(d_.link, arguments.clockBytes.data(), false);
        if (!clock.ok()) clockFailure = clock;
        serviced(CommRequest::SetClock, clock);
    }
    if (taken(CommRequest::Reset)) serviced(CommRequest::Reset, clockFailure ? *clockFailure : ResetUnitTried(d_.link));
    if (taken(CommRequest::WriteUnitId))
        serviced(CommRequest::WriteUnitId, WriteUnitIdChecked(d_.link, arguments.unitId.data()));
    if (taken(CommRequest::Download)) {
        auto image = std::make_shared<RawImage>();
        image->memoryLimit = arguments.memoryLimit;
        const DataPointerOverride* dataPointer = arguments.dataPointer.active ? &arguments.dataPointer : nullptr;
        const int status =
            ResultCode(DownloadData(d_.link, d_.unit.info, dataPointer, *image, d_.downloadAbort, reports_, d_.clock));
        d_.lastActivity = now();
        d_.channel.Post([&thread = thread_, &d = d_, image, status] {
            d.downloaded = std::move(*image);
            emit thread.downloadEnded(status);
        });
        return true;
    }
    if (taken(CommRequest::WriteTimeout)) {
        const UnitOperationOutcome written = WriteTimeoutChecked(d_.link, arguments.timeoutMinutes);
        if (written.ok()) d_.unit.timeoutMinutes = EffectiveTimeout(arguments.timeoutMinutes);
        serviced(CommRequest::WriteTimeout, written);
    }
    return false;
}

}  // namespace

TCommThread::TCommThread(SerialLink& link, CommReports& reports, const DeviceClock& clock, QObject* parent)
    : QThread(parent), impl_(std::make_unique<Impl>(*this, link, reports, clock)) {}

TCommThread::~TCommThread() {
    if (isRunning()) {
        // The worker may be waiting for a report that this thread will never serve now.
        impl_->channel.Close();
        RequestStop();
        impl_->downloadAbort.store(true);
        wait();
    }
}

bool TCommThread::Synchronize(const std::function<void()>& routine) { return impl_->channel.Call(routine); }

void TCommThread::RequestSetClock(const std::array<uint8_t, 7>& clockBytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->pending.clockBytes = clockBytes;
    impl_->pending.setClock = true;
}

void TCommThread::RequestReset() {
    std::lock_guard lock(impl_->mutex);
    impl_->pending.reset = true;
}

void TCommThread::RequestWriteUnitId(const std::array<uint8_t, 33>& unitId) {
    std::lock_guard lock(impl_->mutex);
    impl_->pending.unitId = unitId;
    impl_->pending.writeUnitId = true;
}

void TCommThread::RequestWriteTimeout(uint8_t minutes) {
    std::lock_guard lock(impl_->mutex);
    impl_->pending.timeoutMinutes = minutes;
    impl_->pending.writeTimeout = true;
}

void TCommThread::RequestUpgrade() {
    std::lock_guard lock(impl_->mutex);
    impl_->pending.upgrade = true;
}

void TCommThread::RequestDownload(const DataPointerOverride& dataPointer, std::size_t memoryLimit) {
    std::lock_guard lock(impl_->mutex);
    impl_->downloadAbort.store(false);
    impl_->pending.dataPointer = dataPointer;
    impl_->pending.memoryLimit = memoryLimit;
    impl_->pending.download = true;
}

bool TCommThread::DropRequests() {
    std::lock_guard lock(impl_->mutex);
    const bool any = impl_->pending.any();
    impl_->pending = PendingRequests{};
    return any;
}

bool TCommThread::RequestPending(CommRequest request) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pending.flag(request);
}

bool TCommThread::AbortDownload() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->pending.download) {
        impl_->pending.download = false;
        return true;
    }
    impl_->downloadAbort.store(true);
    return false;
}

void TCommThread::RequestStop() {
    std::lock_guard lock(impl_->mutex);
    impl_->stopRequested = true;
}

bool TCommThread::StopRequested() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stopRequested;
}

bool TCommThread::Connected() const { return impl_->guiUnit.connected && !impl_->guiEnded; }

const UnitSnapshot& TCommThread::LastUnit() const { return impl_->guiUnit; }

QString TCommThread::StatusText() const { return impl_->guiStatus; }

bool TCommThread::Ended() const { return impl_->guiEnded; }

RawImage TCommThread::TakeDownloadedImage() { return std::exchange(impl_->downloaded, RawImage{}); }

void TCommThread::run() {
    {
        // The worker holds the port for its whole run and gives it up before it says it ended.
        const PortLease lease(impl_->link);
        if (!StopRequested()) Worker(*this, *impl_).Run();
    }
    // Last: everything the worker did happens before the GUI thread hears that it ended.
    impl_->channel.Post([this] {
        impl_->guiEnded = true;
        emit ended();
    });
}

}  // namespace corvanta
