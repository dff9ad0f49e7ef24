// corvanta-cli's `unit info` and the main window's unit panel show the same texts for the same
// unit, whatever its button count: both take them from the study library's unit texts.

#include "comm_thread.h"
#include "main_form.h"
#include "ui_fixture.h"

#include "cli_runner.h"
#include "pty_unit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMap>

#include <string>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

// The rows of `unit info`: "<label padded to 16> <value>", value kept exactly (spaces included).
QMap<QString, QString> InfoRows(const QString& out) {
    QMap<QString, QString> rows;
    for (const QString& line : out.split(u'\n')) {
        const int colon = line.indexOf(u':');
        if (colon <= 0 || line.size() < 17 || line.startsWith(u' ')) continue;
        rows.insert(line.left(colon + 1), line.mid(17));
    }
    return rows;
}

TEST(CliAndWindowUnitTexts, SameForFourteenAndEighteenButtons) {
    // The model field ends in spaces: the panel shows a 14-button unit's model as received, and
    // "-18" after the trimmed model for 18 buttons.
    struct Case {
        int buttons;
        std::string model;  // what both show
    };
    const Case cases[] = {
        {14, "Quadrelite   "},
        {18, "Quadrelite-18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        sim::UnitOptions unitOptions;
        unitOptions.model = "Quadrelite   ";
        unitOptions.buttonCount = c.buttons;
        unitOptions.firmwareVersion = c.buttons == 14 ? "V3.04" : "V3.08";
        unitOptions.timeoutMinutes = 30;
        sim::PtyUnit unit(unitOptions);
        unit.LoadSampleStudies();
        const Status started = unit.Start();
        ASSERT_TRUE(started.ok()) << started.message().toStdString();

        const CliResult cli = RunCli({"unit", "--port", unit.PortName(), "info"});
        ASSERT_EQ(cli.exitCode, 0) << cli.err.toStdString();
        const QMap<QString, QString> rows = InfoRows(cli.out);

        QTemporaryDir dir;
        TMainForm::Options options;
        options.location = testing::TempLocation(dir);
        options.extraPorts = {unit.PortName()};
        options.enumeratePorts = [] { return QStringList{}; };
        TMainForm form(std::move(options));
        testing::QuestionRecorder questions;
        form.SetAskFunction(questions.Function());
        form.show();
        ASSERT_TRUE(testing::WaitUntil(
            [&] { return form.CommThread() && form.CommThread()->Connected() && form.UnitPanelShown(); }, 15000));

        auto row = [&](const char* label) { return rows.value(QString::fromLatin1(label)).toStdString(); };
        EXPECT_EQ(testing::Child<QLabel>(&form, "StaticTextModel")->text().toStdString(), c.model);
        EXPECT_EQ(row("Model:"), testing::Child<QLabel>(&form, "StaticTextModel")->text().toStdString());
        EXPECT_EQ(row("Firmware:"), testing::Child<QLabel>(&form, "StaticTextFirmwareVersion")->text().toStdString());
        EXPECT_EQ(row("Serial number:"), testing::Child<QLabel>(&form, "StaticTextSerialNumber")->text().toStdString());
        EXPECT_EQ(row("Unit ID:"), testing::Child<QLabel>(&form, "StaticTextUnitID")->text().toStdString());
        EXPECT_EQ(row("Timeout:"), testing::Child<QLabel>(&form, "StaticTextTimeout")->text().toStdString());
        EXPECT_EQ(row("Timeout:"), "30 Minutes");
        EXPECT_EQ(rows.value("Memory use:").section(u' ', 0, 0).toStdString(),
                  testing::Child<QLabel>(&form, "StaticTextMemoryUsage")->text().toStdString());
        form.close();
        unit.Stop();
    }
}

}  // namespace
}  // namespace corvanta
