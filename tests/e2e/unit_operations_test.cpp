// The main window's unit operations end to end: the window, driven by QTest, talks through the
// real serial link and communication thread to a virtual unit behind a pseudo-terminal.

#include "comm_thread.h"
#include "main_form.h"
#include "pty_unit.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"
#include "unit_health_check.h"
#include "unit_settings_form.h"
#include "unit_timeout_form.h"
#include "upgrade_status_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace corvanta {
namespace {

using testing::QuestionRecorder;
using testing::WaitUntil;

// The real clock, except that the PC's date-time is no date: the unit refuses such clock bytes.
class NoDateClock final : public DeviceClock {
public:
    int64_t nowMs() const override { return DeviceClock::system().nowMs(); }
    QDateTime localNow() const override { return {}; }
};

class UnitOperations : public ::testing::Test {
protected:
    void Connect(sim::UnitOptions unitOptions = {}, const DeviceClock* clock = nullptr) {
        unit = std::make_unique<sim::PtyUnit>(unitOptions);
        unit->LoadSampleStudies();
        const Status started = unit->Start();
        ASSERT_TRUE(started.ok()) << started.message().toStdString();

        TMainForm::Options options;
        options.programVersion = QStringLiteral("2.8.0.22");
        options.location = testing::TempLocation(dir);
        options.extraPorts = {unit->PortName()};
        options.enumeratePorts = [] { return QStringList{}; };
        options.clock = clock;
        form = std::make_unique<TMainForm>(std::move(options));
        form->SetAskFunction(questions.Function());
        form->SetMessageFunction(messages.Function());
        form->show();
        ASSERT_TRUE(WaitForUnitPanel()) << form->StatusPanelText().toStdString();
        EXPECT_EQ(form->PortPanelText(), unit->PortName() + " Opened.");
        EXPECT_TRUE(WaitUntil([&] { return form->StatusPanelText() == "Unit connected."; }, 5000))
            << form->StatusPanelText().toStdString();
    }

    bool WaitForUnitPanel(int timeoutMs = 15000) {
        return WaitUntil(
            [&] { return form->CommThread() && form->CommThread()->Connected() && form->UnitPanelShown(); }, timeoutMs);
    }

    // Unit operations go on while the thread works: wait until the one clicked has ended.
    bool WaitForOperation(int timeoutMs = 15000) {
        return WaitUntil([&] { return !form->OperationRunning(); }, timeoutMs);
    }

    void TearDown() override {
        if (form) form->close();
        form.reset();
        if (unit) unit->Stop();
    }

    QTemporaryDir dir;
    QuestionRecorder questions;
    testing::MessageRecorder messages;
    std::unique_ptr<sim::PtyUnit> unit;
    std::unique_ptr<TMainForm> form;
};

TEST_F(UnitOperations, PanelShowsTheVirtualUnitAndThePortIsRemembered) {
    Connect();
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextModel")->text(), "Quadrelite-18");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextFirmwareVersion")->text(), "V3.08");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextSerialNumber")->text(), "QL24-01873");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextTimeout")->text(), "15 Minutes");
    const sim::UnitStatus status = unit->CurrentStatus();
    const long long used = static_cast<long long>(status.fullPages) * 528 + status.lastPageBytes;
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextMemoryUsage")->text(),
              QString::number((used * 100 + 2162688 - 1) / 2162688) + "%");
    EXPECT_TRUE(testing::Child<QLabel>(form.get(), "StaticTextFirmwareVersion")->toolTip().startsWith("Button #1: "));
    EXPECT_EQ(form->CurrentSettings().PortName, unit->PortName());

    // The window as a demonstration user first sees it.
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(form->grab().save(folder + "/main_virtual_unit.png"));
}

// The unit panel's health hint on a line that changes 5% of the unit's replies: every counter as
// the unit holds it, or "unconfirmed", never a number the line made up.
TEST_F(UnitOperations, HealthCountersOnANoisyLineAreExactOrMarked) {
    for (const uint32_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        sim::UnitOptions options;
        options.corruptPercent = 5;
        options.seed = seed;
        Connect(options);
        if (HasFatalFailure()) return;
        const QString hint = testing::Child<QLabel>(form.get(), "StaticTextFirmwareVersion")->toolTip();
        EXPECT_EQ(testing_health::HealthTextProblems(hint, unit->Unit()).join("; ").toStdString(), "")
            << hint.toStdString();
        EXPECT_GT(unit->Counters().repliesCorrupted, 0);
        TearDown();
    }
}

TEST_F(UnitOperations, ResetErasesTheUnitAndSetsItsClock) {
    Connect();
    ASSERT_GT(unit->CurrentStatus().fullPages + unit->CurrentStatus().lastPageBytes, 0);
    questions.answers = {QMessageBox::Yes};
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonResetUnit"), Qt::LeftButton);
    EXPECT_EQ(questions.Count("Reset Unit?"), 1);
    ASSERT_TRUE(WaitForOperation());

    const sim::UnitStatus status = unit->CurrentStatus();
    EXPECT_EQ(status.fullPages, 0);
    EXPECT_EQ(status.lastPageBytes, 0);
    EXPECT_EQ(status.clockYearByte, QDate::currentDate().year() % 100);
    ASSERT_TRUE(WaitForUnitPanel());
    EXPECT_TRUE(
        WaitUntil([&] { return testing::Child<QLabel>(form.get(), "StaticTextMemoryUsage")->text() == "0%"; }, 10000));
    EXPECT_TRUE(form->DropsEnabled());
}

TEST_F(UnitOperations, ResetAnsweredNoLeavesTheData) {
    Connect();
    const int pages = unit->CurrentStatus().fullPages;
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonResetUnit"),
                      Qt::LeftButton);  // the recorder answers No
    EXPECT_EQ(unit->CurrentStatus().fullPages, pages);
    EXPECT_EQ(unit->Unit().CommandCount('Z'), 0);
}

TEST_F(UnitOperations, EditUnitIdWritesTheTrimmedText) {
    Connect();
    testing::WhenDialogShown<TUnitSettingsForm>([](TUnitSettingsForm* dialog) {
        EXPECT_EQ(testing::Child<QLineEdit>(dialog, "EditUnitID")->text(), "");  // the unit's ID is erased
        testing::Child<QLineEdit>(dialog, "EditUnitID")->setText("  Elm St & Oak Ave  ");
        QTest::mouseClick(testing::Child<QPushButton>(dialog, "ButtonSave"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonEditUnitID"), Qt::LeftButton);
    ASSERT_TRUE(WaitForOperation());

    QByteArray id;
    for (int a = 10; a <= 41; ++a) id.append(static_cast<char>(unit->Unit().EepromByte(a)));
    EXPECT_EQ(id, QByteArray("Elm St & Oak Ave").leftJustified(32, '\0'));
    ASSERT_TRUE(WaitForUnitPanel());
    EXPECT_TRUE(WaitUntil(
        [&] { return testing::Child<QLabel>(form.get(), "StaticTextUnitID")->text() == "Elm St & Oak Ave"; }, 10000));

    // Cancel sends nothing.
    const int writes = unit->Unit().CommandCount('E');
    testing::WhenDialogShown<TUnitSettingsForm>([](TUnitSettingsForm* dialog) {
        testing::Child<QLineEdit>(dialog, "EditUnitID")->setText("Something else");
        QTest::mouseClick(testing::Child<QPushButton>(dialog, "ButtonCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonEditUnitID"), Qt::LeftButton);
    EXPECT_EQ(unit->Unit().CommandCount('E'), writes);
}

TEST_F(UnitOperations, ChangeTimeoutWritesTheChosenMinutes) {
    Connect();
    testing::WhenDialogShown<TUnitTimeoutForm>([](TUnitTimeoutForm* dialog) {
        EXPECT_EQ(testing::Child<QComboBox>(dialog, "ComboBoxTimeout")->currentText(), "15 Minutes");
        testing::Child<QComboBox>(dialog, "ComboBoxTimeout")->setCurrentIndex(5);  // "2 Hours"
        QTest::mouseClick(testing::Child<QPushButton>(dialog, "ButtonSave"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonChangeTimeout"), Qt::LeftButton);
    ASSERT_TRUE(WaitForOperation());
    EXPECT_EQ(unit->Unit().EepromByte(58), 120);
    ASSERT_TRUE(WaitForUnitPanel());
    EXPECT_TRUE(
        WaitUntil([&] { return testing::Child<QLabel>(form.get(), "StaticTextTimeout")->text() == "2 Hours"; }, 10000));
}

// A unit operation that fails is said in words, and a reset never follows a clock setting that
// failed: the unit keeps its data.
TEST_F(UnitOperations, AFailedOperationIsShownAndNothingFollowsIt) {
    struct FailureCase {
        const char* what;
        bool refuseClock;  // the PC clock is no date: the unit answers the clock with NAK
        char unplugAt;     // the unit goes away at this command (0: stays)
        const char* button;
        std::function<void()> dialog;  // answers the operation's dialog
        const char* text;              // a part of the message
    };
    const FailureCase cases[] = {
        {"reset after a refused clock setting",
         true,
         0,
         "ButtonResetUnit",
         {},
         "The unit did not accept the new clock setting (error 2)"},
        {"unit ID unplugged at the first byte", false, 'E', "ButtonEditUnitID",
         [] {
             testing::WhenDialogShown<TUnitSettingsForm>([](TUnitSettingsForm* dialog) {
                 testing::Child<QLineEdit>(dialog, "EditUnitID")->setText("Elm St");
                 QTest::mouseClick(testing::Child<QPushButton>(dialog, "ButtonSave"), Qt::LeftButton);
             });
         },
         "Writing the unit ID failed (error 1)"},
        {"timeout unplugged at the write", false, 'E', "ButtonChangeTimeout",
         [] {
             testing::WhenDialogShown<TUnitTimeoutForm>([](TUnitTimeoutForm* dialog) {
                 testing::Child<QComboBox>(dialog, "ComboBoxTimeout")->setCurrentIndex(5);
                 QTest::mouseClick(testing::Child<QPushButton>(dialog, "ButtonSave"), Qt::LeftButton);
             });
         },
         "Writing the power-off timeout failed (error 1)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        NoDateClock noDate;
        Connect({}, c.refuseClock ? &noDate : nullptr);
        const QByteArray recorded = unit->ExpectedRawImage();
        ASSERT_FALSE(recorded.isEmpty());
        if (c.unplugAt != 0) {
            sim::Faults faults;
            faults.offAtCommand = c.unplugAt;
            unit->SetFaults(faults);
        }
        questions.answers = {QMessageBox::Yes};
        if (c.dialog) c.dialog();
        QTest::mouseClick(testing::Child<QPushButton>(form.get(), c.button), Qt::LeftButton);
        ASSERT_TRUE(WaitForOperation(30000));
        ASSERT_EQ(messages.Count("Unit operation failed"), 1);
        EXPECT_TRUE(messages.shown.back().text.contains(QLatin1String(c.text)))
            << messages.shown.back().text.toStdString();
        EXPECT_EQ(unit->Unit().CommandCount('Z'), 0) << "no reset was sent";
        EXPECT_EQ(unit->ExpectedRawImage(), recorded);
        TearDown();
        messages.shown.clear();
    }
}

TEST_F(UnitOperations, LostUnitShowsTheNotConnectedPanel) {
    Connect();
    unit->SwitchOff();
    EXPECT_TRUE(WaitUntil([&] { return !form->UnitPanelShown(); }, 10000));
    EXPECT_EQ(form->StatusPanelText(), "Unit not connected.");
    unit->SwitchOn();
    EXPECT_TRUE(WaitForUnitPanel());
}

TEST_F(UnitOperations, AcceptedOfferProgramsTheUnitThenAsksForTheReset) {
    sim::UnitOptions options;
    options.firmwareVersion = "V3.06";
    options.buttonCount = 18;

    int highestProgress = 0;
    bool windowSeen = false;
    QStringList statusLines;
    questions.answers = {QMessageBox::Yes, QMessageBox::Yes};  // the upgrade, then the reset
    Connect(options);

    // Watch the programming window while the thread drives it.
    TUpgradeStatusForm* window = form->UpgradeStatusForm();
    QObject::connect(testing::Child<QProgressBar>(window, "ProgressBar"), &QProgressBar::valueChanged,
                     [&](int value) { highestProgress = std::max(highestProgress, value); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        windowSeen |= window->isVisible();
        const QString line = testing::Child<QLabel>(window, "StatusStaticText")->text();
        if (!line.isEmpty() && (statusLines.isEmpty() || statusLines.last() != line)) statusLines.append(line);
    });
    poll.start(20);

    ASSERT_TRUE(WaitUntil([&] { return questions.Count("Upgrade Unit?") == 1; }, 5000));
    // Programming takes about half a minute (the loader check waits out a read time-out per block).
    ASSERT_TRUE(WaitUntil([&] { return unit->Unit().FirmwareVersion() == "V3.04"; }, 90000))
        << statusLines.join(" | ").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return windowSeen && !window->isVisible(); }, 30000));
    EXPECT_EQ(testing::Child<QPushButton>(window, "CancelButton")->text().remove(u'&'), "Done");
    EXPECT_EQ(highestProgress, testing::Child<QProgressBar>(window, "ProgressBar")->maximum());
    EXPECT_GT(highestProgress, 100);
    EXPECT_EQ(testing::Child<QLabel>(window, "PercentStaticText")->text(), "100%");
    EXPECT_TRUE(statusLines.contains("Upgrading device...")) << statusLines.join(" | ").toStdString();
    EXPECT_EQ(testing::Child<QLabel>(window, "StatusStaticText")->text().toStdString(), "Upgrade complete.");

    // The new firmware's clock was never set: the window asks for the reset and does it.
    ASSERT_TRUE(WaitUntil([&] { return questions.Count("Reset Unit?") == 1; }, 15000));
    ASSERT_TRUE(WaitUntil([&] { return unit->CurrentStatus().clockYearByte != 1; }, 15000));
    ASSERT_TRUE(WaitForUnitPanel());
    EXPECT_TRUE(WaitUntil(
        [&] { return testing::Child<QLabel>(form.get(), "StaticTextFirmwareVersion")->text() == "V3.04"; }, 10000));
    EXPECT_EQ(questions.Count("Upgrade Unit?"), 1);  // 3.04 is not offered anything
}

TEST_F(UnitOperations, DeclinedOfferLeavesTheFirmware) {
    sim::UnitOptions options;
    options.firmwareVersion = "V2.06";
    options.buttonCount = 14;
    Connect(options);
    ASSERT_TRUE(WaitUntil([&] { return questions.Count("Upgrade Unit?") == 1; }, 5000));
    WaitUntil([] { return false; }, 600);
    EXPECT_EQ(unit->Unit().FirmwareVersion(), "V2.06");
    EXPECT_EQ(unit->Unit().CommandCount('B'), 0);
    EXPECT_EQ(questions.Count("Upgrade Unit?"), 1);
}

}  // namespace
}  // namespace corvanta
