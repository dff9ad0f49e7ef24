#pragma once
// Button tables: what each of the unit's buttons counts, alone and under each shift button, and
// the names of the eight approaches; their 86-byte and 263-byte records and the layout file (.cvb).

#include "data_type.h"
#include "status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace corvanta {

// Size limits of a table and its stored forms.
constexpr int kMaxButtons = 18;               // buttons per set
constexpr int kButtonSets = kMaxButtons + 1;  // set 0 plus one shifted set per button
constexpr int kApproachCount = 8;
constexpr int kButtonNameSize = 64;  // name field, NUL included
constexpr int kApproachNameSize = 64;
constexpr int kSpareBlockSize = 128;
constexpr std::size_t kButtonRecordSize = 86;
constexpr std::size_t kApproachRecordSize = 263;
constexpr std::size_t kLayoutHeaderSize = 148;  // five words and the spare block
constexpr std::size_t kLayoutFileSize = 31664;  // a file of 18 buttons with approaches

// Meaning of a button record (`ButtonRecord::type`). The record keeps the byte as read, so a
// code outside this list survives a load and save unchanged.
enum ButtonType : uint8_t {
    kButtonTally = 0,          // "Tally": counts one event of its movement, approach and data type
    kButtonUndo = 1,           // "Undo Last Tally"
    kButtonShift = 2,          // "Shift": buttons pressed with it are read in its shifted set
    kButtonShiftLock = 3,      // "Shift Lock"
    kButtonShiftedTally = 4,   // a tally in a shifted set the program built; acts as kButtonTally
    kButtonVideoInterval = 5,  // "Video Interval": marks a video interval
};

// One button's meaning; the same 86 bytes in memory, in layout files and in study files.
struct ButtonRecord {
    uint8_t enabled = 0;              // 1 in use, 0 "Button Disabled"
    uint8_t type = 0;                 // a ButtonType code
    char name[kButtonNameSize] = {};  // Windows-1252, at most 63 characters and a NUL
    uint16_t exportOrder = 0;         // column position in reports and exports, 1..342
    uint8_t approach = 0;             // 0 none, 1..8 an approach of the table
    uint8_t dataType = 0;             // a DataType code 1..4, 0 not yet assigned (RecordDataType)
    uint8_t reserved[16] = {};

    bool operator==(const ButtonRecord&) const = default;
};

// One approach of the intersection (263 bytes).
struct ApproachRecord {
    uint8_t enabled = 0;  // offered in the editor's approach lists
    uint8_t reserved1[68] = {};
    char name[kApproachNameSize] = {};  // Windows-1252, at most 63 characters and a NUL
    uint8_t reserved2[130] = {};

    bool operator==(const ApproachRecord&) const = default;
};

// A complete button table: a plain value, copied by assignment.
// buttons[s][b] is button b+1 in set s; set 0 holds the buttons pressed alone, set s (1..18) the
// buttons pressed while button s is held as a shift (record [s][s-1] is never used).
struct ButtonTable {
    uint32_t formatVersion = 0;  // 0 after a reset, 2 when written, as read after a load
    uint32_t spareWord = 0;      // carried unchanged from file to file
    int32_t buttonCount = kMaxButtons;
    ButtonRecord buttons[kButtonSets][kMaxButtons] = {};
    ApproachRecord approaches[kApproachCount] = {};
    uint8_t spareBlock[kSpareBlockSize] = {};

    bool operator==(const ButtonTable&) const = default;
};

// The four data type names, index 0 for data type 1 ("Vehicles" by default) to index 3.
using DataTypeNames = std::array<QString, 4>;

inline const QString& DataTypeName(const DataTypeNames& names, DataType type) { return names[DataTypeNameIndex(type)]; }

// The first data type whose name begins with one of `prefixes` (upper case; the names' case is
// ignored), or none.
std::optional<DataType> FirstDataTypeNamed(const DataTypeNames& names, std::initializer_list<const char*> prefixes);

// Record reader/writers, field by field, little-endian. `out`/`in` hold exactly the record size.
void WriteButtonRecord(const ButtonRecord& record, uint8_t out[kButtonRecordSize]);
void ReadButtonRecord(const uint8_t in[kButtonRecordSize], ButtonRecord& record);
void WriteApproachRecord(const ApproachRecord& record, uint8_t out[kApproachRecordSize]);
void ReadApproachRecord(const uint8_t in[kApproachRecordSize], ApproachRecord& record);

// Text of the name fields, decoded from / encoded to Windows-1252 (cut to 63 bytes).
QString ButtonName(const ButtonRecord& record);
void SetButtonName(ButtonRecord& record, const QString& name);
QString ApproachName(const ApproachRecord& record);
void SetApproachName(ApproachRecord& record, const QString& name);

// The default approach names, approaches 1 to 8 ("Southbound" ... "Southeastbound").
extern const std::array<const char*, kApproachCount> kDefaultApproachNames;

// formatVersion 0, spareWord 0, buttonCount 18, every record, approach and spare byte zero.
void ResetButtonTable(ButtonTable& table);

// Reads a layout file's bytes into `table` (versions 0 to 3, 1 to 18 buttons; 14-button files
// are widened to 18, approaches of versions 0 and 1 are derived from the button names).
// Fails with kInvalid and the reason for a button count outside 1..18 or bytes shorter than the
// header promises; on failure `table` is unchanged.
Status ReadButtonTable(ButtonTable& table, const QByteArray& bytes);

// Reads the layout file at `path` as ReadButtonTable does. Fails with kCannotOpen (the reason
// names the file) when the file cannot be opened or read, or as ReadButtonTable does; on failure
// `table` is unchanged.
Status LoadButtonTable(ButtonTable& table, const QString& path);

// The bytes of the layout file for `table`, written with formatVersion 2 (31664 bytes for a
// table of 18 buttons). Does not change `table`. A buttonCount outside 1..18 is written as 18.
QByteArray LayoutFileBytes(const ButtonTable& table);

// Writes the layout file through QSaveFile, so a failed save leaves an earlier file intact, and
// then sets table.formatVersion to 2. Fails with kCannotOpen when the file cannot be created, kIo
// when it cannot be written, the table unchanged.
Status SaveButtonTable(ButtonTable& table, const QString& path);

// Set-0 meanings used to build the fallback table: the built-in defaults, which the stored
// legacy per-button values replace where present (the settings store does that). Button 14 is
// named "Bicycle" when the settings key exists and "Bikes" when it does not.
std::array<ButtonRecord, kMaxButtons> DefaultLegacyButtons(bool settingsKeyExists);

// Builds the default table used when the default layout file cannot be read: set 0 from
// `legacy` (enabled, type, name, exportOrder), fixed approaches, shifted sets named after both
// buttons and enabled only under Shift and Shift Lock buttons, approaches 1..4 enabled.
void BuildFallbackTable(ButtonTable& table, const std::array<ButtonRecord, kMaxButtons>& legacy);

// Fills `dataType` of every record of sets 0..buttonCount whose dataType is 0: names beginning
// "PED" get the first data type whose name begins "PED", "BIK"/"BIC" the first beginning "BIK"
// or "BIC" (0 when there is none), any other name data type 1. Case is ignored.
void AssignDataTypes(ButtonTable& table, const DataTypeNames& dataTypeNames);

// Layout files in a buttons folder. A layout's path is buttonsDir + "/" + name + ".cvb".
QString LayoutPath(const QString& buttonsDir, const QString& name);

// Names (file names without ".cvb") of every layout file in `buttonsDir`, sorted
// alphabetically without regard to case; empty when the folder is missing or empty.
QStringList ListLayouts(const QString& buttonsDir);

// Deletes a layout file (kCannotOpen, saying why, when it cannot be).
Status DeleteLayout(const QString& buttonsDir, const QString& name);

// Renames a layout file: kRefused when the new name is taken (the other layout is kept as it is),
// kCannotOpen when the file cannot be renamed.
Status RenameLayout(const QString& buttonsDir, const QString& oldName, const QString& newName);

}  // namespace corvanta
