#pragma once
// corvanta-cli's study commands: `info FILE.cvd [--json]` (cli_info.cpp), `export FILE.cvd ...`
// (cli_export.cpp) and the study data files that `download -o FILE.cvd [--split DIR]` writes
// (cli_study_save.cpp), and `header FILE.cvd` (cli_header.cpp).

#include "button_table.h"
#include "unit_info.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace corvanta {
struct DownloadPreferences;
struct StudyLabels;
}  // namespace corvanta

namespace corvanta::cli {

// `info FILE.cvd [--json]`: the unit identity and every decoded study of a study data file, with
// the file's and the decoding's messages. Exit 0, 1 (usage) or 2 (the file cannot be read).
Status RunInfo(const QStringList& args);

// `header FILE.cvd [--study N|all] [--location TEXT] [--comments TEXT]` (cli_header.cpp): the labels of
// a study data file's studies, printed, or changed and written back whole. Exit 0, 1 (usage) or 2 (the
// file cannot be read or written, a study not there, a text that does not fit).
Status RunHeader(const QStringList& args);

// `check FILE.cvd [--study N] [--json]` (cli_check.cpp): the count checks of every study, or of one,
// with the settings' thresholds and the preferences' peak periods. Exit 0 whatever they find, 1
// (usage) or 2 (the file cannot be read, a study number it does not hold).
Status RunCheck(const QStringList& args);

// `export FILE.cvd --format csv|csv-var1|timestamps|utdf -o OUT [options]` (cli_export.cpp): one
// study, or every study to numbered files, exported as the data summary window's Export button
// does for the same choices. Exit 0, 1 (usage) or 2 (the file, an option value, a study or a
// column that does not fit, or a file that cannot be written).
Status RunExport(const QStringList& args);

// Decodes a complete download of `unit` (its raw image handed over) and writes it to `path` as the
// data summary window's "Save" does for one study: the whole download without per-study headers.
// With `splitDirectory` (an existing folder, checked before the download) as the save dialog does with numbered names:
// every study to splitDirectory/<base>-NN.cvd (base: the file's name without its extension), and `path` becomes the raw
// data file with every per-study header. The main header starts from `preferences` (the layout and video interval of
// the settings, or those the options gave instead). Fails (exit 2) when a file cannot be written, naming the files
// written and those not; nothing half-written stays. With `overwrite` false an existing file among them (the whole
// download or a part) is refused before anything is written (exit 2): it may have appeared during the download.
// Every study takes the location and comments of `labels` that are given (checked before the download).
Status WriteStudyOutput(const QString& path, const UnitInfo& unit, std::vector<uint8_t> rawImage,
                        const QString& splitDirectory, const DownloadPreferences& preferences,
                        const StudyLabels& labels, bool overwrite);

// The study files `download -o path --split splitDirectory` writes for `studyCount` studies, in
// study order, named as the save names them.
QStringList SplitPartPaths(const QString& path, const QString& splitDirectory, int studyCount);

// Before the download, when the number of studies is not known yet: the files (not folders) in
// `splitDirectory` that a split of any number of studies into parts of `path` would replace. A
// part left from an earlier split of more studies counts too: it would be mixed with this one's.
QStringList ExistingSplitParts(const QString& path, const QString& splitDirectory);

// Whether a file (not a folder: a save refuses that on its own) is at `path`, a link counting
// as the file, even when it points nowhere.
bool FileIsThere(const QString& path);

}  // namespace corvanta::cli
