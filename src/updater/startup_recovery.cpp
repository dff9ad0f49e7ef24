#include "startup_recovery.h"

#include "install_lock.h"
#include "update_run.h"

#include <QDir>

namespace corvanta::updater {

namespace {

// True when the updater has anything in `folder`: its journal, a temporary file, or its lock
// (held by a running update, or left by a killed one and then removed with the lock).
bool UpdaterLeftSomething(const QString& folder) {
    return !QDir(folder).entryList({kTemporaryPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

QString RecoveredText(const QString& appName, const RecoveryResult& recovery) {
    switch (recovery.kind) {
        case RecoveryResult::Kind::RolledBack:
            return QStringLiteral(
                       "An update of %1 was interrupted before it was complete; the files it had "
                       "replaced are back as they were (%2).")
                .arg(appName, recovery.filesRestored.isEmpty() ? QStringLiteral("none had been replaced yet")
                                                               : recovery.filesRestored.join(QStringLiteral(", ")));
        case RecoveryResult::Kind::Completed:
            return QStringLiteral("An update of %1 was interrupted after its files were in place; it is now complete.")
                .arg(appName);
        case RecoveryResult::Kind::Nothing:
            break;
    }
    return {};
}

}  // namespace

StartupRecovery RecoverBeforeStart(const QString& appName, const QString& programFile, int lockWaitMs,
                                   const StepHook& hook) {
    StartupRecovery result;
    const QString folder = InstallFolderOf(programFile);
    if (!UpdaterLeftSomething(folder)) return result;

    InstallFolderLock lock(folder);
    if (lock.Take(lockWaitMs) == InstallFolderLock::Outcome::HeldByAnother) {
        result.outcome = StartupRecovery::Outcome::UpdateRunning;
        result.message =
            QStringLiteral("An update of %1 is being installed into [%2] at the moment; it was left to finish.")
                .arg(appName, folder);
        return result;
    }
    // A folder that takes no lock file cannot take an install either: whatever lies there is
    // recovered (or found unreadable) as it is.
    result.recovery = RecoverInstallFolder(folder, hook);
    const Status& status = result.recovery.status;
    if (status.code() == StatusCode::kInvalid) {
        result.outcome = StartupRecovery::Outcome::Failed;
        result.message = QStringLiteral(
                             "An earlier update left [%1], which cannot be read (%2): check the "
                             "program's files, then delete it.")
                             .arg(folder + kJournalName, status.message());
    } else if (!status.ok()) {
        result.outcome = StartupRecovery::Outcome::Failed;
        result.message = QStringLiteral(
                             "An earlier update of %1 was interrupted and its files in [%2] could "
                             "not all be put back as they were (%3). %1 may not work correctly "
                             "until they are; the next start tries again.")
                             .arg(appName, folder, status.message());
    } else if (result.recovery.kind != RecoveryResult::Kind::Nothing) {
        result.outcome = StartupRecovery::Outcome::Recovered;
        result.message = RecoveredText(appName, result.recovery);
    }
    return result;
}

}  // namespace corvanta::updater
