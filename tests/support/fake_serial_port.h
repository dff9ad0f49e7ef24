#pragma once
// A SerialPortIo for unit tests: it records every operation the link performs, lets a test play the
// unit on the other side (onWrite answers by queuing reply bytes), and can be told to fail any
// step. Reads never wait: a short read advances the attached FakeClock by the read time-out, a full
// one by `exchangeMs`, so time-outs and idle periods pass instantly.

#include "fake_clock.h"
#include "serial_port.h"

#include <QByteArray>
#include <QMutex>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvanta {

class FakeSerialPort : public SerialPortIo {
public:
    enum class Op {
        Open,
        Close,
        SaveSettings,
        RestoreSettings,
        SetTimeouts,
        GetLineSettings,
        SetLineSettings,
        ClearError,
        BreakOn,
        BreakOff,
        Purge,
        Write,
        Read,
        LowLatency
    };
    struct Event {
        Op op;
        QByteArray data;   // Write: the bytes accepted; Read: the bytes delivered
        int count = 0;     // Write/Read: bytes asked for
        int64_t atMs = 0;  // clock time of the operation (0 without a clock)
    };

    // `clock` (optional) is advanced by reads; it must outlive the port.
    explicit FakeSerialPort(const FakeClock* clock = nullptr) : clock_(clock) {}

    // The unit: called with every accepted write (after it is recorded). It answers with Reply().
    std::function<void(const QByteArray& written)> onWrite;
    // Queues bytes in the receive buffer, as if the unit had sent them.
    void Reply(const QByteArray& bytes);
    void Reply(char byte) { Reply(QByteArray(1, byte)); }

    // Names Open() accepts; empty accepts every name.
    QStringList existingPorts;
    // Failure switches: the named step returns false.
    bool failSaveSettings = false, failRestoreSettings = false, failSetTimeouts = false, failGetLineSettings = false,
         failSetLineSettings = false, failClearError = false, failSetBreak = false, failPurge = false;
    // When set, decides how many of the bytes of a write go out (0..count); -1 refuses the write.
    std::function<int(const QByteArray& bytes)> acceptWrite;
    // Clock time a complete read costs.
    int exchangeMs = 1;

    // Records.
    std::vector<Event> Events() const;
    std::vector<Op> Ops() const;
    QByteArray Written() const;              // every accepted byte, in order
    std::vector<QByteArray> Writes() const;  // one entry per write
    bool breakOn() const;
    LineSettings lineSettings() const;
    void ClearRecords();

    // SerialPortIo
    Status Open(const QString& systemName) override;
    void Close() override;
    bool IsOpen() const override;
    bool SaveSettings() override;
    bool RestoreSettings() override;
    Status SetTimeouts(const PortTimeouts& timeouts) override;
    PortTimeouts Timeouts() const override;
    StatusOr<LineSettings> GetLineSettings() override;
    Status SetLineSettings(const LineSettings& settings) override;
    bool ClearError() override;
    bool SetBreak(bool on) override;
    bool Purge() override;
    int Write(const uint8_t* data, int count) override;
    int Read(uint8_t* buffer, int count) override;
    void RequestLowLatency() override;

    // The settings a fresh port has when opened.
    PortTimeouts initialTimeouts{10, 0, 0, 0, 0};
    LineSettings initialLine{9600, 7, Parity::Even, StopBits::Two, true, false};

private:
    void record(Op op, QByteArray data = {}, int count = 0);
    int64_t now() const { return clock_ ? clock_->nowMs() : 0; }

    const FakeClock* clock_;
    mutable QMutex mutex_;
    std::vector<Event> events_;
    QByteArray rx_;
    bool open_ = false;
    bool break_ = false;
    PortTimeouts timeouts_;
    PortTimeouts saved_;
    bool hasSaved_ = false;
    LineSettings line_;
};

}  // namespace corvanta
