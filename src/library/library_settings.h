#pragma once
// The library's setting: "[Library] Database" in Corvanta.ini, the URL of the library; the
// default library file in the data folder when it is not set.

#include "settings.h"

#include <QString>

namespace corvanta {

// The stored URL, or DefaultLibraryUrl of the data folder (the DataDir setting, else the default
// data folder) when none is stored.
QString ConfiguredLibraryUrl(const SettingsLocation& location);

// Stores `url` as the library's URL (never a password: ParseLibraryUrl refuses URLs with one).
void StoreLibraryUrl(const SettingsLocation& location, const QString& url);

}  // namespace corvanta
