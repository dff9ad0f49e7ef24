#pragma once
// UnitSession: the main window's side of the link to a unit. It owns the serial link, the port
// scan and the communication thread, and sequences what the window asks of the unit: a scan, a
// request followed by whatever comes after it, a disconnect followed by whatever comes after it.
// Nothing here waits: each step continues when the thread reports back (GUI thread only). The
// ports of a scan are tried on a thread of their own, which hands its result back through a
// report channel as the communication thread does; the link is not touched here meanwhile.

#include "comm_thread.h"
#include "device_clock.h"
#include "port_discovery.h"
#include "report_channel.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace corvanta {

class SerialLink;

class UnitSession : public QObject {
    Q_OBJECT
public:
    // What the session asks of its window. Every member must be set.
    struct Hooks {
        std::function<void(const QString&)> showPort;      // status bar, first panel
        std::function<void(const QString&)> showStatus;    // status bar, second panel
        std::function<void(const QString&)> rememberPort;  // the port on which a unit answered
        std::function<void()> threadStarting;              // a new thread is about to start
        std::function<void()> linkClosed;                  // after every disconnect
    };

    // `reports` and `clock` must outlive the session.
    UnitSession(CommReports& reports, const DeviceClock& clock, Hooks hooks, QObject* parent = nullptr);
    // Stops a running scan or thread (waiting for it) and closes the link.
    ~UnitSession() override;

    SerialLink& Link() { return *link_; }
    // The running (or ended but not yet released) thread; null when there is none.
    TCommThread* Thread() const { return thread_.get(); }
    // A thread runs and has not ended.
    bool ThreadRunning() const { return thread_ && !thread_->Ended(); }
    void SetExtraPorts(const QStringList& ports) { scanner_.SetExtraPorts(ports); }

    // Tries the ports (see PortScanner::FindUnit) on a thread of their own and starts the
    // communication thread on the first that answers. `done` (optional) gets the result on this
    // thread once the scan is over: 0 found, -1 none (or the scan was stopped by Disconnect), 1
    // a scan or a thread is already running (then before this returns).
    void ScanForUnit(const QStringList& portList, const QString& remembered,
                     std::function<void(const Status&)> done = {});
    bool Scanning() const { return scanner_.Scanning(); }

    // Asks the thread to stop and, once it has ended, releases it, closes the link and runs
    // `then`. A scan under way is stopped after its current port first. Without either it closes
    // the link and runs `then` at once.
    void Disconnect(std::function<void()> then = {});

    // Runs `then` once the thread has serviced `request` (with its outcome), or the request was
    // dropped, or the thread ended (both kUnitGone). Without a running thread `then` runs at once
    // (kUnitGone). One wait at a time.
    void AfterRequest(CommRequest request, std::function<void(const UnitOperationOutcome&)> then);

    // The unit went away (the not-connected panel is shown): the thread's pending requests are
    // dropped and a waiting AfterRequest goes on.
    void UnitLost();

private:
    void scanFinished(const QString& found);
    void threadEnded();
    void requestServiced(CommRequest request, const UnitOperationOutcome& outcome);
    void runAfterRequest(const UnitOperationOutcome& outcome);
    // Runs `step` from the event loop, never inside a report the worker is waiting for.
    void later(std::function<void()> step);

    CommReports& reports_;
    const DeviceClock& clock_;
    Hooks hooks_;
    std::unique_ptr<SerialLink> link_;
    std::unique_ptr<TCommThread> thread_;
    PortScanner scanner_;
    // The scan's own thread, its way back to this thread, its stop flag and its continuation.
    std::unique_ptr<QThread> scanThread_;
    ReportChannel scanChannel_;
    std::atomic<bool> scanStop_{false};
    std::function<void(const Status&)> scanDone_;
    std::vector<std::function<void()>> afterDisconnect_;
    std::function<void(const UnitOperationOutcome&)> afterRequest_;
    CommRequest awaited_ = CommRequest::Reset;
};

}  // namespace corvanta
