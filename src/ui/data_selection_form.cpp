#include "data_selection_form.h"

#include "peak_periods.h"
#include "widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace corvanta {

namespace {

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

TDataSelectionForm::TDataSelectionForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      message_(ShowStudyMessageBox) {
    setObjectName(QStringLiteral("DataSelectionForm"));
    setWindowTitle(QStringLiteral("Data Selection"));
    setModal(true);
    buildWindow();
    AssignMnemonics(this);
}

// ---------------------------------------------------------------------------------------------
// Options

void TDataSelectionForm::LoadOptions(const ReportOptions& report, const ExportOptions& exportOptions) {
    CheckBoxGroupByApproach->setChecked(report.GroupByApproach);
    CheckBoxOnePage->setChecked(report.OnePage);
    CheckBoxPeakHour->setChecked(report.Peak);
    CheckBoxPeakHourFactor->setChecked(report.PeakHourFactor);
    CheckBoxColumnTotals->setChecked(report.ColumnTotals);
    CheckBoxTotal->setChecked(report.RowTotals);
    CheckBoxTablePercent->setChecked(report.TotalPercent);
    CheckBoxIntersectionPercent->setChecked(report.IntersectionPercent);
    CheckBoxApproachPercent->setChecked(report.ApproachPercent);
    CheckBoxOverallApproachPercent->setChecked(report.OverallApproachPercent);
    CheckBoxType2->setChecked(report.MainIncludeType2);
    CheckBoxType3->setChecked(report.MainIncludeType3);
    CheckBoxType4->setChecked(report.MainIncludeType4);
    CheckBoxSubtotals->setChecked(report.Subtotals);
    EditSubtotalInterval->setText(QString::number(report.SubtotalInterval));
    if (ColumnWidthAccepted(report.ColumnWidth)) UpDownColumnWidth->setValue(report.ColumnWidth);
    EditReportInterval->setText(QString::number(report.ReportInterval));
    ComboBoxPhfDecimals->setCurrentIndex(std::clamp(report.PhfDecimals, 1, 3) - 1);
    CheckBoxPeakSummary->setChecked(report.SummaryPages);
    CheckBoxDiagram->setChecked(report.Diagram);
    CheckBoxChart->setChecked(report.Chart);
    peakPeriods_ = report.PeakPeriods;
    CheckBoxUtdfAllClasses->setChecked(exportOptions.UtdfAllClasses);
    if (exportOptions.ExportType >= 0 && exportOptions.ExportType < kExportTypeCount)
        ComboBoxExportType->setCurrentIndex(exportOptions.ExportType);
    CheckBoxSplitShifted->setChecked(exportOptions.SplitShifted);
    CheckBoxIncludeTotals->setChecked(exportOptions.ColumnTotals);
}

ReportOptions TDataSelectionForm::CurrentReportOptions() const {
    ReportOptions r;
    r.GroupByApproach = CheckBoxGroupByApproach->isChecked();
    r.OnePage = CheckBoxOnePage->isChecked();
    r.Peak = CheckBoxPeakHour->isChecked();
    r.PeakHourFactor = CheckBoxPeakHourFactor->isChecked();
    r.ColumnTotals = CheckBoxColumnTotals->isChecked();
    r.RowTotals = CheckBoxTotal->isChecked();
    r.TotalPercent = CheckBoxTablePercent->isChecked();
    r.IntersectionPercent = CheckBoxIntersectionPercent->isChecked();
    r.ApproachPercent = CheckBoxApproachPercent->isChecked();
    r.OverallApproachPercent = CheckBoxOverallApproachPercent->isChecked();
    r.MainIncludeType2 = CheckBoxType2->isChecked();
    r.MainIncludeType3 = CheckBoxType3->isChecked();
    r.MainIncludeType4 = CheckBoxType4->isChecked();
    r.Subtotals = CheckBoxSubtotals->isChecked();
    r.SubtotalInterval = IntervalFromText(EditSubtotalInterval->text());
    r.ColumnWidth = UpDownColumnWidth->value();
    r.ReportInterval = IntervalMinutesOf(EditReportInterval->text());
    r.PhfDecimals = ComboBoxPhfDecimals->currentIndex() + 1;
    r.SummaryPages = CheckBoxPeakSummary->isChecked();
    r.Diagram = CheckBoxDiagram->isChecked();
    r.Chart = CheckBoxChart->isChecked();
    r.PeakPeriods = peakPeriods_;
    return r;
}

ExportOptions TDataSelectionForm::CurrentExportOptions() const {
    ExportOptions e;
    e.ExportType = ComboBoxExportType->currentIndex();
    e.SplitShifted = CheckBoxSplitShifted->isChecked();
    e.ColumnTotals = CheckBoxIncludeTotals->isChecked();
    e.ReportInterval = IntervalMinutesOf(EditReportInterval->text());
    e.UtdfAllClasses = CheckBoxUtdfAllClasses->isChecked();
    return e;
}

// ---------------------------------------------------------------------------------------------
// Preparing and showing

void TDataSelectionForm::PrepareDataSelection(const StudySource& source, SelectionMode mode, int measure) {
    mode_ = mode;
    measure_ = measure;
    const DataSelectionProposal proposal = ProposeDataSelection(source, measure);
    studyStart_ = proposal.studyStart;
    studyStop_ = proposal.studyStop;

    // The column label and the areas of the mode.
    LabelColumns->setText(mode == SelectionMode::Export ? QStringLiteral("Columns to export")
                                                        : QStringLiteral("Columns to print"));
    applyLayout(LayoutFor(mode, static_cast<ExportType>(ComboBoxExportType->currentIndex())));
    // The node number from the comments.
    if (mode == SelectionMode::Export) EditSynchroNode->setText(QString::number(proposal.nodeNumber));
    // No adjustment.
    EditAdjustmentMinutes->setText(QStringLiteral("0"));
    // The column list, every item ticked, its width sample and the data types it holds.
    CheckListBoxColumns->clear();
    for (const ColumnItem& item : proposal.columns.items) {
        auto* row = new QListWidgetItem(item.label, CheckListBoxColumns);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Checked);
        row->setData(Qt::UserRole, item.slot + 1);
    }
    EditColumnWidthSample->setText(proposal.columns.longestName);
    CheckBoxType2->setEnabled(proposal.columns.dataTypePresent[DataType::Pedestrians]);
    CheckBoxType3->setEnabled(proposal.columns.dataTypePresent[DataType::Bicycles]);
    CheckBoxType4->setEnabled(proposal.columns.dataTypePresent[DataType::Other]);
    dataTypePresent_ = proposal.columns.dataTypePresent;
    // The study's start and stop.
    StaticTextStudyStart->setText(proposal.studyStartText);
    StaticTextStudyStop->setText(proposal.studyStopText);
    // The date lists and the times.
    for (QComboBox* list : {ComboBoxStartDate, ComboBoxStopDate}) {
        list->clear();
        for (std::size_t d = 0; d < proposal.dates.size(); ++d)
            list->addItem(proposal.dateTexts[static_cast<qsizetype>(d)], proposal.dates[d]);
    }
    ComboBoxStartDate->setCurrentIndex(proposal.startDateIndex);
    ComboBoxStopDate->setCurrentIndex(proposal.stopDateIndex);
    EditStartHour->setText(TwoDigits(proposal.startHour));
    EditStartMinute->setText(TwoDigits(proposal.startMinute));
    EditStopHour->setText(TwoDigits(proposal.stopHour));
    EditStopMinute->setText(TwoDigits(proposal.stopMinute));
}

void TDataSelectionForm::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TDataSelectionForm::FormShow() {
    if (mode_ == SelectionMode::Export) {
        ComboBoxExportTypeChange();
        return;
    }
    applyLayout(LayoutFor(SelectionMode::Print, ExportType::Pdf));
    applyReportRules();
}

void TDataSelectionForm::applyLayout(const SelectionLayout& layout) {
    GroupBoxExportType->setVisible(layout.exportTypeShown);
    GroupBoxStartStop->setVisible(layout.startStopShown);
    GroupBoxCsvOptions->setVisible(layout.csvOptionsShown);
    GroupBoxCsvOptions->setEnabled(layout.csvOptionsEnabled);
    GroupBoxUtdfOptions->setVisible(layout.utdfOptionsShown);
    ComboBoxUtdfInterval->setEnabled(layout.utdfVolumeOptionsEnabled);
    CheckBoxUtdfAllClasses->setEnabled(layout.utdfVolumeOptionsEnabled);
    if (layout.peakPeriodShown) {
        // The periods as the report reads them; the chosen one stays chosen while it is still there.
        const QString chosen = ComboBoxPeakPeriod->currentText();
        ComboBoxPeakPeriod->clear();
        for (const PeakPeriod& period : PeakPeriodsOrDefault(peakPeriods_)) ComboBoxPeakPeriod->addItem(period.name);
        ComboBoxPeakPeriod->setCurrentIndex(std::max(0, ComboBoxPeakPeriod->findText(chosen)));
    }
    LabelPeakPeriod->setVisible(layout.peakPeriodShown);
    ComboBoxPeakPeriod->setVisible(layout.peakPeriodShown);
    GroupBoxReportOptions->setVisible(layout.reportOptionsShown);
    CheckListBoxColumns->setEnabled(layout.columnsAndIntervalEnabled);
    EditReportInterval->setEnabled(layout.columnsAndIntervalEnabled);
    const int width = designedWidth_ - (layout.narrow ? kNarrowLayoutReduction : 0);
    setFixedWidth(width);
    // The height follows what is shown, with the wrapped notes at this width.
    QLayout* main = this->layout();
    main->invalidate();
    main->activate();
    const int height = main->hasHeightForWidth() ? main->totalHeightForWidth(width) : main->totalSizeHint().height();
    setFixedHeight(std::max(height, main->totalMinimumSize().height()));
}

void TDataSelectionForm::applyReportRules() {
    CheckBoxType2->setText(dataTypeNames_[1]);
    CheckBoxType3->setText(dataTypeNames_[2]);
    CheckBoxType4->setText(dataTypeNames_[3]);
    CheckBoxGroupByApproachClick();
    CheckBoxPeakHourClick();
    EditReportIntervalChange();
}

// ---------------------------------------------------------------------------------------------
// Rules while the dialog is open

void TDataSelectionForm::ComboBoxExportTypeChange() {
    if (mode_ != SelectionMode::Export) return;
    const auto type = static_cast<ExportType>(ComboBoxExportType->currentIndex());
    applyLayout(LayoutFor(SelectionMode::Export, type));
    if (type == ExportType::Pdf) applyReportRules();
}

void TDataSelectionForm::CheckBoxGroupByApproachClick() {
    const bool enabled = ApproachOptionsEnabled(CheckBoxGroupByApproach->isChecked());
    for (QCheckBox* box : {CheckBoxApproachPercent, CheckBoxOverallApproachPercent, CheckBoxIntersectionSummary})
        box->setEnabled(enabled);
}

void TDataSelectionForm::CheckBoxPeakHourClick() { EditReportIntervalChange(); }

void TDataSelectionForm::EditReportIntervalChange() {
    const PeakRules rules = PeakRulesFor(EditReportInterval->text(), CheckBoxPeakHour->isChecked());
    CheckBoxPeakHour->setEnabled(rules.peakHour.enabled);
    CheckBoxPeakHour->setToolTip(rules.peakHour.hint);
    CheckBoxPeakHourFactor->setEnabled(rules.peakHourFactor.enabled);
    CheckBoxPeakHourFactor->setToolTip(rules.peakHourFactor.hint);
}

void TDataSelectionForm::UpDownColumnWidthChange(int pixels) {
    if (!ColumnWidthAccepted(pixels)) return;
    EditColumnWidthSample->setFixedWidth(pixels);
    UpDownColumnWidth->setToolTip(ColumnWidthHint(pixels));
}

// ---------------------------------------------------------------------------------------------
// Results

DataSelectionChoices TDataSelectionForm::Choices() const {
    DataSelectionChoices c;
    c.mode = mode_;
    c.type = static_cast<ExportType>(ComboBoxExportType->currentIndex());
    c.adjustmentText = EditAdjustmentMinutes->text();
    c.intervalText = EditReportInterval->text();
    c.startDate = ComboBoxStartDate->currentData().toDate();
    c.startHourText = EditStartHour->text();
    c.startMinuteText = EditStartMinute->text();
    c.stopDate = ComboBoxStopDate->currentData().toDate();
    c.stopHourText = EditStopHour->text();
    c.stopMinuteText = EditStopMinute->text();
    c.splitShifted = CheckBoxSplitShifted->isChecked();
    c.includeTotals = CheckBoxIncludeTotals->isChecked();
    c.utdfIntervalIndex = ComboBoxUtdfInterval->currentIndex();
    c.nodeText = EditSynchroNode->text();
    c.utdfAllClasses = CheckBoxUtdfAllClasses->isChecked();
    c.peakPeriods = peakPeriods_;
    c.peakPeriodName = ComboBoxPeakPeriod->currentText();
    c.subtotalsTicked = CheckBoxSubtotals->isChecked();
    c.subtotalText = EditSubtotalInterval->text();
    for (int i = 0; i < CheckListBoxColumns->count(); ++i) {
        const QListWidgetItem* row = CheckListBoxColumns->item(i);
        c.columns.push_back({row->text(), row->data(Qt::UserRole).toInt() - 1, row->checkState() == Qt::Checked});
    }
    c.studyStart = studyStart_;
    c.studyStop = studyStop_;
    return c;
}

ExportRequest TDataSelectionForm::Request() const { return ExportRequestOf(Choices(), measure_, QLocale()); }

ReportOptionChoices TDataSelectionForm::ReportOptionChoicesOf() const {
    ReportOptionChoices c;
    c.ticked = CurrentReportOptions();
    c.subtotalText = EditSubtotalInterval->text();
    c.summaryTicked = CheckBoxIntersectionSummary->isChecked();
    c.intervalText = EditReportInterval->text();
    c.dataTypePresent = dataTypePresent_;
    return c;
}

ReportRunOptions TDataSelectionForm::ReportChoices() const {
    // The boxes as ticked; the rules that enable them are the command line's too.
    ReportOptions ticked = CurrentReportOptions();
    ticked.SubtotalInterval = SubtotalIntervalOf(EditSubtotalInterval->text());
    return ReportRunOptionsFor(ticked, CheckBoxIntersectionSummary->isChecked(), EditReportInterval->text(),
                               dataTypePresent_);
}

void TDataSelectionForm::ButtonContinueClick() {
    if (const std::optional<SelectionProblem> problem = CheckDataSelection(Choices())) {
        if (message_)
            message_(this,
                     {problem->message, QStringLiteral("Data Selection"), MessageIcon::Warning, MessageButtons::Ok});
        if (auto* control = findChild<QWidget*>(problem->control)) control->setFocus();
        return;
    }
    accept();
}

}  // namespace corvanta
