// The data summary window's exports: export, print (the report) and the volume chart.

#include "process_data_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "download.h"
#include "export_flow.h"
#include "library_form.h"
#include "library_worker.h"
#include "report_flow.h"
#include "save_form.h"
#include "volume_chart_form.h"

namespace corvanta {

void TProcessDataForm::ButtonExportClick() {
    if (data_.displayed < 0 || data_.displayed >= data_.studyCount()) return;
    RunExportFlow(exportContext(), {unit_, data_.events, data_.studies[static_cast<std::size_t>(data_.displayed)]});
}

void TProcessDataForm::ButtonPrintClick() {
    if (data_.displayed < 0 || data_.displayed >= data_.studyCount()) return;
    RunPrintFlow({exportContext(), previewRunner_},
                 {unit_, data_.events, data_.studies[static_cast<std::size_t>(data_.displayed)]});
}

void TProcessDataForm::ButtonChartClick() {
    if (data_.displayed < 0 || data_.displayed >= data_.studyCount()) return;
    const StudySource source{unit_, data_.events, data_.studies[static_cast<std::size_t>(data_.displayed)]};
    // The whole study, as the data selection dialog proposes it, with the preferences' periods (the
    // default periods when the stored list no longer reads).
    const ReportRequest request =
        ProposeReportRequest(source, settings_.Measure, ReportTextsOf(settings_, unit_.fileName));
    ReportOptions stored;
    SettingsStore(SettingsLocation::System()).LoadReportOptions(stored);
    const StatusOr<PeakPeriodSummary> summary =
        PeakPeriodsOfSelection(source, request.selection, PeakPeriodsOrDefault(stored.PeakPeriods));
    if (!summary.ok()) {
        ShowMessage(ReportErrorMessage(summary.message()));
        return;
    }
    VolumeChartModel chart = VolumeChartOf(*summary);
    const QString location = HeaderLocation(source.study.header).trimmed();
    if (!location.isEmpty()) chart.title = location + QStringLiteral(" \u2013 ") + chart.title;
    auto* window = new TVolumeChartForm(chart, this);
    window->show();
    window->raise();
}

ExportFlowContext TProcessDataForm::exportContext() {
    if (!dataSelectionForm_) dataSelectionForm_ = new TDataSelectionForm(this);
    return {this,
            dataSelectionForm_,
            &settings_,
            dialogs_,
            [this](const StudyMessage& message) { return ShowMessage(message); },
            unit_.fileName,
            &lastPdfFileName_};
}

}  // namespace corvanta
