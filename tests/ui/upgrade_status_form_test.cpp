// The programming window as the thread's reports drive it.

#include "upgrade_status_form.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace corvanta {
namespace {

TEST(UpgradeStatusForm, StartShowsTotalsAndHidesTheButton) {
    TUpgradeStatusForm form;
    EXPECT_EQ(form.windowTitle(), "Programming Device...");
    form.ShowUpgradeStart("Upgrading unit...", 118, 7488);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Upgrading unit...");
    EXPECT_FALSE(testing::Child<QPushButton>(&form, "CancelButton")->isVisible());
    EXPECT_EQ(testing::Child<QPushButton>(&form, "CancelButton")->text().remove(u'&'), "Cancel");
    EXPECT_EQ(testing::Child<QLabel>(&form, "CurBlockStaticText")->text(), "0");
    EXPECT_EQ(testing::Child<QLabel>(&form, "CurByteStaticText")->text(), "0");
    EXPECT_EQ(testing::Child<QLabel>(&form, "TotalBlocksStaticText")->text(), "118");
    EXPECT_EQ(testing::Child<QLabel>(&form, "TotalBytesStaticText")->text(), "7488 Bytes");
    EXPECT_EQ(testing::Child<QLabel>(&form, "PercentStaticText")->text(), "0%");
    EXPECT_EQ(testing::Child<QProgressBar>(&form, "ProgressBar")->maximum(), 118);
    EXPECT_EQ(testing::Child<QProgressBar>(&form, "ProgressBar")->value(), 0);
    EXPECT_TRUE(form.Programming());

    form.ShowUpgradeStatus("Upgrading device...");
    EXPECT_EQ(testing::Child<QLabel>(&form, "StatusStaticText")->text(), "Upgrading device...");
}

TEST(UpgradeStatusForm, ProgressCountsAndTruncatesThePercentage) {
    TUpgradeStatusForm form;
    form.ShowUpgradeStart("Upgrading unit...", 3, 150);
    form.ShowUpgradeProgress(1, 64);
    EXPECT_EQ(testing::Child<QProgressBar>(&form, "ProgressBar")->value(), 1);
    EXPECT_EQ(testing::Child<QLabel>(&form, "CurBlockStaticText")->text(), "1");
    EXPECT_EQ(testing::Child<QLabel>(&form, "CurByteStaticText")->text(), "64");
    EXPECT_EQ(testing::Child<QLabel>(&form, "PercentStaticText")->text(), "33%");  // 33.3 truncated
    form.ShowUpgradeProgress(2, 128);
    EXPECT_EQ(testing::Child<QLabel>(&form, "PercentStaticText")->text(), "66%");
    form.ShowUpgradeProgress(3, 150);
    EXPECT_EQ(testing::Child<QLabel>(&form, "PercentStaticText")->text(), "100%");
    EXPECT_EQ(testing::Child<QProgressBar>(&form, "ProgressBar")->value(), 3);
    form.ShowUpgradeProgress(3, 150);  // never past the maximum
    EXPECT_EQ(testing::Child<QProgressBar>(&form, "ProgressBar")->value(), 3);

    // A second run starts from zero.
    form.ShowUpgradeStart("Upgrading unit...", 2, 100);
    EXPECT_EQ(testing::Child<QProgressBar>(&form, "ProgressBar")->value(), 0);
    EXPECT_EQ(testing::Child<QLabel>(&form, "PercentStaticText")->text(), "0%");
}

TEST(UpgradeStatusForm, EndsOfARun) {
    {
        TUpgradeStatusForm form;
        form.ShowUpgradeStart("Upgrading unit...", 2, 128);
        form.ShowUpgradeStatus("Upgrade complete.");
        EXPECT_FALSE(testing::Child<QPushButton>(&form, "CancelButton")->isVisible());
        form.ShowUpgradeDone();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(testing::Child<QPushButton>(&form, "CancelButton")->text().remove(u'&'), "Done");
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    {
        TUpgradeStatusForm form;
        form.ShowUpgradeStart("Upgrading unit...", 2, 128);
        form.ShowUpgradeStatus("Fatal error: Writing block 1 failed! (error: 4)  Upgrade aborted.");
        form.ShowUpgradeFailed();
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(testing::Child<QPushButton>(&form, "CancelButton")->isVisible());
        EXPECT_EQ(testing::Child<QPushButton>(&form, "CancelButton")->text().remove(u'&'), "Ok");
        testing::Child<QPushButton>(&form, "CancelButton")->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    {
        // The unit would not leave its loader: no further report comes, so "Ok" is offered.
        TUpgradeStatusForm form;
        form.ShowUpgradeStart("Upgrading unit...", 2, 128);
        form.ShowUpgradeStatus("Upgrade complete.  Unit needs to be reset before use (3)!");
        EXPECT_TRUE(testing::Child<QPushButton>(&form, "CancelButton")->isVisible());
        EXPECT_EQ(testing::Child<QPushButton>(&form, "CancelButton")->text().remove(u'&'), "Ok");
        EXPECT_TRUE(form.isVisible());
    }
    {
        // The link was given up in the middle: the window can still be dismissed.
        TUpgradeStatusForm form;
        form.ShowUpgradeStart("Upgrading unit...", 2, 128);
        form.RunEnded();
        EXPECT_TRUE(testing::Child<QPushButton>(&form, "CancelButton")->isVisible());
        EXPECT_EQ(testing::Child<QPushButton>(&form, "CancelButton")->text().remove(u'&'), "Ok");
    }
}

TEST(UpgradeStatusForm, CannotBeClosedWhileProgramming) {
    TUpgradeStatusForm form;
    form.ShowUpgradeStart("Upgrading unit...", 2, 128);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    form.reject();  // Escape
    EXPECT_TRUE(form.isVisible());
    form.ShowUpgradeFailed();
    EXPECT_TRUE(form.close());
}

}  // namespace
}  // namespace corvanta
