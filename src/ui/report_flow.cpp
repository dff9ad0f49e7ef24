#include "report_flow.h"

#include "data_selection_form.h"
#include "output_guard.h"
#include "report_render.h"
#include "request_flow.h"
#include "volume_chart_render.h"
#include "widget_helpers.h"

#include <QApplication>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace corvanta {

namespace {

QMessageBox::StandardButton Show(const ExportFlowContext& context, const StudyMessage& message) {
    return context.showMessage ? context.showMessage(message) : QMessageBox::Ok;
}

// The report of the dialog's choices, or nothing (its message shown).
std::optional<ReportData> Build(const ReportFlowContext& context, const StudySource& source,
                                const ExportRequest& selection) {
    // The options by the ranges the command line applies too.
    StatusOr<ReportRunOptions> run = ReportOptionsFrom(context.base.dialog->ReportOptionChoicesOf());
    if (!run.ok()) {
        Show(context.base, ReportErrorMessage(run.message()));
        return std::nullopt;
    }
    ReportRequest request =
        ReportRequestOf(*context.base.dialog, *context.base.settings, context.base.dataFileName, selection);
    request.options = std::move(run).value();
    ReportOutcome outcome;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        outcome = BuildReport(source, request);
        QApplication::restoreOverrideCursor();
    }
    if (!outcome.ok()) {
        Show(context.base, ReportErrorMessage(outcome.message()));
        return std::nullopt;
    }
    return std::move(outcome.value());
}

// The PDF save dialog: "PDF Files (*.pdf)", extension "pdf", its name box as it was left.
QString ChoosePdfFile(const ReportFlowContext& context, const StudySource& source) {
    const ExportFlowContext& base = context.base;
    const QString proposed = context.base.lastPdfFileName && !context.base.lastPdfFileName->isEmpty()
                                 ? *context.base.lastPdfFileName
                                 : ProposedExportFileName(source.study.header);
    if (!base.dialogs.saveExportFile) return {};
    QString chosen = base.dialogs.saveExportFile(base.parent, base.settings->DataDir, proposed, ExportType::Pdf);
    if (!chosen.isEmpty() && context.base.lastPdfFileName) *context.base.lastPdfFileName = chosen;
    return chosen;
}

}  // namespace

ReportRequest ReportRequestOf(const TDataSelectionForm& dialog, const Settings& settings, const QString& dataFileName,
                              const ExportRequest& selection) {
    ReportRequest request;
    request.selection = selection;
    request.options = dialog.ReportChoices();
    request.texts = ReportTextsOf(settings, dataFileName);
    return request;
}

QString PdfFileFilter() { return QStringLiteral("PDF Files (*.pdf)"); }

StudyMessage ReportErrorMessage(const QString& reason) {
    return {reason, QStringLiteral("Report"), MessageIcon::Error, MessageButtons::Ok};
}

ReportFlowResult RunPrintFlow(const ReportFlowContext& context, const StudySource& source) {
    const ExportFlowContext& base = context.base;
    TDataSelectionForm& dialog = *base.dialog;
    dialog.SetDataTypeNames(base.settings->DataTypeName);
    dialog.SetMessageFunction([&base](QWidget*, const StudyMessage& message) { return Show(base, message); });
    dialog.PrepareDataSelection(source, SelectionMode::Print, base.settings->Measure);
    if (dialog.exec() != QDialog::Accepted) return ReportFlowResult::Cancelled;

    StatusOr<ExportRequest> selection = ExportRequestFrom(dialog.Choices(), base.settings->Measure, QLocale());
    if (!selection.ok()) {
        Show(base, ReportErrorMessage(selection.message()));
        return ReportFlowResult::Failed;
    }
    std::optional<ReportData> report = Build(context, source, *selection);
    if (!report) return ReportFlowResult::Failed;
    const ReportLayout layout = LayoutReport(*report, PaintVolumeChart);

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                      QMarginsF(kSheetMarginMm, kSheetMarginMm, kSheetMarginMm, kSheetMarginMm),
                                      QPageLayout::Millimeter));
    printer.setDocName(ReportPdfTitle(*report));
    QPrintPreviewDialog preview(&printer, base.parent);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&layout](QPrinter* target) {
        QPainter painter(target);
        const QRectF area = target->pageLayout().paintRectPixels(target->resolution());
        const QRectF local(0, 0, area.width(), area.height());
        // The printer's page range, or every sheet.
        const int from = target->fromPage() > 0 ? target->fromPage() : 1;
        const int to = target->toPage() > 0 ? std::min<int>(target->toPage(), static_cast<int>(layout.sheets.size()))
                                            : static_cast<int>(layout.sheets.size());
        for (int sheet = from; sheet <= to; ++sheet) {
            if (sheet > from) target->newPage();
            PaintSheet(painter, layout, static_cast<std::size_t>(sheet - 1), local);
        }
    });
    if (context.runPreview)
        context.runPreview(preview);
    else
        preview.exec();
    // The report and its sheets are freed here.
    return ReportFlowResult::Previewed;
}

ReportFlowResult RunPdfExportFlow(const ReportFlowContext& context, const StudySource& source,
                                  const ExportRequest& selection) {
    const QString path = ChoosePdfFile(context, source);
    if (path.isEmpty()) return ReportFlowResult::Cancelled;
    if (const Status allowed = CheckOutputTarget(path, source.unit.fileName); !allowed.ok()) {
        Show(context.base, OutputRefusedMessage(path, allowed.message()));
        return ReportFlowResult::Failed;
    }
    std::optional<ReportData> report = Build(context, source, selection);
    if (!report) return ReportFlowResult::Failed;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    QProgressDialog progress(QStringLiteral("Writing the PDF..."), QString(), 0, 1, context.base.parent);
    progress.setObjectName(QStringLiteral("PdfProgress"));
    progress.setWindowTitle(QStringLiteral("PDF export"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    const ReportFileResult written = WriteReportPdf(
        *report, path,
        [&progress](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            return true;
        },
        PaintVolumeChart);
    progress.reset();
    QApplication::restoreOverrideCursor();
    if (!written.ok()) {
        Show(context.base, ReportErrorMessage(written.message()));
        return ReportFlowResult::Failed;
    }
    return ReportFlowResult::Written;
}

}  // namespace corvanta
