// The data selection dialog driven as a user would: the report option rules in print mode, the
// export type rule, the dates and times of a study over midnight, the refusals of "Continue >>",
// the options loaded from and saved to the settings through the main window; then the data
// summary window's Export button from the dialog to the written file, and pictures of the dialog.

#include "data_selection_form.h"
#include "export_flow.h"
#include "file_bytes.h"
#include "main_form.h"
#include "process_data_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#ifdef CORVANTA_HAVE_SIM

namespace corvanta {
namespace {

using testing_files::ReadAll;

using testing::MakeDownload;
using testing::WaitUntil;

// A download decoded as the data summary window decodes it.
struct Decoded {
    testing::Download download;
    ProcessedData processed;
    StudySource Source(std::size_t study = 0) const {
        return {download.unit, processed.events, processed.studies.at(study)};
    }
};

Decoded Decode(const QString& script, const QString& comments = {}) {
    Decoded d;
    d.download = MakeDownload(script);
    SetHeaderComments(d.download.unit.mainHeader, comments);
    DecodeRawImage(std::span<uint8_t>(d.download.raw), d.download.unit, false, d.processed);
    RetimeVideoStudies(d.processed.studies, d.processed.events);
    return d;
}

// One study from 23:30 to 00:45 the next day.
QString MidnightScript() {
    return QStringLiteral(
        "start 2026-10-13 06:00:00\n"
        "firmware V3.08\n"
        "buttons 18\n"
        "run 23:30:00\n"
        "press 23:40:00 1 x3\n"
        "date 2026-10-14\n"
        "press 00:10:00 2 x2\n"
        "stop 00:45:00\n");
}

template <typename T>
T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class DataSelectionFormTest : public ::testing::Test {
protected:
    void SetUp() override { form.SetMessageFunction(messages.Function()); }
    void TearDown() override { form.hide(); }

    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(form, name); }
    QCheckBox* Box(const char* name) const { return Child<QCheckBox>(form, name); }
    QGroupBox* Group(const char* name) const { return Child<QGroupBox>(form, name); }
    QComboBox* Combo(const char* name) const { return Child<QComboBox>(form, name); }
    QListWidget* Columns() const { return Child<QListWidget>(form, "CheckListBoxColumns"); }
    void Continue() { QTest::mouseClick(Child<QPushButton>(form, "ButtonContinue"), Qt::LeftButton); }

    TDataSelectionForm form;
    testing::MessageRecorder messages;
};

TEST_F(DataSelectionFormTest, PrintModeRulesFollowIntervalPeakHourAndGrouping) {
    const Decoded d = Decode(testing::TwoStudyScript());
    form.SetDataTypeNames({"Vehicles", "Pedestrians", "Bicycles", "Other"});
    form.PrepareDataSelection(d.Source(), SelectionMode::Print, 0);
    form.show();

    EXPECT_EQ(form.windowTitle(), "Data Selection");
    EXPECT_EQ(Child<QLabel>(form, "LabelColumns")->text(), "Columns to print");
    EXPECT_TRUE(Group("GroupBoxReportOptions")->isVisible());
    EXPECT_TRUE(Group("GroupBoxStartStop")->isVisible());
    EXPECT_FALSE(Group("GroupBoxExportType")->isVisible());
    EXPECT_FALSE(Group("GroupBoxCsvOptions")->isVisible());
    EXPECT_FALSE(Group("GroupBoxUtdfOptions")->isVisible());
    EXPECT_TRUE(Columns()->isEnabled());
    EXPECT_EQ(form.width(), form.DesignedWidth());

    // The additional data types: named after the settings, enabled for the types the study counts
    // (the default layout has Pedestrians and Bicycles buttons, nothing of type 4).
    EXPECT_EQ(Box("CheckBoxType2")->text(), "Pedestrians");
    EXPECT_EQ(Box("CheckBoxType3")->text(), "Bicycles");
    EXPECT_EQ(Box("CheckBoxType4")->text(), "Other");
    EXPECT_TRUE(Box("CheckBoxType2")->isEnabled());
    EXPECT_TRUE(Box("CheckBoxType3")->isEnabled());
    EXPECT_FALSE(Box("CheckBoxType4")->isEnabled());

    QCheckBox* peak = Box("CheckBoxPeakHour");
    QCheckBox* phf = Box("CheckBoxPeakHourFactor");
    const QString phfHint =
        "The report interval must evenly divide into 60, and be less than 60, in order to generate a PHF.";
    const QString peakHint = "The report interval must evenly divide into 60 in order to generate a Peak Hour.";
    struct Case {
        const char* interval;
        bool peakEnabled;
        QString peakTip;
        bool phfEnabled;
        QString phfTip;
    };
    const Case cases[] = {
        {"15", true, "", true, ""},
        {"60", true, "", false, phfHint},
        {"7", false, peakHint, false, phfHint},
        {"0", false, peakHint, false, phfHint},
        {"90", false, peakHint, false, phfHint},
        {"20", true, "", true, ""},
    };
    QLineEdit* interval = Edit("EditReportInterval");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        interval->selectAll();
        QTest::keyClicks(interval, c.interval);
        EXPECT_EQ(peak->isEnabled(), c.peakEnabled);
        EXPECT_EQ(peak->toolTip(), c.peakTip);
        EXPECT_EQ(phf->isEnabled(), c.phfEnabled);
        EXPECT_EQ(phf->toolTip(), c.phfTip);
    }

    // Unticking "Peak Hour" disables the PHF; ticking it again enables it.
    peak->click();
    EXPECT_FALSE(peak->isChecked());
    EXPECT_FALSE(phf->isEnabled());
    peak->click();
    EXPECT_TRUE(phf->isEnabled());

    // "Group by approach" carries the approach options.
    Box("CheckBoxGroupByApproach")->click();
    for (const char* name :
         {"CheckBoxApproachPercent", "CheckBoxOverallApproachPercent", "CheckBoxIntersectionSummary"})
        EXPECT_FALSE(Box(name)->isEnabled()) << name;
    EXPECT_TRUE(Box("CheckBoxTablePercent")->isEnabled());
    Box("CheckBoxGroupByApproach")->click();
    for (const char* name :
         {"CheckBoxApproachPercent", "CheckBoxOverallApproachPercent", "CheckBoxIntersectionSummary"})
        EXPECT_TRUE(Box(name)->isEnabled()) << name;

    // The column width: the sample box follows the control, its hint tells the value.
    auto* width = Child<QSpinBox>(form, "UpDownColumnWidth");
    auto* sample = Edit("EditColumnWidthSample");
    EXPECT_EQ(width->toolTip(), "40 pixels");
    EXPECT_EQ(sample->width(), 40);
    EXPECT_EQ(sample->text(), "Bicycle");
    width->setValue(85);
    EXPECT_EQ(sample->width(), 85);
    EXPECT_EQ(width->toolTip(), "85 pixels");
    width->setValue(200);  // beyond the control's range: stays at its maximum
    EXPECT_EQ(sample->width(), 120);
}

TEST_F(DataSelectionFormTest, ExportTypeRuleShowsTheAreasOfEachType) {
    const Decoded d = Decode(testing::TwoStudyScript());
    form.PrepareDataSelection(d.Source(), SelectionMode::Export, 0);
    form.show();
    EXPECT_EQ(Child<QLabel>(form, "LabelColumns")->text(), "Columns to export");
    QComboBox* type = Combo("ComboBoxExportType");
    ASSERT_EQ(type->count(), 7);
    EXPECT_EQ(type->itemText(0), "CSV, Standard");
    EXPECT_EQ(type->itemText(4), "UTDF (TMC#.vol)");
    EXPECT_EQ(type->itemText(5), "CSV, Peak periods");
    EXPECT_EQ(type->itemText(6), "UTDF Lanes (peak hour)");

    struct Case {
        int type;
        bool startStop, csv, csvEnabled, utdf, report, columns, narrow;
    };
    const Case cases[] = {
        {0, true, true, true, false, false, true, true},    {1, true, true, true, false, false, true, true},
        {2, false, true, false, false, false, false, true}, {3, true, false, false, false, true, true, false},
        {4, true, false, false, true, false, false, true},  {5, true, false, false, false, false, true, true},
        {6, true, false, false, true, false, false, true},  {0, true, true, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        type->setCurrentIndex(c.type);
        EXPECT_EQ(Group("GroupBoxStartStop")->isVisible(), c.startStop);
        EXPECT_EQ(Group("GroupBoxCsvOptions")->isVisible(), c.csv);
        if (c.csv) {
            EXPECT_EQ(Group("GroupBoxCsvOptions")->isEnabled(), c.csvEnabled);
        }
        EXPECT_EQ(Group("GroupBoxUtdfOptions")->isVisible(), c.utdf);
        EXPECT_EQ(Group("GroupBoxReportOptions")->isVisible(), c.report);
        EXPECT_EQ(Columns()->isEnabled(), c.columns);
        EXPECT_EQ(Edit("EditReportInterval")->isEnabled(), c.columns);
        EXPECT_EQ(form.width(), form.DesignedWidth() - (c.narrow ? kNarrowLayoutReduction : 0));
        EXPECT_TRUE(Group("GroupBoxExportType")->isVisible());
        // The lanes file is one period's peak hour of every class: its period is chosen, the
        // volume file's interval and classes do not apply.
        EXPECT_EQ(Combo("ComboBoxPeakPeriod")->isVisible(), c.type == 6);
        if (c.utdf) {
            EXPECT_EQ(Combo("ComboBoxUtdfInterval")->isEnabled(), c.type == 4);
            EXPECT_EQ(Box("CheckBoxUtdfAllClasses")->isEnabled(), c.type == 4);
        }
    }
}

// The lanes file offers the preferences' periods by name, as the report uses them.
TEST_F(DataSelectionFormTest, UtdfLanesOffersThePeakPeriodsOfThePreferences) {
    const Decoded d = Decode(testing::TwoStudyScript(), QStringLiteral("31"));
    form.SetPeakPeriods(QStringLiteral("Early=05:00-07:00,School=07:00-09:00"));
    form.PrepareDataSelection(d.Source(), SelectionMode::Export, 0);
    form.show();
    Combo("ComboBoxExportType")->setCurrentIndex(static_cast<int>(ExportType::UtdfLanes));
    QComboBox* period = Combo("ComboBoxPeakPeriod");
    ASSERT_EQ(period->count(), 2);
    EXPECT_EQ(period->itemText(0), "Early");
    EXPECT_EQ(period->itemText(1), "School");
    period->setCurrentIndex(1);
    EXPECT_EQ(Edit("EditSynchroNode")->text(), "31");  // from the comments, as the volume file's
    const DataSelectionChoices choices = form.Choices();
    EXPECT_EQ(choices.type, ExportType::UtdfLanes);
    EXPECT_EQ(choices.peakPeriodName, "School");
    // A choice survives another look at the type list.
    Combo("ComboBoxExportType")->setCurrentIndex(static_cast<int>(ExportType::Utdf));
    Combo("ComboBoxExportType")->setCurrentIndex(static_cast<int>(ExportType::UtdfLanes));
    EXPECT_EQ(period->currentText(), "School");
}

TEST_F(DataSelectionFormTest, StudyStartAndStopShowTheirSeconds) {
    struct Case {
        const char* run;
        const char* stop;
        int measure;
        const char* shownStart;
        const char* shownStop;
    };
    const Case cases[] = {
        {"07:00:37", "08:15:12", 1, "13/10/26 07:00:37", "13/10/26 08:15:12"},
        {"07:00:37", "08:15:12", 0, "10/13/26 07:00:37", "10/13/26 08:15:12"},
        {"06:59:59", "07:00:00", 0, "10/13/26 06:59:59", "10/13/26 07:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        const QString script = QStringLiteral(
                                   "start 2026-10-13 06:00:00\nfirmware V3.08\nbuttons 18\nrun %1\n"
                                   "press %1 1 x1\nstop %2\n")
                                   .arg(QLatin1String(c.run), QLatin1String(c.stop));
        const Decoded d = Decode(script, "");
        ASSERT_EQ(d.processed.studies.size(), 1u);
        form.PrepareDataSelection(d.Source(), SelectionMode::Print, c.measure);
        EXPECT_EQ(Child<QLabel>(form, "StaticTextStudyStart")->text(), c.shownStart);
        EXPECT_EQ(Child<QLabel>(form, "StaticTextStudyStop")->text(), c.shownStop);
    }
}

TEST_F(DataSelectionFormTest, StudyOverMidnightOffersBothDatesAndItsTimes) {
    const Decoded d = Decode(MidnightScript(), "1234");
    ASSERT_EQ(d.processed.studies.size(), 1u);
    Edit("EditAdjustmentMinutes")->setText("12");
    form.PrepareDataSelection(d.Source(), SelectionMode::Export, 1);
    form.show();
    EXPECT_EQ(Child<QLabel>(form, "StaticTextStudyStart")->text(), "13/10/26 23:30:00");
    EXPECT_EQ(Child<QLabel>(form, "StaticTextStudyStop")->text(), "14/10/26 00:45:00");
    for (const char* name : {"ComboBoxStartDate", "ComboBoxStopDate"}) {
        ASSERT_EQ(Combo(name)->count(), 2) << name;
        EXPECT_EQ(Combo(name)->itemText(0), "13/10/26");
        EXPECT_EQ(Combo(name)->itemText(1), "14/10/26");
    }
    EXPECT_EQ(Combo("ComboBoxStartDate")->currentIndex(), 0);
    EXPECT_EQ(Combo("ComboBoxStopDate")->currentIndex(), 1);
    EXPECT_EQ(Edit("EditStartHour")->text(), "23");
    EXPECT_EQ(Edit("EditStartMinute")->text(), "30");
    EXPECT_EQ(Edit("EditStopHour")->text(), "00");
    EXPECT_EQ(Edit("EditStopMinute")->text(), "45");
    EXPECT_EQ(Edit("EditAdjustmentMinutes")->text(), "0");
    EXPECT_EQ(Edit("EditSynchroNode")->text(), "1234");
    ASSERT_EQ(Columns()->count(), 18);
    for (int i = 0; i < Columns()->count(); ++i) EXPECT_EQ(Columns()->item(i)->checkState(), Qt::Checked);

    // Month first for English; comments that are no number propose node 0.
    const Decoded english = Decode(MidnightScript(), "Main and 5th");
    form.PrepareDataSelection(english.Source(), SelectionMode::Export, 0);
    EXPECT_EQ(Combo("ComboBoxStartDate")->itemText(0), "10/13/26");
    EXPECT_EQ(Child<QLabel>(form, "StaticTextStudyStop")->text(), "10/14/26 00:45:00");
    EXPECT_EQ(Edit("EditSynchroNode")->text(), "0");

    // What "Continue >>" hands on.
    Edit("EditStopMinute")->setText("15");
    Columns()->item(0)->setCheckState(Qt::Unchecked);
    Continue();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const ExportRequest request = form.Request();
    EXPECT_EQ(request.from, (SelectionPoint{QDate(2026, 10, 13), 23, 30}));
    EXPECT_EQ(request.to, (SelectionPoint{QDate(2026, 10, 14), 0, 15}));
    EXPECT_FALSE(request.columns[0].ticked);
    EXPECT_TRUE(request.columns[1].ticked);
    EXPECT_EQ(request.measure, 0);
}

TEST_F(DataSelectionFormTest, ContinueRefusesWhatCannotBeBuilt) {
    const Decoded d = Decode(testing::TwoStudyScript());
    struct Case {
        SelectionMode mode;
        int type;
        const char* control;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {SelectionMode::Print, 0, "EditReportInterval", "61", false},
        {SelectionMode::Print, 0, "EditReportInterval", "abc", false},
        {SelectionMode::Print, 0, "EditReportInterval", "60", true},
        {SelectionMode::Export, 3, "EditReportInterval", "90", false},  // PDF is a report
        {SelectionMode::Export, 0, "EditReportInterval", "0", false},
        {SelectionMode::Export, 0, "EditReportInterval", "90", true},
        {SelectionMode::Export, 1, "EditStartHour", "25", false},
        {SelectionMode::Export, 2, "EditStartHour", "25", true},  // time stamps take the whole study
        {SelectionMode::Export, 4, "EditSynchroNode", "N12", false},
        {SelectionMode::Export, 0, "EditAdjustmentMinutes", "ten", false},
        // "Subtotal every" (ticked): a report's number of intervals, 0 for none; an export has none.
        {SelectionMode::Print, 0, "EditSubtotalInterval", "-2", false},
        {SelectionMode::Print, 0, "EditSubtotalInterval", "abc", false},
        {SelectionMode::Export, 3, "EditSubtotalInterval", "-2", false},
        {SelectionMode::Print, 0, "EditSubtotalInterval", "0", true},
        {SelectionMode::Export, 0, "EditSubtotalInterval", "-2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.text);
        form.PrepareDataSelection(d.Source(), c.mode, 0);
        Combo("ComboBoxExportType")->setCurrentIndex(c.type);
        Edit("EditReportInterval")->setText("15");
        Edit("EditSubtotalInterval")->setText("4");
        Child<QCheckBox>(form, "CheckBoxSubtotals")->setChecked(true);
        form.show();
        Edit(c.control)->setText(QString::fromLatin1(c.text));
        messages.shown.clear();
        form.setResult(QDialog::Rejected);
        Continue();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(form.isVisible(), !c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].title, "Data Selection");
            EXPECT_TRUE(messages.shown[0].text.contains(QString::fromLatin1(c.text)))
                << messages.shown[0].text.toStdString();
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
    }
    // No column ticked.
    form.PrepareDataSelection(d.Source(), SelectionMode::Export, 0);
    Combo("ComboBoxExportType")->setCurrentIndex(0);
    form.show();
    for (int i = 0; i < Columns()->count(); ++i) Columns()->item(i)->setCheckState(Qt::Unchecked);
    messages.shown.clear();
    Continue();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Tick at least one column.");
}

// The options come from the settings when the main window first shows and go back to them, from
// the dialog's controls, when the user leaves through "Exit".
TEST(DataSelectionOptions, LoadedAtStartAndSavedFromTheDialogOnExit) {
    QTemporaryDir dir;
    const SettingsLocation location = testing::TempLocation(dir);
    {
        QDir().mkpath(QFileInfo(location.iniPath).path());
        QSettings ini(location.iniPath, QSettings::IniFormat);
        ini.setValue("Measure", 1);
        ini.setValue("Reports/ReportInterval", 20);
        ini.setValue("Reports/Peak", 0);  // PeakHourFactor absent: follows Peak
        ini.setValue("Reports/ColumnWidth", 60);
        ini.setValue("Reports/SubtotalInterval", 3);
        ini.setValue("Exports/ExportType", 4);
        ini.setValue("Exports/SplitShifted", 0);
        ini.setValue("Exports/ColumnTotals", 1);
    }
    testing::QuestionRecorder questions;
    TMainForm::Options options;
    options.programVersion = QStringLiteral("2.8.0.22");
    options.location = location;
    options.enumeratePorts = [] { return QStringList{}; };
    TMainForm main(std::move(options));
    main.SetAskFunction(questions.Function());
    main.show();
    ASSERT_TRUE(WaitUntil([&] { return !main.StatusPanelText().isEmpty(); }, 5000));

    TDataSelectionForm* form = main.DataSelectionForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Child<QLineEdit>(*form, "EditReportInterval")->text(), "20");
    EXPECT_FALSE(Child<QCheckBox>(*form, "CheckBoxPeakHour")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(*form, "CheckBoxPeakHourFactor")->isChecked());
    EXPECT_EQ(Child<QSpinBox>(*form, "UpDownColumnWidth")->value(), 60);
    EXPECT_EQ(Child<QLineEdit>(*form, "EditSubtotalInterval")->text(), "3");
    EXPECT_EQ(Child<QComboBox>(*form, "ComboBoxExportType")->currentIndex(), 4);
    EXPECT_FALSE(Child<QCheckBox>(*form, "CheckBoxSplitShifted")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*form, "CheckBoxIncludeTotals")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*form, "CheckBoxGroupByApproach")->isChecked());  // not stored: as designed
    // The engineer's pages are off on a first run, so the report stays as it was; PHF one decimal.
    for (const char* box : {"CheckBoxPeakSummary", "CheckBoxDiagram", "CheckBoxChart", "CheckBoxUtdfAllClasses"})
        EXPECT_FALSE(Child<QCheckBox>(*form, box)->isChecked()) << box;
    EXPECT_EQ(Child<QComboBox>(*form, "ComboBoxPhfDecimals")->currentText(), "1");
    EXPECT_EQ(Child<QCheckBox>(*form, "CheckBoxPeakSummary")->text(), "Peak period summary");
    EXPECT_EQ(Child<QCheckBox>(*form, "CheckBoxDiagram")->text(), "Intersection diagram");
    EXPECT_EQ(Child<QCheckBox>(*form, "CheckBoxChart")->text(), "Volume chart");

    Child<QLineEdit>(*form, "EditReportInterval")->setText("30");
    Child<QCheckBox>(*form, "CheckBoxPeakHour")->setChecked(true);
    Child<QCheckBox>(*form, "CheckBoxOnePage")->setChecked(true);
    Child<QComboBox>(*form, "ComboBoxExportType")->setCurrentIndex(1);
    Child<QCheckBox>(*form, "CheckBoxPeakSummary")->setChecked(true);
    Child<QCheckBox>(*form, "CheckBoxChart")->setChecked(true);
    Child<QCheckBox>(*form, "CheckBoxUtdfAllClasses")->setChecked(true);
    Child<QComboBox>(*form, "ComboBoxPhfDecimals")->setCurrentIndex(1);
    const ReportRunOptions run = form->ReportChoices();
    EXPECT_TRUE(run.summaryPages);
    EXPECT_FALSE(run.diagram);
    EXPECT_TRUE(run.chart);
    EXPECT_EQ(run.phfDecimals, 2);
    EXPECT_EQ(run.periods, DefaultPeakPeriods());
    QTest::mouseClick(testing::Child<QPushButton>(&main, "ButtonExit"), Qt::LeftButton);

    QSettings saved(location.iniPath, QSettings::IniFormat);
    EXPECT_EQ(saved.value("Reports/ReportInterval").toInt(), 30);
    EXPECT_EQ(saved.value("Exports/ReportInterval").toInt(), 30);
    EXPECT_EQ(saved.value("Reports/Peak").toInt(), 1);
    EXPECT_EQ(saved.value("Reports/PeakHourFactor").toInt(), 0);
    EXPECT_EQ(saved.value("Reports/OnePage").toInt(), 1);
    EXPECT_EQ(saved.value("Reports/ColumnWidth").toInt(), 60);
    EXPECT_EQ(saved.value("Exports/ExportType").toInt(), 1);
    EXPECT_EQ(saved.value("Exports/SplitShifted").toInt(), 0);
    EXPECT_EQ(saved.value("Exports/ColumnTotals").toInt(), 1);
    EXPECT_EQ(saved.value("Reports/SummaryPages").toInt(), 1);
    EXPECT_EQ(saved.value("Reports/Diagram").toInt(), 0);
    EXPECT_EQ(saved.value("Reports/Chart").toInt(), 1);
    EXPECT_EQ(saved.value("Reports/PhfDecimals").toInt(), 2);
    EXPECT_EQ(saved.value("Exports/UtdfAllClasses").toInt(), 1);
    EXPECT_EQ(saved.value("Reports/PeakPeriods").toString(), PeakPeriodsText(DefaultPeakPeriods()));
}

// ---------------------------------------------------------------------------------------------
// The Export button

class ExportButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = testing::TempSettings(dir);
        form = std::make_unique<TProcessDataForm>(document, settings);
        form->SetMessageFunction(messages.Function());
        FileDialogs dialogs;
        dialogs.saveExportFile = [this](QWidget*, const QString& directory, const QString& proposed, ExportType type) {
            exportDialogs.push_back({directory, proposed, type});
            return exportAnswer;
        };
        form->SetFileDialogs(dialogs);
        ASSERT_TRUE(ShowFile());
    }
    void TearDown() override {
        if (form->isVisible()) form->done(QDialog::Rejected);
    }

    bool ShowFile() {
        const QString path = testing::WriteDownload(dir.filePath("count.cvd"), MakeDownload(testing::TwoStudyScript()),
                                                    {"Main St / 5th", "Oak Ave"});
        StudyFileContext context;
        context.now = EncodeDateTime(2026, 10, 13, 12, 0);
        ReadResult read = document.ReadFile(path, context);
        if (read.status.code() != StatusCode::kOk) return false;
        form->SetFileImage(std::move(read.rawImage));
        form->FormShow();
        form->show();
        return WaitUntil([&] { return Child<QLabel>(*form, "StaticTextStatus2")->text() == "Done."; }, 5000);
    }

    // Clicks Export; `choose` sets the dialog's controls, then "Continue >>" (or Cancel) is pressed.
    void Export(const std::function<void(TDataSelectionForm&)>& choose, bool cancel = false) {
        testing::WhenDialogShown<TDataSelectionForm>([&](TDataSelectionForm* dialog) {
            choose(*dialog);
            QTest::mouseClick(Child<QPushButton>(*dialog, cancel ? "ButtonCancel" : "ButtonContinue"), Qt::LeftButton);
            dialogStayedOpen = dialog->isVisible();
            if (dialogStayedOpen) QTest::mouseClick(Child<QPushButton>(*dialog, "ButtonCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(*form, "ButtonExport"), Qt::LeftButton);
    }
    static void SetType(TDataSelectionForm& dialog, ExportType type) {
        Child<QComboBox>(dialog, "ComboBoxExportType")->setCurrentIndex(static_cast<int>(type));
    }

    QTemporaryDir dir;
    Settings settings;
    StudyDocument document;
    testing::MessageRecorder messages;
    std::unique_ptr<TProcessDataForm> form;
    struct ExportDialog {
        QString directory;
        QString proposed;
        ExportType type;
    };
    std::vector<ExportDialog> exportDialogs;
    QString exportAnswer;
    bool dialogStayedOpen = false;  // "Continue >>" was refused
};

TEST_F(ExportButtonTest, WritesTheChosenExportAfterTheFileDialogAndTheOverwriteQuestion) {
    EXPECT_TRUE(Child<QPushButton>(*form, "ButtonExport")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*form, "ButtonPrint")->isEnabled());

    // Cancel in the dialog: no file dialog, nothing written.
    Export([](TDataSelectionForm&) {}, true);
    EXPECT_TRUE(exportDialogs.empty());

    // The file dialog proposes the location in DataDir; cancelling it writes nothing.
    Export([](TDataSelectionForm& d) { SetType(d, ExportType::CsvStandard); });
    ASSERT_EQ(exportDialogs.size(), 1u);
    EXPECT_EQ(exportDialogs[0].directory, settings.DataDir);
    EXPECT_EQ(exportDialogs[0].proposed, "Main St _ 5th");
    EXPECT_EQ(exportDialogs[0].type, ExportType::CsvStandard);
    EXPECT_TRUE(QDir(settings.DataDir).entryList(QDir::Files).isEmpty());

    // A standard CSV of 07:00 to 07:14 in 5-minute intervals with totals.
    exportAnswer = dir.filePath("data/am.csv");
    Export([](TDataSelectionForm& d) {
        SetType(d, ExportType::CsvStandard);
        Child<QLineEdit>(d, "EditReportInterval")->setText("5");
        Child<QLineEdit>(d, "EditStopHour")->setText("07");
        Child<QLineEdit>(d, "EditStopMinute")->setText("14");
        Child<QCheckBox>(d, "CheckBoxIncludeTotals")->setChecked(true);
        Child<QCheckBox>(d, "CheckBoxSplitShifted")->setChecked(false);
    });
    EXPECT_TRUE(messages.shown.empty());
    const QList<QByteArray> lines = ReadAll(exportAnswer).split('\n');
    ASSERT_EQ(lines.size(), 14);  // nine header lines, the column line, three intervals, the end
    EXPECT_EQ(lines[3], "\"Location:\",\"Main St / 5th\"\r");
    EXPECT_TRUE(lines[9].startsWith("Time,")) << lines[9].toStdString();
    EXPECT_TRUE(lines[9].endsWith(",Total\r"));
    // Button 1 (Southbound Right) x3 at 07:00:05, 2 (Southbound Thru) x5 from 07:01, 13 (Peds) x2
    // at 07:02 and 18 (Eastbound Peds) x4 at 07:03: all in the first interval, 14 in all.
    EXPECT_EQ(lines[10], "10/13/26 07:00,0,5,3,0,0,0,0,0,0,0,0,0,2,0,0,0,0,4,14\r");
    EXPECT_EQ(lines[11], "10/13/26 07:05,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r");
    EXPECT_TRUE(lines[12].startsWith("10/13/26 07:10,"));

    // An existing file is replaced only after "Yes".
    const QByteArray before = ReadAll(exportAnswer);
    auto toUtdf = [](TDataSelectionForm& d) { SetType(d, ExportType::Utdf); };
    Export(toUtdf);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], ExportOverwriteQuestion());
    EXPECT_EQ(messages.shown[0].text,
              "A file already exists by that name, would you like to overwrite the existing file?");
    EXPECT_EQ(messages.shown[0].title, "Overwrite file?");
    EXPECT_EQ(ReadAll(exportAnswer), before);
    messages.shown.clear();
    messages.answers.push_back(QMessageBox::Yes);
    Export(toUtdf);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(ReadAll(exportAnswer).startsWith("Turning Movement Count\n"));
    EXPECT_EQ(exportDialogs.back().type, ExportType::Utdf);
}

// The lanes file through the Export button: the AM peak hour 07:00-08:00 of the first study,
// button 1 (Southbound Right) x3 and 2 (Southbound Thru) x5, for the node typed.
TEST_F(ExportButtonTest, WritesTheUtdfLanesOfTheChosenPeriod) {
    exportAnswer = dir.filePath("data/lanes.csv");
    Export([](TDataSelectionForm& d) {
        SetType(d, ExportType::UtdfLanes);
        Child<QComboBox>(d, "ComboBoxPeakPeriod")->setCurrentIndex(0);  // AM
        Child<QLineEdit>(d, "EditSynchroNode")->setText("23");
    });
    EXPECT_FALSE(dialogStayedOpen);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(exportDialogs.back().type, ExportType::UtdfLanes);
    const QList<QByteArray> lines = ReadAll(exportAnswer).split('\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], "[Lanes]");
    EXPECT_EQ(lines[2], "RECORDNAME,INTID,NBL,NBT,NBR,SBL,SBT,SBR,EBL,EBT,EBR,WBL,WBT,WBR,PED,HOLD");
    EXPECT_TRUE(lines[3].startsWith("Volume,23,")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(",5,3,")) << lines[3].toStdString();  // SBT, SBR
}

TEST_F(ExportButtonTest, PdfIsTheReportWrittenWithoutAQuestion) {
    // Cancel in the PDF dialog: nothing written.
    Export([](TDataSelectionForm& d) { SetType(d, ExportType::Pdf); });
    ASSERT_EQ(exportDialogs.size(), 1u);
    EXPECT_EQ(exportDialogs[0].type, ExportType::Pdf);
    EXPECT_EQ(exportDialogs[0].proposed, "Main St _ 5th");
    EXPECT_EQ(ExportFileFilter(ExportType::Pdf), "PDF Files (*.pdf)");
    EXPECT_EQ(ExportFileSuffix(ExportType::Pdf), "pdf");

    // An existing file is replaced without a question; the dialog keeps the name it last held.
    exportAnswer = dir.filePath("data/report.pdf");
    QFile existing(exportAnswer);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    Export([](TDataSelectionForm& d) {
        SetType(d, ExportType::Pdf);
        Child<QCheckBox>(d, "CheckBoxOnePage")->setChecked(true);
    });
    EXPECT_TRUE(messages.shown.empty());
    const QByteArray pdf = ReadAll(exportAnswer);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.contains("/Subject <FEFF"));
    Export([](TDataSelectionForm& d) { SetType(d, ExportType::Pdf); });
    EXPECT_EQ(exportDialogs.back().proposed, exportAnswer);
}

TEST_F(ExportButtonTest, TheDataFileAndOtherStudyFilesAreNeverExportedOver) {
    const QString data = dir.filePath("count.cvd");
    ASSERT_TRUE(QFile::copy(data, dir.filePath("other.cvd")));
    ASSERT_TRUE(QFile::link(data, dir.filePath("alias.csv")));
    const QByteArray dataBytes = ReadAll(data);
    const QByteArray otherBytes = ReadAll(dir.filePath("other.cvd"));
    struct Case {
        const char* target;
        ExportType type;
        const char* reason;
    };
    const Case cases[] = {
        {"count.cvd", ExportType::CsvStandard, "being read"},
        {"count.cvd", ExportType::Pdf, "being read"},
        {"alias.csv", ExportType::Utdf, "being read"},
        {"alias.csv", ExportType::Pdf, "being read"},
        {"other.cvd", ExportType::CsvTimestamps, "is a study data file"},
        {"other.cvd", ExportType::Pdf, "is a study data file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + ExportTypeText(c.type).toStdString());
        messages.shown.clear();
        messages.answers = {QMessageBox::Yes};  // an overwrite question would be answered Yes
        exportAnswer = dir.filePath(QString::fromLatin1(c.target));
        Export([&](TDataSelectionForm& d) { SetType(d, c.type); });
        // One error, no overwrite question: the file is never offered for replacing.
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "Export error!");
        EXPECT_TRUE(messages.shown[0].text.startsWith("Cannot write " + exportAnswer))
            << messages.shown[0].text.toStdString();
        EXPECT_TRUE(messages.shown[0].text.contains(QString::fromLatin1(c.reason)))
            << messages.shown[0].text.toStdString();
        EXPECT_EQ(ReadAll(data), dataBytes);
        EXPECT_EQ(ReadAll(dir.filePath("other.cvd")), otherBytes);
    }
}

TEST_F(ExportButtonTest, RefusedIntervalKeepsTheDialogOpenAndWritesNothing) {
    exportAnswer = dir.filePath("data/x.csv");
    Export([&](TDataSelectionForm& d) {
        SetType(d, ExportType::CsvStandard);
        Child<QLineEdit>(d, "EditReportInterval")->setText("0");
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "The interval \"0\" is not a whole number of minutes from 1 to 1440.");
    EXPECT_TRUE(dialogStayedOpen);
    EXPECT_TRUE(exportDialogs.empty());
    EXPECT_FALSE(QFile::exists(exportAnswer));
}

TEST_F(ExportButtonTest, FileThatCannotBeWrittenIsReported) {
    exportAnswer = dir.filePath("no/such/folder/x.csv");
    Export([](TDataSelectionForm& d) { SetType(d, ExportType::CsvVariation1); });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], ExportFileErrorMessage());
}

// Pictures of the dialog in export mode (standard CSV and UTDF) and in print mode.
TEST_F(DataSelectionFormTest, Screenshots) {
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const Decoded d = Decode(testing::TwoStudyScript(), "1234");
    form.PrepareDataSelection(d.Source(), SelectionMode::Export, 0);
    Combo("ComboBoxExportType")->setCurrentIndex(0);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.grab().save(folder + "/data_selection_export.png"));
    Combo("ComboBoxExportType")->setCurrentIndex(4);
    QApplication::processEvents();
    EXPECT_TRUE(form.grab().save(folder + "/data_selection_utdf.png"));
    form.hide();
    form.PrepareDataSelection(d.Source(), SelectionMode::Print, 0);
    form.show();
    QApplication::processEvents();
    const QImage picture = form.grab().toImage();
    EXPECT_EQ(picture.width(), form.DesignedWidth());
    EXPECT_TRUE(picture.save(folder + "/data_selection_print.png"));
}

// ---------------------------------------------------------------------------------------------
// The Print button

TEST_F(ExportButtonTest, PrintShowsThePreviewOfTheReportPages) {
    int previewPages = -1;
    QString previewTitle;
    form->SetPreviewRunner([&](QPrintPreviewDialog& preview) {
        preview.show();
        auto* widget = preview.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(widget, nullptr);
        widget->updatePreview();
        previewPages = widget->pageCount();
        previewTitle = preview.windowTitle();
        preview.close();
    });
    // Cancel: no preview.
    testing::WhenDialogShown<TDataSelectionForm>(
        [](TDataSelectionForm* d) { QTest::mouseClick(Child<QPushButton>(*d, "ButtonCancel"), Qt::LeftButton); });
    QTest::mouseClick(Child<QPushButton>(*form, "ButtonPrint"), Qt::LeftButton);
    EXPECT_EQ(previewPages, -1);

    testing::WhenDialogShown<TDataSelectionForm>([](TDataSelectionForm* d) {
        EXPECT_EQ(Child<QLabel>(*d, "LabelColumns")->text(), "Columns to print");
        EXPECT_TRUE(Child<QGroupBox>(*d, "GroupBoxReportOptions")->isVisible());
        Child<QCheckBox>(*d, "CheckBoxOnePage")->setChecked(false);
        QTest::mouseClick(Child<QPushButton>(*d, "ButtonContinue"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(*form, "ButtonPrint"), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    // The sample study's tables (vehicles, pedestrians, ...) each start a sheet.
    EXPECT_GE(previewPages, 2);
    EXPECT_EQ(previewTitle, "Print Preview");
}

}  // namespace
}  // namespace corvanta

#endif  // CORVANTA_HAVE_SIM
