#include "data_selection_form.h"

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

// The spacing between the dialog's columns. The report options are a little wider than the width
// the narrow layout gives up (their captions need it with today's fonts); the column list, which
// stretches, gives up the rest.
constexpr int kColumnSpacing = 6;
constexpr int kReportOptionsWidth = 250;

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, bool checked) {
    auto* box = named(new QCheckBox(text, parent), name);
    box->setChecked(checked);
    return box;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& text, int maxLength = 0, int width = 0) {
    auto* field = named(new QLineEdit(text, parent), name);
    if (maxLength > 0) field->setMaxLength(maxLength);
    if (width > 0) field->setFixedWidth(width);
    return field;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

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
// Layout

void TDataSelectionForm::buildWindow() {
    // Left: available data, interval, start/stop selection, export type and its options.
    auto* left = new QVBoxLayout;
    left->addWidget(buildAvailableData());
    left->addLayout(buildIntervalRow());
    left->addWidget(buildStartStopSelection());
    left->addWidget(buildExportType());
    left->addWidget(buildCsvOptions());
    left->addWidget(buildUtdfOptions());
    left->addStretch(1);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(kColumnSpacing);
    columns->addLayout(left);
    columns->addLayout(buildColumnList(), 1);
    columns->addWidget(buildReportOptions());

    auto* main = new QVBoxLayout(this);
    main->addLayout(columns, 1);
    main->addLayout(buildButtons());

    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonContinue, &QPushButton::clicked, this, &TDataSelectionForm::ButtonContinueClick);
    connect(ComboBoxExportType, &QComboBox::currentIndexChanged, this, &TDataSelectionForm::ComboBoxExportTypeChange);
    connect(CheckBoxGroupByApproach, &QCheckBox::toggled, this, &TDataSelectionForm::CheckBoxGroupByApproachClick);
    connect(CheckBoxPeakHour, &QCheckBox::toggled, this, &TDataSelectionForm::CheckBoxPeakHourClick);
    connect(EditReportInterval, &QLineEdit::textChanged, this, &TDataSelectionForm::EditReportIntervalChange);
    connect(UpDownColumnWidth, &QSpinBox::valueChanged, this, &TDataSelectionForm::UpDownColumnWidthChange);

    // The designed width holds every area; the narrow layouts give up the report options.
    designedWidth_ = sizeHint().width();
    setFixedWidth(designedWidth_);
}

QGroupBox* TDataSelectionForm::buildAvailableData() {
    auto* available = named(new QGroupBox(QStringLiteral("Available data"), this), "GroupBoxAvailableData");
    StaticTextStudyStart = named(new QLabel(available), "StaticTextStudyStart");
    StaticTextStudyStop = named(new QLabel(available), "StaticTextStudyStop");
    EditAdjustmentMinutes = edit(available, "EditAdjustmentMinutes", QStringLiteral("0"), 6, 50);
    auto* availableGrid = new QGridLayout(available);
    availableGrid->addWidget(new QLabel(QStringLiteral("Study Start Time:"), available), 0, 0);
    availableGrid->addWidget(StaticTextStudyStart, 0, 1, 1, 2);
    availableGrid->addWidget(new QLabel(QStringLiteral("Study Stop Time:"), available), 1, 0);
    availableGrid->addWidget(StaticTextStudyStop, 1, 1, 1, 2);
    availableGrid->addWidget(new QLabel(QStringLiteral("Adjust study start time by:"), available), 2, 0);
    availableGrid->addWidget(EditAdjustmentMinutes, 2, 1);
    availableGrid->addWidget(new QLabel(QStringLiteral("minutes"), available), 2, 2);
    availableGrid->addWidget(note(QStringLiteral("If the start time is slightly off you can adjust it.  To adjust "
                                                 "the time backwards enter a negative number."),
                                  available),
                             3, 0, 1, 3);
    availableGrid->setColumnStretch(2, 1);
    return available;
}

QLayout* TDataSelectionForm::buildIntervalRow() {
    auto* intervalRow = new QHBoxLayout;
    EditReportInterval = edit(this, "EditReportInterval", QStringLiteral("15"), 4, 50);
    intervalRow->addWidget(new QLabel(QStringLiteral("Interval"), this));
    intervalRow->addWidget(EditReportInterval);
    intervalRow->addWidget(new QLabel(QStringLiteral("minutes"), this));
    intervalRow->addStretch(1);
    return intervalRow;
}

QGroupBox* TDataSelectionForm::buildStartStopSelection() {
    GroupBoxStartStop = named(new QGroupBox(QStringLiteral("Start/Stop Selection"), this), "GroupBoxStartStop");
    ComboBoxStartDate = named(new QComboBox(GroupBoxStartStop), "ComboBoxStartDate");
    EditStartHour = edit(GroupBoxStartStop, "EditStartHour", QStringLiteral("00"), 2, 32);
    EditStartMinute = edit(GroupBoxStartStop, "EditStartMinute", QStringLiteral("00"), 2, 32);
    ComboBoxStopDate = named(new QComboBox(GroupBoxStartStop), "ComboBoxStopDate");
    EditStopHour = edit(GroupBoxStartStop, "EditStopHour", QStringLiteral("00"), 2, 32);
    EditStopMinute = edit(GroupBoxStartStop, "EditStopMinute", QStringLiteral("00"), 2, 32);
    auto* startStopGrid = new QGridLayout(GroupBoxStartStop);
    startStopGrid->addWidget(new QLabel(QStringLiteral("Start"), GroupBoxStartStop), 0, 0);
    startStopGrid->addWidget(ComboBoxStartDate, 0, 1);
    startStopGrid->addWidget(EditStartHour, 0, 2);
    startStopGrid->addWidget(new QLabel(QStringLiteral(":"), GroupBoxStartStop), 0, 3);
    startStopGrid->addWidget(EditStartMinute, 0, 4);
    startStopGrid->addWidget(new QLabel(QStringLiteral("Stop"), GroupBoxStartStop), 1, 0);
    startStopGrid->addWidget(ComboBoxStopDate, 1, 1);
    startStopGrid->addWidget(EditStopHour, 1, 2);
    startStopGrid->addWidget(new QLabel(QStringLiteral(":"), GroupBoxStartStop), 1, 3);
    startStopGrid->addWidget(EditStopMinute, 1, 4);
    startStopGrid->setColumnStretch(5, 1);
    return GroupBoxStartStop;
}

QGroupBox* TDataSelectionForm::buildExportType() {
    GroupBoxExportType = named(new QGroupBox(QStringLiteral("Export Type"), this), "GroupBoxExportType");
    ComboBoxExportType = named(new QComboBox(GroupBoxExportType), "ComboBoxExportType");
    for (int t = 0; t < kExportTypeCount; ++t) ComboBoxExportType->addItem(ExportTypeText(static_cast<ExportType>(t)));
    (new QVBoxLayout(GroupBoxExportType))->addWidget(ComboBoxExportType);
    return GroupBoxExportType;
}

QGroupBox* TDataSelectionForm::buildCsvOptions() {
    GroupBoxCsvOptions = named(new QGroupBox(QStringLiteral("Export Options"), this), "GroupBoxCsvOptions");
    CheckBoxSplitShifted = checkBox(GroupBoxCsvOptions, "CheckBoxSplitShifted",
                                    QStringLiteral("Split shifted data into seperate files"), true);
    CheckBoxIncludeTotals = checkBox(GroupBoxCsvOptions, "CheckBoxIncludeTotals", QStringLiteral("Include totals"), false);
    auto* csvBox = new QVBoxLayout(GroupBoxCsvOptions);
    csvBox->addWidget(CheckBoxSplitShifted);
    csvBox->addWidget(
        note(QStringLiteral("(The column name will be appened to the file name you save as)"), GroupBoxCsvOptions));
    csvBox->addWidget(CheckBoxIncludeTotals);
    return GroupBoxCsvOptions;
}

QGroupBox* TDataSelectionForm::buildUtdfOptions() {
    GroupBoxUtdfOptions = named(new QGroupBox(QStringLiteral("Export Options"), this), "GroupBoxUtdfOptions");
    ComboBoxUtdfInterval = named(new QComboBox(GroupBoxUtdfOptions), "ComboBoxUtdfInterval");
    ComboBoxUtdfInterval->addItems({QStringLiteral("15 Minutes"), QStringLiteral("60 Minutes")});
    EditSynchroNode = edit(GroupBoxUtdfOptions, "EditSynchroNode", QStringLiteral("0"), 10, 80);
    CheckBoxUtdfAllClasses = checkBox(GroupBoxUtdfOptions, "CheckBoxUtdfAllClasses",
                                      QStringLiteral("Include shifted classes in volumes"), false);
    auto* utdfGrid = new QGridLayout(GroupBoxUtdfOptions);
    utdfGrid->addWidget(new QLabel(QStringLiteral("Interval:"), GroupBoxUtdfOptions), 0, 0);
    utdfGrid->addWidget(ComboBoxUtdfInterval, 0, 1);
    utdfGrid->addWidget(new QLabel(QStringLiteral("Synchro Node #:"), GroupBoxUtdfOptions), 1, 0);
    utdfGrid->addWidget(EditSynchroNode, 1, 1);
    utdfGrid->addWidget(CheckBoxUtdfAllClasses, 2, 0, 1, 2);
    utdfGrid->addWidget(note(QStringLiteral("UTDF format expects 12 fields, 3 for each approach.  Corvanta will "
                                            "attempt to match fields appropriately."),
                             GroupBoxUtdfOptions),
                        3, 0, 1, 3);
    utdfGrid->addWidget(note(QStringLiteral("To avoid any possible problems, you can name your buttons: NBL, NBT, "
                                            "NBR, SBL, SBT, SBR, EBL, EBT, EBR, WBL, WBT, WBR."),
                             GroupBoxUtdfOptions),
                        4, 0, 1, 3);
    utdfGrid->setColumnStretch(2, 1);
    return GroupBoxUtdfOptions;
}

// Middle: the column list.
QLayout* TDataSelectionForm::buildColumnList() {
    LabelColumns = named(new QLabel(QStringLiteral("Columns to export"), this), "LabelColumns");
    CheckListBoxColumns = named(new QListWidget(this), "CheckListBoxColumns");
    CheckListBoxColumns->setMinimumWidth(200);
    auto* middle = new QVBoxLayout;
    middle->addWidget(LabelColumns);
    middle->addWidget(CheckListBoxColumns, 1);
    return middle;
}

// Right: the report options.
QGroupBox* TDataSelectionForm::buildReportOptions() {
    GroupBoxReportOptions = named(new QGroupBox(QStringLiteral("Report Options"), this), "GroupBoxReportOptions");
    GroupBoxReportOptions->setFixedWidth(kReportOptionsWidth);
    QWidget* r = GroupBoxReportOptions;
    CheckBoxGroupByApproach = checkBox(r, "CheckBoxGroupByApproach", QStringLiteral("Group by approach"), true);
    CheckBoxTotal = checkBox(r, "CheckBoxTotal", QStringLiteral("Total"), true);
    CheckBoxTablePercent = checkBox(r, "CheckBoxTablePercent", QStringLiteral("Table %"), true);
    CheckBoxIntersectionPercent = checkBox(r, "CheckBoxIntersectionPercent", QStringLiteral("Intersection %"), true);
    CheckBoxApproachPercent = checkBox(r, "CheckBoxApproachPercent", QStringLiteral("Approach %"), true);
    CheckBoxOverallApproachPercent =
        checkBox(r, "CheckBoxOverallApproachPercent", QStringLiteral("Overall Approach %"), true);
    CheckBoxPeakHour = checkBox(r, "CheckBoxPeakHour", QStringLiteral("Peak Hour"), true);
    CheckBoxPeakHourFactor = checkBox(r, "CheckBoxPeakHourFactor", QStringLiteral("Peak Hour Factor (PHF)"), true);
    CheckBoxSubtotals = checkBox(r, "CheckBoxSubtotals", QStringLiteral("Subtotal every"), true);
    EditSubtotalInterval = edit(r, "EditSubtotalInterval", QStringLiteral("4"), 3, 36);
    CheckBoxColumnTotals = checkBox(r, "CheckBoxColumnTotals", QStringLiteral("Column Totals"), true);
    CheckBoxType2 = checkBox(r, "CheckBoxType2", QStringLiteral("Type 2"), false);
    CheckBoxType3 = checkBox(r, "CheckBoxType3", QStringLiteral("Type 3"), false);
    CheckBoxType4 = checkBox(r, "CheckBoxType4", QStringLiteral("Type 4"), false);
    CheckBoxIntersectionSummary =
        checkBox(r, "CheckBoxIntersectionSummary", QStringLiteral("Print intersection summary"), false);
    CheckBoxOnePage = checkBox(r, "CheckBoxOnePage", QStringLiteral("Print everything on one page"), false);
    ComboBoxPhfDecimals = named(new QComboBox(r), "ComboBoxPhfDecimals");
    ComboBoxPhfDecimals->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // The engineer's pages follow the tables; off on a first run so the report stays as it was.
    CheckBoxPeakSummary = checkBox(r, "CheckBoxPeakSummary", QStringLiteral("Peak period summary"), false);
    CheckBoxDiagram = checkBox(r, "CheckBoxDiagram", QStringLiteral("Intersection diagram"), false);
    CheckBoxChart = checkBox(r, "CheckBoxChart", QStringLiteral("Volume chart"), false);
    UpDownColumnWidth = named(new QSpinBox(r), "UpDownColumnWidth");
    UpDownColumnWidth->setRange(kMinColumnWidth, kMaxColumnWidth);
    UpDownColumnWidth->setValue(40);
    UpDownColumnWidth->setToolTip(ColumnWidthHint(40));
    EditColumnWidthSample = edit(r, "EditColumnWidthSample", QStringLiteral("Sample"));
    EditColumnWidthSample->setReadOnly(true);
    EditColumnWidthSample->setFont(QFont(QStringLiteral("Arial")));
    EditColumnWidthSample->setFixedWidth(40);

    auto* report = new QVBoxLayout(GroupBoxReportOptions);
    report->setSpacing(2);
    for (QCheckBox* box : {CheckBoxGroupByApproach, CheckBoxTotal, CheckBoxTablePercent, CheckBoxIntersectionPercent,
                           CheckBoxApproachPercent, CheckBoxOverallApproachPercent, CheckBoxPeakHour,
                           CheckBoxPeakHourFactor})
        report->addWidget(box);
    auto* subtotalRow = new QHBoxLayout;
    subtotalRow->addWidget(CheckBoxSubtotals);
    subtotalRow->addWidget(EditSubtotalInterval);
    subtotalRow->addWidget(new QLabel(QStringLiteral("intervals"), r));
    subtotalRow->addStretch(1);
    report->addLayout(subtotalRow);
    report->addWidget(CheckBoxColumnTotals);
    report->addWidget(note(QStringLiteral("Additional data types in main table:"), r));
    for (QCheckBox* box : {CheckBoxType2, CheckBoxType3, CheckBoxType4}) {
        box->setContentsMargins(12, 0, 0, 0);
        report->addWidget(box);
    }
    auto* phfRow = new QHBoxLayout;
    phfRow->addWidget(new QLabel(QStringLiteral("PHF decimals"), r));
    phfRow->addWidget(ComboBoxPhfDecimals);
    phfRow->addStretch(1);
    report->addLayout(phfRow);
    report->addWidget(CheckBoxIntersectionSummary);
    report->addWidget(CheckBoxOnePage);
    for (QCheckBox* box : {CheckBoxPeakSummary, CheckBoxDiagram, CheckBoxChart}) report->addWidget(box);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(QStringLiteral("Column Width:"), r));
    widthRow->addWidget(UpDownColumnWidth);
    widthRow->addStretch(1);
    report->addLayout(widthRow);
    report->addWidget(EditColumnWidthSample);
    report->addStretch(1);
    return GroupBoxReportOptions;
}

QLayout* TDataSelectionForm::buildButtons() {
    ButtonCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "ButtonCancel");
    ButtonContinue = named(new QPushButton(QStringLiteral("Continue >>"), this), "ButtonContinue");
    ButtonContinue->setDefault(true);
    ButtonCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonContinue);
    return buttons;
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
    CheckBoxType2->setEnabled(proposal.columns.dataTypePresent[2]);
    CheckBoxType3->setEnabled(proposal.columns.dataTypePresent[3]);
    CheckBoxType4->setEnabled(proposal.columns.dataTypePresent[4]);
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
    for (int i = 0; i < CheckListBoxColumns->count(); ++i) {
        const QListWidgetItem* row = CheckListBoxColumns->item(i);
        c.columns.push_back({row->text(), row->data(Qt::UserRole).toInt() - 1, row->checkState() == Qt::Checked});
    }
    c.studyStart = studyStart_;
    c.studyStop = studyStop_;
    return c;
}

ExportRequest TDataSelectionForm::Request() const { return ExportRequestOf(Choices(), measure_, QLocale()); }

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
            message_(this, {problem->message, QStringLiteral("Data Selection"), MessageIcon::Warning, MessageButtons::Ok});
        if (auto* control = findChild<QWidget*>(problem->control)) control->setFocus();
        return;
    }
    accept();
}

}  // namespace corvanta
