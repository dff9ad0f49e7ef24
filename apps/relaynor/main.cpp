// Relaynor's entry: the command line, one copy per user, the window, and starting the updated
// application again once the window has closed.

#include "install_lock.h"
#include "platform.h"
#include "relaynor_form.h"
#include "single_instance.h"
#include "startup_recovery.h"
#include "update_description.h"
#include "update_launch.h"
#include "updater_settings.h"

#include <QApplication>

namespace {

// The command line after the program's name. On Windows it is the line as given; elsewhere the
// arguments arrive split already and are quoted back, so that the same splitting rule applies.
QString CommandLineText(const QStringList& arguments) {
    const std::optional<std::string> whole = corvanta::platform::WholeCommandLine();
    if (!whole) return corvanta::updater::QuotedCommandLine(arguments);
    const QString line = QString::fromStdString(*whole);
    // Skip the program name, quoted or not, and the blanks after it.
    qsizetype i = 0;
    if (line.startsWith(u'"')) {
        i = line.indexOf(u'"', 1);
        i = i < 0 ? line.size() : i + 1;
    } else {
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t') ++i;
    }
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    return line.mid(i);
}

// The safety settings of the application being updated, kept with its other settings.
corvanta::updater::UpdatePolicy PolicyFor(const QString& appName) {
    using namespace corvanta::updater;
    UpdatePolicy policy;
    if (appName.isEmpty() || !CheckFileName(appName).ok()) return policy;
    const UpdaterSettings settings = LoadUpdaterSettings(SettingsPathFor(appName));
    policy.requireChecksum = settings.requireChecksum;
    policy.maxDownloadBytes = settings.maxDownloadBytes;
    return policy;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Relaynor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Relaynor"));
    QApplication::setOrganizationName(QStringLiteral("Mornith"));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const QString commandLine = CommandLineText(arguments);
    const corvanta::updater::UpdateArguments updateArguments = corvanta::updater::SplitCommandLine(commandLine);

    // One copy per user: a second one brings the first to the front and ends, starting nothing.
    // When the name cannot be taken at all, this copy runs alone.
    corvanta::SingleInstance singleCopy(
        corvanta::SingleInstance::ServerNameFor(QLatin1String(corvanta::SingleInstance::kRelaynorName)));
    if (const auto role = singleCopy.Start(); role.ok() && *role == corvanta::SingleInstance::Role::Second) return 0;

    corvanta::relaynor::TMainForm form(updateArguments, PolicyFor(updateArguments.appName));
    QObject::connect(&singleCopy, &corvanta::SingleInstance::activationRequested, &form,
                     &corvanta::relaynor::TMainForm::BringToFront);
    form.show();
    app.exec();

    // Whatever the run achieved, the application comes back; but never onto a folder that an
    // interrupted install left half replaced (the window may have closed before its run began).
    if (!commandLine.isEmpty() && !updateArguments.appName.isEmpty()) {
        if (!updateArguments.programPath.isEmpty())
            (void)corvanta::updater::RecoverBeforeStart(updateArguments.appName, updateArguments.programPath,
                                                        corvanta::updater::kStartLockWaitMs);
        // The window has closed: a program that does not start has nobody left to be told.
        (void)corvanta::updater::StartDetached(updateArguments.programPath, {});
    }
    return 0;
}
