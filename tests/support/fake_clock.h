#pragma once
// A DeviceClock that moves only when told to: tests and the fake port advance it, so time-outs and
// the idle minute pass without real waiting. Safe to read and advance from several threads.

#include "device_clock.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace corvanta {

class FakeClock : public DeviceClock {
public:
    explicit FakeClock(int64_t startMs = 1'000'000,
                       QDateTime local = QDateTime(QDate(2024, 5, 14), QTime(9, 30, 0, 300)))
        : now_(startMs), startMs_(startMs), local_(std::move(local)) {}

    int64_t nowMs() const override { return now_.load(); }
    // The local date-time moves with the millisecond tick.
    QDateTime localNow() const override {
        QMutexLocker lock(&mutex_);
        return local_.addMSecs(now_.load() - startMs_);
    }
    void sleepMs(int ms) const override { Advance(ms > 0 ? ms : 1); }

    void Advance(int64_t ms) const { now_.fetch_add(ms); }
    void SetLocal(const QDateTime& local) {
        QMutexLocker lock(&mutex_);
        local_ = local;
        startMs_ = now_.load();
    }

private:
    mutable std::atomic<int64_t> now_;
    int64_t startMs_;
    mutable QMutex mutex_;
    QDateTime local_;
};

}  // namespace corvanta
