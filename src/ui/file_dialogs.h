#pragma once
// The file and folder choosers of the study windows, replaceable so that tests can answer them.

#include "export.h"

#include <QString>

#include <functional>

class QWidget;

namespace corvanta {

struct FileDialogs {
    // The open dialog of a study data file, starting in `directory`; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& directory)> openStudyFile;
    // The "Save data as..." dialog, starting in `directory` with `proposedName`; the ".cvd"
    // extension is added to a name typed without one. Empty when cancelled. It does not ask about
    // an existing file: the window does.
    std::function<QString(QWidget* parent, const QString& directory, const QString& proposedName)> saveStudyFile;
    // A folder chooser with `title`, starting in `directory`; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& directory)> chooseFolder;
    // The "Export data as..." dialog for `type`, starting in `directory` with `proposedName`; the
    // type's extension is added to a name typed without one. Empty when cancelled. It does not
    // ask about an existing file: the export does.
    std::function<QString(QWidget* parent, const QString& directory, const QString& proposedName, ExportType type)>
        saveExportFile;
};

// The dialogs of the platform (QFileDialog).
FileDialogs SystemFileDialogs();

// The filter of study data files in the dialogs.
inline constexpr const char* kStudyFileFilter = "Corvanta Data File (*.cvd)";

// The filter and default extension of the export dialog for an export type: comma separated
// values for the CSV layouts, UTDF volume files for UTDF, PDF files for the PDF report.
QString ExportFileFilter(ExportType type);
QString ExportFileSuffix(ExportType type);

}  // namespace corvanta
