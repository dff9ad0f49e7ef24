#include "export_flow.h"

#include "data_selection_form.h"
#include "output_guard.h"
#include "report_flow.h"
#include "request_flow.h"

#include <QApplication>
#include <QFileInfo>

namespace corvanta {

StudyMessage ExportOverwriteQuestion() {
    return {QStringLiteral("A file already exists by that name, would you like to overwrite the existing file?"),
            QStringLiteral("Overwrite file?"), MessageIcon::Warning, MessageButtons::YesNo};
}

ExportFlowResult RunExportFlow(const ExportFlowContext& context, const StudySource& source) {
    TDataSelectionForm& dialog = *context.dialog;
    const Settings& settings = *context.settings;
    auto show = [&context](const StudyMessage& message) {
        return context.showMessage ? context.showMessage(message) : QMessageBox::No;
    };

    // The choices; the dialog refuses what cannot be exported before it closes.
    dialog.SetDataTypeNames(settings.DataTypeName);
    dialog.SetMessageFunction([show](QWidget*, const StudyMessage& message) { return show(message); });
    dialog.PrepareDataSelection(source, SelectionMode::Export, settings.Measure);
    if (dialog.exec() != QDialog::Accepted) return ExportFlowResult::Cancelled;
    StatusOr<ExportRequest> built = ExportRequestFrom(dialog.Choices(), settings.Measure, QLocale());
    if (!built.ok()) {
        show({built.message(), QStringLiteral("Data Selection"), MessageIcon::Warning, MessageButtons::Ok});
        return ExportFlowResult::Failed;
    }
    ExportRequest request = std::move(built).value();
    if (request.type == ExportType::Pdf) {
        switch (RunPdfExportFlow({context, {}}, source, request)) {
            case ReportFlowResult::Written:
                return ExportFlowResult::Written;
            case ReportFlowResult::Cancelled:
                return ExportFlowResult::Cancelled;
            default:
                return ExportFlowResult::Failed;
        }
    }

    // The file, and the user's word before an existing one is replaced.
    if (!context.dialogs.saveExportFile) return ExportFlowResult::Cancelled;
    request.fileName = context.dialogs.saveExportFile(context.parent, settings.DataDir,
                                                      ProposedExportFileName(source.study.header), request.type);
    if (request.fileName.isEmpty()) return ExportFlowResult::Cancelled;
    // Asked before the overwrite question: a yes there must not replace the data file itself.
    if (const Status allowed = CheckOutputTarget(request.fileName, source.unit.fileName); !allowed.ok()) {
        show(OutputRefusedMessage(request.fileName, allowed.message()));
        return ExportFlowResult::Failed;
    }
    if (QFileInfo::exists(request.fileName) && show(ExportOverwriteQuestion()) != QMessageBox::Yes)
        return ExportFlowResult::Cancelled;

    ExportOutcome outcome;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        outcome = ExportStudy(source, request);
        QApplication::restoreOverrideCursor();
    }
    for (const StudyMessage& message : outcome.messages) show(message);
    return outcome.status.ok() ? ExportFlowResult::Written : ExportFlowResult::Failed;
}

}  // namespace corvanta
