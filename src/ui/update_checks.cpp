#include "update_checks.h"

#include "install_lock.h"
#include "startup_recovery.h"
#include "update_launch.h"
#include "updater_settings.h"

#include <QMessageBox>

#include <cstdio>

namespace corvanta {

namespace {

bool AskYesNo(const QString& title, const QString& question) {
    QString text = question;
#ifndef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // shown as written elsewhere
#endif
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Runs `rule` with the running program's context.
template <typename Rule>
bool WithContext(const SettingsLocation& location, const QString& programVersion, Rule rule) {
    SettingsStore store(location);
    updater::UpdateLaunchContext context;
    context.programFile = location.programFile;
    context.programVersion = programVersion;
    context.updateServer = updater::LoadUpdaterSettings(location.iniPath).updateServer;
    context.store = &store;
    context.now = updater::NowAsDateTime;
    // Corvanta ends right after starting an updater; a failed start has nobody left to tell.
    context.start = [](const QString& program, const QStringList& arguments) {
        (void)updater::StartDetached(program, arguments);
    };
    context.askYesNo = AskYesNo;
    return rule(context);
}

}  // namespace

bool RecoverInterruptedUpdate(const QString& programFile) {
    const updater::StartupRecovery recovered =
        updater::RecoverBeforeStart(QStringLiteral("Corvanta"), programFile, updater::kStartLockWaitMs);
    if (recovered.outcome == updater::StartupRecovery::Outcome::Nothing) return true;
    const bool updateRunning = recovered.outcome == updater::StartupRecovery::Outcome::UpdateRunning;
    const QString message =
        recovered.message + (updateRunning ? QStringLiteral(" Corvanta is started again when it is done.") : QString());
    std::fputs((QStringLiteral("corvanta: ") + message + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    const QMessageBox::Icon icon = recovered.outcome == updater::StartupRecovery::Outcome::Failed
                                       ? QMessageBox::Warning
                                       : QMessageBox::Information;
    QMessageBox box(icon, QStringLiteral("Corvanta"), message, QMessageBox::Ok);
    box.exec();
    return !updateRunning;
}

bool UpdateTheUpdater(const SettingsLocation& location) {
    return WithContext(location, QString(), updater::UpdateTheUpdater);
}

bool WeeklyUpdateCheck(const SettingsLocation& location, const QString& programVersion) {
    return WithContext(location, programVersion, updater::WeeklyUpdateCheck);
}

bool StartUpdateNow(const SettingsLocation& location, const QString& programVersion) {
    return WithContext(location, programVersion, updater::StartUpdateNow);
}

}  // namespace corvanta
