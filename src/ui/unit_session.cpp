#include "unit_session.h"

#include "serial_link.h"

#include <QThread>

namespace corvanta {

namespace {

UnitOperationOutcome gone() { return {UnitOperationResult::kUnitGone, 0, {}}; }

}  // namespace

UnitSession::UnitSession(CommReports& reports, const DeviceClock& clock, Hooks hooks, QObject* parent)
    : QObject(parent),
      reports_(reports),
      clock_(clock),
      hooks_(std::move(hooks)),
      link_(std::make_unique<SerialLink>()),
      scanner_(PortScanner::Hooks{
          [this](const QString& name) { return link_->OpenLink(name); },
          [this] {
              hooks_.threadStarting();
              thread_ = std::make_unique<TCommThread>(*link_, reports_, clock_);
              // Released from the event loop: the signal is emitted from inside the thread
              // object's own report channel.
              connect(thread_.get(), &TCommThread::ended, this, [this] { later([this] { threadEnded(); }); });
              connect(thread_.get(), &TCommThread::requestServiced, this,
                      [this](CommRequest request, int, const UnitOperationOutcome& outcome) {
                          requestServiced(request, outcome);
                      });
              thread_->start(QThread::HighPriority);
              // QThread::start either runs the thread or fails at once: nothing to wait for.
              return thread_->isRunning() || thread_->isFinished();
          },
          [this](const QString& text) { hooks_.showPort(text); },
          [this](const QString& text) { hooks_.showStatus(text); },
          [this](const QString& name) { hooks_.rememberPort(name); },
      }) {}

UnitSession::~UnitSession() {
    if (scanThread_) {
        // The scan ends after its current port; its result is not wanted any more.
        scanStop_.store(true);
        scanThread_->wait();
        // After the wait, so that the worker's last act (its Post) comes before the closing, under
        // the channel's own lock: what the worker did to the link is then visible here to
        // ThreadSanitizer too, which cannot see QThread::wait.
        scanChannel_.Close();
    }
    thread_.reset();  // stops and waits for a running thread
    link_->CloseLink();
}

void UnitSession::ScanForUnit(const QStringList& portList, const QString& remembered,
                              std::function<void(const Status&)> done) {
    if (thread_ || !scanner_.BeginScan()) {
        if (done) done(Status(StatusCode::kDeclined, QStringLiteral("A scan is already running.")));
        return;
    }
    scanDone_ = std::move(done);
    scanStop_.store(false);
    const QStringList order = scanner_.Order(portList, remembered);
    // The scan's thread holds the link while it tries the ports and gives it up before it reports.
    scanThread_.reset(QThread::create([this, order] {
        QString found;
        {
            const PortLease lease(*link_);
            found = PortScanner::FindUnit(
                order, [this](const QString& name) { return link_->OpenLink(name); },
                [this] { return scanStop_.load(); });
        }
        scanChannel_.Post([this, found] { scanFinished(found); });  // the worker's last act
    }));
    scanThread_->start();
}

void UnitSession::scanFinished(const QString& found) {
    scanThread_->wait();  // it has nothing left to do but end
    scanThread_.reset();
    const bool stopped = scanStop_.load();
    if (stopped) link_->CloseLink();  // a Disconnect came meanwhile: no thread is started
    const Status result = scanner_.FinishScan(stopped ? QString() : found);
    if (auto done = std::exchange(scanDone_, nullptr)) done(result);
    if (!afterDisconnect_.empty() && !scanThread_) Disconnect();
}

void UnitSession::Disconnect(std::function<void()> then) {
    if (then) afterDisconnect_.push_back(std::move(then));
    if (scanThread_) {
        scanStop_.store(true);
        return;  // scanFinished goes on
    }
    if (thread_ && !thread_->Ended()) {
        thread_->RequestStop();
        return;  // threadEnded goes on
    }
    threadEnded();
}

void UnitSession::threadEnded() {
    if (thread_) {
        thread_->wait();  // its body is over; only the platform's own clean-up remains
        thread_.reset();
    }
    link_->CloseLink();
    hooks_.linkClosed();
    if (afterRequest_) std::exchange(afterRequest_, nullptr)(gone());
    std::vector<std::function<void()>> steps;
    steps.swap(afterDisconnect_);
    for (auto& step : steps) step();
}

void UnitSession::AfterRequest(CommRequest request, std::function<void(const UnitOperationOutcome&)> then) {
    awaited_ = request;
    afterRequest_ = std::move(then);
    if (!ThreadRunning()) std::exchange(afterRequest_, nullptr)(gone());
}

void UnitSession::requestServiced(CommRequest request, const UnitOperationOutcome& outcome) {
    if (afterRequest_ && request == awaited_) runAfterRequest(outcome);
}

void UnitSession::UnitLost() {
    if (thread_) thread_->DropRequests();
    runAfterRequest(gone());
}

void UnitSession::runAfterRequest(const UnitOperationOutcome& outcome) {
    // Both callers run inside a report or signal of the thread: go on from the event loop.
    if (afterRequest_) later([then = std::exchange(afterRequest_, nullptr), outcome] { then(outcome); });
}

void UnitSession::later(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

}  // namespace corvanta
