#include "device_clock.h"

#include <QElapsedTimer>
#include <QThread>

namespace corvanta {

namespace {

class SystemClock final : public DeviceClock {
public:
    SystemClock() { timer_.start(); }
    int64_t nowMs() const override { return timer_.elapsed(); }
    QDateTime localNow() const override { return QDateTime::currentDateTime(); }

private:
    QElapsedTimer timer_;  // monotonic
};

}  // namespace

void DeviceClock::sleepMs(int ms) const {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

const DeviceClock& DeviceClock::system() {
    static const SystemClock clock;
    return clock;
}

}  // namespace corvanta
