// The data selection dialog's controls and where they sit: available data, interval, start/stop
// selection, export type and its options on the left, the column list in the middle, the report
// options on the right, Cancel and "Continue >>" below.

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

}  // namespace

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
    QLabel* stopNote = note(StopMinuteNote(), GroupBoxStartStop);
    stopNote->setObjectName(QStringLiteral("LabelStopMinute"));
    startStopGrid->addWidget(stopNote, 2, 0, 1, 6);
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
    CheckBoxIncludeTotals =
        checkBox(GroupBoxCsvOptions, "CheckBoxIncludeTotals", QStringLiteral("Include totals"), false);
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
    // UTDF lanes: the period whose peak hour is written, from the preferences' peak periods.
    LabelPeakPeriod = new QLabel(QStringLiteral("Peak period:"), GroupBoxUtdfOptions);
    ComboBoxPeakPeriod = named(new QComboBox(GroupBoxUtdfOptions), "ComboBoxPeakPeriod");
    utdfGrid->addWidget(LabelPeakPeriod, 5, 0);
    utdfGrid->addWidget(ComboBoxPeakPeriod, 5, 1);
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
    for (QCheckBox* box :
         {CheckBoxGroupByApproach, CheckBoxTotal, CheckBoxTablePercent, CheckBoxIntersectionPercent,
          CheckBoxApproachPercent, CheckBoxOverallApproachPercent, CheckBoxPeakHour, CheckBoxPeakHourFactor})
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

}  // namespace corvanta
