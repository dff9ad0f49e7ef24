#pragma once
// The serial port as the link needs it: a small set of blocking operations with Windows-style
// time-outs. SerialLink drives it; QtSerialPort implements it on the machine's ports and
// FakeSerialPort records what the link does in unit tests.
//
// A port is used by one thread at a time. Ownership moves between threads only through the link's
// leases (PortLease in serial_link.h), the only callers of ReleaseThread and AdoptThread.

#include "status.h"

#include <QString>

#include <cstdint>

class QThread;

namespace corvanta {

// Time-outs of reads and writes, in milliseconds (the model of Windows' COMMTIMEOUTS):
// - a read ends `readIntervalMs` after the last byte received, or
//   `readTotalConstantMs` + `readTotalMultiplierMs` x (bytes asked for) after it began, whichever
//   comes first; before the first byte only the total applies; 0 switches a limit off;
// - a write ends `writeTotalConstantMs` + `writeTotalMultiplierMs` x (bytes) after it began.
struct PortTimeouts {
    int readIntervalMs = 0;
    int readTotalMultiplierMs = 0;
    int readTotalConstantMs = 0;
    int writeTotalMultiplierMs = 0;
    int writeTotalConstantMs = 0;

    friend bool operator==(const PortTimeouts&, const PortTimeouts&) = default;
};

// Milliseconds after the start of a read of `count` bytes at which it ends, given the time of the
// last byte received so far (`lastByteMs`, ignored while `received` is 0). Both in the same
// clock as `startMs`. Returns INT64_MAX when no limit applies.
int64_t ReadDeadline(const PortTimeouts& t, int count, int64_t startMs, int received, int64_t lastByteMs);
// Milliseconds a write of `count` bytes may take; 0 means no limit.
int64_t WriteLimit(const PortTimeouts& t, int count);

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

// The line state of a port.
struct LineSettings {
    int baudRate = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool hardwareFlowControl = false;
    bool softwareFlowControl = false;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// `settings` rebuilt from a mode text such as "115200,N,8,1" (baud, parity N/E/O/M/S, data bits
// 5 to 8, stop bits 1, 1.5 or 2): speed, parity, data and stop bits are replaced and both kinds of
// flow control switched off; anything else stays as it was. kInvalid, naming the part that is
// wrong, when the text is malformed.
StatusOr<LineSettings> BuildLineSettings(const QString& mode, const LineSettings& settings);

// Why the last Open failed, as far as the system tells.
enum class PortOpenFailure {
    kNone,              // the last Open succeeded (or none was tried)
    kAbsent,            // no such port
    kPermissionDenied,  // the user may not open it
    kInUse,             // another program holds it
    kOther,             // it exists but could not be opened or set up as a serial port
};

class SerialPortIo {
public:
    virtual ~SerialPortIo() = default;

    // Opens the port named by its system name ("COM4", "/dev/ttyUSB0", a pseudo-terminal path)
    // for exclusive reading and writing. kNotFound when it is absent, kCannotOpen when it is in use
    // or cannot be opened (LastOpenFailure tells which).
    virtual Status Open(const QString& systemName) = 0;
    // The reason of the last failed Open; ports that cannot tell say kOther.
    virtual PortOpenFailure LastOpenFailure() const { return PortOpenFailure::kOther; }
    // Closes the port; does nothing when it is closed.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Saves the port's settings as they are now (time-outs and, where the system has them, the
    // terminal settings) so that RestoreSettings can put them back before the port is closed.
    virtual bool SaveSettings() = 0;
    // Writes the saved settings back. False when nothing was saved or the system refused.
    virtual bool RestoreSettings() = 0;

    // The time-outs that Read and Write apply from now on.
    virtual Status SetTimeouts(const PortTimeouts& timeouts) = 0;
    virtual PortTimeouts Timeouts() const = 0;

    virtual StatusOr<LineSettings> GetLineSettings() = 0;
    // kInvalid for a line state the port cannot take (data bits outside 5..8), kIo when the system
    // refused it.
    virtual Status SetLineSettings(const LineSettings& settings) = 0;

    // Clears a pending line error (and any error state the port keeps).
    virtual bool ClearError() = 0;
    // Holds the line in the break state (true) or releases it (false).
    virtual bool SetBreak(bool on) = 0;
    // Discards everything in the transmit and receive buffers and aborts pending transfers.
    virtual bool Purge() = 0;

    // One write of `count` bytes within the write time-out; returns the number written (0 to
    // `count`), or -1 when the port refused the write.
    virtual int Write(const uint8_t* data, int count) = 0;
    // One read asking for `count` bytes, ended by the read time-outs; returns the number received
    // (0 to `count`). A short count is the only sign of a missing answer.
    virtual int Read(uint8_t* buffer, int count) = 0;

    // Asks the driver to hand received bytes over at once (the serial driver's low-latency mode).
    // Best effort: ports and systems without it are left as they are.
    virtual void RequestLowLatency() {}

    // True while the port has failed under its user (an adapter pulled out) and is not back yet;
    // ports that cannot tell say false.
    virtual bool Lost() const { return false; }

    // Thread hand-over, for PortLease. Release: called by the thread that used the port last, so
    // that another thread may take it. Adopt: called by the thread about to use it (the port was
    // released). Default: nothing to do.
    virtual void ReleaseThread() {}
    virtual void AdoptThread() {}
};

}  // namespace corvanta
