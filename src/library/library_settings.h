#pragma once
// The library's settings in Corvanta.ini: "[Library] Database", the URL of the library (the
// default library file in the data folder when it is not set), and "[Library] AddSavedStudies",
// whether every study saved from the data summary window is added to it (off until chosen).

#include "settings.h"

#include <QString>

namespace corvanta {

// The stored URL, or DefaultLibraryUrl of the data folder (the DataDir setting, else the default
// data folder) when none is stored.
QString ConfiguredLibraryUrl(const SettingsLocation& location);

// Stores `url` as the library's URL (never a password: ParseLibraryUrl refuses URLs with one).
void StoreLibraryUrl(const SettingsLocation& location, const QString& url);

// Whether saved studies are added to the library; false when never set.
bool AddSavedStudiesToLibrary(const SettingsLocation& location);
void StoreAddSavedStudiesToLibrary(const SettingsLocation& location, bool add);

}  // namespace corvanta
