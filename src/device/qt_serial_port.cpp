#include "qt_serial_port.h"

#include "platform.h"
#include "platform_qt.h"

#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace corvanta {

namespace {

int clampWait(int64_t ms) { return static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX)); }

QSerialPort::Parity toQt(Parity p) {
    switch (p) {
        case Parity::Odd:
            return QSerialPort::OddParity;
        case Parity::Even:
            return QSerialPort::EvenParity;
        case Parity::Mark:
            return QSerialPort::MarkParity;
        case Parity::Space:
            return QSerialPort::SpaceParity;
        case Parity::None:
            break;
    }
    return QSerialPort::NoParity;
}

Parity fromQt(QSerialPort::Parity p) {
    switch (p) {
        case QSerialPort::OddParity:
            return Parity::Odd;
        case QSerialPort::EvenParity:
            return Parity::Even;
        case QSerialPort::MarkParity:
            return Parity::Mark;
        case QSerialPort::SpaceParity:
            return Parity::Space;
        default:
            return Parity::None;
    }
}

QSerialPort::StopBits toQt(StopBits s) {
    switch (s) {
        case StopBits::OneAndHalf:
            return QSerialPort::OneAndHalfStop;
        case StopBits::Two:
            return QSerialPort::TwoStop;
        case StopBits::One:
            break;
    }
    return QSerialPort::OneStop;
}

StopBits fromQt(QSerialPort::StopBits s) {
    switch (s) {
        case QSerialPort::OneAndHalfStop:
            return StopBits::OneAndHalf;
        case QSerialPort::TwoStop:
            return StopBits::Two;
        default:
            return StopBits::One;
    }
}

// The device a port name leads to: a bare Unix name ("ttyUSB0") lives in /dev; Windows names
// ("COM3") are taken as they are.
std::string devicePath(const QString& systemName) {
#ifdef Q_OS_WIN
    return platform::NativePath(systemName);
#else
    return platform::NativePath(systemName.startsWith(QLatin1Char('/')) ? systemName
                                                                        : QStringLiteral("/dev/") + systemName);
#endif
}

// Why `systemName` could not be opened. QSerialPort reports a port locked by another program as
// a permission error too, so the device itself is asked where the system lets it be; elsewhere
// (Windows) QSerialPort's error decides, an access denied there meaning the port is held.
PortOpenFailure classifyOpenFailure(const QString& systemName, QSerialPort::SerialPortError error) {
    switch (platform::ProbeDevice(devicePath(systemName))) {
        case platform::DeviceProbe::kOpens:
            return error == QSerialPort::PermissionError || error == QSerialPort::OpenError ? PortOpenFailure::kInUse
                                                                                            : PortOpenFailure::kOther;
        case platform::DeviceProbe::kPermissionDenied:
            return PortOpenFailure::kPermissionDenied;
        case platform::DeviceProbe::kAbsent:
            return PortOpenFailure::kAbsent;
        case platform::DeviceProbe::kInUse:
            return PortOpenFailure::kInUse;
        case platform::DeviceProbe::kOther:
            return PortOpenFailure::kOther;
        case platform::DeviceProbe::kUnknown:
            break;
    }
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return PortOpenFailure::kAbsent;
        case QSerialPort::PermissionError:
        case QSerialPort::OpenError:
            return PortOpenFailure::kInUse;
        default:
            return PortOpenFailure::kOther;
    }
}

Status openFailureStatus(const QString& systemName, PortOpenFailure failure) {
    switch (failure) {
        case PortOpenFailure::kAbsent:
            return Status(StatusCode::kNotFound, QStringLiteral("there is no port %1").arg(systemName));
        case PortOpenFailure::kPermissionDenied:
            return Status(StatusCode::kCannotOpen, QStringLiteral("this user may not open %1").arg(systemName));
        case PortOpenFailure::kInUse:
            return Status(StatusCode::kCannotOpen, QStringLiteral("%1 is in use by another program").arg(systemName));
        case PortOpenFailure::kNone:
        case PortOpenFailure::kOther:
            break;
    }
    return Status(StatusCode::kCannotOpen, QStringLiteral("%1 could not be opened as a serial port").arg(systemName));
}

Status portUnavailable() { return Status(StatusCode::kIo, QStringLiteral("the port is not open")); }

}  // namespace

void QtSerialPort::waitUntil(int64_t whenMs) const {
    const int64_t left = whenMs - clock_.nowMs();
    if (left > 0) QThread::msleep(static_cast<unsigned long>(left));
}

QtSerialPort::QtSerialPort(const DeviceClock& clock) : clock_(clock) {}

QtSerialPort::~QtSerialPort() { Close(); }

Status QtSerialPort::Open(const QString& systemName) {
    Close();
    // QSerialPort reconfigures the terminal as it opens it; the settings as found are read first
    // so that closing can put them back (POSIX; Windows has none to read).
    foundSettings_ = platform::ReadTerminalSettings(devicePath(systemName));
    if (Status opened = openPort(systemName); !opened.ok()) return opened;
    saved_ = false;
    timeouts_ = PortTimeouts{};
    name_ = systemName;
    lost_ = false;
    lineSet_ = false;
    lowLatency_ = false;
    reopenAttempts_ = 0;
    return {};
}

Status QtSerialPort::openPort(const QString& systemName) {
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(systemName);
    if (!port_->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port_->error();
        port_.reset();
        openFailure_ = classifyOpenFailure(systemName, error);
        return openFailureStatus(systemName, openFailure_);
    }
    openFailure_ = PortOpenFailure::kNone;
    return {};
}

void QtSerialPort::markLost() {
    if (port_) {
        port_->close();
        port_.reset();
    }
    lost_ = true;
    lastReopenMs_ = clock_.nowMs();
}

bool QtSerialPort::reopenIfDue() {
    if (!lost_) return port_ != nullptr;
    if (clock_.nowMs() - lastReopenMs_ < kReopenIntervalMs) return false;
    lastReopenMs_ = clock_.nowMs();
    ++reopenAttempts_;
    if (!openPort(name_).ok()) return false;
    lost_ = false;
    if (lineSet_ && !SetLineSettings(line_).ok()) {
        markLost();
        return false;
    }
    if (lowLatency_) RequestLowLatency();
    return true;
}

void QtSerialPort::Close() {
    lost_ = false;
    if (!port_) return;
    port_->close();
    port_.reset();
    saved_ = false;
}

bool QtSerialPort::IsOpen() const { return lost_ || (port_ && port_->isOpen()); }

bool QtSerialPort::SaveSettings() {
    if (!IsOpen()) return false;
    const StatusOr<LineSettings> line = GetLineSettings();
    if (!line.ok()) return false;
    savedLine_ = *line;
    savedTimeouts_ = timeouts_;
    saved_ = true;
    return true;
}

bool QtSerialPort::RestoreSettings() {
    if (!reopenIfDue() || !saved_) return false;
    timeouts_ = savedTimeouts_;
    if (!foundSettings_.empty()) return platform::ApplyTerminalSettings(std::intptr_t(port_->handle()), foundSettings_);
    return SetLineSettings(savedLine_).ok();
}

Status QtSerialPort::SetTimeouts(const PortTimeouts& timeouts) {
    if (!IsOpen()) return portUnavailable();
    timeouts_ = timeouts;
    return {};
}

StatusOr<LineSettings> QtSerialPort::GetLineSettings() {
    if (!reopenIfDue()) return portUnavailable();
    LineSettings settings;
    settings.baudRate = port_->baudRate();
    settings.dataBits = static_cast<int>(port_->dataBits());
    settings.parity = fromQt(port_->parity());
    settings.stopBits = fromQt(port_->stopBits());
    settings.hardwareFlowControl = port_->flowControl() == QSerialPort::HardwareControl;
    settings.softwareFlowControl = port_->flowControl() == QSerialPort::SoftwareControl;
    return settings;
}

Status QtSerialPort::SetLineSettings(const LineSettings& settings) {
    if (!reopenIfDue()) return portUnavailable();
    if (settings.dataBits < 5 || settings.dataBits > 8)
        return Status(StatusCode::kInvalid, QStringLiteral("%1 data bits cannot be set").arg(settings.dataBits));
    line_ = settings;
    lineSet_ = true;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (settings.hardwareFlowControl)
        flow = QSerialPort::HardwareControl;
    else if (settings.softwareFlowControl)
        flow = QSerialPort::SoftwareControl;
    const bool ok = port_->setBaudRate(settings.baudRate) &&
                    port_->setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) &&
                    port_->setParity(toQt(settings.parity)) && port_->setStopBits(toQt(settings.stopBits)) &&
                    port_->setFlowControl(flow);
    const QString why = port_->errorString();
    port_->clearError();
    if (!ok) return Status(StatusCode::kIo, QStringLiteral("the port refused the line settings: %1").arg(why));
    return {};
}

bool QtSerialPort::ClearError() {
    if (!reopenIfDue()) return false;
    port_->clearError();
    return true;
}

bool QtSerialPort::SetBreak(bool on) {
    if (!reopenIfDue()) return false;
    const bool ok = port_->setBreakEnabled(on);
    port_->clearError();
    return ok;
}

bool QtSerialPort::Purge() {
    if (!reopenIfDue()) return false;
    // Every write has finished (its bytes went out) or dropped its unsent rest before it returned,
    // so only the receiving side holds anything to discard. Flushing the output here would cut off
    // bytes a finished write handed to the driver (a wake pulse still on its way to the unit).
    const bool ok = port_->clear(QSerialPort::Input);
    port_->clearError();
    return ok;
}

int QtSerialPort::Write(const uint8_t* data, int count) {
    if (!lost_ && !port_) return -1;
    if (count <= 0) return 0;
    const int64_t start = clock_.nowMs();
    const int64_t limit = WriteLimit(timeouts_, count);
    // A lost port that is not back fails the write after its time.
    const auto failAfterLimit = [&] {
        waitUntil(start + (limit > 0 ? limit : kReopenIntervalMs));
        return -1;
    };
    if (!reopenIfDue()) return failAfterLimit();
    const qint64 queued = port_->write(reinterpret_cast<const char*>(data), count);
    if (queued < 0) {
        const bool gone = port_->error() == QSerialPort::ResourceError || !port_->isOpen();
        port_->clearError();
        if (!gone) return -1;
        markLost();
        return failAfterLimit();
    }
    while (port_->bytesToWrite() > 0) {
        const int64_t remaining = limit > 0 ? start + limit - clock_.nowMs() : INT_MAX;
        if (remaining <= 0) break;
        if (!port_->waitForBytesWritten(clampWait(remaining))) {
            // A time-out leaves a sticky TimeoutError behind; any other error ends the write, and
            // one that says the port is gone closes it until it is back.
            const QSerialPort::SerialPortError error = port_->error();
            port_->clearError();
            if (error == QSerialPort::TimeoutError) continue;
            if (error == QSerialPort::ResourceError || !port_->isOpen()) {
                markLost();
                return failAfterLimit();
            }
            break;
        }
    }
    qint64 pending = port_->bytesToWrite();
    // The write ends when the bytes have left the driver (as a Windows write does), so that the
    // time-outs count from the end of a command and a purge discards nothing of it. Where the
    // driver cannot say what it still holds (Windows, where a write ends when they are sent), the
    // write ends here.
    if (pending == 0) {
        const std::intptr_t handle = std::intptr_t(port_->handle());
        for (std::optional<int> unsent = platform::UnsentOutputBytes(handle); unsent && *unsent > 0;
             unsent = platform::UnsentOutputBytes(handle)) {
            if (limit > 0 && clock_.nowMs() - start >= limit) {
                pending = std::min<qint64>(*unsent, count);
                platform::DiscardUnsentOutput(handle);
                break;
            }
            QThread::usleep(250);
        }
    }
    if (pending > 0) {
        // What did not go out in time must not go out later, in the middle of another exchange.
        port_->clear(QSerialPort::Output);
        port_->clearError();
    }
    return static_cast<int>(std::clamp<qint64>(queued - pending, 0, count));
}

int QtSerialPort::Read(uint8_t* buffer, int count) {
    if ((!lost_ && !port_) || count <= 0) return 0;
    const int64_t start = clock_.nowMs();
    const auto failAfterDeadline = [&] {
        const int64_t deadline = ReadDeadline(timeouts_, count, start, 0, start);
        waitUntil(deadline == std::numeric_limits<int64_t>::max() ? start + kReopenIntervalMs : deadline);
        return 0;
    };
    if (!reopenIfDue()) return failAfterDeadline();
    int received = 0;
    int64_t lastByte = start;
    for (;;) {
        const qint64 n = port_->read(reinterpret_cast<char*>(buffer) + received, count - received);
        if (n > 0) {
            received += static_cast<int>(n);
            lastByte = clock_.nowMs();
        }
        if (received >= count) break;
        const int64_t deadline = ReadDeadline(timeouts_, count, start, received, lastByte);
        const int64_t remaining = deadline == std::numeric_limits<int64_t>::max() ? INT_MAX : deadline - clock_.nowMs();
        if (remaining <= 0) break;
        if (!port_->waitForReadyRead(clampWait(remaining))) {
            const QSerialPort::SerialPortError error = port_->error();
            port_->clearError();
            if (error != QSerialPort::TimeoutError && port_->bytesAvailable() == 0) {
                // The port failed (an adapter pulled out, a hang-up): it is closed until it is
                // back, and the read still takes its time, so that callers that retry without
                // limit do not spin.
                if (error == QSerialPort::ResourceError || !port_->isOpen()) markLost();
                waitUntil(deadline == std::numeric_limits<int64_t>::max() ? clock_.nowMs() : deadline);
                break;
            }
        }
    }
    return received;
}

void QtSerialPort::RequestLowLatency() {
    lowLatency_ = true;
    if (!port_) return;
    platform::RequestLowLatency(std::intptr_t(port_->handle()));  // a descriptor, or a HANDLE on Windows
}

void QtSerialPort::ReleaseThread() {
    if (port_ && port_->thread() == QThread::currentThread()) port_->moveToThread(nullptr);
}

void QtSerialPort::AdoptThread() {
    if (port_ && port_->thread() == nullptr) port_->moveToThread(QThread::currentThread());
}

}  // namespace corvanta
