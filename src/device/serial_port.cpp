#include "serial_port.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace corvanta {

int64_t ReadDeadline(const PortTimeouts& t, int count, int64_t startMs, int received, int64_t lastByteMs) {
    int64_t deadline = std::numeric_limits<int64_t>::max();
    if (t.readTotalConstantMs > 0 || t.readTotalMultiplierMs > 0)
        deadline = startMs + t.readTotalConstantMs + static_cast<int64_t>(t.readTotalMultiplierMs) * std::max(count, 0);
    if (received > 0 && t.readIntervalMs > 0) deadline = std::min(deadline, lastByteMs + t.readIntervalMs);
    return deadline;
}

int64_t WriteLimit(const PortTimeouts& t, int count) {
    return t.writeTotalConstantMs + static_cast<int64_t>(t.writeTotalMultiplierMs) * std::max(count, 0);
}

StatusOr<LineSettings> BuildLineSettings(const QString& mode, const LineSettings& base) {
    const auto malformed = [&](const QString& what) {
        return Status(StatusCode::kInvalid, QStringLiteral("the line mode \"%1\" %2").arg(mode, what));
    };
    const QStringList parts = mode.split(QLatin1Char(','));
    if (parts.size() != 4) return malformed(QStringLiteral("is not speed,parity,data bits,stop bits"));
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0) return malformed(QStringLiteral("has no valid speed"));

    const QString parityText = parts[1].trimmed().toUpper();
    Parity parity;
    if (parityText == QLatin1String("N"))
        parity = Parity::None;
    else if (parityText == QLatin1String("E"))
        parity = Parity::Even;
    else if (parityText == QLatin1String("O"))
        parity = Parity::Odd;
    else if (parityText == QLatin1String("M"))
        parity = Parity::Mark;
    else if (parityText == QLatin1String("S"))
        parity = Parity::Space;
    else
        return malformed(QStringLiteral("has no valid parity (N, E, O, M or S)"));

    const int dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || dataBits < 5 || dataBits > 8) return malformed(QStringLiteral("has no valid data bits (5 to 8)"));

    const QString stopText = parts[3].trimmed();
    StopBits stopBits;
    if (stopText == QLatin1String("1"))
        stopBits = StopBits::One;
    else if (stopText == QLatin1String("1.5"))
        stopBits = StopBits::OneAndHalf;
    else if (stopText == QLatin1String("2"))
        stopBits = StopBits::Two;
    else
        return malformed(QStringLiteral("has no valid stop bits (1, 1.5 or 2)"));

    LineSettings settings = base;
    settings.baudRate = baud;
    settings.parity = parity;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    settings.hardwareFlowControl = false;
    settings.softwareFlowControl = false;
    return settings;
}

}  // namespace corvanta
