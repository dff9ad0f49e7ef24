#pragma once
// SerialPortIo on the machine's serial ports through QSerialPort, used blocking (waitForReadyRead /
// waitForBytesWritten) from whichever thread holds the link. The time-outs are measured on the
// real clock.
//
// A port that fails under its user (an adapter pulled out, the far end hung up) is closed and,
// about once a second, opened again under its name with its time-outs and line settings; until it
// is back every read and write fails after its own time-out, so callers that retry without limit
// wait rather than spin. To its user it stays open throughout.

#include "device_clock.h"
#include "platform.h"
#include "serial_port.h"

#include <memory>

class QSerialPort;

namespace corvanta {

class QtSerialPort final : public SerialPortIo {
public:
    // `clock` must be a real clock (the waits are real); it must outlive the port.
    explicit QtSerialPort(const DeviceClock& clock = DeviceClock::system());
    ~QtSerialPort() override;

    Status Open(const QString& systemName) override;
    PortOpenFailure LastOpenFailure() const override { return openFailure_; }
    void Close() override;
    bool IsOpen() const override;
    bool SaveSettings() override;
    bool RestoreSettings() override;
    Status SetTimeouts(const PortTimeouts& timeouts) override;
    PortTimeouts Timeouts() const override { return timeouts_; }
    StatusOr<LineSettings> GetLineSettings() override;
    Status SetLineSettings(const LineSettings& settings) override;
    bool ClearError() override;
    bool SetBreak(bool on) override;
    bool Purge() override;
    int Write(const uint8_t* data, int count) override;
    int Read(uint8_t* buffer, int count) override;
    void RequestLowLatency() override;
    bool Lost() const override { return lost_; }
    void ReleaseThread() override;
    void AdoptThread() override;

    // Times the port was tried again after it failed, since it was opened (for logs and tests).
    int ReopenAttempts() const { return reopenAttempts_; }
    static constexpr int kReopenIntervalMs = 1000;

private:
    // The port failed: closed, to be opened again by reopenIfDue.
    void markLost();
    // While lost: opens the port again when kReopenIntervalMs have passed since the last try.
    // True when the port is usable.
    bool reopenIfDue();
    // Sleeps until `whenMs` of the clock (nothing when it has passed).
    void waitUntil(int64_t whenMs) const;
    // The port as opened: QSerialPort with the found settings read first (Unix).
    Status openPort(const QString& systemName);

    const DeviceClock& clock_;
    std::unique_ptr<QSerialPort> port_;
    PortTimeouts timeouts_;
    PortTimeouts savedTimeouts_;
    LineSettings savedLine_;
    bool saved_ = false;
    PortOpenFailure openFailure_ = PortOpenFailure::kNone;
    // Loss and recovery.
    QString name_;
    bool lost_ = false;
    int64_t lastReopenMs_ = 0;
    int reopenAttempts_ = 0;
    LineSettings line_;  // the line settings last applied
    bool lineSet_ = false;
    bool lowLatency_ = false;
    platform::TerminalSettings foundSettings_;  // the terminal's settings before the port was opened (POSIX)
};

}  // namespace corvanta
