#include "update_checks.h"

#include "update_launch.h"
#include "updater_settings.h"

#include <QMessageBox>

namespace corvanta {

namespace {

bool AskYesNo(const QString& title, const QString& question) {
    QString text = question;
#ifndef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));   // shown as written elsewhere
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
    context.start = updater::StartDetached;
    context.askYesNo = AskYesNo;
    return rule(context);
}

}  // namespace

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
