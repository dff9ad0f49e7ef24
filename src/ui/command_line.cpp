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
        } else if (arg == QStringLiteral("--version")) {
            result.version = true;
        } else if (arg == QStringLiteral("--register-file-types")) {
            result.registerFileTypes = true;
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
        "       corvanta --help | --version | --register-file-types\n"
        "  FILE         a study data file (.cvd) to open once the window is shown\n"
        "  --demo       start a virtual Quadrelite unit with sample studies and connect to it\n"
        "  --port NAME  try the serial port NAME (e.g. /dev/ttyUSB0, COM4) before all others;\n"
        "               may be given more than once; CORVANTA_PORTS adds more (\":\" or \";\" between)\n"
        "  --register-file-types  open .cvd files from the desktop with this program file and\n"
        "               end (a program run from a build tree registers nothing otherwise)\n");
}

QString EarlyAnswer(const QStringList& arguments, const QString& programVersion) {
    // Only these two words are looked for: the windowing system's own options are still in the
    // list here and are not ours to judge.
    for (const QString& arg : arguments) {
        if (arg == QStringLiteral("--")) break;
        if (arg == QStringLiteral("--help")) return UsageText();
        if (arg == QStringLiteral("--version")) return QStringLiteral("Corvanta %1\n").arg(programVersion);
    }
    return {};
}

}  // namespace corvanta
