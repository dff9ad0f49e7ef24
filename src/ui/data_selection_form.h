#pragma once
// TDataSelectionForm ("Data Selection"): the one modal dialog in front of every report and
// export. It shows when the study starts and stops and lets the user shift the start time, pick
// the part of the study to use, the interval, the export type with its options (export mode) or
// the report options (print mode), and tick the columns. Its rules (what each mode and type
// shows, the peak hour options, the checks of "Continue >>") live in data_selection.h; this
// window only shows their answers.
//
// It is created once and reused: the controls keep their values between uses, apart from what
// PrepareDataSelection sets for the study. The report and export options are loaded into it from
// the settings and read back from it when they are saved. GUI thread only.

#include "button_table.h"
#include "data_selection.h"
#include "message_presenter.h"
#include "report.h"
#include "request_flow.h"
#include "settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace corvanta {

class TDataSelectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TDataSelectionForm(QWidget* parent = nullptr);

    // Sets the report and export option controls (the start-up load).
    void LoadOptions(const ReportOptions& report, const ExportOptions& exportOptions);
    // The options as the controls hold them now (what "Exit" saves). Intervals that are not a
    // number read as 15.
    ReportOptions CurrentReportOptions() const;
    // The peak periods the engineer's pages and the peak periods CSV use (edited in the
    // preferences, not here).
    void SetPeakPeriods(const QString& periods) { peakPeriods_ = periods; }
    ExportOptions CurrentExportOptions() const;

    // The names of the four data types (captions of the "Type 2" to "Type 4" boxes).
    void SetDataTypeNames(const DataTypeNames& names) { dataTypeNames_ = names; }
    // How the refusal of "Continue >>" is shown (a message box unless replaced).
    void SetMessageFunction(MessageFunction function) { message_ = std::move(function); }

    // Prepares the dialog for `source`'s study in `mode`: column label, the areas of the mode,
    // node number (export mode), adjustment 0, the column list all ticked with its width sample
    // and data types, the study start and stop, the date lists and the times. `measure` chooses
    // day-first dates (not 0) or month-first. `source` need only live for this call.
    void PrepareDataSelection(const StudySource& source, SelectionMode mode, int measure);

    SelectionMode Mode() const { return mode_; }
    int Measure() const { return measure_; }
    // The values of the controls as typed.
    DataSelectionChoices Choices() const;
    // The export request of the values (after "Continue >>" accepted them); no file name yet.
    ExportRequest Request() const;
    // The report options of the values, by the rules the command line applies too: each box
    // counts when its rule enables it and it is ticked.
    ReportRunOptions ReportChoices() const;
    // The report options as shown, for ReportRequestFrom.
    ReportOptionChoices ReportOptionChoicesOf() const;

    // The width of the dialog with the report options; the narrow layout is
    // kNarrowLayoutReduction pixels less.
    int DesignedWidth() const { return designedWidth_; }

public slots:
    // On show: the export type rule (export mode) or the print layout and the report rules.
    void FormShow();
    void ComboBoxExportTypeChange();
    void CheckBoxGroupByApproachClick();
    void CheckBoxPeakHourClick();
    void EditReportIntervalChange();
    void UpDownColumnWidthChange(int pixels);
    // Checks the values; a refusal is shown and the dialog stays open.
    void ButtonContinueClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The dialog's areas, each built with its controls and laid out.
    void buildWindow();
    QGroupBox* buildAvailableData();
    QLayout* buildIntervalRow();
    QGroupBox* buildStartStopSelection();
    QGroupBox* buildExportType();
    QGroupBox* buildCsvOptions();
    QGroupBox* buildUtdfOptions();
    QLayout* buildColumnList();
    QGroupBox* buildReportOptions();
    QLayout* buildButtons();
    void applyLayout(const SelectionLayout& layout);
    // Captions of the data type boxes and the three report option rules.
    void applyReportRules();

    SelectionMode mode_ = SelectionMode::Export;
    int measure_ = 0;
    QDateTime studyStart_;  // the prepared study's own start and stop, for the span rule
    QDateTime studyStop_;
    DataTypeSet dataTypePresent_;  // the prepared study's data types
    int designedWidth_ = 0;
    DataTypeNames dataTypeNames_ = {QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"),
                                    QStringLiteral("Bicycles"), QStringLiteral("Other")};
    MessageFunction message_;

    QLabel* StaticTextStudyStart = nullptr;
    QLabel* StaticTextStudyStop = nullptr;
    QLineEdit* EditAdjustmentMinutes = nullptr;
    QLineEdit* EditReportInterval = nullptr;
    QGroupBox* GroupBoxStartStop = nullptr;
    QComboBox* ComboBoxStartDate = nullptr;
    QLineEdit* EditStartHour = nullptr;
    QLineEdit* EditStartMinute = nullptr;
    QComboBox* ComboBoxStopDate = nullptr;
    QLineEdit* EditStopHour = nullptr;
    QLineEdit* EditStopMinute = nullptr;
    QGroupBox* GroupBoxExportType = nullptr;
    QComboBox* ComboBoxExportType = nullptr;
    QGroupBox* GroupBoxCsvOptions = nullptr;
    QCheckBox* CheckBoxSplitShifted = nullptr;
    QCheckBox* CheckBoxIncludeTotals = nullptr;
    QGroupBox* GroupBoxUtdfOptions = nullptr;
    QComboBox* ComboBoxUtdfInterval = nullptr;
    QLineEdit* EditSynchroNode = nullptr;
    QCheckBox* CheckBoxUtdfAllClasses = nullptr;
    QLabel* LabelPeakPeriod = nullptr;
    QComboBox* ComboBoxPeakPeriod = nullptr;
    QGroupBox* GroupBoxReportOptions = nullptr;
    QCheckBox* CheckBoxGroupByApproach = nullptr;
    QCheckBox* CheckBoxTotal = nullptr;
    QCheckBox* CheckBoxTablePercent = nullptr;
    QCheckBox* CheckBoxIntersectionPercent = nullptr;
    QCheckBox* CheckBoxApproachPercent = nullptr;
    QCheckBox* CheckBoxOverallApproachPercent = nullptr;
    QCheckBox* CheckBoxPeakHour = nullptr;
    QCheckBox* CheckBoxPeakHourFactor = nullptr;
    QCheckBox* CheckBoxSubtotals = nullptr;
    QLineEdit* EditSubtotalInterval = nullptr;
    QCheckBox* CheckBoxColumnTotals = nullptr;
    QCheckBox* CheckBoxType2 = nullptr;
    QCheckBox* CheckBoxType3 = nullptr;
    QCheckBox* CheckBoxType4 = nullptr;
    QCheckBox* CheckBoxIntersectionSummary = nullptr;
    QCheckBox* CheckBoxOnePage = nullptr;
    QComboBox* ComboBoxPhfDecimals = nullptr;
    QCheckBox* CheckBoxPeakSummary = nullptr;
    QCheckBox* CheckBoxDiagram = nullptr;
    QCheckBox* CheckBoxChart = nullptr;
    QSpinBox* UpDownColumnWidth = nullptr;
    QLineEdit* EditColumnWidthSample = nullptr;
    QLabel* LabelColumns = nullptr;
    QListWidget* CheckListBoxColumns = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonContinue = nullptr;

    // The periods of the engineer's pages, as the preferences keep them (not edited here).
    QString peakPeriods_;
};

}  // namespace corvanta
