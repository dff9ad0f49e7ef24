#pragma once
// SerialLink: the one line to the unit. It opens and configures a port, frames nothing itself but
// offers the operations every command is built from (purge, exact write, read up to n bytes), the
// wake pulse and the presence probe, all with the link's time-out model. Not a global: the program
// (main window or command-line tool) owns one instance and passes it by reference.
//
// Threads: the link is used by one thread at a time: opened by the scan's thread (or the GUI
// thread), used by the communication thread while that runs, and closed on the GUI thread after the
// thread has finished. A thread holds the port through a PortLease (below); every operation of the
// link holds one for its own length, so a thread that makes a lease of its own (the communication
// thread, for its whole run) keeps the port, and between leases it belongs to no thread and the
// next one can take it.
//
// Nothing here throws; every operation returns a result the caller must look at (kOk, numerically
// 0, for success) or a count.

#include "device_clock.h"
#include "result_code.h"
#include "serial_port.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace corvanta {

// Results of SerialLink::OpenLink. The numbers are the ones the status line shows.
enum class [[nodiscard]] OpenLinkResult : int{
    kOk = 0,
    kBadPortName = -1,         // empty or malformed name, or COM port number below 1
    kOpenFailed = 1,           // absent or in use
    kSaveSettingsFailed = 20,  // reading the port's current time-outs / settings
    kSetTimeoutsFailed = 21,
    kGetLineFailed = 22,    // reading the line state
    kBuildLineFailed = 23,  // building the line state from kLineMode
    kSetLineFailed = 24,    // applying the line state
    kClearErrorFailed = 25,
    kClearBreakFailed = 26,
    kPurgeFailed = 27,
    kWakeFailed = 9,   // the wake pulse could not be sent
    kNoProbeAck = 10,  // none of kOpenProbes probes was acknowledged
};

// Results of SerialLink::WakeUnit.
enum class [[nodiscard]] WakeResult : int{
    kOk = 0,
    kFirstWriteShort = -1,   // the first 2 characters did not go out
    kSecondWriteShort = -2,  // the following 1,500 did not go out
};

// Results of SerialLink::Probe (">C").
enum class [[nodiscard]] ProbeResult : int{
    kAck = 0,
    kNoReply = 1,
    kWrongReply = 2,
    kNotWritten = -2,
};

class SerialLink {
public:
    static constexpr uint8_t kAck = 0x06;
    static constexpr uint8_t kCommandPrefix = '>';
    static constexpr const char* kLineMode = "115200,N,8,1";
    // Time-outs set when a port is opened.
    static constexpr PortTimeouts kTimeouts{200, 1, 200, 10, 250};
    static constexpr int kWakeCharacters = 1502;  // 2 + 1,500
    static constexpr int kWakeBreakMs = 250;
    static constexpr int kOpenProbes = 20;

    // `port` is the port implementation (QtSerialPort, or a fake in tests); `clock` times the
    // break of the wake pulse and must outlive the link.
    explicit SerialLink(std::unique_ptr<SerialPortIo> port, const DeviceClock& clock = DeviceClock::system());
    // A link on the machine's serial ports.
    SerialLink();
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Selects the wake pulse: 1,502 ">" characters (true, the default) or a 250 ms break (false).
    // Copy of the BelkinAdapter setting; set it before opening.
    bool wakeByCharacters = true;

    // Opens `portName` (a system name: "COM4", "/dev/ttyUSB0", a pseudo-terminal path), configures
    // it, sends the wake pulse and probes the unit up to 20 times. On
    // any result but kOk the port is closed again (after kWakeFailed and kNoProbeAck with its saved
    // settings written back first).
    OpenLinkResult OpenLink(const QString& portName);
    // Writes the saved settings back and closes the port; nothing when no port is open.
    void CloseLink();
    bool IsOpen() const;
    // After OpenLink returned kOpenFailed: why the port could not be opened.
    PortOpenFailure OpenFailure() const { return port_->LastOpenFailure(); }
    // The port failed under the link (its adapter pulled out) and is not back yet.
    bool PortLost() const { return port_->Lost(); }
    // The name given to the last successful OpenLink (empty when closed).
    QString PortName() const { return portName_; }

    // Discards the driver's transmit and receive buffers and aborts pending transfers.
    [[nodiscard]] bool Purge();
    // Purges before an exchange with the unit, where a failed purge needs no answer of its own: the
    // port is then either gone, and the exchange's first write fails and says so, or it still holds
    // stale bytes, which the exchange's length, ACK or checksum check turns into a failed (and
    // retried) exchange.
    void PurgeBeforeExchange() { static_cast<void>(Purge()); }
    // Purges, then writes ">" and `letter` in one write; true when both bytes went out.
    [[nodiscard]] bool SendCommand(char letter);
    // One write; true only when exactly `count` bytes went out within the write time-out.
    [[nodiscard]] bool WriteExact(const uint8_t* bytes, int count);
    [[nodiscard]] bool WriteExact(const char* bytes, int count) {
        return WriteExact(reinterpret_cast<const uint8_t*>(bytes), count);
    }
    // One read asking for `count` bytes; returns the number received (0..count). Shorter when the
    // read time-outs expire first.
    [[nodiscard]] int ReadUpTo(uint8_t* buffer, int count);
    // Purges, then sends the wake pulse (the break variant always succeeds).
    WakeResult WakeUnit();
    // ">C": purge, write ">C", read one byte.
    ProbeResult Probe();

    // True for names the link refuses at once: empty, containing control characters or only
    // spaces, or a COM port with a number below 1 ("COM0", "COM-2").
    static bool IsMalformedPortName(const QString& portName);

    const DeviceClock& clock() const { return clock_; }
    SerialPortIo& port() { return *port_; }

private:
    friend class PortLease;
    OpenLinkResult failOpen(OpenLinkResult code, bool restore);

    std::unique_ptr<SerialPortIo> port_;
    const DeviceClock& clock_;
    QString portName_;
    int leases_ = 0;  // leases held by the thread that holds the port
};

// The link's port held by the calling thread for the lease's lifetime. The outermost lease of a
// thread takes the port over (it must have been given up: no other lease holds it) and gives it up
// again when it ends, so that another thread's lease can take it; leases inside it cost nothing. A
// QSerialPort serves only the thread it belongs to, so every use of the port is inside a lease.
class [[nodiscard]] PortLease {
public:
    explicit PortLease(SerialLink& link);
    ~PortLease();
    PortLease(const PortLease&) = delete;
    PortLease& operator=(const PortLease&) = delete;

private:
    SerialLink& link_;
};

}  // namespace corvanta
