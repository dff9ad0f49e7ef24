// Putting staged files in place all at once: an install stopped before each of its steps, and the
// recovery that follows stopped before each of its own, must always end with the folder holding
// one version whole. The stop is an exception thrown from the step hook, which leaves the folder
// exactly as a kill at that moment would.

#include "install_journal.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

namespace corvanta::updater {
namespace {

struct Stopped {};

// The files of the folder: "prog" (archive, with an older ".OLD"), "data" (archive), "new.dat"
// (archive, new to the folder) and "readme" (raw file).
using Contents = std::map<QString, QByteArray>;

const Contents kBefore = {
    {QStringLiteral("prog"), "prog A"},
    {QStringLiteral("prog.OLD"), "prog Z"},
    {QStringLiteral("data"), "data A"},
    {QStringLiteral("readme"), "readme A"},
};
const Contents kAfter = {
    {QStringLiteral("prog"), "prog B"},       {QStringLiteral("prog.OLD"), "prog A"},
    {QStringLiteral("data"), "data B"},       {QStringLiteral("data.OLD"), "data A"},
    {QStringLiteral("new.dat"), "new.dat B"}, {QStringLiteral("readme"), "readme B"},
};

class InstallJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        folder_ = root_.path() + u'/';
    }

    void Write(const QString& name, const QByteArray& content) {
        QFile file(folder_ + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }

    Contents Read() const {
        Contents contents;
        for (const QString& name : QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile file(folder_ + name);
            contents[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        return contents;
    }

    // The folder before the update, with the new files staged under temporary names.
    std::vector<StagedFile> Prepare() {
        QDir(folder_).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(folder_));
        for (const auto& [name, content] : kBefore) Write(name, content);
        std::vector<StagedFile> files;
        int index = 0;
        for (const auto& [name, keepOld] : std::vector<std::pair<QString, bool>>{{QStringLiteral("prog"), true},
                                                                                 {QStringLiteral("data"), true},
                                                                                 {QStringLiteral("new.dat"), true},
                                                                                 {QStringLiteral("readme"), false}}) {
            StagedFile file;
            file.fileName = name;
            file.keepOld = keepOld;
            file.staged = TemporaryName(QStringLiteral("t"), index, QStringLiteral(".new"));
            file.waiting = TemporaryName(QStringLiteral("t"), index, QStringLiteral(".bak"));
            Write(file.staged, name.toUtf8() + " B");
            files.push_back(file);
            ++index;
        }
        return files;
    }

    // A hook that stops the caller just before step `at` (0: never) and counts the steps.
    static StepHook StopBefore(int at, int* count) {
        return [at, count](const QString&) {
            if (++*count == at) throw Stopped{};
        };
    }

    QTemporaryDir root_;
    QString folder_;
};

TEST_F(InstallJournalTest, InstallsEveryFileAndKeepsTheOldCopies) {
    std::vector<StagedFile> files = Prepare();
    QStringList updating;
    const InstallResult result = InstallStaged(folder_, files, [&](const QString& name) { updating.append(name); });
    EXPECT_TRUE(result.status.ok()) << result.status.message().toStdString();
    EXPECT_TRUE(result.warning.isEmpty()) << result.warning.toStdString();
    EXPECT_EQ(Read(), kAfter);
    EXPECT_EQ(updating, (QStringList{QStringLiteral("prog"), QStringLiteral("data"), QStringLiteral("new.dat"),
                                     QStringLiteral("readme")}));
    EXPECT_EQ(RecoverInstallFolder(folder_).kind, RecoveryResult::Kind::Nothing);
}

TEST_F(InstallJournalTest, AnInstallStoppedAnywhereIsRecoveredToOneVersion) {
    QStringList names;
    {
        std::vector<StagedFile> files = Prepare();
        ASSERT_TRUE(InstallStaged(folder_, files, {}, [&](const QString& step) { names.append(step); }).status.ok());
    }
    const int steps = static_cast<int>(names.size());
    const int commit = static_cast<int>(names.indexOf(QStringLiteral("journal committed"))) + 1;
    ASSERT_GT(commit, 0) << names.join(u',').toStdString();
    ASSERT_GT(steps, 8);
    for (int stopAt = 1; stopAt <= steps; ++stopAt) {
        // The recovery of that state is stopped before its first, second, ... step and recovered
        // again, until a recovery runs to its end without being stopped.
        for (int recoveryStop = 1;; ++recoveryStop) {
            SCOPED_TRACE(testing::Message()
                         << "install stopped before step " << stopAt << ", recovery before step " << recoveryStop);
            std::vector<StagedFile> files = Prepare();
            int count = 0;
            EXPECT_THROW((void)InstallStaged(folder_, files, {}, StopBefore(stopAt, &count)), Stopped);
            int recoveryCount = 0;
            bool recoveryStopped = false;
            try {
                (void)RecoverInstallFolder(folder_, StopBefore(recoveryStop, &recoveryCount));
            } catch (const Stopped&) {
                recoveryStopped = true;
            }
            const RecoveryResult recovered = RecoverInstallFolder(folder_);
            EXPECT_TRUE(recovered.status.ok()) << recovered.status.message().toStdString();
            const Contents after = Read();
            // Up to the commit the update is undone; from the commit on it is completed.
            EXPECT_EQ(after, stopAt <= commit ? kBefore : kAfter) << [&] {
                std::string list;
                for (const auto& [name, content] : after)
                    list += name.toStdString() + "=" + content.toStdString() + " ";
                return list;
            }();
            if (!recoveryStopped) break;
        }
    }
}

TEST_F(InstallJournalTest, NothingIsTouchedWhileAnEarlierJournalIsUnfinishedOrUnreadable) {
    std::vector<StagedFile> files = Prepare();
    Write(kJournalName,
          "Relaynor install journal 1\nswapping\nraw\t1\t../../etc/passwd\tdlUpdate-x.bak\treadme\nend\n");
    const Contents before = Read();
    const RecoveryResult recovered = RecoverInstallFolder(folder_);
    EXPECT_EQ(recovered.status.code(), StatusCode::kInvalid);
    EXPECT_EQ(recovered.status.message(), QStringLiteral("line 3 is damaged"));
    EXPECT_EQ(Read(), before);

    const InstallResult result = InstallStaged(folder_, files, {});
    EXPECT_EQ(result.status.code(), StatusCode::kRefused);
    EXPECT_EQ(result.status.message(), QStringLiteral("an earlier update is not finished"));
    Contents expected = kBefore;
    expected[kJournalName] = before.at(kJournalName);
    EXPECT_EQ(Read(), expected);  // the staged files are gone, nothing else changed
}

TEST_F(InstallJournalTest, LeftoversGoOnlyWhenNoJournalIsThere) {
    Prepare();
    Write(QStringLiteral("dlUpdate.dat"), "an old download");
    const RecoveryResult recovered = RecoverInstallFolder(folder_);
    EXPECT_EQ(recovered.kind, RecoveryResult::Kind::Nothing);
    EXPECT_EQ(recovered.leftoversRemoved, 5);  // four staged files and the old download
    EXPECT_EQ(Read(), kBefore);
}

}  // namespace
}  // namespace corvanta::updater
