#include "updater_settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace corvanta::updater {

namespace {

const QString kGroup = QStringLiteral("Updater");

std::unique_ptr<QSettings> OpenSettings(const QString& settingsPath) {
#ifdef Q_OS_WIN
    if (settingsPath.startsWith(QLatin1String("HKEY_"), Qt::CaseInsensitive))
        return std::make_unique<QSettings>(settingsPath, QSettings::NativeFormat);
#endif
    return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
}

}  // namespace

QString SettingsPathFor(const QString& appName) {
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\") + appName;
#else
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(appName + u'/' + appName + QStringLiteral(".ini"));
#endif
}

UpdaterSettings LoadUpdaterSettings(const QString& settingsPath) {
    UpdaterSettings result;
    if (settingsPath.isEmpty()) return result;
    const std::unique_ptr<QSettings> settings = OpenSettings(settingsPath);
    settings->beginGroup(kGroup);

    QString server = settings->value(QStringLiteral("UpdateServer")).toString().trimmed();
    while (server.endsWith(u'/')) server.chop(1);
    if (!server.isEmpty()) result.updateServer = server;

    bool ok = false;
    const int require = settings->value(QStringLiteral("RequireChecksum")).toString().toInt(&ok);
    if (ok) result.requireChecksum = require != 0;

    const qlonglong limit = settings->value(QStringLiteral("MaxDownloadSize")).toString().toLongLong(&ok);
    // Zero or less keeps the default: there is always a limit.
    if (ok && limit > 0) result.maxDownloadBytes = limit;
    settings->endGroup();
    return result;
}

void SaveUpdaterSettings(const QString& settingsPath, const UpdaterSettings& settings) {
    const std::unique_ptr<QSettings> store = OpenSettings(settingsPath);
    store->beginGroup(kGroup);
    store->setValue(QStringLiteral("UpdateServer"), settings.updateServer);
    store->setValue(QStringLiteral("RequireChecksum"), settings.requireChecksum ? 1 : 0);
    store->setValue(QStringLiteral("MaxDownloadSize"), settings.maxDownloadBytes);
    store->endGroup();
}

}  // namespace corvanta::updater
