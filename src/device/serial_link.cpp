#include "serial_link.h"

#include "qt_serial_port.h"

#include <QRegularExpression>

#include <cstring>

namespace corvanta {

SerialLink::SerialLink(std::unique_ptr<SerialPortIo> port, const DeviceClock& clock)
    : port_(std::move(port)), clock_(clock) {}

SerialLink::SerialLink() : SerialLink(std::make_unique<QtSerialPort>()) {}

SerialLink::~SerialLink() { CloseLink(); }

PortLease::PortLease(SerialLink& link) : link_(link) {
    if (link_.leases_++ == 0) link_.port_->AdoptThread();
}

PortLease::~PortLease() {
    if (--link_.leases_ == 0) link_.port_->ReleaseThread();
}

bool SerialLink::IsMalformedPortName(const QString& portName) {
    if (portName.trimmed().isEmpty()) return true;
    for (const QChar c : portName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    static const QRegularExpression comNumber(QStringLiteral("^COM\\s*([-+]?[0-9]+)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comNumber.match(portName.trimmed());
    if (match.hasMatch()) {
        bool ok = false;
        const long long number = match.captured(1).toLongLong(&ok);
        if (!ok || number < 1) return true;
    }
    return false;
}

OpenLinkResult SerialLink::failOpen(OpenLinkResult code, bool restore) {
    if (restore) port_->RestoreSettings();
    port_->Close();
    portName_.clear();
    return code;
}

OpenLinkResult SerialLink::OpenLink(const QString& portName) {
    using enum OpenLinkResult;
    const PortLease lease(*this);
    CloseLink();
    if (IsMalformedPortName(portName)) return kBadPortName;
    if (!port_->Open(portName).ok()) return kOpenFailed;
    if (!port_->SaveSettings()) return failOpen(kSaveSettingsFailed, false);
    if (!port_->SetTimeouts(kTimeouts).ok()) return failOpen(kSetTimeoutsFailed, false);
    const StatusOr<LineSettings> found = port_->GetLineSettings();
    if (!found.ok()) return failOpen(kGetLineFailed, false);
    const StatusOr<LineSettings> line = BuildLineSettings(QString::fromLatin1(kLineMode), *found);
    if (!line.ok()) return failOpen(kBuildLineFailed, false);
    if (!port_->SetLineSettings(*line).ok()) return failOpen(kSetLineFailed, false);
    if (!port_->ClearError()) return failOpen(kClearErrorFailed, false);
    if (!port_->SetBreak(false)) return failOpen(kClearBreakFailed, false);
    if (!port_->Purge()) return failOpen(kPurgeFailed, false);
    port_->RequestLowLatency();
    portName_ = portName;

    if (WakeUnit() != WakeResult::kOk) return failOpen(kWakeFailed, true);
    for (int i = 0; i < kOpenProbes; ++i)
        if (Probe() == ProbeResult::kAck) return kOk;
    return failOpen(kNoProbeAck, true);
}

void SerialLink::CloseLink() {
    const PortLease lease(*this);
    if (!port_->IsOpen()) return;
    port_->RestoreSettings();
    port_->Close();
    portName_.clear();
}

bool SerialLink::IsOpen() const { return port_->IsOpen(); }

bool SerialLink::Purge() {
    const PortLease lease(*this);
    return port_->Purge();
}

bool SerialLink::WriteExact(const uint8_t* bytes, int count) {
    const PortLease lease(*this);
    return port_->Write(bytes, count) == count;
}

int SerialLink::ReadUpTo(uint8_t* buffer, int count) {
    if (count <= 0) return 0;
    const PortLease lease(*this);
    const int n = port_->Read(buffer, count);
    return n < 0 ? 0 : n;
}

bool SerialLink::SendCommand(char letter) {
    const PortLease lease(*this);
    PurgeBeforeExchange();
    const uint8_t command[2] = {kCommandPrefix, static_cast<uint8_t>(letter)};
    return WriteExact(command, 2);
}

WakeResult SerialLink::WakeUnit() {
    const PortLease lease(*this);
    PurgeBeforeExchange();
    if (wakeByCharacters) {
        uint8_t pulse[kWakeCharacters - 2];
        std::memset(pulse, kCommandPrefix, sizeof pulse);
        if (!WriteExact(pulse, 2)) return WakeResult::kFirstWriteShort;
        if (!WriteExact(pulse, static_cast<int>(sizeof pulse))) return WakeResult::kSecondWriteShort;
        return WakeResult::kOk;
    }
    // A break that cannot be set or cleared shows in the probes that follow the pulse.
    static_cast<void>(port_->SetBreak(true));
    const int64_t start = clock_.nowMs();
    for (int64_t elapsed = 0; elapsed < kWakeBreakMs; elapsed = clock_.nowMs() - start)
        clock_.sleepMs(static_cast<int>(kWakeBreakMs - elapsed));
    static_cast<void>(port_->SetBreak(false));
    return WakeResult::kOk;
}

ProbeResult SerialLink::Probe() {
    const PortLease lease(*this);
    if (!SendCommand('C')) return ProbeResult::kNotWritten;
    uint8_t reply = 0;
    if (ReadUpTo(&reply, 1) != 1) return ProbeResult::kNoReply;
    return reply == kAck ? ProbeResult::kAck : ProbeResult::kWrongReply;
}

}  // namespace corvanta
