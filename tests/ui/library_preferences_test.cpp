// The preferences' library address with a password in it, in any form: neither Test Connection
// nor Save ever shows the password, and Save keeps the dialog open (nothing reaches the settings).

#include "preferences_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace corvanta {
namespace {

using testing::Child;
using testing::WaitUntil;

TEST(PreferencesLibraryPassword, IsRefusedAndNeverShown) {
    const char* const urls[] = {
        "postgresql://counts:s3cret@db/traffic",
        "postgresql://counts%3As3cret@db/traffic",
        "postgresql://counts@db/traffic?password=s3cret",
        "postgresq://counts:s3cret@db/traffic",
        "mysql://counts:s3cret@db/traffic",
        "postgresql:/counts:s3cret@db/traffic",
    };
    for (const char* text : urls) {
        SCOPED_TRACE(text);
        testing::MessageRecorder messages;
        TPreferencesForm form;
        form.Prepare(Settings{}, QString());
        form.SetMessageFunction(messages.Function());
        form.SetLibrary(QString::fromUtf8(text), false);

        Child<QPushButton>(&form, "ButtonTestLibrary")->click();
        EXPECT_FALSE(form.LibraryTestText().contains(QStringLiteral("s3cret"))) << form.LibraryTestText().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return !form.LibraryTestRunning(); }, 30000));
        EXPECT_TRUE(form.LibraryTestText().startsWith(QStringLiteral("Cannot use this library: ")))
            << form.LibraryTestText().toStdString();
        EXPECT_TRUE(form.LibraryTestText().contains(QStringLiteral("*****"))) << form.LibraryTestText().toStdString();
        EXPECT_FALSE(form.LibraryTestText().contains(QStringLiteral("s3cret"))) << form.LibraryTestText().toStdString();

        form.show();
        Child<QPushButton>(&form, "ButtonSave")->click();
        EXPECT_TRUE(form.isVisible()) << "the address was taken";
        ASSERT_EQ(messages.shown.size(), 1u) << messages.shown[0].text.toStdString();
        EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("password")))
            << messages.shown[0].text.toStdString();
        EXPECT_FALSE(messages.shown[0].text.contains(QStringLiteral("s3cret"))) << messages.shown[0].text.toStdString();
        form.done(QDialog::Rejected);
    }
}

}  // namespace
}  // namespace corvanta
