// corvanta-cli: batch and scripting front end over the device library. Each command group lives in
// its own file; this table dispatches to them.

#include "cli_common.h"
#include "cli_library.h"
#include "cli_selection.h"
#include "cli_study.h"
#include "corvanta_version.h"
#include "install_lock.h"
#include "startup_recovery.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// A PDF report lays out text, which needs the fonts of a GUI application, and its volume chart is
// drawn by Qt Charts, whose items are graphics widgets that need a QApplication: `report`,
// `library report` and `export` with "--format pdf", and `chart`, unless they only show their help.
bool DrawsPdf(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "chart") == 0) {
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return false;
        return true;
    }
    // `library report ID --format pdf` draws the same report.
    const int first = argc >= 3 && std::strcmp(argv[1], "library") == 0 && std::strcmp(argv[2], "report") == 0 ? 3 : 2;
    if (first == 2 && (argc < 2 || (std::strcmp(argv[1], "report") != 0 && std::strcmp(argv[1], "export") != 0)))
        return false;
    bool pdf = false;
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return false;
        if (std::strcmp(argv[i], "--format=pdf") == 0 ||
            (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "pdf") == 0))
            pdf = true;
    }
    return pdf;
}

QtMessageHandler previousHandler = nullptr;

// Qt's own remarks (its database drivers' warnings, the offscreen platform's start-up) are no
// output of this tool: every failure reaches the user as the command's own message. Only a fatal
// error, which ends the program, is still said.
void QuietQt(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && previousHandler) previousHandler(type, context, message);
}

}  // namespace

namespace corvanta::cli {

int Finish(const CommandResult& result) {
    if (!result.summary.isEmpty())
        Out(result.summary);
    else
        ReportFailure(result.status, !result.ownWords);
    return ExitCodeFor(result.status);
}

}  // namespace corvanta::cli

int main(int argc, char** argv) {
    // No display is used: the offscreen platform gives the fonts.
    const bool drawsPdf = DrawsPdf(argc, argv);
    previousHandler = qInstallMessageHandler(QuietQt);
    std::unique_ptr<QCoreApplication> application;
    if (drawsPdf) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("corvanta-cli"));
    using namespace corvanta::cli;

    const std::pair<const char*, Command> commands[] = {
        {"unit", RunUnit},     {"download", RunDownload}, {"upgrade", RunUpgrade}, {"info", RunInfo},
        {"export", RunExport}, {"report", RunReport},     {"library", RunLibrary}, {"chart", RunChart},
        {"header", RunHeader}, {"check", RunCheck},
    };

    // The program folder is the window program's too: an install the updater could not finish
    // is finished or undone here as well, said on stderr (stdout stays the command's).
    const corvanta::updater::StartupRecovery recovered = corvanta::updater::RecoverBeforeStart(
        QStringLiteral("Corvanta"), QCoreApplication::applicationFilePath(), corvanta::updater::kStartLockWaitMs);
    if (!recovered.message.isEmpty())
        std::fputs((QStringLiteral("corvanta-cli: ") + recovered.message + u'\n').toLocal8Bit().constData(), stderr);

    const QStringList args = app.arguments().mid(1);
    const qsizetype optionsEnd = args.contains(QStringLiteral("--")) ? args.indexOf(QStringLiteral("--")) : args.size();
    const QStringList options = args.mid(0, optionsEnd);
    SetJsonErrors(options.contains(QStringLiteral("--json")));
    if (args.isEmpty()) return Finish(UsageFailure(QStringLiteral("no command given")));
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
        if (word != QLatin1String("info") && word != QLatin1String("unit") && word != QLatin1String("library") &&
            word != QLatin1String("check")) {
            const qsizetype end =
                rest.contains(QStringLiteral("--")) ? rest.indexOf(QStringLiteral("--")) : rest.size();
            for (qsizetype i = end - 1; i >= 0; --i)
                if (rest[i] == QLatin1String("--json")) rest.removeAt(i);
        }
        return Finish(run(rest));
    }
    return Finish(UsageFailure(QStringLiteral("unknown command \"%1\"").arg(word)));
}
