#pragma once
// SerialPortIo on the machine's serial ports through QSerialPort, used blocking (waitForReadyRead /
// waitForBytesWritten) from whichever thread holds the link. The time-outs are measured on the
// real clock.

#include "device_clock.h"
#include "serial_port.h"

#include <memory>

class QSerialPort;
struct termios;

namespace corvanta {

class QtSerialPort final : public SerialPortIo {
public:
    // `clock` must be a real clock (the waits are real); it must outlive the port.
    explicit QtSerialPort(const DeviceClock& clock = DeviceClock::system());
    ~QtSerialPort() override;

    bool Open(const QString& systemName) override;
    PortOpenFailure LastOpenFailure() const override { return openFailure_; }
    void Close() override;
    bool IsOpen() const override;
    bool SaveSettings() override;
    bool RestoreSettings() override;
    bool SetTimeouts(const PortTimeouts& timeouts) override;
    PortTimeouts Timeouts() const override { return timeouts_; }
    bool GetLineSettings(LineSettings& settings) override;
    bool SetLineSettings(const LineSettings& settings) override;
    bool ClearError() override;
    bool SetBreak(bool on) override;
    bool Purge() override;
    int Write(const uint8_t* data, int count) override;
    int Read(uint8_t* buffer, int count) override;
    void RequestLowLatency() override;
    void ReleaseThread() override;
    void AdoptThread() override;

private:
    const DeviceClock& clock_;
    std::unique_ptr<QSerialPort> port_;
    PortTimeouts timeouts_;
    PortTimeouts savedTimeouts_;
    LineSettings savedLine_;
    bool saved_ = false;
    PortOpenFailure openFailure_ = PortOpenFailure::kNone;
    std::shared_ptr<termios> foundTermios_;  // terminal settings before the port was opened (Unix)
};

}  // namespace corvanta
