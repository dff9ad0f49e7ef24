// The update checks as Corvanta makes them, with the real start of an updater: an updater file
// that is there but cannot be run is a failure that names it and says why, never an updater
// started (the program must not end for it), and the warning shown for it carries that reason.

#include "update_checks.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace corvanta {
namespace {

TEST(UpdateChecksTest, AnUpdaterThatCannotRunIsAFailureNotAStart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SettingsLocation location = testing::TempLocation(dir);
    const QString updaterPath = updater::CurrentUpdaterPath(location.programFile);
    QFile file(updaterPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    struct Case {
        const char* what;
        StatusOr<updater::UpdateCheck> (*check)(const SettingsLocation&, const QString&);
    };
    for (const Case& c :
         {Case{"weekly check at start", WeeklyUpdateCheck}, Case{"Check for Updates", StartUpdateNow}}) {
        SCOPED_TRACE(c.what);
        {
            // Automatic checks on, the last one long ago: the weekly check is due.
            SettingsStore store(location);
            store.SaveAutoUpdate(true);
            store.SaveLastChecked(40000.0);
        }
        const StatusOr<updater::UpdateCheck> checked = c.check(location, QStringLiteral("2.8.0.22"));
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.code(), StatusCode::kCannotOpen);
        EXPECT_TRUE(checked.message().contains(updaterPath)) << checked.message().toStdString();

        const StudyMessage warning = UpdateFailureMessage(checked.status());
        EXPECT_EQ(warning.icon, MessageIcon::Warning);
        EXPECT_EQ(warning.buttons, MessageButtons::Ok);
        EXPECT_TRUE(warning.text.contains(checked.message())) << warning.text.toStdString();
    }
}

}  // namespace
}  // namespace corvanta
