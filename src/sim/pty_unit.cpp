#include "pty_unit.h"

#include "platform_qt.h"

#include <deque>

namespace corvanta::sim {

namespace {

// One byte on a 115,200 baud line with start and stop bits: 10 bits.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 115'200);
// Replies that nobody reads for this long are lost, as on a real line without a listener.
constexpr auto kWriteStall = std::chrono::milliseconds(250);
// Longest sleep of the serving thread, so that time-driven state (switching on again) moves on.
constexpr auto kIdleTick = std::chrono::milliseconds(10);
// While pacing a long reply, the thread hands bytes to the pty in slices of about this length.
constexpr auto kSlice = std::chrono::microseconds(1000);

}  // namespace

PtyUnit::PtyUnit(UnitOptions options) : options_(std::move(options)), unit_(std::make_unique<VirtualUnit>(options_)) {
    pace_ = options_.pace;
    latencyMs_ = options_.latencyMs;
}

PtyUnit::~PtyUnit() { Stop(); }

Status PtyUnit::Start() {
    if (running_ || master_ != platform::kNoHandle)
        return Status(StatusCode::kFailed, QStringLiteral("the virtual unit is already running"));
    platform::PtyPair pty;
    if (const platform::Outcome opened = platform::OpenRawPty(&pty); !opened.ok())
        return platform::ToStatus(opened, StatusCode::kCannotOpen);
    if (const platform::Outcome piped = platform::OpenWakePipe(&wakeRead_, &wakeWrite_); !piped.ok()) {
        platform::Close(&pty.master);
        platform::Close(&pty.slave);
        return platform::ToStatus(piped, StatusCode::kFailed);
    }
    master_ = pty.master;
    slave_ = pty.slave;
    portName_ = platform::FromNative(pty.slaveName);
    running_ = true;
    thread_ = std::thread(&PtyUnit::Run, this);
    return Status::Ok();
}

void PtyUnit::Stop() {
    if (thread_.joinable()) {
        running_ = false;
        platform::Wake(wakeWrite_);
        thread_.join();
    }
    running_ = false;
    platform::Close(&master_);
    platform::Close(&slave_);
    platform::Close(&wakeRead_);
    platform::Close(&wakeWrite_);
}

bool PtyUnit::IsRunning() const { return running_; }

QString PtyUnit::PortName() const { return portName_; }

void PtyUnit::SetPacing(bool pace, double latencyMs) {
    latencyMs_ = latencyMs;
    pace_ = pace;
}

// The serving thread's view of the line: bytes on their way in and replies on their way out.
struct PtyUnit::Line {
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
};

void PtyUnit::Run() {
    platform::UseFineTimerSlack();  // wake-ups to the microsecond for accurate pacing

    Line line;
    while (running_) {
        const SteadyTime now = SteadyClock::now();
        const bool pace = pace_;
        const auto latency = std::chrono::nanoseconds(int64_t(latencyMs_.load() * 1e6));

        DeliverArrivals(&line, now, pace, latency);
        unit_->Poll();
        SendDueReplies(&line, now, pace);
        const Woken woken = WaitForLine(line, NextWake(line, now, pace));
        if (woken == Woken::Failed) break;
        if (woken == Woken::Input) ReadArrivals(&line, pace);
    }
}

// Hands the unit every byte that has arrived by now and queues its replies.
void PtyUnit::DeliverArrivals(Line* line, SteadyTime now, bool pace, std::chrono::nanoseconds latency) {
    while (!line->inbox.empty() && (!pace || line->inbox.front().due <= now)) {
        const Line::Arrival a = line->inbox.front();
        line->inbox.pop_front();
        QByteArray reply = unit_->Receive(&a.byte, 1);
        if (reply.isEmpty()) continue;
        SteadyTime start = now;
        if (pace) {
            start = std::max(a.due + latency, line->lineFree);
            line->lineFree = start + kByteTime * reply.size();
        }
        line->outbox.push_back(Line::Outgoing{std::move(reply), start, 0});
    }
}

// Writes what is due of the queued replies to the pseudo-terminal.
void PtyUnit::SendDueReplies(Line* line, SteadyTime now, bool pace) {
    while (!line->outbox.empty()) {
        Line::Outgoing& o = line->outbox.front();
        qsizetype due = o.data.size();
        if (pace) {
            if (now < o.start + kByteTime) break;
            due = std::min<qsizetype>(o.data.size(), qsizetype((now - o.start) / kByteTime));
        }
        const qsizetype n = due - o.sent;
        if (n <= 0) break;
        const platform::Transfer w = platform::WriteSome(master_, o.data.constData() + o.sent, size_t(n));
        if (w.bytes > 0) {
            line->stalled = false;
            o.sent += qsizetype(w.bytes);
            if (o.sent == o.data.size()) line->outbox.pop_front();
            continue;
        }
        if (w.error == platform::Transfer::Error::kInterrupted) continue;
        if (w.error == platform::Transfer::Error::kWouldBlock) {
            if (!line->stalled) {
                line->stalled = true;
                line->stalledSince = now;
            } else if (now - line->stalledSince > kWriteStall) {
                line->outbox.clear();  // nobody reads: the bytes are lost on the line
                line->stalled = false;
            }
            break;
        }
        line->outbox.clear();  // the other side is gone
        break;
    }
}

// When the next byte is due in either direction, at the latest after the idle tick.
PtyUnit::SteadyTime PtyUnit::NextWake(const Line& line, SteadyTime now, bool pace) {
    SteadyTime wake = now + kIdleTick;
    if (pace && !line.inbox.empty()) wake = std::min(wake, line.inbox.front().due);
    if (!line.inbox.empty() && !pace) wake = now;
    if (!line.outbox.empty() && !line.stalled) {
        const Line::Outgoing& o = line.outbox.front();
        if (!pace) {
            wake = now;
        } else {
            const SteadyTime next = o.start + kByteTime * (o.sent + 1);
            const SteadyTime last = o.start + kByteTime * o.data.size();
            wake = std::min(wake, std::min(last, std::max(next, now + kSlice)));
        }
    }
    return wake;
}

// Sleeps until `wake`, input arrives, the line can take a stalled reply again or Stop() asks.
PtyUnit::Woken PtyUnit::WaitForLine(const Line& line, SteadyTime wake) {
    const auto wait = std::max<SteadyClock::duration>(wake - SteadyClock::now(), SteadyClock::duration::zero());
    switch (platform::WaitForLine(master_, line.stalled, wakeRead_,
                                  std::chrono::duration_cast<std::chrono::nanoseconds>(wait))) {
        case platform::LineEvent::kReadable:
            return Woken::Input;
        case platform::LineEvent::kFailed:
            return Woken::Failed;
        case platform::LineEvent::kWoken:  // Stop() asks; the loop condition decides
        case platform::LineEvent::kNothing:
        case platform::LineEvent::kInterrupted:
            break;
    }
    return Woken::Other;
}

// Reads what the PC sent; on a paced line each byte arrives one byte time after the one before.
void PtyUnit::ReadArrivals(Line* line, bool pace) {
    char buffer[4096];
    const platform::Transfer r = platform::ReadSome(master_, buffer, sizeof buffer);
    if (r.bytes > 0) {
        const SteadyTime got = SteadyClock::now();
        for (long long i = 0; i < r.bytes; ++i) {
            SteadyTime due = got;
            if (pace) {
                due = std::max(got, line->lastArrival) + kByteTime;
                line->lastArrival = due;
            }
            line->inbox.push_back(Line::Arrival{due, buffer[i]});
        }
    } else if (r.error == platform::Transfer::Error::kOther) {
        // No reader on the other side (EIO): wait a moment rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace corvanta::sim
