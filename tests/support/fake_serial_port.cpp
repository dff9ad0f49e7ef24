#include "fake_serial_port.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace corvanta {

void FakeSerialPort::record(Op op, QByteArray data, int count) {
    events_.push_back(Event{op, std::move(data), count, now()});
}

void FakeSerialPort::Reply(const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    rx_.append(bytes);
}

std::vector<FakeSerialPort::Event> FakeSerialPort::Events() const {
    QMutexLocker lock(&mutex_);
    return events_;
}

std::vector<FakeSerialPort::Op> FakeSerialPort::Ops() const {
    QMutexLocker lock(&mutex_);
    std::vector<Op> ops;
    for (const Event& e : events_) ops.push_back(e.op);
    return ops;
}

QByteArray FakeSerialPort::Written() const {
    QMutexLocker lock(&mutex_);
    QByteArray all;
    for (const Event& e : events_)
        if (e.op == Op::Write) all.append(e.data);
    return all;
}

std::vector<QByteArray> FakeSerialPort::Writes() const {
    QMutexLocker lock(&mutex_);
    std::vector<QByteArray> writes;
    for (const Event& e : events_)
        if (e.op == Op::Write) writes.push_back(e.data);
    return writes;
}

bool FakeSerialPort::breakOn() const {
    QMutexLocker lock(&mutex_);
    return break_;
}

LineSettings FakeSerialPort::lineSettings() const {
    QMutexLocker lock(&mutex_);
    return line_;
}

void FakeSerialPort::ClearRecords() {
    QMutexLocker lock(&mutex_);
    events_.clear();
}

Status FakeSerialPort::Open(const QString& systemName) {
    QMutexLocker lock(&mutex_);
    record(Op::Open, systemName.toUtf8());
    if (open_) return Status(StatusCode::kCannotOpen, systemName + QStringLiteral(" is in use"));
    if (!existingPorts.isEmpty() && !existingPorts.contains(systemName))
        return Status(StatusCode::kNotFound, QStringLiteral("there is no port ") + systemName);
    open_ = true;
    timeouts_ = initialTimeouts;
    line_ = initialLine;
    hasSaved_ = false;
    rx_.clear();
    return {};
}

void FakeSerialPort::Close() {
    QMutexLocker lock(&mutex_);
    if (!open_) return;
    record(Op::Close);
    open_ = false;
    break_ = false;
    rx_.clear();
}

bool FakeSerialPort::IsOpen() const {
    QMutexLocker lock(&mutex_);
    return open_;
}

bool FakeSerialPort::SaveSettings() {
    QMutexLocker lock(&mutex_);
    record(Op::SaveSettings);
    if (!open_ || failSaveSettings) return false;
    saved_ = timeouts_;
    hasSaved_ = true;
    return true;
}

bool FakeSerialPort::RestoreSettings() {
    QMutexLocker lock(&mutex_);
    record(Op::RestoreSettings);
    if (!open_ || failRestoreSettings || !hasSaved_) return false;
    timeouts_ = saved_;
    return true;
}

Status FakeSerialPort::SetTimeouts(const PortTimeouts& timeouts) {
    QMutexLocker lock(&mutex_);
    record(Op::SetTimeouts);
    if (!open_ || failSetTimeouts) return Status(StatusCode::kIo, QStringLiteral("time-outs refused"));
    timeouts_ = timeouts;
    return {};
}

PortTimeouts FakeSerialPort::Timeouts() const {
    QMutexLocker lock(&mutex_);
    return timeouts_;
}

StatusOr<LineSettings> FakeSerialPort::GetLineSettings() {
    QMutexLocker lock(&mutex_);
    record(Op::GetLineSettings);
    if (!open_ || failGetLineSettings) return Status(StatusCode::kIo, QStringLiteral("line settings not read"));
    return line_;
}

Status FakeSerialPort::SetLineSettings(const LineSettings& settings) {
    QMutexLocker lock(&mutex_);
    record(Op::SetLineSettings);
    if (!open_ || failSetLineSettings) return Status(StatusCode::kIo, QStringLiteral("line settings refused"));
    line_ = settings;
    return {};
}

bool FakeSerialPort::ClearError() {
    QMutexLocker lock(&mutex_);
    record(Op::ClearError);
    return open_ && !failClearError;
}

bool FakeSerialPort::SetBreak(bool on) {
    QMutexLocker lock(&mutex_);
    record(on ? Op::BreakOn : Op::BreakOff);
    if (!open_ || failSetBreak) return false;
    break_ = on;
    return true;
}

bool FakeSerialPort::Purge() {
    QMutexLocker lock(&mutex_);
    record(Op::Purge);
    if (!open_ || failPurge) return false;
    rx_.clear();
    return true;
}

int FakeSerialPort::Write(const uint8_t* data, int count) {
    QByteArray bytes(reinterpret_cast<const char*>(data), count);
    int accepted = count;
    std::function<void(const QByteArray&)> unit;
    {
        QMutexLocker lock(&mutex_);
        if (!open_) {
            record(Op::Write, {}, count);
            return -1;
        }
        if (acceptWrite) accepted = std::clamp(acceptWrite(bytes), -1, count);
        record(Op::Write, accepted > 0 ? bytes.left(accepted) : QByteArray(), count);
        if (accepted <= 0) return accepted;
        bytes.truncate(accepted);
        unit = onWrite;
    }
    // The unit answers outside the lock: it calls Reply().
    if (unit) unit(bytes);
    return accepted;
}

int FakeSerialPort::Read(uint8_t* buffer, int count) {
    QMutexLocker lock(&mutex_);
    if (!open_ || count <= 0) {
        record(Op::Read, {}, count);
        return 0;
    }
    const int n = std::min<int>(count, static_cast<int>(rx_.size()));
    std::memcpy(buffer, rx_.constData(), static_cast<std::size_t>(n));
    const QByteArray delivered = rx_.left(n);
    rx_.remove(0, n);
    record(Op::Read, delivered, count);
    if (clock_) {
        if (n < count) {
            // The read runs until its total time-out (or the interval after the last byte).
            const int64_t deadline = ReadDeadline(timeouts_, count, 0, n, 0);
            clock_->Advance(deadline == INT64_MAX ? 1000 : std::max<int64_t>(deadline, 1));
        } else {
            clock_->Advance(exchangeMs);
        }
    }
    return n;
}

void FakeSerialPort::RequestLowLatency() {
    QMutexLocker lock(&mutex_);
    record(Op::LowLatency);
}

}  // namespace corvanta
