#pragma once
// The updater's own settings, kept beside the application's other settings (the group "Updater"
// of the same settings file: Corvanta/Corvanta.ini in the user's configuration folder, or the
// registry key HKEY_CURRENT_USER\SOFTWARE\<application>\Updater on Windows):
//   UpdateServer     the update server's base address (scheme and host, no trailing slash)
//   RequireChecksum  0/1: refuse every update entry that carries no SHA-256
//   MaxDownloadSize  largest download (and unpacked archive) accepted, in bytes; zero or less:
//                    the default (there is always a limit)
// A missing or malformed value takes its default.

#include <QString>

#include <QtGlobal>

namespace corvanta::updater {

// Downloads larger than this are refused unless the settings say otherwise.
constexpr qint64 kDefaultMaxDownloadBytes = 256LL * 1024 * 1024;

inline const QString kDefaultUpdateServer = QStringLiteral("https://updates.stelvora.com");

struct UpdaterSettings {
    QString updateServer = kDefaultUpdateServer;
    bool requireChecksum = false;
    qint64 maxDownloadBytes = kDefaultMaxDownloadBytes;
};

// The settings file of the application named `appName` for the running user: the same file the
// application's settings store uses (for "Corvanta" that is SettingsLocation::System().iniPath).
QString SettingsPathFor(const QString& appName);

// Reads and writes the "Updater" group of the settings file at `settingsPath` (an INI file, or
// on Windows a registry path beginning with "HKEY_").
UpdaterSettings LoadUpdaterSettings(const QString& settingsPath);
void SaveUpdaterSettings(const QString& settingsPath, const UpdaterSettings& settings);

}  // namespace corvanta::updater
