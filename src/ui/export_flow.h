#pragma once
// The Export command of the data summary window: the data selection dialog in export mode, the
// export dialog for the chosen type, the question before an existing file is overwritten, then
// ExportStudy (the entry the command-line export calls too) with its messages shown. "PDF" is made
// by the report (report_flow.h).

#include "export.h"
#include "file_dialogs.h"
#include "settings.h"
#include "study_message.h"

#include <QMessageBox>

#include <functional>

class QWidget;

namespace corvanta {

class TDataSelectionForm;

// The question before an export overwrites a file (Yes/No).
StudyMessage ExportOverwriteQuestion();
// What the export command needs from the window that runs it.
struct ExportFlowContext {
    QWidget* parent = nullptr;
    TDataSelectionForm* dialog = nullptr;  // the data selection dialog (reused between runs)
    const Settings* settings = nullptr;    // Measure, DataDir and the data type names
    FileDialogs dialogs;                   // saveExportFile is used
    // Shows a message or asks a question; returns the button pressed.
    std::function<QMessageBox::StandardButton(const StudyMessage&)> showMessage;
    QString dataFileName;                // the data file on display, printed in the PDF's footer
    QString* lastPdfFileName = nullptr;  // what the PDF save dialog held last (kept by the caller)
};

// How a run ended.
enum class ExportFlowResult {
    Cancelled,  // the dialog, the file dialog or the overwrite question said no
    Written,    // every file (or the PDF) was written
    Failed,     // the export or report refused or a file could not be written (its messages shown)
};

// Runs the export of `source`'s study. The objects of `source` must outlive the call.
ExportFlowResult RunExportFlow(const ExportFlowContext& context, const StudySource& source);

}  // namespace corvanta
