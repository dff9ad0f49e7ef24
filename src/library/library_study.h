#pragma once
// What the count library keeps of one study data file: its bytes and SHA-256, and for each study
// its header, layout, warnings and one-minute volumes in long form, as the exports count them. Decoding a
// file into this form needs no database, so it runs on worker threads while one connection
// writes.

#include "count_checks.h"
#include "status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace corvanta {

// One button record of a study's layout (set 0 the base set, set s the set under shift button s).
struct LibraryButton {
    int set = 0;
    int button = 0;  // 1-based
    QString name;
    int type = 0;  // the ButtonType code
    int dataType = 0;
    int approach = 0;  // 0 none, 1..8
    int exportOrder = 0;
    bool enabled = false;
};

struct LibraryApproach {
    int number = 0;  // 1..8
    QString name;
    bool enabled = false;
};

// One counted column of the study, in the exports' column order.
struct LibraryColumn {
    int number = 0;    // 0-based place in the column order
    int slot = 0;      // counter slot: (button - 1) + buttonCount * set
    QString label;     // the export column's label
    QString movement;  // the record's own name
    int approachNumber = 0;
    QString approach;      // the approach's name, empty when none
    QString vehicleClass;  // the shift button's name for a shifted set, empty for the base set
    int dataType = 1;      // 1..4 (0 read as 1)
};

// Minutes are counted from 30 December 1899 00:00, the program's date-time epoch, in the unit's
// wall time.
struct MinuteVolume {
    int64_t minute = 0;
    int column = 0;
    int32_t volume = 0;
};

struct LibraryStudy {
    int indexInFile = 1;  // 1-based study number within its file
    QString unitSerial;
    QString unitId;
    QString unitModel;
    QString firmware;
    QString recordedStart;  // "YYYY-MM-DD HH:MM:SS" of the start stamp: the identity with the serial
    QString start;          // as shown: the video start of a video study
    QString stop;
    QString location;
    QString comments;
    int videoMode = 0;
    int videoInterval = 0;
    int buttonCount = 0;
    int64_t firstMinute = 0;  // the study's first and last minute (the exports' selection)
    int64_t lastMinute = 0;
    int64_t vehicles = 0;     // counted in columns of data type 1
    int64_t volumeTotal = 0;  // every column
    QString peakHour;         // "07:30-08:30": the vehicle peak hour at 15 minutes; empty without one
    QString headerSha256;     // fingerprint of the header and layout: a change is a re-labelling
    QString layoutSha256;     // fingerprint of the buttons alone: studies of one layout share it
    std::vector<LibraryButton> buttons;
    std::vector<LibraryApproach> approaches;
    std::vector<LibraryColumn> columns;
    std::vector<MinuteVolume> volumes;  // only minutes with a count, by minute then column
    // What is known to be wrong with the file it was read from, one line each ("<title>: <text>"):
    // the file's warnings, then a line for each study of the file that could not be added
    // ("Study not added: study 1 spans ..."). Empty for a whole file.
    QStringList warnings;
    // The count checks' findings (count_checks.h) as a compact JSON array of {code, severity,
    // start, end, message}, with the preferences' peak periods and the settings' thresholds.
    QString flags;
};

// A study of a file that the library cannot keep, judged on its own (the file's other studies are
// kept): `reason` names it, "study 1 spans 270 days, more than the library keeps (at most 221 days)".
struct RefusedStudy {
    int indexInFile = 1;
    QString reason;
};

struct LibraryFile {
    QString name;  // the file's name without its folder
    QByteArray bytes;
    QString sha256;  // lower-case hex
    std::vector<LibraryStudy> studies;
    // What `corvanta-cli info` warns of the file ("Data file may be corrupt: ...", invalid data,
    // backwards time stamps, studies missing), one line each; empty for a whole file.
    QStringList warnings;
    std::vector<RefusedStudy> refused;  // in file order
};

// The line a kept study carries for a study of its file that was not added.
// What the count checks of an add run with: the preferences' report periods and the settings'
// [Checks] thresholds, as `corvanta-cli check` takes them.
struct LibraryCheckSettings {
    PeakPeriodList periods;
    CheckSettings thresholds;
};
LibraryCheckSettings LoadLibraryCheckSettings();
// `findings` as the JSON array study.flags holds.
QString FlagsJson(const std::vector<CountFinding>& findings);

QString NotAddedWarning(const RefusedStudy& refused);

// Reads the study data file at `path` and decodes it (DecodeLibraryBytes). Fails with the reason
// ("no such file", "not a study data file (...)", "holds no study", or the reasons of every study
// refused when none can be kept).
Status ReadLibraryFile(const QString& path, LibraryFile& file);

// Decodes the bytes of a study data file named `name` as the data summary window does, and bins
// every study at one minute over its own start and stop as the exports do. A study that cannot be
// kept (its time stamps run backwards from start to stop, it spans more than one chain of
// one-minute intervals holds, its binning fails) goes to `file.refused` and the others are kept;
// the file fails only when none is left. The file's warnings go to `file.warnings` and to every
// kept study. Safe to call from several threads at once.
Status DecodeLibraryBytes(const QByteArray& bytes, const QString& name, LibraryFile& file);

// The warnings DecodeLibraryBytes gives each kept study of the file, found without binning (for
// studies the library already holds). Fails as DecodeLibraryBytes does when the file cannot be read.
Status LibraryFileWarnings(const QByteArray& bytes, const QString& name, QStringList& warnings);

// The SHA-256 (lower-case hex) of a layout's buttons, every field of each in order: the key under
// which the library keeps one copy of a layout for every study counted with it.
QString LayoutSha256(const std::vector<LibraryButton>& buttons);

// "YYYY-MM-DD HH:MM" of a minute, and its date "YYYY-MM-DD".
QString MinuteText(int64_t minute);
QString MinuteDateText(int64_t minute);
// "HH:MM-HH:MM" of the hour starting at `startMinute` ("23:30-00:30" across midnight).
QString PeakHourText(int64_t startMinute);

}  // namespace corvanta
