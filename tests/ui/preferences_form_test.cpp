// The preferences dialog driven as a user would: its controls filled from the settings, the raw
// data folder that follows the data folder, the raw data check box, the two folder choosers, the
// layout list, "Edit Button Configurations" through a fake editor, the update group, the refusal
// of a video interval that does not fit; then through the main window: saved values in force at
// once and after a restart, Cancel, the default layout read again, "Check for Updates" starting
// the updater; and pictures of the dialog.

#include "preferences_form.h"
#include "layout_editing.h"
#include "main_form.h"
#include "process_data_form.h"
#include "quadrelite_graphic_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"
#include "update_launch.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace corvanta {
namespace {

using testing::Child;
using testing::RunPreferences;
using testing::WaitUntil;

// Writes a layout whose first button carries `firstButtonName`.
void WriteLayout(const QString& buttonsDir, const QString& name, const QString& firstButtonName) {
    auto table = std::make_unique<ButtonTable>();
    BuildFallbackTable(*table, DefaultLegacyButtons(true));
    SetButtonName(table->buttons[0][0], firstButtonName);
    ASSERT_TRUE(QDir().mkpath(buttonsDir));
    ASSERT_EQ(SaveButtonTable(*table, LayoutPath(buttonsDir, name)).code(), StatusCode::kOk);
}

QStringList Entries(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    return entries;
}

// ---------------------------------------------------------------------------------------------
// The dialog on its own

class PreferencesFormTest : public ::testing::Test {
protected:
    PreferencesFormTest() {
        settings.DataDir = dir.filePath("Counts");
        settings.RawDataDir = dir.filePath("Archive/raw");
        settings.ButtonsDir = dir.filePath("buttons");
        settings.CompanyName = "Stelvora Traffic";
        settings.ReportTitle = "Evening Peak";
        settings.DataTypeName = {"Cars", "Walkers", "Cyclists", "Misc"};
        settings.Measure = 1;
        settings.VideoInterval = 20;
        settings.AlternatePortScanning = true;
        settings.AutoUpdate = false;
        settings.AssocCVD = false;
        settings.DefaultButtonTable = "b";
        programFile = dir.filePath("bin/corvanta");
        QDir().mkpath(dir.filePath("bin"));
        form.SetMessageFunction(messages.Function());
        form.SetFolderChooser([this](QWidget* parent, const QString& title, const QString& start) {
            chooserCalls.push_back({parent, title, start});
            return chosenFolder;
        });
    }

    QLineEdit* Edit(const char* name) { return Child<QLineEdit>(&form, name); }
    QPushButton* Button(const char* name) { return Child<QPushButton>(&form, name); }
    QCheckBox* Check(const char* name) { return Child<QCheckBox>(&form, name); }

    struct ChooserCall {
        QWidget* parent;
        QString title;
        QString start;
    };

    QTemporaryDir dir;
    Settings settings;
    QString programFile;
    TPreferencesForm form;
    testing::MessageRecorder messages;
    std::vector<ChooserCall> chooserCalls;
    QString chosenFolder;
};

TEST_F(PreferencesFormTest, EveryControlShowsItsSetting) {
    form.Prepare(settings, programFile);
    EXPECT_EQ(form.windowTitle(), "Preferences");
    EXPECT_EQ(Edit("EditCompanyName")->text(), "Stelvora Traffic");
    EXPECT_EQ(Edit("EditDataDir")->text(), QDir::toNativeSeparators(settings.DataDir));
    EXPECT_EQ(Edit("EditRawDataDir")->text(), QDir::toNativeSeparators(settings.RawDataDir))
        << "the stored raw data folder replaces the one proposed for the data folder";
    EXPECT_EQ(Child<QComboBox>(&form, "ComboBoxEnglishMetric")->currentText(), "Metric");
    EXPECT_EQ(Edit("EditVideoInterval")->text(), "20");
    EXPECT_EQ(Edit("EditVideoInterval")->toolTip(), "This is only used if you do counts from video.");
    EXPECT_TRUE(Check("CheckBoxRawData")->isChecked());
    EXPECT_FALSE(Check("CheckBoxAutoUpdate")->isChecked());
    EXPECT_TRUE(Check("CheckBoxAlternatePortScanning")->isChecked());
    EXPECT_EQ(Edit("EditReportTitle")->text(), "Evening Peak");
    EXPECT_EQ(Edit("EditDataType1")->text(), "Cars");
    EXPECT_EQ(Edit("EditDataType4")->text(), "Misc");
    EXPECT_EQ(Child<QGroupBox>(&form, "GroupBoxUpdates")->title(), " Corvanta Updates ");
    EXPECT_EQ(Child<QGroupBox>(&form, "GroupBoxDataTypeNames")->title(), " Data Type Names ");
    EXPECT_TRUE(Child<QLabel>(&form, "LabelRawDataText")->text().startsWith("Downloads with multiple studies split"));
    // Untouched, the dialog gives back exactly what it was shown.
    EXPECT_EQ(form.Fields(), PreferencesFromSettings(settings));

    // A second showing with raw data switched back on keeps the stored raw data folder, whatever
    // state the check box was left in.
    settings.SaveRawData = false;
    form.Prepare(settings, programFile);
    EXPECT_FALSE(Check("CheckBoxRawData")->isChecked());
    settings.SaveRawData = true;
    form.Prepare(settings, programFile);
    EXPECT_TRUE(Check("CheckBoxRawData")->isChecked());
    EXPECT_EQ(Edit("EditRawDataDir")->text(), QDir::toNativeSeparators(settings.RawDataDir));
}

TEST_F(PreferencesFormTest, RawDataFolderFollowsTheDataFolder) {
    form.Prepare(settings, programFile);
    QLineEdit* data = Edit("EditDataDir");
    QLineEdit* raw = Edit("EditRawDataDir");

    // Typing.
    data->clear();
    QTest::keyClicks(data, "/srv/tmc");
    EXPECT_EQ(raw->text(), QDir::toNativeSeparators("/srv/tmc/raw_data"));

    // Browse: the chooser starts at the current text; a chosen folder becomes the data folder and
    // its raw_data the raw data folder.
    chosenFolder = dir.filePath("Chosen");
    Button("ButtonBrowse")->click();
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_EQ(chooserCalls[0].title, "Select the directory where you want to save data files");
    EXPECT_EQ(chooserCalls[0].start, QDir::toNativeSeparators("/srv/tmc"));
    EXPECT_EQ(chooserCalls[0].parent, &form);
    EXPECT_EQ(data->text(), QDir::toNativeSeparators(chosenFolder));
    EXPECT_EQ(raw->text(), QDir::toNativeSeparators(chosenFolder + "/raw_data"));

    // Raw data Browse changes only the raw data folder.
    chosenFolder = dir.filePath("Raw elsewhere");
    Button("ButtonRawDataDirBrowse")->click();
    ASSERT_EQ(chooserCalls.size(), 2u);
    EXPECT_EQ(chooserCalls[1].title, "Select the directory where you want to save raw data files");
    EXPECT_EQ(chooserCalls[1].start, QDir::toNativeSeparators(dir.filePath("Chosen/raw_data")));
    EXPECT_EQ(raw->text(), QDir::toNativeSeparators(chosenFolder));
    EXPECT_EQ(data->text(), QDir::toNativeSeparators(dir.filePath("Chosen")));

    // A cancelled chooser changes nothing.
    chosenFolder.clear();
    Button("ButtonBrowse")->click();
    Button("ButtonRawDataDirBrowse")->click();
    EXPECT_EQ(data->text(), QDir::toNativeSeparators(dir.filePath("Chosen")));
    EXPECT_EQ(raw->text(), QDir::toNativeSeparators(dir.filePath("Raw elsewhere")));
}

TEST_F(PreferencesFormTest, RawDataCheckBoxEnablesItsFolder) {
    form.Prepare(settings, programFile);
    QCheckBox* check = Check("CheckBoxRawData");
    QLineEdit* raw = Edit("EditRawDataDir");
    QWidget* controls[] = {Child<QLabel>(&form, "LabelRawDataDir"), raw, Button("ButtonRawDataDirBrowse")};

    check->click();
    EXPECT_FALSE(check->isChecked());
    for (QWidget* control : controls) EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(raw->palette().color(QPalette::Base), form.palette().color(QPalette::Button));
    EXPECT_EQ(raw->text(), QDir::toNativeSeparators(settings.RawDataDir)) << "unchecking keeps the folder";
    EXPECT_FALSE(form.Fields().saveRawData);

    check->click();
    EXPECT_TRUE(check->isChecked());
    for (QWidget* control : controls) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(raw->palette().color(QPalette::Base), form.palette().color(QPalette::Base));
    // Checking copies the data folder as it stands, without "raw_data".
    EXPECT_EQ(raw->text(), Edit("EditDataDir")->text());
}

TEST_F(PreferencesFormTest, UpdateGroupOnlyWithAnUpdaterBesideTheProgram) {
    struct Case {
        const char* what;
        QString updater;  // empty: none
    };
    const Case cases[] = {
        {"none", {}},
        {"current", updater::CurrentUpdaterPath(programFile)},
        {"older", updater::OlderUpdaterPath(programFile)},
    };
    for (const Case& c : cases) {
        QFile::remove(updater::CurrentUpdaterPath(programFile));
        QFile::remove(updater::OlderUpdaterPath(programFile));
        if (!c.updater.isEmpty()) {
            QFile file(c.updater);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        form.Prepare(settings, programFile);
        form.FormShow();
        EXPECT_EQ(Child<QGroupBox>(&form, "GroupBoxUpdates")->isHidden(), c.updater.isEmpty()) << c.what;
    }
}

TEST_F(PreferencesFormTest, LayoutListAndTheRememberedLayout) {
    for (const char* name : {"c", "A", "b"}) WriteLayout(settings.ButtonsDir, name, "Right");
    QComboBox* combo = Child<QComboBox>(&form, "ComboBoxButtonLayout");

    form.Prepare(settings, programFile);
    form.FormShow();
    EXPECT_EQ(Entries(combo), QStringList({"A", "b", "c"}));
    EXPECT_EQ(combo->currentText(), "b");

    // Picking an entry remembers it.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), "c");
    EXPECT_EQ(form.RememberedLayout(), "c");
    EXPECT_EQ(form.Fields().defaultButtonTable, "c");
}

// The list shows the layout the settings name, and no other in its place, also when its file is
// missing or cannot be read (downloads then keep the layout read before): Save stores what is shown.
TEST_F(PreferencesFormTest, TheChosenEntryIsAlwaysTheStoredDefaultLayout) {
    struct Case {
        const char* what;
        QStringList files;    // readable layout files
        QStringList broken;   // files that are no layout
        QString stored;       // DefaultButtonTable
        QStringList entries;  // the list as shown
        QString shown;        // the entry chosen
    };
    const Case cases[] = {
        {"listed", {"c", "A", "b"}, {}, "b", {"A", "b", "c"}, "b"},
        {"missing",
         {"4-leg with heavy"},
         {},
         "default",
         {"default (not found)", "4-leg with heavy"},
         "default (not found)"},
        {"no layouts at all", {}, {}, "gone", {"gone (not found)"}, "gone (not found)"},
        {"not a layout",
         {"good"},
         {"broken"},
         "broken",
         {"broken (cannot be read)", "good"},
         "broken (cannot be read)"},
    };
    QComboBox* combo = Child<QComboBox>(&form, "ComboBoxButtonLayout");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.ButtonsDir = dir.filePath(QStringLiteral("buttons-%1").arg(c.what));
        QDir().mkpath(settings.ButtonsDir);
        for (const QString& name : c.files) WriteLayout(settings.ButtonsDir, name, "Right");
        for (const QString& name : c.broken) {
            QFile file(LayoutPath(settings.ButtonsDir, name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a layout");
        }
        settings.DefaultButtonTable = c.stored;
        form.Prepare(settings, programFile);
        form.FormShow();
        EXPECT_EQ(Entries(combo), c.entries);
        EXPECT_EQ(combo->currentText(), c.shown);
        // Untouched, Save stores the name shown.
        EXPECT_EQ(form.Fields().defaultButtonTable, c.stored);
        EXPECT_EQ(form.Fields(), PreferencesFromSettings(settings));
        // Another entry picked and the first one picked back: the stored name again.
        if (combo->count() > 1) {
            const int other = combo->currentIndex() == 0 ? 1 : 0;
            combo->setCurrentIndex(other);
            emit combo->activated(other);
            EXPECT_EQ(form.Fields().defaultButtonTable,
                      c.files.contains(combo->currentText()) ? combo->currentText() : c.stored);
            const int back = combo->findText(c.shown);
            combo->setCurrentIndex(back);
            emit combo->activated(back);
            EXPECT_EQ(form.Fields().defaultButtonTable, c.stored);
        }
    }
}

TEST_F(PreferencesFormTest, EditButtonConfigurationsCallsTheEditorAndListsTheLayoutsAgain) {
    WriteLayout(settings.ButtonsDir, "b", "Right");
    WriteLayout(settings.ButtonsDir, "default", "Right");
    QPushButton* edit = Button("ButtonEditButtonNames");
    EXPECT_FALSE(edit->isEnabled()) << "no editor yet";

    struct Call {
        QWidget* parent;
        DataTypeNames names;
    };
    std::vector<Call> calls;
    form.SetEditLayoutsFunction([&](QWidget* parent, const DataTypeNames& names) {
        calls.push_back({parent, names});
        // The editor saves a new layout and deletes the remembered one.
        WriteLayout(settings.ButtonsDir, "zeta", "Left");
        EXPECT_TRUE(DeleteLayout(settings.ButtonsDir, "b").ok());
    });
    EXPECT_TRUE(edit->isEnabled());

    form.Prepare(settings, programFile);
    form.FormShow();
    // The names as typed, not yet saved, without blanks around them.
    Edit("EditDataType1")->setText("  Autos ");
    Edit("EditDataType3")->setText("Bikes\t");
    edit->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].parent, &form);
    EXPECT_EQ(calls[0].names, (DataTypeNames{"Autos", "Walkers", "Bikes", "Misc"}));

    QComboBox* combo = Child<QComboBox>(&form, "ComboBoxButtonLayout");
    // The remembered layout is gone: it is still the one shown (and stored), marked so.
    EXPECT_EQ(Entries(combo), QStringList({"b (not found)", "default", "zeta"}));
    EXPECT_EQ(combo->currentText(), "b (not found)");
    EXPECT_EQ(form.RememberedLayout(), "b") << "unchanged until the user picks another entry";

    form.SetEditLayoutsFunction({});
    EXPECT_FALSE(edit->isEnabled());
}

TEST_F(PreferencesFormTest, VideoIntervalThatDoesNotFitIsRefused) {
    for (const char* typed : {"256", "1000", "abc", "", "-5", "7.5"}) {
        form.Prepare(settings, programFile);
        form.setResult(QDialog::Rejected);
        messages.shown.clear();
        Edit("EditVideoInterval")->setText(QString::fromUtf8(typed));
        Button("ButtonSave")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected) << typed;
        ASSERT_EQ(messages.shown.size(), 1u) << typed;
        EXPECT_EQ(messages.shown[0].title, "Default Video Interval");
        EXPECT_TRUE(messages.shown[0].text.startsWith(
            "The default video interval must be a whole number of minutes from 0 to 255"))
            << messages.shown[0].text.toStdString();
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);

        // Check for Updates is refused alike and requests nothing.
        Button("ButtonUpdateCheck")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected) << typed;
        EXPECT_FALSE(form.UpdateRequested()) << typed;
    }

    for (const char* typed : {"0", "255", " 30 "}) {
        form.Prepare(settings, programFile);
        form.setResult(QDialog::Rejected);
        messages.shown.clear();
        Edit("EditVideoInterval")->setText(QString::fromUtf8(typed));
        Button("ButtonSave")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted) << typed;
        EXPECT_TRUE(messages.shown.empty()) << typed;
        EXPECT_FALSE(form.UpdateRequested());
    }
}

TEST_F(PreferencesFormTest, PeakPeriodsThatDoNotReadAreRefused) {
    form.Prepare(settings, programFile);
    EXPECT_EQ(Edit("EditPeakPeriods")->text(), "AM=06:00-10:00,Midday=10:00-15:00,PM=15:00-19:00");
    for (const char* typed : {"", "AM=10:00-06:00", "AM=06:00-10:00,PM=09:00-12:00", "AM 06:00-10:00"}) {
        form.Prepare(settings, programFile);
        form.setResult(QDialog::Rejected);
        messages.shown.clear();
        form.SetPeakPeriods(QString::fromUtf8(typed));
        Button("ButtonSave")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected) << typed;
        ASSERT_EQ(messages.shown.size(), 1u) << typed;
        EXPECT_EQ(messages.shown[0].title, "Peak Periods");
        EXPECT_FALSE(messages.shown[0].text.isEmpty());
    }
    form.Prepare(settings, programFile);
    form.setResult(QDialog::Rejected);
    messages.shown.clear();
    form.SetPeakPeriods(" AM = 7:00-9:00 , PM=16:00-18:00");
    Button("ButtonSave")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(form.PeakPeriods(), "AM=07:00-09:00,PM=16:00-18:00");
}

TEST_F(PreferencesFormTest, CheckForUpdatesSavesAndRequestsTheUpdate) {
    form.Prepare(settings, programFile);
    form.setResult(QDialog::Rejected);
    Button("ButtonUpdateCheck")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.UpdateRequested());
    // A new showing starts without the request.
    form.Prepare(settings, programFile);
    EXPECT_FALSE(form.UpdateRequested());
}

TEST_F(PreferencesFormTest, Pictures) {
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"default", "Main St video", "Downtown 14 button"})
        WriteLayout(settings.ButtonsDir, name, "Right");
    settings.DefaultButtonTable = "default";
    QFile updaterFile(updater::CurrentUpdaterPath(programFile));
    ASSERT_TRUE(updaterFile.open(QIODevice::WriteOnly));
    updaterFile.close();
    form.SetEditLayoutsFunction([](QWidget*, const DataTypeNames&) {});

    form.Prepare(settings, programFile);
    form.show();
    QApplication::processEvents();
    const QImage image = form.grab().toImage();
    ASSERT_TRUE(image.save(folder + "/preferences.png"));
    // Everything fits: no control is squeezed below what it asks for.
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->objectName().isEmpty()) continue;
        EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << widget->objectName().toStdString();
    }

    Check("CheckBoxRawData")->click();
    QApplication::processEvents();
    ASSERT_TRUE(form.grab().save(folder + "/preferences_no_raw_data.png"));
    form.hide();
}

// ---------------------------------------------------------------------------------------------
// Through the main window

class MainPreferencesTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainForm> StartForm() {
        TMainForm::Options options;
        options.programVersion = QStringLiteral("2.8.0.22");
        options.location = testing::TempLocation(dir);
        options.enumeratePorts = [] { return QStringList{}; };
        auto form = std::make_unique<TMainForm>(std::move(options));
        form->SetAskFunction(questions.Function());
        form->PreferencesForm()->SetMessageFunction(messages.Function());
        form->show();
        EXPECT_TRUE(WaitUntil([&] { return !form->StatusPanelText().isEmpty(); }, 5000));
        return form;
    }

    QVariant Stored(const QString& key) {
        QSettings ini(testing::TempLocation(dir).iniPath, QSettings::IniFormat);
        return ini.value(key);
    }

    QTemporaryDir dir;
    testing::QuestionRecorder questions;
    testing::MessageRecorder messages;
};

TEST_F(MainPreferencesTest, SavedPreferencesTakeEffectAtOnceAndAfterARestart) {
    auto form = StartForm();
    const QString buttonsDir = form->CurrentSettings().ButtonsDir;
    WriteLayout(buttonsDir, "default", "Right");
    WriteLayout(buttonsDir, "survey", "Survey Right");
    const QString newData = dir.filePath("Counts 2026");
    // Where the open dialog starts.
    QStringList openStarts;
    FileDialogs dialogs;
    dialogs.openStudyFile = [&](QWidget*, const QString& start) {
        openStarts << start;
        return QString();
    };
    form->ProcessDataForm()->SetFileDialogs(dialogs);
    form->ButtonOpenFileClick();

    RunPreferences(*form, [&](TPreferencesForm* dialog) {
        EXPECT_FALSE(form->DropsEnabled()) << "no drops while the dialog is open";
        Child<QLineEdit>(dialog, "EditCompanyName")->setText("Stelvora Traffic");
        Child<QLineEdit>(dialog, "EditDataDir")->setText(QDir::toNativeSeparators(newData));  // raw folder untouched
        Child<QComboBox>(dialog, "ComboBoxEnglishMetric")->setCurrentIndex(1);
        QComboBox* layouts = Child<QComboBox>(dialog, "ComboBoxButtonLayout");
        EXPECT_EQ(Entries(layouts), QStringList({"default", "survey"}));
        layouts->setFocus();
        QTest::keyClick(layouts, Qt::Key_Down);
        Child<QLineEdit>(dialog, "EditVideoInterval")->setText("30");
        Child<QCheckBox>(dialog, "CheckBoxAlternatePortScanning")->click();
        Child<QLineEdit>(dialog, "EditReportTitle")->setText("Evening Peak");
        Child<QLineEdit>(dialog, "EditDataType1")->setText("Cars");
        Child<QLineEdit>(dialog, "EditDataType2")->setText("Walkers");
        Child<QLineEdit>(dialog, "EditDataType3")->setText("Cyclists");
        Child<QLineEdit>(dialog, "EditDataType4")->setText(" Misc ");
        Child<QPushButton>(dialog, "ButtonSave")->click();
    });

    auto check = [&](const Settings& s, const char* when) {
        EXPECT_EQ(s.CompanyName, "Stelvora Traffic") << when;
        EXPECT_EQ(s.DataDir, newData) << when;
        EXPECT_EQ(s.RawDataDir, newData + "/raw_data") << when;
        EXPECT_EQ(s.Measure, 1) << when;
        EXPECT_EQ(s.DefaultButtonTable, "survey") << when;
        EXPECT_EQ(s.VideoInterval, 30) << when;
        EXPECT_TRUE(s.AlternatePortScanning) << when;
        EXPECT_EQ(s.ReportTitle, "Evening Peak") << when;
        EXPECT_EQ(s.DataTypeName, (DataTypeNames{"Cars", "Walkers", "Cyclists", "Misc"})) << when;
    };
    // At once: the settings the data summary window and the dialogs read, and the default layout.
    check(form->CurrentSettings(), "at once");
    EXPECT_EQ(ButtonName(form->DefaultButtonTable().buttons[0][0]), "Survey Right");
    EXPECT_TRUE(QFileInfo(newData + "/raw_data").isDir());
    EXPECT_TRUE(form->DropsEnabled());
    EXPECT_TRUE(messages.shown.empty());
    // The open dialog follows the new data folder.
    form->ButtonOpenFileClick();
    ASSERT_EQ(openStarts.size(), 2);
    EXPECT_EQ(openStarts[0], form->CurrentSettings().DefaultDataDir);
    EXPECT_EQ(openStarts[1], newData);

    form.reset();
    auto again = StartForm();
    check(again->CurrentSettings(), "after a restart");
    EXPECT_EQ(ButtonName(again->DefaultButtonTable().buttons[0][0]), "Survey Right");
}

TEST_F(MainPreferencesTest, CancelChangesNoSettingButTheDefaultLayoutIsReadAgain) {
    auto form = StartForm();
    const QString buttonsDir = form->CurrentSettings().ButtonsDir;
    WriteLayout(buttonsDir, "default", "Right");
    // The editor changes the default layout and is then left; the dialog is cancelled.
    form->PreferencesForm()->SetEditLayoutsFunction(
        [&](QWidget*, const DataTypeNames&) { WriteLayout(buttonsDir, "default", "Edited Right"); });
    const Settings before = form->CurrentSettings();

    RunPreferences(*form, [&](TPreferencesForm* dialog) {
        Child<QLineEdit>(dialog, "EditCompanyName")->setText("Not kept");
        // A video interval that does not fit is refused while the dialog stays open.
        Child<QLineEdit>(dialog, "EditVideoInterval")->setText("300");
        Child<QPushButton>(dialog, "ButtonSave")->click();
        EXPECT_TRUE(dialog->isVisible());
        Child<QPushButton>(dialog, "ButtonEditButtonNames")->click();
        Child<QPushButton>(dialog, "ButtonCancel")->click();
    });

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Default Video Interval");
    EXPECT_EQ(form->CurrentSettings().CompanyName, before.CompanyName);
    EXPECT_EQ(form->CurrentSettings().VideoInterval, 15);
    EXPECT_FALSE(Stored("CompanyName").isValid()) << "nothing written";
    EXPECT_FALSE(Stored("VideoInterval").isValid());
    EXPECT_EQ(ButtonName(form->DefaultButtonTable().buttons[0][0]), "Edited Right");

    // A default layout that can no longer be read leaves the table as it was.
    ASSERT_TRUE(QFile::remove(LayoutPath(buttonsDir, "default")));
    RunPreferences(*form, [](TPreferencesForm* dialog) { Child<QPushButton>(dialog, "ButtonSave")->click(); });
    EXPECT_EQ(ButtonName(form->DefaultButtonTable().buttons[0][0]), "Edited Right");
}

TEST_F(MainPreferencesTest, TheDialogShowsTheDefaultLayoutTheNextDownloadUses) {
    auto form = StartForm();
    const QString buttonsDir = form->CurrentSettings().ButtonsDir;
    // The stored default ("default") has no file; another layout does.
    QFile::remove(LayoutPath(buttonsDir, "default"));
    WriteLayout(buttonsDir, "4-leg with heavy", "Heavy Right");
    const QString inForce = ButtonName(form->DefaultButtonTable().buttons[0][0]);
    ASSERT_NE(inForce, "Heavy Right");

    RunPreferences(*form, [&](TPreferencesForm* dialog) {
        QComboBox* layouts = Child<QComboBox>(dialog, "ComboBoxButtonLayout");
        EXPECT_EQ(layouts->currentText(), "default (not found)");
        Child<QPushButton>(dialog, "ButtonSave")->click();
    });
    EXPECT_EQ(form->CurrentSettings().DefaultButtonTable, "default");
    EXPECT_EQ(Stored("DefaultButtonTable").toString(), "default");
    EXPECT_EQ(ButtonName(form->DefaultButtonTable().buttons[0][0]), inForce);

    // Picking the layout that is there makes it the default, stored and in force.
    RunPreferences(*form, [&](TPreferencesForm* dialog) {
        QComboBox* layouts = Child<QComboBox>(dialog, "ComboBoxButtonLayout");
        layouts->setFocus();
        QTest::keyClick(layouts, Qt::Key_Down);
        EXPECT_EQ(layouts->currentText(), "4-leg with heavy");
        Child<QPushButton>(dialog, "ButtonSave")->click();
    });
    EXPECT_EQ(Stored("DefaultButtonTable").toString(), "4-leg with heavy");
    EXPECT_EQ(ButtonName(form->DefaultButtonTable().buttons[0][0]), "Heavy Right");
}

#ifndef Q_OS_WIN
TEST_F(MainPreferencesTest, EditButtonConfigurationsOpensTheEditorAndItsSavedLayoutIsTheNewDefault) {
    auto form = StartForm();
    const QString buttonsDir = form->CurrentSettings().ButtonsDir;
    WriteLayout(buttonsDir, "default", "Right");

    bool editorShown = false;
    RunPreferences(*form, [&](TPreferencesForm* dialog) {
        testing::WhenDialogShown<TQuadreliteGraphicForm>([&](TQuadreliteGraphicForm* editor) {
            editorShown = true;
            EXPECT_EQ(editor->windowTitle(), "Button Layouts");
            Child<QTableWidget>(editor, "AdvStringGridButtonNames")->item(0, kColumnName)->setText("Right Turn");
            QTest::mouseClick(Child<QPushButton>(editor, "ButtonSave"), Qt::LeftButton);
        });
        Child<QPushButton>(dialog, "ButtonEditButtonNames")->click();
        Child<QPushButton>(dialog, "ButtonSave")->click();
    });

    EXPECT_TRUE(editorShown);
    EXPECT_EQ(ButtonName(form->DefaultButtonTable().buttons[0][0]), "Right Turn");
}

TEST_F(MainPreferencesTest, CheckForUpdatesSavesThenStartsTheUpdaterAndEnds) {
    auto form = StartForm();
    // An updater that writes down the arguments it was given.
    const QString updaterPath = updater::CurrentUpdaterPath(testing::TempLocation(dir).programFile);
    const QString argumentsFile = dir.filePath("updater arguments.txt");
    {
        QFile script(updaterPath);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argumentsFile + "'\n").toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }

    RunPreferences(*form, [](TPreferencesForm* dialog) {
        EXPECT_FALSE(Child<QGroupBox>(dialog, "GroupBoxUpdates")->isHidden());
        Child<QLineEdit>(dialog, "EditCompanyName")->setText("Saved first");
        Child<QPushButton>(dialog, "ButtonUpdateCheck")->click();
    });

    EXPECT_EQ(Stored("CompanyName").toString(), "Saved first");
    EXPECT_TRUE(Stored("LastChecked").isValid());
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(argumentsFile).size() > 0; }, 5000));
    QFile arguments(argumentsFile);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(arguments.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Corvanta");
    EXPECT_EQ(lines[1], "2.8.0.22");
    EXPECT_EQ(lines[2], testing::TempLocation(dir).programFile);
    EXPECT_TRUE(lines[3].endsWith("/update.txt"));
    // The program ends once back in its event loop.
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }, 5000));
}
#endif

TEST_F(MainPreferencesTest, CheckForUpdatesWithAnUpdaterThatCannotRunSaysWhyAndGoesOn) {
    auto form = StartForm();
    form->SetMessageFunction(messages.Function());
    // An updater file that is there (so the update group is shown) but cannot be run.
    const QString updaterPath = updater::CurrentUpdaterPath(testing::TempLocation(dir).programFile);
    {
        QFile file(updaterPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a program");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    RunPreferences(*form, [](TPreferencesForm* dialog) {
        Child<QLineEdit>(dialog, "EditCompanyName")->setText("Saved first");
        Child<QPushButton>(dialog, "ButtonUpdateCheck")->click();
    });

    EXPECT_EQ(Stored("CompanyName").toString(), "Saved first");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(messages.shown[0].text.contains(updaterPath)) << messages.shown[0].text.toStdString();
    // The program goes on: the window stays open and takes the next operation.
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    RunPreferences(*form, [](TPreferencesForm* dialog) { Child<QPushButton>(dialog, "ButtonSave")->click(); });
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
}  // namespace corvanta
