// The main window without a unit: caption, panels, the two questions of its timer, file drops,
// the scan without ports, and pictures of both panels.

#include "main_form.h"
#include "process_data_form.h"
#ifndef Q_OS_WIN
#include "silent_port.h"
#endif
#include "study_window_fixture.h"
#include "ui_fixture.h"
#include "unit_settings_form.h"
#include "unit_timeout_form.h"
#include "upgrade_status_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace corvanta {
namespace {

using testing::QuestionRecorder;
using testing::SampleUnit;

// Hands a drop straight to the window, as the window system does after a drag over it.
void deliver(QObject* window, QDropEvent* drop) { window->event(drop); }

class MainFormTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainForm> MakeForm(const QString& fileToOpen = {}) {
        TMainForm::Options options;
        options.programVersion = QStringLiteral("2.8.0.22");
        options.fileToOpen = fileToOpen;
        options.location = testing::TempLocation(dir);
        options.enumeratePorts = [] { return QStringList{}; };
        auto form = std::make_unique<TMainForm>(std::move(options));
        form->SetAskFunction(questions.Function());
        return form;
    }

    QTemporaryDir dir;
    QuestionRecorder questions;
};

TEST_F(MainFormTest, CaptionAndNotConnectedPanelAtStart) {
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "Corvanta v2.8.0.22  -  by Stelvora");
    EXPECT_FALSE(form->UnitPanelShown());
    EXPECT_EQ(testing::Child<QPushButton>(form.get(), "ButtonConnect")->text().remove(u'&'), "Scan for unit...");
    EXPECT_TRUE(form->DropsEnabled());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonDownloadData")->isEnabled());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonOpenFile")->isEnabled());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonPreferences")->isEnabled());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonExit")->isEnabled());

    TMainForm::Options noVersion;
    noVersion.location = testing::TempLocation(dir);
    TMainForm bare(std::move(noVersion));
    EXPECT_EQ(bare.windowTitle(), "Corvanta v  -  by Stelvora");
}

// While a unit that answered is being read, the not-connected panel says so as the status bar
// does; any other state gives the panel its own headline back.
TEST_F(MainFormTest, NotConnectedPanelFollowsTheReadingOfAUnit) {
    auto form = MakeForm();
    auto* headline = testing::Child<QLabel>(form.get(), "StaticTextNotConnected");
    EXPECT_EQ(headline->text(), "No unit connected or unit timed out.");
    const struct {
        const char* status;
        const char* headline;
    } steps[] = {
        {kReadingInfoText, "A unit answered.  Reading its device info..."},
        {kInfoErrorText, "No unit connected or unit timed out."},
        {kReadingInfoText, "A unit answered.  Reading its device info..."},
        {kNotConnectedText, "No unit connected or unit timed out."},
    };
    for (const auto& step : steps) {
        form->PostStatus(QString::fromLatin1(step.status));
        EXPECT_EQ(form->StatusPanelText(), QString::fromLatin1(step.status));
        EXPECT_EQ(headline->text(), QString::fromLatin1(step.headline)) << step.status;
    }
}

TEST_F(MainFormTest, FirstShowScansAndReportsNoUnit) {
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(testing::WaitUntil([&] { return !form->StatusPanelText().isEmpty(); }, 5000));
    EXPECT_EQ(form->StatusPanelText(), "Com ports scanned... No unit connected.");
    EXPECT_EQ(form->PortPanelText(), "");
    EXPECT_EQ(form->CommThread(), nullptr);
    // The start-up load wrote the running version.
    SettingsStore store(testing::TempLocation(dir));
    Settings stored;
    store.ComputeFolders(stored);
    store.LoadMain(stored);
    EXPECT_EQ(stored.CurVersion, "2.8.0.22");
}

TEST_F(MainFormTest, UnitPanelShowsEveryField) {
    auto form = MakeForm();
    UnitHealth health;
    health.commMinutes = 42;
    form->ShowUnitPanel(SampleUnit(), 60, health);
    ASSERT_TRUE(form->UnitPanelShown());
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextModel")->text(), "Quadrelite-18");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextFirmwareVersion")->text(), "V3.08");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextUnitID")->text(), "Main St & 5th Ave");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextSerialNumber")->text(), "QL24-01873");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextMemoryUsage")->text(), "3%");
    EXPECT_EQ(testing::Child<QProgressBar>(form.get(), "ProgressBarMemory")->value(), 3);
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextUnitTime")->text(), "14:07");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextUnitDate")->text(), "03/05/15");  // Measure 0 by default
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextPCTime")->text(), "14:08");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextPCDate")->text(), "03/05/15");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextTimeout")->text(), "1 Hour");
    EXPECT_TRUE(
        testing::Child<QLabel>(form.get(), "StaticTextFirmwareVersion")->toolTip().contains("Comm Minutes: 42\r\n"));

    form->ShowUnitPanel(SampleUnit("V3.04", 14), 90, health);
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextModel")->text(), "Quadrelite      ");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextTimeout")->text(), "90 Minutes");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextFirmwareVersion")->toolTip(), "");

    form->ShowNotConnectedPanel();
    EXPECT_FALSE(form->UnitPanelShown());
}

TEST_F(MainFormTest, ResetQuestionIsAskedOnceUntilTheNotConnectedPanel) {
    auto form = MakeForm();
    UnitInfo fresh = SampleUnit();
    fresh.unitYear = 1;

    form->ShowUnitPanel(fresh, 15, {});
    form->TimerTryConnectTimer();
    ASSERT_EQ(questions.Count("Reset Unit?"), 1);
    EXPECT_EQ(questions.asked[0].text,
              "It does not appear that this unit was reset after programming.\r\n\r\nAll units should be "
              "reset before first use.\r\n\r\nResetting will erase all unit data, would you like to "
              "reset the unit now?");
    EXPECT_EQ(questions.asked[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(form->Prompts().resetDeclined);

    // The thread reads the same unit again: no new question.
    form->ShowUnitPanel(fresh, 15, {});
    form->TimerTryConnectTimer();
    form->TimerTryConnectTimer();
    EXPECT_EQ(questions.Count("Reset Unit?"), 1);

    form->ShowNotConnectedPanel();
    form->ShowUnitPanel(fresh, 15, {});
    form->TimerTryConnectTimer();
    EXPECT_EQ(questions.Count("Reset Unit?"), 2);

    UnitInfo recovery = fresh;
    std::strcpy(recovery.model, "RECOVERY");
    form->ShowNotConnectedPanel();
    form->ShowUnitPanel(recovery, 15, {});
    form->TimerTryConnectTimer();
    EXPECT_EQ(questions.Count("Reset Unit?"), 2);
}

TEST_F(MainFormTest, FirmwareOfferFollowsTheUnitsVersion) {
    struct Case {
        const char* firmware;
        int buttons;
        bool offered;
    } cases[] = {
        {"V3.06", 18, true}, {"V3.04", 18, false}, {"V3.05", 14, false}, {"V2.06", 14, true}, {"V4.00", 18, false}};
    auto form = MakeForm();
    for (const Case& c : cases) {
        questions.asked.clear();
        form->ShowNotConnectedPanel();
        form->ShowUnitPanel(SampleUnit(c.firmware, c.buttons), 15, {});
        form->TimerTryConnectTimer();
        EXPECT_EQ(questions.Count("Upgrade Unit?"), c.offered ? 1 : 0) << c.firmware;
    }

    questions.asked.clear();
    form->ShowNotConnectedPanel();
    form->ShowUnitPanel(SampleUnit("V2.06", 14), 15, {});
    form->TimerTryConnectTimer();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].text,
              "There is a newer version of firmware available for your Quadrelite unit.\r\n\r\nNote: If "
              "you perform this upgrade now you will\r\nLOSE ALL DATA currently stored in the unit."
              "\r\n\r\nThis upgrade can be performed now and should take about 30 seconds,\r\nwould you "
              "like to upgrade your unit now?");
    EXPECT_EQ(questions.asked[0].icon, QMessageBox::Warning);

    // Declined: not offered again for this unit, but again after the not-connected panel.
    questions.asked.clear();
    form->ShowNotConnectedPanel();
    form->ShowUnitPanel(SampleUnit("V3.06"), 15, {});
    form->TimerTryConnectTimer();
    form->ShowUnitPanel(SampleUnit("V3.06"), 15, {});
    form->TimerTryConnectTimer();
    EXPECT_EQ(questions.Count("Upgrade Unit?"), 1);
    EXPECT_TRUE(form->Prompts().upgradeDeclined);
    form->ShowNotConnectedPanel();
    form->ShowUnitPanel(SampleUnit("V3.06"), 15, {});
    form->TimerTryConnectTimer();
    EXPECT_EQ(questions.Count("Upgrade Unit?"), 2);
}

TEST_F(MainFormTest, ResetQuestionComesBeforeTheOfferAndOneQuestionPerTick) {
    auto form = MakeForm();
    UnitInfo both = SampleUnit("V3.06");
    both.unitYear = 1;
    form->ShowUnitPanel(both, 15, {});
    form->TimerTryConnectTimer();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].title, "Reset Unit?");
    form->TimerTryConnectTimer();
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[1].title, "Upgrade Unit?");
}

TEST_F(MainFormTest, OfferWithdrawnWhileAskedSendsNothing) {
    auto form = MakeForm();
    form->ShowUnitPanel(SampleUnit("V3.06"), 15, {});
    questions.answers = {QMessageBox::Yes};
    // The unit goes away while the question is on screen.
    questions.whileAsking = [&] { form->ShowNotConnectedPanel(); };
    form->TimerTryConnectTimer();
    EXPECT_EQ(questions.Count("Upgrade Unit?"), 1);
    EXPECT_FALSE(form->Prompts().upgradeOfferPending);
    EXPECT_FALSE(form->Prompts().upgradePromptShowing);
    EXPECT_FALSE(form->Prompts().upgradeDeclined);
}

TEST_F(MainFormTest, QuestionsUseARealMessageBox) {
    TMainForm::Options options;
    options.location = testing::TempLocation(dir);
    options.enumeratePorts = [] { return QStringList{}; };
    TMainForm form(std::move(options));  // with its own message boxes
    UnitInfo fresh = SampleUnit();
    fresh.unitYear = 1;
    form.ShowUnitPanel(fresh, 15, {});

    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    testing::WhenDialogShown<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::No)->click();
    });
    form.TimerTryConnectTimer();
    EXPECT_EQ(title.toStdString(), "Reset Unit?");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(form.Prompts().resetDeclined);
}

TEST_F(MainFormTest, ChangeTimeoutWithoutAUnitDoesNothing) {
    auto form = MakeForm();
    form->ButtonChangeTimeoutClick();
    EXPECT_FALSE(form->UnitTimeoutForm()->isVisible());
    EXPECT_TRUE(form->DropsEnabled());
}

TEST_F(MainFormTest, ResetNeedsConfirmation) {
    auto form = MakeForm();
    form->ButtonResetUnitClick();  // answered No
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].title, "Reset Unit?");
    EXPECT_EQ(questions.asked[0].text,
              "WARNING:  If you continue, you will lose all data stored in the unit!\r\n\r\nAre you sure "
              "you want to reset the unit now?");
    EXPECT_EQ(questions.asked[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(form->StatusPanelText(), "");  // nothing was scanned
}

TEST_F(MainFormTest, DroppedFileIsKeptAsTheFileToOpen) {
    auto form = MakeForm();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/data/counts/Main St.cvd"), QUrl::fromLocalFile("/data/b.cvd")});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    deliver(form.get(), &drop);
    EXPECT_EQ(form->FileToOpen(), "/data/counts/Main St.cvd");

    QMimeData web;
    web.setUrls({QUrl("https://example.com/a.cvd")});
    QDropEvent webDrop(QPointF(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    deliver(form.get(), &webDrop);
    EXPECT_EQ(form->FileToOpen(), "/data/counts/Main St.cvd");
}

TEST_F(MainFormTest, FileOnTheCommandLineRefusesDrops) {
    auto form = MakeForm("/data/named.cvd");
    EXPECT_FALSE(form->DropsEnabled());
    EXPECT_EQ(form->FileToOpen(), "/data/named.cvd");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/data/dropped.cvd")});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    deliver(form.get(), &drop);
    EXPECT_EQ(form->FileToOpen(), "/data/named.cvd");
}

TEST_F(MainFormTest, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    auto form = MakeForm();
    std::vector<std::pair<QWidget*, StudyMessage>> shown;
    form->SetMessageFunction([&](QWidget* parent, const StudyMessage& message) {
        shown.emplace_back(parent, message);
        return QMessageBox::Ok;
    });
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {dir.filePath("missing.cvd"), "no such file"},
        {dir.path(), "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        shown.clear();
        form->OpenFileFromAnotherCopy(c.path);
        ASSERT_TRUE(testing::WaitUntil([&] { return !shown.empty(); }, 3000));
        EXPECT_EQ(shown[0].first, form.get());  // over the main window
        EXPECT_EQ(shown[0].second.title, "Cannot open file");
        EXPECT_EQ(shown[0].second.text, "Could not open " + QDir::toNativeSeparators(c.path) + ":\n" + c.reason + ".");
        EXPECT_EQ(shown[0].second.icon, MessageIcon::Warning);
        EXPECT_FALSE(form->ProcessDataForm()->isVisible());
    }
}

#ifndef Q_OS_WIN  // a port on which no unit answers is a pseudo-terminal, which Windows lacks
// The scan runs off the GUI thread: while a port without a unit is probed for seconds, the event
// loop keeps running (a timer ticks on time), the hourglass shows, and the scan ends with the
// same text as before.
TEST_F(MainFormTest, ScanOfASlowPortKeepsTheWindowRunning) {
    testing::SilentPort port;
    ASSERT_FALSE(port.Name().isEmpty());
    TMainForm::Options options;
    options.location = testing::TempLocation(dir);
    options.enumeratePorts = [] { return QStringList{}; };
    options.extraPorts = {port.Name()};
    TMainForm form(std::move(options));

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    bool hourglassWhileScanning = true;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
        if (form.StatusPanelText().isEmpty() && ticks > 5)
            hourglassWhileScanning &= QApplication::overrideCursor() != nullptr;
    });
    QElapsedTimer scan;
    scan.start();
    sinceTick.start();
    ticker.start();
    form.show();
    ASSERT_TRUE(testing::WaitUntil([&] { return !form.StatusPanelText().isEmpty(); }, 20000));
    ticker.stop();
    EXPECT_GT(scan.elapsed(), 2000);  // the port did cost its probes
    EXPECT_LT(longestGap, 500);
    EXPECT_GT(ticks, 100);
    EXPECT_TRUE(hourglassWhileScanning);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form.StatusPanelText(), "Com ports scanned... No unit connected.");
    EXPECT_EQ(form.PortPanelText(), "");
    EXPECT_EQ(form.CommThread(), nullptr);
}
#endif

#ifndef Q_OS_WIN  // a port on which no unit answers is a pseudo-terminal, which Windows lacks
// A file named on the command line is shown at once, not after seconds of probing ports on which
// no unit answers; the ports are scanned once its window is closed.
TEST_F(MainFormTest, AFileOnTheCommandLineOpensBeforeThePortsAreScanned) {
    testing::SilentPort port;
    ASSERT_FALSE(port.Name().isEmpty());
    TMainForm::Options options;
    options.location = testing::TempLocation(dir);
    options.enumeratePorts = [] { return QStringList{}; };
    options.extraPorts = {port.Name()};
    options.fileToOpen = testing::WriteDownload(
        dir.filePath("count.cvd"), testing::MakeDownload(testing::TwoStudyScript()), {"Main St / 5th", "Oak Ave"});
    TMainForm form(std::move(options));
    form.ProcessDataForm()->SetMessageFunction([](QWidget*, const StudyMessage&) { return QMessageBox::Ok; });
    QElapsedTimer sinceShow;
    qint64 shownAfter = -1;
    bool scannedBeforeShown = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TProcessDataForm* summary = form.ProcessDataForm();
        if (shownAfter < 0 && summary->isVisible()) {
            shownAfter = sinceShow.elapsed();
            scannedBeforeShown = !form.StatusPanelText().isEmpty() || QApplication::overrideCursor() != nullptr;
            summary->done(QDialog::Rejected);
        }
    });
    watch.start();
    sinceShow.start();
    form.show();
    ASSERT_TRUE(testing::WaitUntil([&] { return shownAfter >= 0; }, 20000));
    EXPECT_LT(shownAfter, 1500);  // probing the silent port alone costs more than 2 s
    EXPECT_FALSE(scannedBeforeShown);
    ASSERT_TRUE(testing::WaitUntil([&] { return !form.StatusPanelText().isEmpty(); }, 20000));
    EXPECT_EQ(form.StatusPanelText(), "Com ports scanned... No unit connected.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
#endif

#ifndef Q_OS_WIN  // a port on which no unit answers is a pseudo-terminal, which Windows lacks
// Closing the window during a scan waits for the port being tried and leaves nothing running.
TEST_F(MainFormTest, ClosingDuringAScanStopsIt) {
    testing::SilentPort port;
    ASSERT_FALSE(port.Name().isEmpty());
    TMainForm::Options options;
    options.location = testing::TempLocation(dir);
    options.enumeratePorts = [] { return QStringList{}; };
    options.extraPorts = {port.Name(), port.Name() + "-not-there"};
    auto form = std::make_unique<TMainForm>(std::move(options));
    form->show();
    ASSERT_TRUE(testing::WaitUntil([&] { return QApplication::overrideCursor() != nullptr; }, 3000));
    form->close();
    ASSERT_TRUE(testing::WaitUntil([&] { return !form->isVisible(); }, 10000));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->CommThread(), nullptr);
    form.reset();
}
#endif

TEST_F(MainFormTest, ExitSavesReportOptionsAndCloseBoxDoesNot) {
    const QString ini = testing::TempLocation(dir).iniPath;
    {
        auto form = MakeForm();
        form->show();
        ASSERT_TRUE(testing::WaitUntil([&] { return !form->StatusPanelText().isEmpty(); }, 5000));
        form->close();
    }
    {
        QSettings afterClose(ini, QSettings::IniFormat);
        EXPECT_FALSE(afterClose.childGroups().contains("Reports"));
    }
    {
        auto form = MakeForm();
        form->show();
        ASSERT_TRUE(testing::WaitUntil([&] { return !form->StatusPanelText().isEmpty(); }, 5000));
        QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonExit"), Qt::LeftButton);
        EXPECT_FALSE(form->isVisible());
    }
    QSettings afterExit(ini, QSettings::IniFormat);
    EXPECT_TRUE(afterExit.childGroups().contains("Reports"));
    EXPECT_TRUE(afterExit.childGroups().contains("Exports"));
}

TEST(UnitDialogs, TextsAndResults) {
    TUnitSettingsForm idForm;
    EXPECT_EQ(idForm.windowTitle(), "Set Unit ID");
    EXPECT_EQ(testing::Child<QPushButton>(&idForm, "ButtonSave")->text().remove(u'&'), "Save");
    EXPECT_EQ(testing::Child<QPushButton>(&idForm, "ButtonCancel")->text().remove(u'&'), "Cancel");
    EXPECT_EQ(testing::Child<QLineEdit>(&idForm, "EditUnitID")->maxLength(), 32);
    EXPECT_FALSE(idForm.windowFlags() & Qt::WindowCloseButtonHint);

    TUnitTimeoutForm timeoutForm;
    EXPECT_EQ(timeoutForm.windowTitle(), "Change Unit Timeout");
    ASSERT_EQ(testing::Child<QComboBox>(&timeoutForm, "ComboBoxTimeout")->count(), 7);
    EXPECT_EQ(testing::Child<QComboBox>(&timeoutForm, "ComboBoxTimeout")->itemText(0), "No Timeout");
    EXPECT_EQ(testing::Child<QComboBox>(&timeoutForm, "ComboBoxTimeout")->itemText(6), "4 Hours");
    EXPECT_FALSE(testing::Child<QComboBox>(&timeoutForm, "ComboBoxTimeout")->isEditable());
    bool textFound = false;
    for (QLabel* label : timeoutForm.findChildren<QLabel*>())
        textFound |= label->text() ==
                     "After there are no key presses for this amount of time the unit will automatically "
                     "turn off.";
    EXPECT_TRUE(textFound);

    testing::WhenDialogShown<TUnitTimeoutForm>(
        [](TUnitTimeoutForm* d) { testing::Child<QPushButton>(d, "ButtonSave")->click(); });
    EXPECT_EQ(timeoutForm.exec(), QDialog::Accepted);
    testing::WhenDialogShown<TUnitTimeoutForm>(
        [](TUnitTimeoutForm* d) { testing::Child<QPushButton>(d, "ButtonCancel")->click(); });
    EXPECT_EQ(timeoutForm.exec(), QDialog::Rejected);
}

// Pictures of the window and its dialogs, for a look at every change of the layout.
TEST_F(MainFormTest, Screenshots) {
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(testing::WaitUntil([&] { return !form->StatusPanelText().isEmpty(); }, 5000));

    ASSERT_TRUE(form->grab().save(folder + "/main_not_connected.png"));

    UnitHealth health;
    for (int i = 0; i < 18; ++i) health.buttonCounters[i] = static_cast<uint16_t>(3 * i + 1);
    form->PostStatus("Unit connected.");
    form->ShowUnitPanel(SampleUnit(), 15, health);
    QApplication::processEvents();
    const QImage unitImage = form->grab().toImage();
    ASSERT_TRUE(unitImage.save(folder + "/main_unit_panel.png"));
    EXPECT_GE(unitImage.width(), 454);
    EXPECT_GE(unitImage.height(), 242);

    // Every field's text fits its field.
    for (QLabel* field :
         {testing::Child<QLabel>(form.get(), "StaticTextModel"), testing::Child<QLabel>(form.get(), "StaticTextUnitID"),
          testing::Child<QLabel>(form.get(), "StaticTextSerialNumber"),
          testing::Child<QLabel>(form.get(), "StaticTextUnitDate"),
          testing::Child<QLabel>(form.get(), "StaticTextUnitTime"),
          testing::Child<QLabel>(form.get(), "StaticTextTimeout"),
          testing::Child<QLabel>(form.get(), "StaticTextMemoryUsage"),
          testing::Child<QLabel>(form.get(), "StaticTextPCDate"),
          testing::Child<QLabel>(form.get(), "StaticTextPCTime")}) {
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->contentsRect().width())
            << field->objectName().toStdString();
    }

    TUnitTimeoutForm* timeout = form->UnitTimeoutForm();
    testing::Child<QComboBox>(timeout, "ComboBoxTimeout")->setCurrentIndex(2);
    timeout->show();
    QApplication::processEvents();
    EXPECT_TRUE(timeout->grab().save(folder + "/unit_timeout_dialog.png"));
    timeout->hide();

    TUnitSettingsForm* unitId = form->UnitSettingsForm();
    testing::Child<QLineEdit>(unitId, "EditUnitID")->setText("Main St & 5th Ave");
    unitId->show();
    QApplication::processEvents();
    EXPECT_TRUE(unitId->grab().save(folder + "/unit_id_dialog.png"));
    unitId->hide();

    TUpgradeStatusForm* upgrade = form->UpgradeStatusForm();
    upgrade->ShowUpgradeStart("Upgrading unit...", 118, 7488);
    upgrade->ShowUpgradeStatus("Upgrading device...");
    for (int i = 1; i <= 47; ++i) upgrade->ShowUpgradeProgress(i, i * 64);
    QApplication::processEvents();
    EXPECT_TRUE(upgrade->grab().save(folder + "/upgrade_window.png"));
    upgrade->ShowUpgradeFailed();
    upgrade->close();
}

}  // namespace
}  // namespace corvanta
