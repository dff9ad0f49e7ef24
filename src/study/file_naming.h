#pragma once
// File names of a multi-study save: numbered names from a base name, names from the study
// locations, the ".cvd" extension rule, the raw data file's name, and the save itself (each
// chosen study to its own file, the whole download to the raw data file), with its messages
// returned as values. The save dialog and the command-line tool both call SaveStudies.

#include "study_data.h"
#include "study_file.h"
#include "study_message.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace corvanta {

// Row i (1-based) of a numbered save: the base followed by "-%02d" of i; an empty base is "file".
QString NumberedFileName(const QString& base, int row);
// Names for rows 1..count.
QStringList NumberedFileNames(const QString& base, int count);
// CleanFileName of every study's location, in list order.
QStringList LocationFileNames(const StudyList& studies);

// The names of one save made unique, so that no two studies are written to one file. Names that
// give the same file (after the extension rule, letter case ignored, as on the file systems that
// ignore it) are all numbered as the auto-increment numbering numbers them: the name without its
// ".cvd" followed by "-%02d" of its row (1-based), the number going up while another name of the
// save already gives that file. Names of rows not in the save (`inSave[i]` false) are left as
// they are and do not count; an empty `inSave` puts every row in the save.
QStringList UniqueFileNames(const QStringList& names, const std::vector<bool>& inSave = {});

// The extension of a name is its text from the last "." after the last "\", "/" or ":". When it
// is not exactly ".cvd", it is replaced by ".cvd" (or ".cvd" is appended when there is none):
// site → site.cvd, site.txt → site.cvd, "Main St. North" → "Main St.cvd", SITE.CVD → SITE.cvd.
QString ApplyCvdExtension(const QString& name);

// Joins a folder and a file name with a separator (none added when the folder already ends with
// one, nothing when the folder is empty): "/", as Qt writes every path it hands out, or on Windows
// "\" when the folder is written with those, so that a path never mixes the two.
QString JoinPath(const QString& directory, const QString& name);

// The raw data file of a download: rawDataDir, the separator, the serial number, "_" and the
// start time "%02d%02d%02d_%02d%02d" (year, month, day, hour, minute), with the extension rule.
QString RawDataFileName(const QString& rawDataDir, const UnitInfo& unit);

// The messages of a multi-study save.
// Yes/No, naming the file (with the platform's separators).
StudyMessage OverwriteQuestion(const QString& fileName);
StudyMessage SaveDataError(const QString& fileName);     // error icon
StudyMessage SaveRawDataError(const QString& fileName);  // error icon

// One row of the save: the study it belongs to (its index in the study list), whether it is
// to be saved, and the file name typed for it (without folder).
struct SaveRow {
    bool save = false;
    QString fileName;
};

struct SaveRequest {
    QString directory;          // folder that receives the study files
    std::vector<SaveRow> rows;  // row i belongs to study i
    bool saveRawData = false;   // the SaveRawData setting
    QString rawDataFileName;    // its name (the extension rule is applied here)
    // Asked when a study file exists already; false ends the whole save at once.
    std::function<bool(const StudyMessage& question, const QString& path)> confirmOverwrite;
};

struct SaveOutcome {
    StudyMessages messages;           // errors to be shown, in order
    QStringList writtenFiles;         // every file written (the raw data file first)
    int studiesSaved = 0;             // study files written
    bool stoppedAtOverwrite = false;  // the user declined an overwrite: later rows were skipped
    bool rawDataSaved = false;
};

// Whether `name` (as typed, without folder) can name a study file: not empty or blank, none of the
// characters a file name cannot hold (those CleanFileName replaces), no control character, and
// something before the ".cvd" that the extension rule gives it (so never a hidden ".cvd").
bool IsUsableFileName(const QString& name);

// The refusal of the first ticked row (1-based "Study n") whose name is empty or unusable;
// nothing when every ticked row can be written. A request refused here writes nothing at all.
std::optional<StudyMessage> CheckSaveNames(const SaveRequest& request);

// Said when a save is asked for with no study ticked.
StudyMessage NothingChosenMessage();

// The status line after a save: "Saved " and the names of the files written, without folders.
QString SavedFilesText(const QStringList& writtenFiles);

// The request with the names of its ticked rows made unique (UniqueFileNames).
SaveRequest WithUniqueNames(SaveRequest request);

// Writes the raw data file (when asked; an existing one is overwritten without asking) with
// every per-study header, then every ticked row's study with WriteStudyFile under
// directory/name with the extension rule, the names made unique first (WithUniqueNames). A file that cannot be written
// is reported and the next row follows. When studiesSaved is above 0 the caller counts the data as saved.
SaveOutcome SaveStudies(const SaveRequest& request, UnitData& unit, StudyList& studies,
                        std::span<const uint8_t> rawImage);

}  // namespace corvanta
