#pragma once
// A serial port on which no unit answers, for tests and benchmarks of the scan: a pseudo-terminal
// whose other end reads whatever is sent and never replies.

#include <QString>

#include <atomic>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace corvanta::testing {

// Opening it costs the scan the wake pulse and every probe: some seconds.
class SilentPort {
public:
    SilentPort() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        name_ = QString::fromLocal8Bit(name);
        reader_ = std::thread([this] {
            char sink[4096];
            while (!stop_.load()) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0 && ::read(master_, sink, sizeof sink) <= 0) break;
            }
        });
    }
    ~SilentPort() {
        stop_.store(true);
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const QString& Name() const { return name_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString name_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace corvanta::testing
