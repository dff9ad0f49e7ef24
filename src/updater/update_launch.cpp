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

StatusOr<UpdateCheck> Started(const Status& start) {
    if (!start.ok()) return start;
    return UpdateCheck::kUpdaterStarted;
}

StatusOr<UpdateCheck> StartCorvantaUpdate(const UpdateLaunchContext& context) {
    context.store->SaveLastChecked(context.now());
    return Started(context.start(CurrentUpdaterPath(context.programFile), CorvantaUpdateArguments(context)));
}

StatusOr<UpdateCheck> StartUpdaterUpdate(const UpdateLaunchContext& context) {
    return Started(context.start(OlderUpdaterPath(context.programFile), UpdaterUpdateArguments(context)));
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

StatusOr<UpdateCheck> UpdateTheUpdater(const UpdateLaunchContext& context) {
    if (IsFile(CurrentUpdaterPath(context.programFile))) return UpdateCheck::kNothingStarted;
    if (!IsFile(OlderUpdaterPath(context.programFile))) return UpdateCheck::kNothingStarted;
    if (!context.askYesNo(kFurtherUpdatingTitle, kFurtherUpdatingQuestion)) return UpdateCheck::kNothingStarted;
    return StartUpdaterUpdate(context);
}

StatusOr<UpdateCheck> WeeklyUpdateCheck(const UpdateLaunchContext& context) {
    SettingsStore& store = *context.store;
    if (!store.MainKeyExists()) return UpdateCheck::kNothingStarted;
    const std::optional<bool> autoUpdate = store.ReadAutoUpdate();
    if (!autoUpdate) {
        store.SaveAutoUpdate(true);
        return UpdateCheck::kNothingStarted;
    }
    if (!*autoUpdate) return UpdateCheck::kNothingStarted;
    const std::optional<double> lastChecked = store.ReadLastChecked();
    const bool due = !lastChecked || context.now() - kCheckIntervalDays >= *lastChecked;
    if (!due || !IsFile(CurrentUpdaterPath(context.programFile))) return UpdateCheck::kNothingStarted;
    return StartCorvantaUpdate(context);
}

StatusOr<UpdateCheck> StartUpdateNow(const UpdateLaunchContext& context) {
    if (IsFile(CurrentUpdaterPath(context.programFile))) return StartCorvantaUpdate(context);
    if (IsFile(OlderUpdaterPath(context.programFile))) return StartUpdaterUpdate(context);
    return UpdateCheck::kNothingStarted;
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
