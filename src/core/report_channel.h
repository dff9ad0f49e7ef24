#pragma once
// ReportChannel: carries work from a worker thread to the thread that created the channel (the
// GUI thread), either without waiting (Post) or waiting until it has run (Call).
//
// The hand-over goes through a std::mutex and condition variable of the channel itself; Qt's
// queued invocation only wakes the owner's event loop and carries no data. That keeps every
// hand-over visible to ThreadSanitizer, which cannot see the synchronisation inside an
// uninstrumented Qt library (its queued events and blocking connections).

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace corvanta {

class ReportChannel : public QObject {
    Q_OBJECT
public:
    // Lives on the creating thread; its tasks run there, from that thread's event loop.
    explicit ReportChannel(QObject* parent = nullptr);
    ~ReportChannel() override;

    // Worker: queues `task` for the owner's thread and returns at once. Dropped once closed.
    void Post(std::function<void()> task);

    // Worker: runs `task` on the owner's thread and returns when it has run (true). Returns false
    // without running it when the channel is or becomes closed while waiting. Called on the
    // owner's thread it runs `task` directly.
    bool Call(const std::function<void()>& task);

    // Owner: from now on nothing more runs; a worker waiting in Call returns false at once and
    // queued tasks are discarded.
    void Close();
    bool Closed() const;

    // Owner: runs every queued task now (the queued wake-up does the same).
    Q_INVOKABLE void RunPending();

private:
    void wakeOwner();

    // A Call waiting on the worker's stack; the owner marks it while it runs the task, so that
    // closing the channel meanwhile cannot release the worker while its task is still running.
    struct PendingCall {
        bool running = false;
        bool done = false;
    };
    struct Entry {
        std::function<void()> task;
        PendingCall* call = nullptr;
    };

    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    std::deque<Entry> tasks_;
    bool closed_ = false;
    bool wakeQueued_ = false;
};

}  // namespace corvanta
