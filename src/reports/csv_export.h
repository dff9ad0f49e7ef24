#pragma once
// The three CSV layouts: standard, variation #1 and time stamps, written in kExportCsvFormat
// (csv_writer.h: Windows-1252, CR LF). The header lines' labels and values and the time stamps'
// names are always quoted; every other field only when it would leave its cell.

#include "binning.h"
#include "columns.h"
#include "export.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace corvanta {

// One file of an export: where it goes and its bytes.
struct ExportFile {
    QString path;
    QByteArray bytes;
};

// Name of the file of shifted set `set` when splitting: `chosen` with its extension (the text
// from the last "." after the last "/", "\" or ":") replaced by "_", the shift button's name with
// file-name characters replaced, and ".csv".
QString SplitFileName(const QString& chosen, const QString& shiftButtonName);

// The files of a standard (or variation #1) export of `chain` with `columns`: one file, or with
// request.splitShifted one per button set that has columns, in set order, the first under the
// chosen name and each later one named after its shift button in the unit's main header. A later
// name that an earlier file of the same export already took gets the set number added, so no
// set's counts are overwritten by another's.
std::vector<ExportFile> StandardCsvFiles(const StudySource& source, const ExportRequest& request,
                                         const IntervalChain& chain, const ColumnList& columns);

// The time-stamp file: the header lines, then one line per event from the study's first event
// on, up to and including the first end marker (Stop, time-out, connection to the PC).
QByteArray TimestampCsvBytes(const StudySource& source, const ExportRequest& request);

}  // namespace corvanta
