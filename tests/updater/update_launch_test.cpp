#include "update_launch.h"
#include "qt_printers.h"
#include "settings.h"
#include "update_description.h"
#include "updater_settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <optional>
#include <vector>

namespace corvanta::updater {
namespace {

// A program file's name: Windows runs only a file ending in .exe, other systems take the name alone.
#ifdef Q_OS_WIN
const QString kProgramSuffix = QStringLiteral(".exe");
#else
const QString kProgramSuffix;
#endif

struct Started {
    QString program;
    QStringList arguments;
};

// An update check's outcome as the tests compare it: true when it started an updater. A failure
// fails the test (the cases that expect one look at the Status themselves).
bool StartedUpdater(const StatusOr<UpdateCheck>& checked) {
    EXPECT_TRUE(checked.ok()) << checked.message().toStdString();
    return checked.ok() && *checked == UpdateCheck::kUpdaterStarted;
}

// A program folder (with a space in its path) that may hold fake updater files, a settings store
// in a temporary folder, a fixed clock, and callbacks that record what they were asked to do.
class UpdateLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        programDir_ = root_.filePath(QStringLiteral("Program Files/Corvanta"));
        ASSERT_TRUE(QDir().mkpath(programDir_));
        SettingsLocation location;
        location.iniPath = root_.filePath(QStringLiteral("config/Corvanta/Corvanta.ini"));
        location.programFile = programDir_ + QStringLiteral("/corvanta");
        store_.emplace(location);

        context_.programFile = location.programFile;
        context_.programVersion = QStringLiteral("2.8.0.22");
        context_.updateServer = QStringLiteral("http://127.0.0.1:8765");
        context_.store = &*store_;
        context_.now = [this] { return now_; };
        context_.start = [this](const QString& program, const QStringList& arguments) {
            started_.push_back({program, arguments});
            return startResult_;
        };
        context_.askYesNo = [this](const QString& title, const QString& question) {
            questions_.push_back(title + u'|' + question);
            return answerYes_;
        };
    }

    void PutUpdater(const QString& name) {
        QFile file(QDir(programDir_).filePath(name + kProgramSuffix));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Makes the settings exist (not a first run).
    void CreateSettings() { store_->SaveVersion(QStringLiteral("2.8.0.22")); }

    QString Current() const { return programDir_ + QStringLiteral("/Relaynor2") + kProgramSuffix; }
    QString Older() const { return programDir_ + QStringLiteral("/Relaynor") + kProgramSuffix; }

    QStringList CorvantaArguments() const {
        return {QStringLiteral("Corvanta"), QStringLiteral("2.8.0.22"), programDir_ + QStringLiteral("/corvanta"),
                QStringLiteral("http://127.0.0.1:8765/update.txt")};
    }
    QStringList UpdaterArguments() const {
        return {QStringLiteral("Relaynor"), QStringLiteral("0.0.3.13"), programDir_ + QStringLiteral("/corvanta"),
                QStringLiteral("http://127.0.0.1:8765/updater_update.txt")};
    }

    QTemporaryDir root_;
    QString programDir_;
    std::optional<SettingsStore> store_;
    UpdateLaunchContext context_;
    double now_ = 45000.5;  // 15 March 2023, noon
    bool answerYes_ = true;
    Status startResult_;  // what starting an updater gives
    std::vector<Started> started_;
    QStringList questions_;
};

TEST_F(UpdateLaunchTest, UpdaterPathsAreInTheProgramFolder) {
    EXPECT_EQ(CurrentUpdaterPath(context_.programFile), Current());
    EXPECT_EQ(OlderUpdaterPath(context_.programFile), Older());
}

TEST_F(UpdateLaunchTest, FirstRunChecksNothingAndWritesNothing) {
    PutUpdater(QStringLiteral("Relaynor2"));
    EXPECT_FALSE(StartedUpdater(WeeklyUpdateCheck(context_)));
    EXPECT_TRUE(started_.empty());
    EXPECT_FALSE(store_->MainKeyExists());
}

TEST_F(UpdateLaunchTest, MissingAutoUpdateIsStoredTrueAndChecksNextTime) {
    PutUpdater(QStringLiteral("Relaynor2"));
    CreateSettings();
    EXPECT_FALSE(StartedUpdater(WeeklyUpdateCheck(context_)));
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(store_->ReadAutoUpdate(), std::optional<bool>(true));
    EXPECT_FALSE(store_->ReadLastChecked().has_value());

    EXPECT_TRUE(StartedUpdater(WeeklyUpdateCheck(context_)));
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, Current());
    EXPECT_EQ(started_[0].arguments, CorvantaArguments());
    EXPECT_EQ(store_->ReadLastChecked(), std::optional<double>(now_));
}

TEST_F(UpdateLaunchTest, AutoUpdateFalseChecksNothingButTheRequestStillStarts) {
    PutUpdater(QStringLiteral("Relaynor2"));
    CreateSettings();
    store_->SaveAutoUpdate(false);
    EXPECT_FALSE(StartedUpdater(WeeklyUpdateCheck(context_)));
    EXPECT_TRUE(started_.empty());
    EXPECT_FALSE(store_->ReadLastChecked().has_value());

    EXPECT_TRUE(StartedUpdater(StartUpdateNow(context_)));
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, Current());
    EXPECT_EQ(started_[0].arguments, CorvantaArguments());
    EXPECT_EQ(store_->ReadLastChecked(), std::optional<double>(now_));
}

TEST_F(UpdateLaunchTest, CheckIsDueFromExactlySevenDays) {
    PutUpdater(QStringLiteral("Relaynor2"));
    const double oneSecond = 1.0 / 86400.0;
    struct Case {
        const char* what;
        double lastChecked;
        bool due;
    };
    for (const Case& c :
         {Case{"exactly 7 days ago", now_ - 7.0, true}, Case{"a second short of 7 days", now_ - 7.0 + oneSecond, false},
          Case{"8 days ago", now_ - 8.0, true}, Case{"yesterday", now_ - 1.0, false},
          Case{"in the future", now_ + 3.0, false}}) {
        SCOPED_TRACE(c.what);
        started_.clear();
        store_->SaveAutoUpdate(true);
        store_->SaveLastChecked(c.lastChecked);
        EXPECT_EQ(StartedUpdater(WeeklyUpdateCheck(context_)), c.due);
        EXPECT_EQ(started_.size(), c.due ? 1u : 0u);
        EXPECT_EQ(store_->ReadLastChecked(), std::optional<double>(c.due ? now_ : c.lastChecked));
    }
}

TEST_F(UpdateLaunchTest, DueCheckWithoutTheCurrentUpdaterKeepsLastChecked) {
    PutUpdater(QStringLiteral("Relaynor"));
    store_->SaveAutoUpdate(true);
    store_->SaveLastChecked(now_ - 30);
    EXPECT_FALSE(StartedUpdater(WeeklyUpdateCheck(context_)));
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(store_->ReadLastChecked(), std::optional<double>(now_ - 30));
}

TEST_F(UpdateLaunchTest, OnlyTheOlderUpdaterAsksToUpdateIt) {
    PutUpdater(QStringLiteral("Relaynor"));
    CreateSettings();
    const QString question = QStringLiteral(
        "Further updating required!|There is a new version of the Relaynor available, it is required to "
        "complete the Corvanta update.\r\n\r\nIt should only take a few seconds, would you like to update "
        "this now?");

    answerYes_ = false;
    EXPECT_FALSE(StartedUpdater(UpdateTheUpdater(context_)));
    EXPECT_EQ(questions_, QStringList{question});
    EXPECT_TRUE(started_.empty());
    // The start then goes on: the weekly check has no current updater to start.
    EXPECT_FALSE(StartedUpdater(WeeklyUpdateCheck(context_)));
    EXPECT_TRUE(started_.empty());

    answerYes_ = true;
    EXPECT_TRUE(StartedUpdater(UpdateTheUpdater(context_)));
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, Older());
    EXPECT_EQ(started_[0].arguments, UpdaterArguments());
    EXPECT_FALSE(store_->ReadLastChecked().has_value());
}

TEST_F(UpdateLaunchTest, NoQuestionWhenTheCurrentUpdaterIsThereOrNeither) {
    EXPECT_FALSE(StartedUpdater(UpdateTheUpdater(context_)));
    PutUpdater(QStringLiteral("Relaynor2"));
    PutUpdater(QStringLiteral("Relaynor"));
    EXPECT_FALSE(StartedUpdater(UpdateTheUpdater(context_)));
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_TRUE(started_.empty());
}

TEST_F(UpdateLaunchTest, RequestStartsTheOlderUpdaterWithoutAsking) {
    PutUpdater(QStringLiteral("Relaynor"));
    EXPECT_TRUE(StartedUpdater(StartUpdateNow(context_)));
    EXPECT_TRUE(questions_.isEmpty());
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, Older());
    EXPECT_EQ(started_[0].arguments, UpdaterArguments());
    EXPECT_FALSE(store_->ReadLastChecked().has_value());
}

TEST_F(UpdateLaunchTest, RequestWithNoUpdaterDoesNothing) {
    EXPECT_FALSE(StartedUpdater(StartUpdateNow(context_)));
    EXPECT_TRUE(started_.empty());
    EXPECT_FALSE(store_->MainKeyExists());
}

TEST_F(UpdateLaunchTest, CommandLineWithSpacesSplitsBackIntact) {
    PutUpdater(QStringLiteral("Relaynor2"));
    ASSERT_TRUE(StartedUpdater(StartUpdateNow(context_)));
    const QString line = QuotedCommandLine(started_.at(0).arguments);
    EXPECT_EQ(line, u'"' + CorvantaArguments().join(QStringLiteral("\" \"")) + u'"');
    const UpdateArguments split = SplitCommandLine(line);
    EXPECT_EQ(split.programPath, programDir_ + QStringLiteral("/corvanta"));
    EXPECT_TRUE(split.programPath.contains(u' '));
    EXPECT_EQ(split.descriptionAddress, QStringLiteral("http://127.0.0.1:8765/update.txt"));
}

// An updater that was to be started but could not be is a failure with the start's reason, never
// "started": Corvanta must not end for it. The Corvanta update has written LastChecked first.
TEST_F(UpdateLaunchTest, AFailedStartIsAFailureNotAStartedUpdater) {
    struct Case {
        const char* what;
        const char* updater;
        StatusOr<UpdateCheck> (*rule)(const UpdateLaunchContext&);
        bool writesLastChecked;
    };
    for (const Case& c : {Case{"weekly check", "Relaynor2", WeeklyUpdateCheck, true},
                          Case{"request, current updater", "Relaynor2", StartUpdateNow, true},
                          Case{"request, older updater", "Relaynor", StartUpdateNow, false},
                          Case{"updating the older updater", "Relaynor", UpdateTheUpdater, false}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(Current());
        QFile::remove(Older());
        PutUpdater(QString::fromLatin1(c.updater));
        store_->SaveAutoUpdate(true);
        store_->SaveLastChecked(now_ - 30);
        started_.clear();
        startResult_ = Status(StatusCode::kCannotOpen,
                              QStringLiteral("Could not start [") +
                                  QDir(programDir_).filePath(QString::fromLatin1(c.updater) + kProgramSuffix) +
                                  QStringLiteral("] (Permission denied)"));
        const StatusOr<UpdateCheck> checked = c.rule(context_);
        EXPECT_EQ(started_.size(), 1u);
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.code(), StatusCode::kCannotOpen);
        EXPECT_EQ(checked.message(), startResult_.message());
        EXPECT_EQ(store_->ReadLastChecked(), std::optional<double>(c.writesLastChecked ? now_ : now_ - 30));
    }
}

// With the real start: an updater file that is there but cannot be run.
TEST_F(UpdateLaunchTest, AnUpdaterThatCannotRunIsReportedWithItsPath) {
    context_.start = StartDetached;
    const QString updater = CurrentUpdaterPath(context_.programFile);
    QFile file(updater);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const StatusOr<UpdateCheck> checked = StartUpdateNow(context_);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.code(), StatusCode::kCannotOpen);
    EXPECT_TRUE(checked.message().contains(updater)) << checked.message().toStdString();
}

// A start that fails says so and names the program; one that works leaves the program running
// on its own with the arguments as given.
TEST(StartDetachedTest, ReportsAProgramThatCannotStart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("Relaynor2") + kProgramSuffix);
    const Status failed = StartDetached(missing, {QStringLiteral("Corvanta")});
    EXPECT_EQ(failed.code(), StatusCode::kCannotOpen);
    EXPECT_TRUE(failed.message().contains(missing)) << failed.message().toStdString();
#ifdef Q_OS_UNIX
    const QString script = dir.filePath(QStringLiteral("updater.sh"));
    const QString marker = dir.filePath(QStringLiteral("started"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(file.permissions() | QFile::ExeOwner));
    EXPECT_TRUE(StartDetached(script, {QStringLiteral("two words"), marker}).ok());
    for (int waited = 0; waited < 10000 && !QFileInfo::exists(marker); waited += 20) QThread::msleep(20);
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "two words");
#endif
}

TEST(NowAsDateTimeTest, CountsDaysSince30December1899) {
    const double now = NowAsDateTime();
    const QDateTime local = QDateTime::currentDateTime();
    const double days = QDate(1899, 12, 30).daysTo(local.date());
    EXPECT_GE(now, days);
    EXPECT_LT(now, days + 1.0);
}

TEST(UpdaterSettingsTest, LiveBesideTheSettingsStoreAndFallBackToDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvanta.ini"));
    const UpdaterSettings defaults = LoadUpdaterSettings(path);
    EXPECT_EQ(defaults.updateServer, kDefaultUpdateServer);
    EXPECT_FALSE(defaults.requireChecksum);
    EXPECT_EQ(defaults.maxDownloadBytes, kDefaultMaxDownloadBytes);

    SaveUpdaterSettings(path, {QStringLiteral("http://127.0.0.1:8000"), true, 5000});
    // The settings store still reads its own values from the same file.
    SettingsLocation location;
    location.iniPath = path;
    SettingsStore store(location);
    store.SaveAutoUpdate(false);
    const UpdaterSettings loaded = LoadUpdaterSettings(path);
    EXPECT_EQ(loaded.updateServer, QStringLiteral("http://127.0.0.1:8000"));
    EXPECT_TRUE(loaded.requireChecksum);
    EXPECT_EQ(loaded.maxDownloadBytes, 5000);
    EXPECT_EQ(store.ReadAutoUpdate(), std::optional<bool>(false));

    {
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue(QStringLiteral("Updater/UpdateServer"), QStringLiteral("https://example.org/"));
        raw.setValue(QStringLiteral("Updater/MaxDownloadSize"), QStringLiteral("lots"));
        raw.setValue(QStringLiteral("Updater/RequireChecksum"), QStringLiteral("maybe"));
    }
    const UpdaterSettings odd = LoadUpdaterSettings(path);
    EXPECT_EQ(odd.updateServer, QStringLiteral("https://example.org"));  // no trailing slash
    EXPECT_EQ(odd.maxDownloadBytes, kDefaultMaxDownloadBytes);
    EXPECT_FALSE(odd.requireChecksum);
}

TEST(UpdaterSettingsTest, CorvantasSettingsFileIsTheStoresFile) {
    QCoreApplication::setApplicationName(QStringLiteral("Corvanta"));
    EXPECT_EQ(SettingsPathFor(QStringLiteral("Corvanta")), SettingsLocation::System().iniPath);
}

}  // namespace
}  // namespace corvanta::updater
