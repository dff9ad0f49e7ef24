#pragma once
// The association of study data files with the program in the user's desktop (a desktop entry, a
// MIME type and the icon the entry names; on Windows the user's file classes in the registry).

#include "settings.h"

#include <QByteArray>
#include <QString>

namespace corvanta {

// Associates files with `extension` (".cvd") with the program: writes a desktop entry
// (applications/corvanta.desktop), a MIME type (mime/packages/corvanta-cvd.xml) and the icon the
// entry names (icons/hicolor/scalable/apps/corvanta.svg; a portable copy has no package to
// install it) under location.xdgDataHome. On Windows it writes HKEY_CURRENT_USER\Software\Classes
// instead: the extension, the type "Corvanta.StudyData" with the program's icon and the "open"
// verb that runs location.programFile with the file. Fails, saying which, when a file or key could
// not be written (kInvalid for an extension the program does not open).
Status RegisterFileAssociation(const SettingsLocation& location, const QString& extension);

// Removes what RegisterFileAssociation wrote. Fails, naming it, when a file remains.
Status UnregisterFileAssociation(const SettingsLocation& location, const QString& extension);

// The texts RegisterFileAssociation writes (the desktop entry runs `programFile`).
QByteArray DesktopEntryText(const QString& programFile);
QByteArray MimeTypeText();
QByteArray IconText();

}  // namespace corvanta
