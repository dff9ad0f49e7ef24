// corvanta-cli: batch and scripting front end over the device library. Each command group lives in
// its own file; this table dispatches to them.

#include "cli_common.h"
#include "cli_study.h"

#include <QCoreApplication>

#include <utility>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvanta-cli"));
    using namespace corvanta::cli;

    const std::pair<const char*, Command> commands[] = {
        {"unit", RunUnit},
        {"download", RunDownload},
        {"upgrade", RunUpgrade},
        {"info", RunInfo},
        {"export", RunExport},
    };

    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return UsageError(QStringLiteral("no command given"));
    const QString& word = args.first();
    if (word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help")) {
        Out(UsageText());
        return kExitOk;
    }
    for (const auto& [name, run] : commands)
        if (word == QLatin1String(name)) return run(args.mid(1));
    return UsageError(QStringLiteral("unknown command \"%1\"").arg(word));
}
