#include "pty_unit.h"

#include <cerrno>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace corvanta::sim {

namespace {

using SteadyClock = std::chrono::steady_clock;
using SteadyTime = SteadyClock::time_point;

// One byte on a 115,200 baud line with start and stop bits: 10 bits.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 115'200);
// Replies that nobody reads for this long are lost, as on a real line without a listener.
constexpr auto kWriteStall = std::chrono::milliseconds(250);
// Longest sleep of the serving thread, so that time-driven state (switching on again) moves on.
constexpr auto kIdleTick = std::chrono::milliseconds(10);
// While pacing a long reply, the thread hands bytes to the pty in slices of about this length.
constexpr auto kSlice = std::chrono::microseconds(1000);

void CloseFd(int* fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

}  // namespace

PtyUnit::PtyUnit(UnitOptions options)
    : options_(std::move(options)), unit_(std::make_unique<VirtualUnit>(options_)) {
    pace_ = options_.pace;
    latencyMs_ = options_.latencyMs;
}

PtyUnit::~PtyUnit() { Stop(); }

bool PtyUnit::Start(QString* error) {
    auto fail = [&](const QString& what) {
        if (error) *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
        CloseFd(&master_);
        CloseFd(&slave_);
        CloseFd(&wakePipe_[0]);
        CloseFd(&wakePipe_[1]);
        return false;
    };
    if (running_ || master_ >= 0) {
        if (error) *error = QStringLiteral("the virtual unit is already running");
        return false;
    }
    struct termios tio;
    std::memset(&tio, 0, sizeof tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tio.c_cflag |= CREAD | CLOCAL;
    if (::openpty(&master_, &slave_, nullptr, &tio, nullptr) != 0) return fail(QStringLiteral("openpty failed"));
    char name[256];
    if (::ptsname_r(master_, name, sizeof name) != 0) return fail(QStringLiteral("ptsname failed"));
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0)
        return fail(QStringLiteral("cannot make the pseudo-terminal non-blocking"));
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) return fail(QStringLiteral("pipe failed"));
    portName_ = QString::fromLocal8Bit(name);
    running_ = true;
    thread_ = std::thread(&PtyUnit::Run, this);
    return true;
}

void PtyUnit::Stop() {
    if (thread_.joinable()) {
        running_ = false;
        const char wake = 'x';
        [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &wake, 1);
        thread_.join();
    }
    running_ = false;
    CloseFd(&master_);
    CloseFd(&slave_);
    CloseFd(&wakePipe_[0]);
    CloseFd(&wakePipe_[1]);
}

bool PtyUnit::IsRunning() const { return running_; }

QString PtyUnit::PortName() const { return portName_; }

void PtyUnit::SetPacing(bool pace, double latencyMs) {
    latencyMs_ = latencyMs;
    pace_ = pace;
}

void PtyUnit::Run() {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);  // wake-ups to the microsecond for accurate pacing

    struct Arrival {
        SteadyTime due;  // when the byte has fully arrived on a paced line
        char byte;
    };
    struct Outgoing {
        QByteArray data;
        SteadyTime start;  // first bit on the line; byte i is complete at start + (i + 1) byte times
        qsizetype sent = 0;
    };
    std::deque<Arrival> inbox;
    std::deque<Outgoing> outbox;
    SteadyTime lastArrival{};
    SteadyTime lineFree{};
    bool stalled = false;
    SteadyTime stalledSince{};
    char buffer[4096];

    while (running_) {
        SteadyTime now = SteadyClock::now();
        const bool pace = pace_;
        const auto latency = std::chrono::nanoseconds(int64_t(latencyMs_.load() * 1e6));

        // Hand the unit every byte that has arrived by now.
        while (!inbox.empty() && (!pace || inbox.front().due <= now)) {
            const Arrival a = inbox.front();
            inbox.pop_front();
            QByteArray reply = unit_->Receive(&a.byte, 1);
            if (reply.isEmpty()) continue;
            SteadyTime start = now;
            if (pace) {
                start = std::max(a.due + latency, lineFree);
                lineFree = start + kByteTime * reply.size();
            }
            outbox.push_back(Outgoing{std::move(reply), start, 0});
        }
        unit_->Poll();

        // Send what is due.
        while (!outbox.empty()) {
            Outgoing& o = outbox.front();
            qsizetype due = o.data.size();
            if (pace) {
                if (now < o.start + kByteTime) break;
                due = std::min<qsizetype>(o.data.size(), qsizetype((now - o.start) / kByteTime));
            }
            const qsizetype n = due - o.sent;
            if (n <= 0) break;
            const ssize_t w = ::write(master_, o.data.constData() + o.sent, size_t(n));
            if (w > 0) {
                stalled = false;
                o.sent += w;
                if (o.sent == o.data.size()) outbox.pop_front();
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EAGAIN) {
                if (!stalled) {
                    stalled = true;
                    stalledSince = now;
                } else if (now - stalledSince > kWriteStall) {
                    outbox.clear();  // nobody reads: the bytes are lost on the line
                    stalled = false;
                }
                break;
            }
            outbox.clear();  // the other side is gone
            break;
        }

        // Sleep until the next byte is due, input arrives or the idle tick passes.
        SteadyTime wake = now + kIdleTick;
        if (pace && !inbox.empty()) wake = std::min(wake, inbox.front().due);
        if (!inbox.empty() && !pace) wake = now;
        if (!outbox.empty() && !stalled) {
            const Outgoing& o = outbox.front();
            if (!pace) {
                wake = now;
            } else {
                const SteadyTime next = o.start + kByteTime * (o.sent + 1);
                const SteadyTime last = o.start + kByteTime * o.data.size();
                wake = std::min(wake, std::min(last, std::max(next, now + kSlice)));
            }
        }
        struct pollfd fds[2];
        fds[0] = {master_, short(POLLIN | (stalled ? POLLOUT : 0)), 0};
        fds[1] = {wakePipe_[0], POLLIN, 0};
        const auto wait = std::max<SteadyClock::duration>(wake - SteadyClock::now(), SteadyClock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        struct timespec ts;
        ts.tv_sec = time_t(ns / 1'000'000'000);
        ts.tv_nsec = long(ns % 1'000'000'000);
        const int ready = ::ppoll(fds, 2, &ts, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) continue;  // Stop() asks; the loop condition decides
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t r = ::read(master_, buffer, sizeof buffer);
            if (r > 0) {
                const SteadyTime got = SteadyClock::now();
                for (ssize_t i = 0; i < r; ++i) {
                    SteadyTime due = got;
                    if (pace) {
                        due = std::max(got, lastArrival) + kByteTime;
                        lastArrival = due;
                    }
                    inbox.push_back(Arrival{due, buffer[i]});
                }
            } else if (r < 0 && errno != EAGAIN && errno != EINTR) {
                // No reader on the other side (EIO): wait a moment rather than spin.
                struct timespec pause = {0, 5'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
    }
}

}  // namespace corvanta::sim
