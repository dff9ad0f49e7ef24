#pragma once
// The start-up load: every setting, the folders the program needs, the file association, the
// version check and the default layout, in their fixed order.

#include "settings.h"

#include <QString>

namespace corvanta {

// What the start-up load found, for the caller to act on.
struct StartupLoad {
    bool firstRun = false;      // no settings existed
    bool showWhatsNew = false;  // the version changed and an earlier one had run
    QString previousVersion;    // CurVersion as stored before this run
    Status defaultLayout;       // LoadButtonTable's result for the default layout
};

// The start-up load in its fixed order: folders, main values, legacy buttons,
// report and export options, DataDir fallback, creation of DataDir, RawDataDir and ButtonsDir,
// the .cvd association, the version step (writes CurVersion when it differs from
// `runningVersion`), then the default layout (or the fallback table) with AssignDataTypes.
StartupLoad LoadAllSettings(SettingsStore& store, const QString& runningVersion, Settings& settings,
                            ReportOptions& report, ExportOptions& exportOptions, ButtonTable& defaultTable);

// Loads the default layout named by settings.DefaultButtonTable from settings.ButtonsDir into
// `table`; when it cannot be read, builds the fallback table from settings.legacyButtons. Then
// AssignDataTypes with settings.DataTypeName. Returns LoadButtonTable's result.
Status LoadDefaultTable(const Settings& settings, ButtonTable& table);

}  // namespace corvanta
