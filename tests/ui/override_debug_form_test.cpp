// The start time override dialog and the debug window: what their fields give, what they refuse,
// and that neither closes by Escape or the window system.

#include "debug_form.h"
#include "main_form.h"
#include "override_form.h"
#include "process_data_form.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace corvanta {
namespace {

TEST(OverrideForm, FieldsGiveTheStartTime) {
    struct Case {
        const char* what;
        QStringList fields;  // month, day, year, hour, minutes, seconds
        StartTimeOverride expected;
    };
    auto time = [](int month, int day, int year, int hour, int minute, int second) {
        StartTimeOverride o;
        o.active = true;
        o.month = static_cast<uint8_t>(month);
        o.day = static_cast<uint8_t>(day);
        o.year = static_cast<uint8_t>(year);
        o.hour = static_cast<uint8_t>(hour);
        o.minute = static_cast<uint8_t>(minute);
        o.second = static_cast<uint8_t>(second);
        return o;
    };
    const Case cases[] = {
        {"empty fields: 1 January 00, 00:00:00", {"", "", "", "", "", ""}, time(1, 1, 0, 0, 0, 0)},
        {"taken as entered, no range check", {"25", "31", "15", "23", "59", "59"}, time(25, 31, 15, 23, 59, 59)},
        {"one field given", {"", "", "", "7", "", ""}, time(1, 1, 0, 7, 0, 0)},
        {"leading zeros", {"03", "05", "09", "00", "07", "08"}, time(3, 5, 9, 0, 7, 8)},
    };
    TOverrideForm form;
    EXPECT_EQ(form.windowTitle(), "Override Date/Time");
    EXPECT_EQ(testing::Child<QPushButton>(&form, "ButtonContinue")->text().remove(u'&'), "Continue");
    QLineEdit* edits[] = {
        testing::Child<QLineEdit>(&form, "EditMonth"),   testing::Child<QLineEdit>(&form, "EditDay"),
        testing::Child<QLineEdit>(&form, "EditYear"),    testing::Child<QLineEdit>(&form, "EditHour"),
        testing::Child<QLineEdit>(&form, "EditMinutes"), testing::Child<QLineEdit>(&form, "EditSeconds")};
    for (const Case& c : cases) {
        for (int i = 0; i < 6; ++i) edits[i]->setText(c.fields[i]);
        const StartTimeOverride o = form.Override();
        EXPECT_TRUE(o.active) << c.what;
        EXPECT_EQ(o.month, c.expected.month) << c.what;
        EXPECT_EQ(o.day, c.expected.day) << c.what;
        EXPECT_EQ(o.year, c.expected.year) << c.what;
        EXPECT_EQ(o.hour, c.expected.hour) << c.what;
        EXPECT_EQ(o.minute, c.expected.minute) << c.what;
        EXPECT_EQ(o.second, c.expected.second) << c.what;
    }
}

TEST(OverrideForm, FieldsTakeTwoDigitsAndNothingElseAndOnlyContinueLeaves) {
    TOverrideForm form;
    form.show();
    for (QLineEdit* edit :
         {testing::Child<QLineEdit>(&form, "EditMonth"), testing::Child<QLineEdit>(&form, "EditSeconds")}) {
        edit->clear();
        QTest::keyClicks(edit, "1a2-3");
        EXPECT_EQ(edit->text(), "12");
    }
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(testing::Child<QPushButton>(&form, "ButtonContinue"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The fields keep their text for the next use.
    EXPECT_EQ(testing::Child<QLineEdit>(&form, "EditMonth")->text(), "12");
}

UnitInfo UnitWithCode(int memorySizeCode, int fullPages, int lastPageBytes) {
    UnitInfo unit;
    unit.memorySizeCode = static_cast<uint8_t>(memorySizeCode);
    unit.fullPages = static_cast<uint16_t>(fullPages);
    unit.lastPageBytes = static_cast<uint16_t>(lastPageBytes);
    return unit;
}

TEST(DebugForm, ReDownloadSetsOrClearsTheOverride) {
    TDebugForm form;
    int requests = 0;
    QObject::connect(&form, &TDebugForm::reDownloadRequested, [&] { ++requests; });
    EXPECT_EQ(form.windowTitle(), "Debug");
    EXPECT_EQ(testing::Child<QPushButton>(&form, "ButtonDownloadData")->text().remove(u'&'), "Re-Download");
    EXPECT_FALSE(form.Override().active);

    // 264-byte pages: 2 pages and 10 bytes are 538 bytes.
    form.ShowDataPointer(UnitWithCode(1, 2, 10));
    EXPECT_EQ(testing::Child<QLabel>(&form, "StaticTextDataPointer")->text(), "538");

    testing::Child<QLineEdit>(&form, "EditNewDataPointer")->setText("1,000");  // not a number: 0
    testing::Child<QPushButton>(&form, "ButtonDownloadData")->click();
    EXPECT_TRUE(form.Override().active);
    EXPECT_EQ(testing::Child<QLineEdit>(&form, "EditNewDataPointer")->text(), "0");
    EXPECT_EQ(requests, 0);

    testing::Child<QLineEdit>(&form, "EditNewDataPointer")->setText("1000");
    testing::Child<QPushButton>(&form, "ButtonDownloadData")->click();
    EXPECT_TRUE(form.Override().active);
    EXPECT_EQ(form.Override().pages, 3);
    EXPECT_EQ(form.Override().remainder, 208);
    EXPECT_EQ(requests, 1);

    // Zero or less: "0", the override keeps its numbers.
    testing::Child<QLineEdit>(&form, "EditNewDataPointer")->setText("-5");
    testing::Child<QPushButton>(&form, "ButtonDownloadData")->click();
    EXPECT_EQ(testing::Child<QLineEdit>(&form, "EditNewDataPointer")->text(), "0");
    EXPECT_TRUE(form.Override().active);
    EXPECT_EQ(form.Override().pages, 3);
    EXPECT_EQ(requests, 1);

    // The shown pointer itself (spaces aside): the override goes off.
    testing::Child<QLineEdit>(&form, "EditNewDataPointer")->setText(" 538 ");
    testing::Child<QPushButton>(&form, "ButtonDownloadData")->click();
    EXPECT_FALSE(form.Override().active);
    EXPECT_EQ(requests, 2);

    // More pages than the unit can name are held at the most it can.
    testing::Child<QLineEdit>(&form, "EditNewDataPointer")->setText("100000000");
    testing::Child<QPushButton>(&form, "ButtonDownloadData")->click();
    EXPECT_EQ(form.Override().pages, 0xFFFF);
}

TEST(DebugForm, MainWindowMemoryUseFollowsTheOverride) {
    QTemporaryDir dir;
    TMainForm::Options options;
    options.location = testing::TempLocation(dir);
    options.enumeratePorts = [] { return QStringList{}; };
    TMainForm form(std::move(options));
    TDebugForm* debug = form.ProcessDataForm()->DebugForm();

    const UnitInfo unit = testing::SampleUnit();  // 100 pages and 10 bytes of 528: 3%
    form.ShowUnitPanel(unit, 15, UnitHealth{});
    EXPECT_EQ(testing::Child<QLabel>(&form, "StaticTextMemoryUsage")->text(), "3%");

    debug->ShowDataPointer(unit);
    testing::Child<QLineEdit>(debug, "EditNewDataPointer")->setText("1000");
    testing::Child<QPushButton>(debug, "ButtonDownloadData")->click();
    form.ShowUnitPanel(unit, 15, UnitHealth{});
    EXPECT_EQ(testing::Child<QLabel>(&form, "StaticTextMemoryUsage")->text(), "1%");
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

TEST(OverrideForm, Pictures) {
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    TOverrideForm override;
    testing::Child<QLineEdit>(&override, "EditMonth")->setText("3");
    testing::Child<QLineEdit>(&override, "EditDay")->setText("5");
    testing::Child<QLineEdit>(&override, "EditYear")->setText("15");
    override.show();
    QApplication::processEvents();
    EXPECT_TRUE(override.grab().save(folder + "/override_form.png"));

    TDebugForm debug;
    debug.ShowDataPointer(UnitWithCode(4, 100, 10));
    testing::Child<QLineEdit>(&debug, "EditNewDataPointer")->setText("1000");
    debug.show();
    QApplication::processEvents();
    EXPECT_TRUE(debug.grab().save(folder + "/debug_form.png"));
}

}  // namespace
}  // namespace corvanta
