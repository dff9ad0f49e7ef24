#pragma once
// OrderedPool: runs a job for every input on up to N threads and hands the results, in the order
// of the inputs, to one consumer. The consumer takes them with Next() (waiting for the next
// one) and TryNext() (only when it is done already), so it can work through whatever is ready at
// once: a batch written in one transaction.
//
// `ahead` bounds how far the threads run ahead of the consumer: a slow consumer never has every
// input's result piled up in memory.
//
// Cancel() starts no further input; the inputs under way finish and are still delivered, in
// order, so what the consumer saw is always the first inputs, none left out. A job that throws
// has its exception rethrown by the Next() or TryNext() that would have returned its result; the
// inputs after it go on.
//
// Threads: construct, consume and destroy on one thread; Cancel() from any. The destructor
// cancels and waits for the inputs under way (their results are dropped).

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace corvanta {

template <class Result>
class OrderedPool {
public:
    using Job = std::function<Result(std::size_t index)>;
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    // Inputs 0 .. count-1, on min(threads, count) threads (at least one when there is an input).
    OrderedPool(std::size_t count, int threads, Job job, std::size_t ahead = kNoLimit)
        : job_(std::move(job)), count_(count), ahead_(std::max<std::size_t>(ahead, 1)), slots_(count) {
        const std::size_t wanted = std::min(count, static_cast<std::size_t>(std::max(threads, 1)));
        threads_.reserve(wanted);
        try {
            for (std::size_t t = 0; t < wanted; ++t) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The system gave fewer threads than asked: the ones it gave do the work.
            if (threads_.empty()) throw;
        }
    }
    ~OrderedPool() {
        Cancel();
        for (std::thread& thread : threads_) thread.join();
    }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // The next input's result, waited for; nullopt once every input has been delivered, or after
    // Cancel() once the inputs begun before it have been.
    std::optional<Result> Next() { return take(true); }
    // As Next(), but nullopt at once when the next result is not done yet.
    std::optional<Result> TryNext() { return take(false); }
    // Results handed to the consumer so far (the next one's index).
    std::size_t Delivered() const {
        std::lock_guard lock(mutex_);
        return delivered_;
    }

    // No input begins after this; those under way finish.
    void Cancel() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
    }

private:
    struct Slot {
        bool done = false;
        std::optional<Result> result;
        std::exception_ptr failure;
    };

    void work() {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return cancelled_ || next_ >= count_ || next_ - delivered_ < ahead_; });
                if (cancelled_ || next_ >= count_) return;
                index = next_++;
            }
            Slot slot;
            try {
                slot.result.emplace(job_(index));
            } catch (...) {
                slot.failure = std::current_exception();
            }
            slot.done = true;
            {
                std::lock_guard lock(mutex_);
                slots_[index] = std::move(slot);
            }
            changed_.notify_all();
        }
    }

    std::optional<Result> take(bool wait) {
        Slot slot;
        {
            std::unique_lock lock(mutex_);
            // After a cancel only the inputs already begun are still to come.
            auto finished = [this] { return delivered_ >= count_ || (cancelled_ && delivered_ >= next_); };
            if (wait) changed_.wait(lock, [&] { return finished() || slots_[delivered_].done; });
            if (finished() || !slots_[delivered_].done) return std::nullopt;
            slot = std::move(slots_[delivered_]);
            slots_[delivered_] = Slot{};
            ++delivered_;
        }
        changed_.notify_all();  // a thread held back by `ahead` may go on
        if (slot.failure) std::rethrow_exception(slot.failure);
        return std::move(slot.result);
    }

    const Job job_;
    const std::size_t count_;
    const std::size_t ahead_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;    // under mutex_
    std::size_t next_ = 0;       // under mutex_: the next input a thread begins
    std::size_t delivered_ = 0;  // under mutex_
    bool cancelled_ = false;     // under mutex_
    std::vector<std::thread> threads_;
};

}  // namespace corvanta
