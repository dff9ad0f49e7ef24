#include "update_checks.h"

#include "install_lock.h"
#include "message_presenter.h"
#include "startup_recovery.h"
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
StatusOr<updater::UpdateCheck> WithContext(const SettingsLocation& location, const QString& programVersion, Rule rule) {
    SettingsStore store(location);
    updater::UpdateLaunchContext context;
    context.programFile = location.programFile;
    context.programVersion = programVersion;
    context.updateServer = updater::LoadUpdaterSettings(location.iniPath).updateServer;
    context.store = &store;
    context.now = updater::NowAsDateTime;
    context.start = updater::StartDetached;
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

StatusOr<updater::UpdateCheck> UpdateTheUpdater(const SettingsLocation& location) {
    return WithContext(location, QString(), updater::UpdateTheUpdater);
}

StatusOr<updater::UpdateCheck> WeeklyUpdateCheck(const SettingsLocation& location, const QString& programVersion) {
    return WithContext(location, programVersion, updater::WeeklyUpdateCheck);
}

StatusOr<updater::UpdateCheck> StartUpdateNow(const SettingsLocation& location, const QString& programVersion) {
    return WithContext(location, programVersion, updater::StartUpdateNow);
}

StudyMessage UpdateFailureMessage(const Status& failure) {
    return {QStringLiteral("The updater could not be started:\n") + failure.message() +
                QStringLiteral("\n\nCorvanta goes on without updating."),
            QStringLiteral("Corvanta Update"), MessageIcon::Warning};
}

void ShowUpdateFailure(const Status& failure) {
    std::fputs(
        (QStringLiteral("corvanta: ") + MessageLine(UpdateFailureMessage(failure)) + u'\n').toLocal8Bit().constData(),
        stderr);
    std::fflush(stderr);
    ShowStudyMessageBox(nullptr, UpdateFailureMessage(failure));
}

}  // namespace corvanta
