// corvanta-cli's option parsing.

#include "cli_options.h"

namespace corvanta::cli {

StatusOr<Options> ParseOptions(const QStringList& args, const QStringList& valued, const QStringList& flags) {
    Options options;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        // "-o FILE" is the short form of "--output FILE" wherever a command takes --output.
        const QString arg =
            args[i] == QLatin1String("-o") && !optionsEnded && valued.contains(QStringLiteral("--output"))
                ? QStringLiteral("--output")
                : args[i];
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            options.positional.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const int eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        if (valued.contains(name)) {
            QString value;
            if (eq >= 0) {
                value = arg.mid(eq + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return Status(StatusCode::kInvalid, QStringLiteral("option %1 needs a value").arg(name),
                              StatusSubject::kCommandLine);
            }
            options.values.insert(name, value);
        } else if (flags.contains(name) && eq < 0) {
            options.flags.append(name);
        } else {
            return Status(StatusCode::kInvalid, QStringLiteral("unknown option %1").arg(arg),
                          StatusSubject::kCommandLine);
        }
    }
    return options;
}

}  // namespace corvanta::cli
