#pragma once
// The rules of the preferences dialog without its widgets: what its fields start with, the raw
// data folder that follows the data folder, the check made before Save, and the steps of Save
// (fields into Settings, the stored values, folders and the .cvd association), and the reading
// again of the default layout when the dialog closes.

#include "button_table.h"
#include "settings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvanta {

// The dialog's fields as the user left them (texts untrimmed, as typed).
struct PreferencesFields {
    QString companyName;
    QString dataDir;  // folders with the platform's separators, as shown
    QString rawDataDir;
    int measureIndex = 0;        // 0 "English", 1 "Metric"
    QString defaultButtonTable;  // the layout the user picked last (not necessarily listed)
    QString videoInterval;       // minutes, as typed
    bool saveRawData = true;
    bool autoUpdate = true;
    bool alternatePortScanning = false;
    bool assocCVD = true;  // no control: carried through unchanged
    QString reportTitle;
    DataTypeNames dataTypeNames;

    bool operator==(const PreferencesFields&) const = default;
};

// The fields as the dialog shows `settings` (the video interval in decimal).
PreferencesFields PreferencesFromSettings(const Settings& settings);

// The raw data folder proposed for a data folder as typed: the data folder followed by
// "raw_data" (one separator between them); empty for an empty data folder.
QString RawDataDirFollowing(const QString& dataDirText);

// A video interval as typed: a whole number of minutes from 0 to 255, blanks around it allowed.
// None for anything else (an empty text, a fraction, a negative number, more than 255).
std::optional<uint8_t> VideoIntervalFromText(const QString& text);

// Title and text of the message that refuses a video interval.
inline const QString kVideoIntervalRefusedTitle = QStringLiteral("Default Video Interval");
QString VideoIntervalRefusedText(const QString& typed);

// Whether the fields can be saved: ok, or kInvalid with the refusal text.
Status CheckPreferences(const PreferencesFields& fields);

// Takes the fields into `settings`: the measure from the list index; folders, organization name,
// report title and data type names without leading and trailing blanks; the check boxes, the
// association value, the default layout's name and the video interval. Refused as
// CheckPreferences refuses, leaving `settings` unchanged.
Status TakePreferences(const PreferencesFields& fields, Settings& settings);

// The rest of Save, in its order: writes every value the dialog edits, creates the data and raw
// data folders (with their parents) when missing, and registers or unregisters the .cvd
// association as the start-up does (left alone for a program run from a build tree). Failures
// are not reported: the next save into a folder reports its own.
void SavePreferences(SettingsStore& store, const Settings& settings);

// The entries of the default layout list: every layout file in `buttonsDir` under its name, and
// the layout the settings name (`defaultLayout`) always among them, so that the list can show
// exactly the setting in force. When its file is missing it is added first, as "NAME (not
// found)"; when its file is there but cannot be read its entry reads "NAME (cannot be read)".
// Downloads then keep the layout read before (the built-in one when none could be read).
struct LayoutListEntry {
    QString text;  // as shown
    QString name;  // the layout name it stands for (what is stored when it is chosen)
};
struct DefaultLayoutList {
    std::vector<LayoutListEntry> entries;
    int defaultIndex = -1;   // the entry of `defaultLayout`
    QString defaultProblem;  // why that layout is not in force, or empty when it is readable
};
DefaultLayoutList MakeDefaultLayoutList(const QString& buttonsDir, const QString& defaultLayout);

// Reads the default layout (settings.DefaultButtonTable in settings.ButtonsDir) into `table`
// and gives its records their data types from the current names, as the start-up does. When the
// file cannot be read the table stays as it was and LoadButtonTable's failure is returned.
Status ReloadDefaultTable(const Settings& settings, ButtonTable& table);

}  // namespace corvanta
