#include "request_queue.h"

#include <QThread>

#include <utility>

namespace corvanta {

RequestQueue::RequestQueue(const QString& name, AtStop atStop, std::function<void()> atEnd, FailureHandler onFailure)
    : atStop_(atStop), atEnd_(std::move(atEnd)), onFailure_(std::move(onFailure)) {
    thread_.reset(QThread::create([this] { run(); }));
    thread_->setObjectName(name);
    thread_->start();
}

RequestQueue::~RequestQueue() { Wait(); }

bool RequestQueue::Post(Request request) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        queued_.push_back(std::move(request));
    }
    changed_.notify_all();
    return true;
}

std::size_t RequestQueue::DropQueued() {
    std::deque<Request> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queued_);
    }
    // Destroyed outside the lock: a request's captures may be heavy or take locks of their own.
    return dropped.size();
}

std::size_t RequestQueue::Queued() const {
    std::lock_guard lock(mutex_);
    return queued_.size();
}

void RequestQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

bool RequestQueue::StopRequested() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void RequestQueue::Wait() {
    Stop();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_; });
    }
    thread_->wait();
}

void RequestQueue::run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (stopping_ && atStop_ == AtStop::kDropQueued) queued_.clear();
            if (queued_.empty()) break;
            request = std::move(queued_.front());
            queued_.pop_front();
        }
        if (onFailure_) {
            try {
                request();
            } catch (...) {
                onFailure_(std::current_exception());
            }
        } else {
            request();
        }
    }
    if (atEnd_) atEnd_();
    // Said under the mutex so that Wait orders everything this thread did before what its caller
    // does next (QThread::wait alone gives no order the thread checker can see). Notified under
    // the lock: once Wait sees finished_ this thread no longer touches the condition variable
    // that may be destroyed right after.
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

}  // namespace corvanta
