#include "library_settings.h"

#include "library_url.h"

#include <QSettings>

namespace corvanta {

namespace {
const QString kKey = QStringLiteral("Library/Database");
const QString kAddSavedKey = QStringLiteral("Library/AddSavedStudies");

// The registry on Windows, the INI file elsewhere, as the rest of the settings.
QSettings::Format FormatOf(const QString& iniPath) {
    return iniPath.startsWith(QLatin1String("HKEY_"), Qt::CaseInsensitive) ? QSettings::NativeFormat
                                                                           : QSettings::IniFormat;
}
}  // namespace

QString ConfiguredLibraryUrl(const SettingsLocation& location) {
    if (!location.iniPath.isEmpty()) {
        const QSettings ini(location.iniPath, FormatOf(location.iniPath));
        QString stored = ini.value(kKey).toString().trimmed();
        if (!stored.isEmpty()) return stored;
    }
    Settings settings;
    const SettingsStore store(location);
    // The default data folder comes from the folders of `location`, as the program's start finds it.
    store.ComputeFolders(settings);
    store.LoadMain(settings);
    return DefaultLibraryUrl(settings.DataDir.isEmpty() ? settings.DefaultDataDir : settings.DataDir);
}

void StoreLibraryUrl(const SettingsLocation& location, const QString& url) {
    QSettings ini(location.iniPath, FormatOf(location.iniPath));
    ini.setValue(kKey, url.trimmed());
}

bool AddSavedStudiesToLibrary(const SettingsLocation& location) {
    if (location.iniPath.isEmpty()) return false;
    const QSettings ini(location.iniPath, FormatOf(location.iniPath));
    return ini.value(kAddSavedKey, false).toBool();
}

void StoreAddSavedStudiesToLibrary(const SettingsLocation& location, bool add) {
    QSettings ini(location.iniPath, FormatOf(location.iniPath));
    ini.setValue(kAddSavedKey, add);
}

}  // namespace corvanta
