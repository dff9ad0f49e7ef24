#include "port_discovery.h"

#include "platform.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

#include <utility>

namespace corvanta {

QString PortOpenedText(const QString& portName) { return portName + QStringLiteral(" Opened."); }

QStringList EnumeratePorts() {
    QStringList ports;
    const QList<QSerialPortInfo> present = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : present) {
        if (ports.size() >= kMaxPortListSize) break;
#ifdef Q_OS_WIN
        const QString name = info.portName();  // "COM4"
#else
        const QString name = info.systemLocation();  // "/dev/ttyUSB0"
#endif
        if (!name.isEmpty() && !ports.contains(name)) ports.append(name);
    }
    return ports;
}

QStringList AlternatePortList() {
    QStringList ports;
    for (const std::string& name : platform::AlternatePortNames()) ports.append(QString::fromStdString(name));
    return ports;
}

QString ComPortName(int number) { return QStringLiteral("COM") + QString::number(number); }

int ComPortNumber(const QString& portName) {
    static const QRegularExpression pattern(QStringLiteral("^COM([0-9]{1,9})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(portName);
    if (!match.hasMatch()) return 0;
    bool ok = false;
    const int number = match.captured(1).toInt(&ok);
    return ok && number >= 1 ? number : 0;
}

QString RememberedPort(const QString& portName, int comPort) {
    if (!portName.trimmed().isEmpty()) return portName.trimmed();
#ifdef Q_OS_WIN
    if (comPort >= 1) return ComPortName(comPort);
#else
    (void)comPort;
#endif
    return {};
}

QStringList SplitPortList(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[:;]"));
    QStringList ports;
    for (const QString& item : text.split(separators, Qt::SkipEmptyParts)) {
        const QString name = item.trimmed();
        if (!name.isEmpty()) ports.append(name);
    }
    return ports;
}

QStringList ExtraPorts(const QStringList& commandLinePorts, const QString& envValue) {
    QStringList ports;
    auto add = [&ports](const QString& name) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !ports.contains(trimmed)) ports.append(trimmed);
    };
    for (const QString& name : commandLinePorts) add(name);
    for (const QString& name : SplitPortList(envValue)) add(name);
    return ports;
}

QStringList ScanOrder(const QStringList& portList, const QString& remembered, const QStringList& extraPorts) {
    QStringList order;
    for (const QString& name : extraPorts)
        if (!order.contains(name)) order.append(name);

    const QStringList& list = portList;
    qsizetype start = remembered.isEmpty() ? -1 : list.indexOf(remembered);
    if (start < 0) start = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& name = list.at((start + i) % list.size());
        if (!order.contains(name)) order.append(name);
    }
    return order;
}

PortScanner::PortScanner(Hooks hooks) : hooks_(std::move(hooks)) {}

bool PortScanner::BeginScan() {
    if (scanning_) return false;
    scanning_ = true;
    return true;
}

QString PortScanner::FindUnit(const QStringList& order,
                              const std::function<OpenLinkResult(const QString& portName)>& openLink,
                              const std::function<bool()>& stop) {
    for (const QString& name : order) {
        if (stop && stop()) break;
        if (openLink(name) == OpenLinkResult::kOk) return name;
    }
    return {};
}

Status PortScanner::FinishScan(const QString& found) {
    Status result;
    if (found.isEmpty()) {
        hooks_.showPort(QString());
        hooks_.showStatus(QString::fromLatin1(kNoUnitText));
        result = Status(StatusCode::kNotFound, QString::fromLatin1(kNoUnitText));
    } else {
        hooks_.showPort(PortOpenedText(found));
        if (hooks_.startThread()) {
            hooks_.rememberPort(found);
        } else {
            hooks_.showStatus(QString::fromLatin1(kThreadStartProblemText));
            result = Status(StatusCode::kFailed, QString::fromLatin1(kThreadStartProblemText));
        }
    }
    scanning_ = false;
    return result;
}

}  // namespace corvanta
