#pragma once
// What a new download's headers start from, taken from the preferences as the main window's
// "Download Data" and `corvanta-cli download` both take them.

#include "button_table.h"
#include "settings.h"
#include "status.h"
#include "study_document.h"
#include "unit_info.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace corvanta {

// The preferences a download's main header is made from.
struct DownloadPreferences {
    // The button meanings and approaches of the studies, their data types given from
    // `dataTypeNames`. Never null.
    std::unique_ptr<ButtonTable> layout = std::make_unique<ButtonTable>();
    uint8_t videoInterval = Settings{}.VideoInterval;  // minutes
    DataTypeNames dataTypeNames = Settings{}.DataTypeName;
    // The default layout the settings name: its file, and ok or why it could not be read (then
    // `layout` is the layout that was in force before).
    QString defaultLayoutPath;
    Status defaultLayoutRead;
    // Whether the user chose a default layout (a name other than the first-run one); without
    // one, a missing file is no surprise: the built-in layout is the default.
    bool defaultLayoutChosen = false;
};

// The download preferences of `settings`: its video interval and data type names, and the
// default layout it names (settings.DefaultButtonTable in settings.ButtonsDir) with data types
// from those names. When that file cannot be read, the layout is `layoutInForce` unchanged (the
// one a program that has run a while read before) and defaultLayoutRead says why.
DownloadPreferences DownloadPreferencesFrom(const Settings& settings, const ButtonTable& layoutInForce);

// The download preferences of a program just started, from the settings in `store` as the
// window's start-up reads them (folders and main values; nothing is written): when the default
// layout cannot be read, the built-in layout made from the settings' own button values.
DownloadPreferences ReadDownloadPreferences(const SettingsStore& store);

// Replaces the layout of `preferences` with the layout file at `path`, its records given their
// data types from preferences.dataTypeNames. Fails as LoadButtonTable does, leaving
// `preferences` unchanged.
Status TakeLayoutFile(const QString& path, DownloadPreferences& preferences);

// A download of the unit `unit` starts in `document` with the main header these preferences give
// (StudyDocument::BeginDownload with the layout, the video interval and `now`). False when the
// header sets could not be allocated (SetsAllocationMessage() is due).
bool BeginDownload(StudyDocument& document, const UnitInfo& unit, const DownloadPreferences& preferences, double now);

}  // namespace corvanta
