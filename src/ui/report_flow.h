#pragma once
// The report commands of the data summary window: Print (the data selection dialog in print mode,
// then a modal print preview that prints, zooms, sets up the page and moves between pages) and
// the "PDF" export type (the PDF save dialog, then the file written through QSaveFile with a
// progress window). Both build the report with BuildReport, the entry `corvanta-cli report`
// calls too, and free it when they end.

#include "export_flow.h"
#include "report.h"

#include <functional>

class QPrintPreviewDialog;

namespace corvanta {

// What the report commands need besides the export's context.
struct ReportFlowContext {
    ExportFlowContext base;
    // Runs the preview modally; tests replace it to look at the preview without waiting for a
    // user. Unset: exec().
    std::function<void(QPrintPreviewDialog&)> runPreview;
};

enum class ReportFlowResult {
    Cancelled,  // the dialog or the PDF save dialog said no
    Previewed,  // the preview was shown
    Written,    // the PDF was written
    Failed,     // the report could not be built or the file written (its message shown)
};

// The request the window's report is built from: the dialog's report options, by the rules the
// command line applies too, `selection` and the header texts of the settings and the data file.
ReportRequest ReportRequestOf(const TDataSelectionForm& dialog, const Settings& settings, const QString& dataFileName,
                              const ExportRequest& selection);

// The save dialog's filter and default extension of the PDF export.
QString PdfFileFilter();  // "PDF Files (*.pdf)"

// The message of a report that cannot be built, and of a PDF that cannot be written.
StudyMessage ReportErrorMessage(const QString& reason);

// Print: the dialog in print mode, the report, the preview. The objects of `source` must
// outlive the call.
ReportFlowResult RunPrintFlow(const ReportFlowContext& context, const StudySource& source);

// The PDF export after the dialog was confirmed with "PDF" and `selection` read from it.
ReportFlowResult RunPdfExportFlow(const ReportFlowContext& context, const StudySource& source,
                                  const ExportRequest& selection);

}  // namespace corvanta
