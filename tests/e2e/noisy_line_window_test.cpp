// The main window on a line that loses replies: it connects as corvanta-cli does, reading the unit
// until the unit has been silent for a while rather than a fixed number of times, and shows the
// unit exactly as it is. The window, the real link and communication thread, and a virtual unit
// behind a pseudo-terminal.

#include "comm_thread.h"
#include "main_form.h"
#include "pty_unit.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>

namespace corvanta {
namespace {

using testing::WaitUntil;

// The unit's identity as the window shows it.
struct ShownIdentity {
    QString model, firmware, serial, unitId, timeout;
    friend bool operator==(const ShownIdentity&, const ShownIdentity&) = default;
};

ShownIdentity Shown(const TMainForm& form) {
    auto text = [&form](const char* name) { return testing::Child<QLabel>(&form, name)->text(); };
    return {text("StaticTextModel"), text("StaticTextFirmwareVersion"), text("StaticTextSerialNumber"),
            text("StaticTextUnitID"), text("StaticTextTimeout")};
}

std::ostream& operator<<(std::ostream& out, const ShownIdentity& id) {
    return out << '"' << id.model.toStdString() << "\" \"" << id.firmware.toStdString() << "\" \""
               << id.serial.toStdString() << "\" \"" << id.unitId.toStdString() << "\" \"" << id.timeout.toStdString()
               << '"';
}

bool UnitShown(const TMainForm& form) {
    return form.CommThread() && form.CommThread()->Connected() && form.UnitPanelShown() &&
           form.StatusPanelText() == QLatin1String(kConnectedText);
}

// 20% of the unit's replies lose a byte. corvanta-cli reads such a unit in well under 15 s; the
// window gave up after a minute of "Reading device info" before it read the unit as the tool does.
TEST(NoisyLineWindow, ConnectsAndShowsTheExactIdentityWhenAFifthOfTheRepliesLoseAByte) {
    for (const uint32_t seed : {4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        sim::UnitOptions unitOptions;
        unitOptions.dropPercent = 20;
        unitOptions.seed = seed;
        unitOptions.unitId = "Elm St & Oak Ave";
        unitOptions.timeoutMinutes = 7;
        sim::PtyUnit unit(unitOptions);
        unit.LoadSampleStudies();
        const Status started = unit.Start();
        ASSERT_TRUE(started.ok()) << started.message().toStdString();

        QTemporaryDir dir;
        TMainForm::Options options;
        options.programVersion = QStringLiteral("2.8.0.22");
        options.location = testing::TempLocation(dir);
        options.extraPorts = {unit.PortName()};
        options.enumeratePorts = [] { return QStringList{}; };
        TMainForm form(std::move(options));
        form.show();

        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(WaitUntil([&] { return UnitShown(form); }, 30000)) << form.StatusPanelText().toStdString();
        EXPECT_LT(timer.elapsed(), 30000);
        EXPECT_EQ(Shown(form),
                  (ShownIdentity{"Quadrelite-18", "V3.08", "QL24-01873", "Elm St & Oak Ave", "7 Minutes"}));
        EXPECT_GT(unit.Counters().repliesDropped, 0);

        // Connected it stays: a lost probe reply is no unit gone.
        EXPECT_FALSE(WaitUntil([&] { return !UnitShown(form); }, 3000)) << form.StatusPanelText().toStdString();
        form.close();
    }
}

}  // namespace
}  // namespace corvanta
