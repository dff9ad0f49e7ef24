#pragma once
// RequestQueue: a thread of its own that runs requests one after the other, in the order they
// were made. The thread that makes the requests never waits for one; answers go back by whatever
// the request itself does (a ReportChannel, a signal).
//
// Stopping never cuts a request short: the one under way runs to its end (a long request asks
// StopRequested() to end early), requests made afterwards are refused, and those still queued
// are run or dropped as the owner chose at construction. The thread ends after running `atEnd`,
// on the thread itself (a database connection closed on the thread that opened it).
//
// The hand-over is a std::mutex and condition variable of the queue's own, so that every
// hand-over is one ThreadSanitizer can see (QThread's start and finish are not, in an
// uninstrumented Qt).

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace corvanta {

class RequestQueue {
public:
    using Request = std::function<void()>;
    // What becomes of the requests still queued when the queue is stopped.
    enum class AtStop { kRunQueued, kDropQueued };
    // Called on the thread with what a request threw; the next request runs after it. Without
    // one, a request that throws ends the program, as an exception leaving any thread does.
    using FailureHandler = std::function<void(std::exception_ptr)>;

    // Starts the thread (named `name`, for debuggers). `atEnd` runs on it last.
    explicit RequestQueue(const QString& name, AtStop atStop = AtStop::kDropQueued, std::function<void()> atEnd = {},
                          FailureHandler onFailure = {});
    // Stop(), then waits for the thread to end (as Wait).
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Queues `request` behind the others; false (refused, never run) once stopping.
    bool Post(Request request);
    // Withdraws the requests not yet begun; how many there were.
    std::size_t DropQueued();
    // Requests queued and not yet begun.
    std::size_t Queued() const;

    // Refuses further requests and lets the thread end (see AtStop); returns at once.
    void Stop();
    bool StopRequested() const;
    // Stop(), then waits until the thread has ended: everything it did happens before the return.
    // Never from one of its own requests (the thread would wait for itself).
    void Wait();

private:
    void run();

    const AtStop atStop_;
    const std::function<void()> atEnd_;
    const FailureHandler onFailure_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> queued_;  // under mutex_
    bool stopping_ = false;       // under mutex_
    bool finished_ = false;       // under mutex_: the thread will touch nothing of ours again
    std::unique_ptr<QThread> thread_;
};

}  // namespace corvanta
