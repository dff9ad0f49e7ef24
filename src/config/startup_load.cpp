#include "startup_load.h"

#include "file_association.h"

#include <QDir>

namespace corvanta {

Status LoadDefaultTable(const Settings& settings, ButtonTable& table) {
    Status result = LoadButtonTable(table, LayoutPath(settings.ButtonsDir, settings.DefaultButtonTable));
    if (!result.ok()) BuildFallbackTable(table, settings.legacyButtons);
    AssignDataTypes(table, settings.DataTypeName);
    return result;
}

StartupLoad LoadAllSettings(SettingsStore& store, const QString& runningVersion, Settings& settings,
                            ReportOptions& report, ExportOptions& exportOptions, ButtonTable& defaultTable) {
    StartupLoad result;
    store.ComputeFolders(settings);
    store.LoadMain(settings);
    result.firstRun = !settings.keyExisted;
    store.LoadReportOptions(report);
    store.LoadExportOptions(exportOptions);
    if (settings.DataDir.isEmpty()) {
        settings.DataDir = settings.DefaultDataDir;
        settings.RawDataDir = settings.DataDir.isEmpty() ? QString() : RawDataDirOf(settings.DataDir);
    }
    for (const QString& dir : {settings.DataDir, settings.RawDataDir, settings.ButtonsDir}) {
        if (!dir.isEmpty()) QDir().mkpath(dir);
    }
    if (!store.location().manageFileTypes) {
        // Run from a build tree: the desktop keeps what the installed program registered.
    } else if (settings.AssocCVD) {
        // The association is a convenience: a desktop that refuses it does not keep the program
        // from starting, and it is tried again at the next start.
        static_cast<void>(RegisterFileAssociation(store.location(), QStringLiteral(".cvd")));
    } else {
        static_cast<void>(UnregisterFileAssociation(store.location(), QStringLiteral(".cvd")));
    }
    result.previousVersion = settings.CurVersion;
    if (!runningVersion.isEmpty() && runningVersion != settings.CurVersion) {
        store.SaveVersion(runningVersion);
        result.showWhatsNew = !settings.CurVersion.isEmpty();
        settings.CurVersion = runningVersion;
    }
    result.defaultLayout = LoadDefaultTable(settings, defaultTable);
    return result;
}

}  // namespace corvanta
