// corvanta-cli: batch and scripting front end over the device library. Each command group lives in
// its own file; this table dispatches to them.

#include "cli_common.h"
#include "cli_selection.h"
#include "cli_study.h"
#include "corvanta_version.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>
#include <utility>

int main(int argc, char** argv) {
    // Reports lay out text, which needs the fonts of a GUI application; no display is used.
    const bool drawsReports = argc > 1 && (std::strcmp(argv[1], "report") == 0 || std::strcmp(argv[1], "export") == 0);
    if (drawsReports && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        drawsReports ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("corvanta-cli"));
    using namespace corvanta::cli;

    const std::pair<const char*, Command> commands[] = {
        {"unit", RunUnit},
        {"download", RunDownload},
        {"upgrade", RunUpgrade},
        {"info", RunInfo},
        {"export", RunExport},
        {"report", RunReport},
    };

    const QStringList args = app.arguments().mid(1);
    const qsizetype optionsEnd = args.contains(QStringLiteral("--")) ? args.indexOf(QStringLiteral("--")) : args.size();
    const QStringList options = args.mid(0, optionsEnd);
    SetJsonErrors(options.contains(QStringLiteral("--json")));
    if (args.isEmpty()) return UsageError(QStringLiteral("no command given"));
    const QString& word = args.first();
    if (word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help")) {
        Out(UsageText());
        return kExitOk;
    }
    if (word == QLatin1String("--version")) {
        Out(QStringLiteral("corvanta-cli " CORVANTA_VERSION_TEXT));
        return kExitOk;
    }
    for (const auto& [name, run] : commands) {
        if (word != QLatin1String(name)) continue;
        if (options.contains(QStringLiteral("--help")) || options.contains(QStringLiteral("-h"))) {
            Out(CommandUsageText(word));
            return kExitOk;
        }
        QStringList rest = args.mid(1);
        // Commands without JSON output still take --json for their failures.
        if (word != QLatin1String("info") && word != QLatin1String("unit")) {
            const qsizetype end = rest.contains(QStringLiteral("--")) ? rest.indexOf(QStringLiteral("--")) : rest.size();
            for (qsizetype i = end - 1; i >= 0; --i)
                if (rest[i] == QLatin1String("--json")) rest.removeAt(i);
        }
        return run(rest);
    }
    return UsageError(QStringLiteral("unknown command \"%1\"").arg(word));
}
