// The recovery a program of the install folder makes at its start (RecoverBeforeStart, the entry
// Corvanta and corvanta-cli call): a half-done install is rolled back or completed with the
// updater's own code, an update that is running is left alone, and a clean folder is not even
// written to.

#include "startup_recovery.h"
#include "install_lock.h"
#include "update_run_fixture.h"

#include <map>

namespace corvanta::updater {
namespace {

struct Stopped {};

using Contents = std::map<QString, QByteArray>;

Contents Read(const QString& folder) {
    Contents contents;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(folder + name);
        contents[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    return contents;
}

class StartupRecoveryTest : public UpdateRunTest {
protected:
    QString ProgramFile() const { return install_ + QStringLiteral("corvanta"); }

    // Runs a whole update of three files and stops it, as a kill would, just before the step
    // named `step`.
    void StopUpdateBefore(const QString& step) {
        ServeFullUpdate();
        UpdatePolicy policy = Policy();
        policy.beforeStep = [step](const QString& name) {
            if (name == step) throw Stopped{};
        };
        UpdateRun run(Arguments(), policy);
        EXPECT_THROW((void)run.CheckForUpdates(), Stopped);
        ASSERT_TRUE(Exists(kJournalName)) << step.toStdString();
    }
};

TEST_F(StartupRecoveryTest, AHalfDoneInstallIsRolledBackOrCompleted) {
    Reset();
    const Contents before = Read(install_);
    struct Case {
        const char* stopBefore;
        StartupRecovery::Outcome outcome;
        RecoveryResult::Kind kind;
        QString message;
        bool installed;  // the folder then holds the new version
    };
    const QString rolledBack = QStringLiteral(
        "An update of Corvanta was interrupted before it was complete; the files it "
        "had replaced are back as they were (%1).");
    const std::vector<Case> cases = {
        // Two files new, one old: the mixed folder the program must never run from.
        {"move aside readme.txt", StartupRecovery::Outcome::Recovered, RecoveryResult::Kind::RolledBack,
         rolledBack.arg(QStringLiteral("change_log.txt, corvanta")), false},
        {"move in corvanta", StartupRecovery::Outcome::Recovered, RecoveryResult::Kind::RolledBack,
         rolledBack.arg(QStringLiteral("corvanta")), false},
        {"move aside corvanta", StartupRecovery::Outcome::Recovered, RecoveryResult::Kind::RolledBack,
         rolledBack.arg(QStringLiteral("none had been replaced yet")), false},
        {"keep old corvanta", StartupRecovery::Outcome::Recovered, RecoveryResult::Kind::Completed,
         QStringLiteral("An update of Corvanta was interrupted after its files were in place; it is now complete."),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopBefore);
        Reset();
        StopUpdateBefore(QString::fromLatin1(c.stopBefore));
        const StartupRecovery recovered = RecoverBeforeStart(QStringLiteral("Corvanta"), ProgramFile(), 0);
        EXPECT_EQ(recovered.outcome, c.outcome);
        EXPECT_EQ(recovered.recovery.kind, c.kind);
        EXPECT_EQ(recovered.message, c.message);
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
        if (c.installed) {
            EXPECT_EQ(Installed(QStringLiteral("corvanta")), newProgram_);
            EXPECT_EQ(Installed(QStringLiteral("corvanta.OLD")), "old program");
            EXPECT_EQ(Installed(QStringLiteral("change_log.txt")), newChangeLog_);
            EXPECT_EQ(Installed(QStringLiteral("readme.txt")), newReadme_);
        } else {
            EXPECT_EQ(Read(install_), before);
            EXPECT_TRUE(RunsAsAProgram(ProgramFile()));
        }
        // Said once: the next start finds nothing to do.
        const StartupRecovery again = RecoverBeforeStart(QStringLiteral("Corvanta"), ProgramFile(), 0);
        EXPECT_EQ(again.outcome, StartupRecovery::Outcome::Nothing);
        EXPECT_TRUE(again.message.isEmpty());
    }
}

TEST_F(StartupRecoveryTest, AnUpdateThatIsRunningIsLeftAlone) {
    // A program starting while the updater swaps the files in (here: from the updater's own step
    // hook, with the journal live and half the files swapped) must not roll it back.
    ServeFullUpdate();
    std::optional<StartupRecovery> duringSwap;
    Contents atThatMoment;
    UpdatePolicy policy = Policy();
    policy.beforeStep = [&](const QString& step) {
        if (step != QLatin1String("move in change_log.txt")) return;
        atThatMoment = Read(install_);
        duringSwap = RecoverBeforeStart(QStringLiteral("Corvanta"), ProgramFile(), 50);
    };
    UpdateRun run(Arguments(), policy);
    EXPECT_TRUE(run.CheckForUpdates().ok()) << run.log().join(u'\n').toStdString();
    ASSERT_TRUE(duringSwap.has_value());
    EXPECT_EQ(duringSwap->outcome, StartupRecovery::Outcome::UpdateRunning);
    EXPECT_EQ(duringSwap->message, QStringLiteral("An update of Corvanta is being installed into [") + install_ +
                                       QStringLiteral("] at the moment; it was left to finish."));
    EXPECT_TRUE(atThatMoment.count(kJournalName));
    // The run finished undisturbed.
    EXPECT_EQ(Installed(QStringLiteral("corvanta")), newProgram_);
    EXPECT_EQ(Installed(QStringLiteral("change_log.txt")), newChangeLog_);
    EXPECT_EQ(Installed(QStringLiteral("readme.txt")), newReadme_);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();

    // And an update run finds the folder held by another the same way.
    InstallFolderLock held(install_);
    ASSERT_EQ(held.Take(0), InstallFolderLock::Outcome::Taken);
    UpdateRun second(Arguments(QStringLiteral("2.8.0.0")), Policy());
    EXPECT_FALSE(second.CheckForUpdates().ok());
    EXPECT_EQ(second.log().mid(second.log().size() - 2),
              (QStringList{QStringLiteral("Another update of [") + install_ + QStringLiteral("] is running!"),
                           QStringLiteral("Update aborted.")}));
    EXPECT_TRUE(server_.requests().count(QStringLiteral("/update.txt")) == 1);
}

TEST_F(StartupRecoveryTest, AnUnreadableJournalIsReportedAndLeftAsItIs) {
    StopUpdateBefore(QStringLiteral("move in change_log.txt"));
    WriteInstalled(kJournalName, "Relaynor install journal 1\nswapping\n");  // cut short
    const Contents before = Read(install_);
    const StartupRecovery recovered = RecoverBeforeStart(QStringLiteral("Corvanta"), ProgramFile(), 0);
    EXPECT_EQ(recovered.outcome, StartupRecovery::Outcome::Failed);
    EXPECT_EQ(recovered.message, QStringLiteral("An earlier update left [") + install_ + kJournalName +
                                     QStringLiteral("], which cannot be read (it is not complete): check the "
                                                    "program's files, then delete it."));
    EXPECT_EQ(Read(install_), before);
}

TEST_F(StartupRecoveryTest, ACleanFolderIsNotWritten) {
    // A folder without anything of the updater is not locked or changed, so a read-only program
    // folder (a system package) starts as it is.
    const Contents before = Read(install_);
    ASSERT_TRUE(QFile::setPermissions(install_, QFile::ReadOwner | QFile::ExeOwner));
    const StartupRecovery recovered = RecoverBeforeStart(QStringLiteral("Corvanta"), ProgramFile(), 0);
    QFile::setPermissions(install_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(recovered.outcome, StartupRecovery::Outcome::Nothing);
    EXPECT_TRUE(recovered.message.isEmpty());
    EXPECT_EQ(Read(install_), before);

    // A download a killed run left behind goes without a word.
    WriteInstalled(QStringLiteral("dlUpdate-1-abc-0.gz"), "a download cut short");
    const StartupRecovery leftover = RecoverBeforeStart(QStringLiteral("Corvanta"), ProgramFile(), 0);
    EXPECT_EQ(leftover.outcome, StartupRecovery::Outcome::Nothing);
    EXPECT_EQ(leftover.recovery.leftoversRemoved, 1);
    EXPECT_EQ(Read(install_), before);
}

}  // namespace
}  // namespace corvanta::updater
