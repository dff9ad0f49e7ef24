#include "report_channel.h"

#include <QThread>

namespace corvanta {

ReportChannel::ReportChannel(QObject* parent) : QObject(parent) {}

ReportChannel::~ReportChannel() { Close(); }

void ReportChannel::wakeOwner() {
    // By name, so that the invocation allocates nothing in our code that Qt frees elsewhere.
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
}

void ReportChannel::Post(std::function<void()> task) {
    // The wake-up is posted under the lock, so that nothing of the worker's touches the channel
    // after the owner may have run the task (and, for the last one, released the channel).
    std::lock_guard lock(mutex_);
    if (closed_) return;
    tasks_.push_back(Entry{std::move(task), nullptr});
    if (!wakeQueued_) {
        wakeQueued_ = true;
        wakeOwner();
    }
}

bool ReportChannel::Call(const std::function<void()>& task) {
    if (QThread::currentThread() == thread()) {
        if (Closed()) return false;
        task();
        return true;
    }
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    PendingCall call;
    tasks_.push_back(Entry{[&task] { task(); }, &call});
    if (!wakeQueued_) {
        wakeQueued_ = true;
        wakeOwner();
    }
    doneChanged_.wait(lock, [&] { return call.done || (closed_ && !call.running); });
    return call.done;
}

void ReportChannel::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    tasks_.clear();
    doneChanged_.notify_all();
}

bool ReportChannel::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void ReportChannel::RunPending() {
    for (;;) {
        Entry entry;
        {
            std::lock_guard lock(mutex_);
            // A task may open a nested event loop: what is posted meanwhile schedules a wake-up
            // of its own.
            wakeQueued_ = false;
            if (closed_ || tasks_.empty()) return;
            entry = std::move(tasks_.front());
            tasks_.pop_front();
            if (entry.call) entry.call->running = true;
        }
        entry.task();
        if (entry.call) {
            std::lock_guard lock(mutex_);
            entry.call->running = false;
            entry.call->done = true;
            doneChanged_.notify_all();
        }
    }
}

}  // namespace corvanta
