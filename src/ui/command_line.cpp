#include "command_line.h"

namespace corvanta {

StatusOr<CommandLine> ParseCommandLine(const QStringList& arguments) {
    const auto refuse = [](const QString& why) { return Status(StatusCode::kInvalid, why); };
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
            if (i + 1 >= arguments.size() || arguments.at(i + 1).trimmed().isEmpty())
                return refuse(QStringLiteral("--port needs a port name"));
            result.ports.append(arguments.at(++i).trimmed());
        } else if (arg.startsWith(QStringLiteral("--port="))) {
            const QString name = arg.mid(7).trimmed();
            if (name.isEmpty()) return refuse(QStringLiteral("--port needs a port name"));
            result.ports.append(name);
        } else {
            return refuse(QStringLiteral("unknown option ") + arg);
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

namespace {

// The windowing system's options that Qt takes out of the arguments itself, as "-name" or
// "--name", and whether a value follows ("-style fusion"; "-style=fusion" holds its own).
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowtitle", true},
    {"title", true},
    {"qwindowicon", true},
    {"icon", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"style", true},
    {"stylesheet", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"testability", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

const QtOption* QtOptionNamed(const QString& name) {
    for (const QtOption& option : kQtOptions)
        if (name == QLatin1String(option.name)) return &option;
    return nullptr;
}

}  // namespace

Status CheckArgumentsEarly(const QStringList& arguments) {
    QStringList ours;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QStringLiteral("--")) {
            ours.append(arguments.mid(i));
            break;
        }
        if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            const QString word = arg.mid(arg.startsWith(QStringLiteral("--")) ? 2 : 1);
            const qsizetype equals = word.indexOf(QLatin1Char('='));
            if (const QtOption* option = QtOptionNamed(equals < 0 ? word : word.left(equals))) {
                if (option->takesValue && equals < 0) ++i;
                continue;
            }
        }
        ours.append(arg);
    }
    return ParseCommandLine(ours).status();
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
