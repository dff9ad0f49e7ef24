#include "download_flow.h"

#include "startup_load.h"

namespace corvanta {

DownloadPreferences DownloadPreferencesFrom(const Settings& settings, const ButtonTable& layoutInForce) {
    DownloadPreferences preferences;
    preferences.videoInterval = settings.VideoInterval;
    preferences.dataTypeNames = settings.DataTypeName;
    preferences.defaultLayoutPath = LayoutPath(settings.ButtonsDir, settings.DefaultButtonTable);
    preferences.defaultLayoutChosen = settings.DefaultButtonTable != Settings{}.DefaultButtonTable;
    *preferences.layout = layoutInForce;
    preferences.defaultLayoutRead = TakeLayoutFile(preferences.defaultLayoutPath, preferences);
    return preferences;
}

DownloadPreferences ReadDownloadPreferences(const SettingsStore& store) {
    Settings settings;
    store.ComputeFolders(settings);
    store.LoadMain(settings);
    // What the start-up builds when the default layout cannot be read.
    auto builtIn = std::make_unique<ButtonTable>();
    BuildFallbackTable(*builtIn, settings.legacyButtons);
    AssignDataTypes(*builtIn, settings.DataTypeName);
    return DownloadPreferencesFrom(settings, *builtIn);
}

Status TakeLayoutFile(const QString& path, DownloadPreferences& preferences) {
    // Read into a copy: a file that cannot be read leaves the layout as it was.
    auto loaded = std::make_unique<ButtonTable>();
    if (Status read = LoadButtonTable(*loaded, path); !read.ok()) return read;
    AssignDataTypes(*loaded, preferences.dataTypeNames);
    preferences.layout = std::move(loaded);
    return Status::Ok();
}

bool BeginDownload(StudyDocument& document, const UnitInfo& unit, const DownloadPreferences& preferences, double now) {
    return document.BeginDownload(unit, *preferences.layout, preferences.videoInterval, now);
}

}  // namespace corvanta
