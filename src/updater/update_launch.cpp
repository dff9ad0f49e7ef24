#include "update_launch.h"

#include "settings.h"
#include "update_description.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace corvanta::updater {

namespace {

#ifdef Q_OS_WIN
const QString kExecutableSuffix = QStringLiteral(".exe");
#else
const QString kExecutableSuffix;
#endif

QString InProgramFolder(const QString& programFile, const QString& name) {
    return QFileInfo(programFile).absoluteDir().filePath(name + kExecutableSuffix);
}

bool IsFile(const QString& path) { return QFileInfo(path).isFile(); }

void StartCorvantaUpdate(const UpdateLaunchContext& context) {
    context.store->SaveLastChecked(context.now());
    context.start(CurrentUpdaterPath(context.programFile), CorvantaUpdateArguments(context));
}

void StartUpdaterUpdate(const UpdateLaunchContext& context) {
    context.start(OlderUpdaterPath(context.programFile), UpdaterUpdateArguments(context));
}

}  // namespace

QString CurrentUpdaterPath(const QString& programFile) {
    return InProgramFolder(programFile, QStringLiteral("Relaynor2"));
}

QString OlderUpdaterPath(const QString& programFile) {
    return InProgramFolder(programFile, QStringLiteral("Relaynor"));
}

QString CorvantaDescriptionAddress(const QString& updateServer) { return updateServer + QStringLiteral("/update.txt"); }

QString UpdaterDescriptionAddress(const QString& updateServer) {
    return updateServer + QStringLiteral("/updater_update.txt");
}

QStringList CorvantaUpdateArguments(const UpdateLaunchContext& context) {
    return {QStringLiteral("Corvanta"), context.programVersion, context.programFile,
            CorvantaDescriptionAddress(context.updateServer)};
}

QStringList UpdaterUpdateArguments(const UpdateLaunchContext& context) {
    return {kUpdaterAppName, kOlderUpdaterVersion, context.programFile,
            UpdaterDescriptionAddress(context.updateServer)};
}

bool UpdateTheUpdater(const UpdateLaunchContext& context) {
    if (IsFile(CurrentUpdaterPath(context.programFile))) return false;
    if (!IsFile(OlderUpdaterPath(context.programFile))) return false;
    if (!context.askYesNo(kFurtherUpdatingTitle, kFurtherUpdatingQuestion)) return false;
    StartUpdaterUpdate(context);
    return true;
}

bool WeeklyUpdateCheck(const UpdateLaunchContext& context) {
    SettingsStore& store = *context.store;
    if (!store.MainKeyExists()) return false;
    const std::optional<bool> autoUpdate = store.ReadAutoUpdate();
    if (!autoUpdate) {
        store.SaveAutoUpdate(true);
        return false;
    }
    if (!*autoUpdate) return false;
    const std::optional<double> lastChecked = store.ReadLastChecked();
    const bool due = !lastChecked || context.now() - kCheckIntervalDays >= *lastChecked;
    if (!due || !IsFile(CurrentUpdaterPath(context.programFile))) return false;
    StartCorvantaUpdate(context);
    return true;
}

bool StartUpdateNow(const UpdateLaunchContext& context) {
    if (IsFile(CurrentUpdaterPath(context.programFile))) {
        StartCorvantaUpdate(context);
        return true;
    }
    if (IsFile(OlderUpdaterPath(context.programFile))) {
        StartUpdaterUpdate(context);
        return true;
    }
    return false;
}

double NowAsDateTime() {
    const QDateTime now = QDateTime::currentDateTime();
    static const QDate kEpoch(1899, 12, 30);
    return static_cast<double>(kEpoch.daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86'400'000.0;
}

Status StartDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
#ifdef Q_OS_WIN
    process.setNativeArguments(QuotedCommandLine(arguments));
#else
    process.setArguments(arguments);
#endif
    if (process.startDetached()) return Status::Ok();
    return Status(StatusCode::kCannotOpen,
                  QStringLiteral("Could not start [") + program + QStringLiteral("] (") + process.errorString() + u')');
}

}  // namespace corvanta::updater
