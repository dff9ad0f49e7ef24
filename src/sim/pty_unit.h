#pragma once
// A VirtualUnit served behind a pseudo-terminal pair (openpty) from its own thread, so that the
// PC side talks to it through a real tty (PortName() is the slave path, e.g. /dev/pts/7). With
// pacing on, both directions run at 115,200 baud (11,520 bytes/s) and every reply starts after the
// USB latency; timing follows a steady clock with sleep_until, so it does not drift.

#include "platform.h"
#include "status.h"
#include "virtual_unit.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace corvanta::sim {

class PtyUnit {
public:
    explicit PtyUnit(UnitOptions options);
    ~PtyUnit();  // Stop()
    PtyUnit(const PtyUnit&) = delete;
    PtyUnit& operator=(const PtyUnit&) = delete;

    // Opens the pseudo-terminal (raw, no echo) and starts serving. Call once. kCannotOpen when the
    // pseudo-terminal cannot be opened or set up, or the system has none (Windows); kFailed when
    // already started or the thread's wake-up pipe cannot be made.
    Status Start();
    // Stops the thread and closes the pseudo-terminal. Safe to call more than once.
    void Stop();
    bool IsRunning() const;
    // The slave device path the PC opens; empty before Start.
    QString PortName() const;

    // The served unit; thread-safe (see VirtualUnit).
    VirtualUnit& Unit() { return *unit_; }
    const VirtualUnit& Unit() const { return *unit_; }

    // Shorthands for the unit's own members.
    Status LoadScript(const QString& text) { return unit_->LoadScript(text); }
    void LoadSampleStudies() { unit_->LoadSampleStudies(); }
    QByteArray ExpectedRawImage() const { return unit_->ExpectedRawImage(); }
    UnitStatus CurrentStatus() const { return unit_->CurrentStatus(); }
    UnitCounters Counters() const { return unit_->Counters(); }
    void SetFaults(const Faults& faults) { unit_->SetFaults(faults); }
    void SwitchOff() { unit_->SwitchOff(); }
    void SwitchOn() { unit_->SwitchOn(); }

    // Pacing may be switched while running.
    void SetPacing(bool pace, double latencyMs);

private:
    using SteadyClock = std::chrono::steady_clock;
    using SteadyTime = SteadyClock::time_point;
    struct Line;
    enum class Woken { Input, Other, Failed };

    // The serving thread: deliver arrived bytes, let the unit's time move, send due replies, wait.
    void Run();
    void DeliverArrivals(Line* line, SteadyTime now, bool pace, std::chrono::nanoseconds latency);
    void SendDueReplies(Line* line, SteadyTime now, bool pace);
    static SteadyTime NextWake(const Line& line, SteadyTime now, bool pace);
    Woken WaitForLine(const Line& line, SteadyTime wake);
    void ReadArrivals(Line* line, bool pace);

    UnitOptions options_;
    std::unique_ptr<VirtualUnit> unit_;
    platform::Handle master_ = platform::kNoHandle;
    platform::Handle slave_ = platform::kNoHandle;
    platform::Handle wakeRead_ = platform::kNoHandle;
    platform::Handle wakeWrite_ = platform::kNoHandle;
    QString portName_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> pace_{false};
    std::atomic<double> latencyMs_{1};
};

}  // namespace corvanta::sim
