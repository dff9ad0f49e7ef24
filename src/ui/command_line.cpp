#include "command_line.h"

namespace corvanta {

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (optionsEnded || !arg.startsWith(QStringLiteral("--")) || arg == QStringLiteral("--")) {
            if (!optionsEnded && arg == QStringLiteral("--")) {
                optionsEnded = true;
                continue;
            }
            result.files.append(arg);
            continue;
        }
        if (arg == QStringLiteral("--demo")) {
            result.demo = true;
        } else if (arg == QStringLiteral("--help")) {
            result.help = true;
        } else if (arg == QStringLiteral("--port")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).trimmed().isEmpty()) {
                result.error = QStringLiteral("--port needs a port name");
                break;
            }
            result.ports.append(arguments.at(++i).trimmed());
        } else if (arg.startsWith(QStringLiteral("--port="))) {
            const QString name = arg.mid(7).trimmed();
            if (name.isEmpty()) {
                result.error = QStringLiteral("--port needs a port name");
                break;
            }
            result.ports.append(name);
        } else {
            result.error = QStringLiteral("unknown option ") + arg;
            break;
        }
    }
    if (result.files.size() == 1) result.fileToOpen = result.files.first();
    return result;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: corvanta [--demo] [--port NAME]... [FILE]\n"
        "  FILE         a study data file (.cvd) to open once the window is shown\n"
        "  --demo       start a virtual Quadrelite unit with sample studies and connect to it\n"
        "  --port NAME  try the serial port NAME (e.g. /dev/ttyUSB0, COM4) before all others;\n"
        "               may be given more than once; CORVANTA_PORTS adds more (\":\" or \";\" between)\n");
}

}  // namespace corvanta
