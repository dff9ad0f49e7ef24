// Corvanta and corvanta-cli started as processes from a program folder that an interrupted
// install left half replaced: each finishes or undoes the install before anything else and says
// so, and neither touches a folder that a running update holds.

#include "install_journal.h"
#include "install_lock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <map>

#include <filesystem>
#include <system_error>

namespace corvanta {
namespace {

using updater::kJournalName;
using Contents = std::map<QString, QByteArray>;

struct Stopped {};

class UpdateRecoveryProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("program")) + u'/';
        ASSERT_TRUE(QDir().mkpath(folder));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", dir.path());
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("CORVANTA_PORTS");
    }
    void TearDown() override {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }

    // The program placed into the folder under its own name: the folder is its program folder.
    QString Place(const QString& builtProgram) {
        const QString placed = folder + QFileInfo(builtProgram).fileName();
        // A hard link where it can be (the same file under the folder's name), else a copy.
        std::error_code linked;
        std::filesystem::create_hard_link(builtProgram.toStdU16String(), placed.toStdU16String(), linked);
        if (linked) {
            EXPECT_TRUE(QFile::copy(builtProgram, placed));
        }
        return placed;
    }

    void Write(const QString& name, const QByteArray& content) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    Contents Read() const {
        Contents contents;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (name == QLatin1String("corvanta") || name == QLatin1String("corvanta-cli")) continue;
            QFile file(folder + name);
            contents[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        return contents;
    }

    // Three files of the earlier version, then an install of the next one stopped, as a kill
    // would, with two files new and the third still old. Returns the folder as it was before.
    Contents HalfDoneInstall() {
        Write(QStringLiteral("change_log.txt"), "change log A");
        Write(QStringLiteral("data.bin"), "data A");
        Write(QStringLiteral("readme.txt"), "readme A");
        const Contents before = Read();
        std::vector<updater::StagedFile> files;
        int index = 0;
        for (const QString& name :
             {QStringLiteral("change_log.txt"), QStringLiteral("data.bin"), QStringLiteral("readme.txt")}) {
            updater::StagedFile file;
            file.fileName = name;
            file.keepOld = name != QLatin1String("readme.txt");
            file.staged = updater::TemporaryName(QStringLiteral("t"), index, QStringLiteral(".new"));
            file.waiting = updater::TemporaryName(QStringLiteral("t"), index, QStringLiteral(".bak"));
            Write(file.staged, name.toUtf8() + " B");
            files.push_back(file);
            ++index;
        }
        EXPECT_THROW((void)updater::InstallStaged(folder, files, {},
                                                  [](const QString& step) {
                                                      if (step == QLatin1String("move aside readme.txt"))
                                                          throw Stopped{};
                                                  }),
                     Stopped);
        EXPECT_TRUE(QFileInfo::exists(folder + kJournalName));
        EXPECT_EQ(Read().at(QStringLiteral("data.bin")), "data.bin B");
        return before;
    }

    // Starts `program` and waits until its error output holds `text` or it ends.
    QString StartUntil(const QString& program, const QStringList& args, const QString& text) {
        process.setProcessEnvironment(env);
        process.start(program, args);
        EXPECT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
        QString errors;
        QElapsedTimer timer;
        timer.start();
        while (!errors.contains(text) && timer.elapsed() < 30000) {
            if (process.state() == QProcess::NotRunning) {
                errors += QString::fromLocal8Bit(process.readAllStandardError());
                break;
            }
            process.waitForReadyRead(100);
            errors += QString::fromLocal8Bit(process.readAllStandardError());
        }
        return errors;
    }

    QTemporaryDir dir;
    QString folder;
    QProcessEnvironment env;
    QProcess process;
};

const QString kRolledBack = QStringLiteral(
    "An update of Corvanta was interrupted before it was complete; the files "
    "it had replaced are back as they were (data.bin, change_log.txt).");

TEST_F(UpdateRecoveryProcess, TheWindowProgramUndoesAHalfDoneInstallFirst) {
    const QString program = Place(QStringLiteral(CORVANTA_APP_PATH));
    const Contents before = HalfDoneInstall();
    // The message box waits for the user; what was done is on stderr as well.
    const QString errors = StartUntil(program, {}, kRolledBack);
    EXPECT_TRUE(errors.contains(QStringLiteral("corvanta: ") + kRolledBack)) << errors.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);  // the box is up
    EXPECT_EQ(Read(), before);
}

TEST_F(UpdateRecoveryProcess, TheCommandLineToolUndoesItToo) {
    const QString program = Place(QStringLiteral(CORVANTA_CLI));
    const Contents before = HalfDoneInstall();
    const QString errors = StartUntil(program, {QStringLiteral("--version")}, kRolledBack);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardOutput()).startsWith(QStringLiteral("corvanta-cli ")));
    EXPECT_TRUE(errors.contains(QStringLiteral("corvanta-cli: ") + kRolledBack)) << errors.toStdString();
    EXPECT_EQ(Read(), before);
}

TEST_F(UpdateRecoveryProcess, AnUpdateRunningNowIsLeftToFinish) {
    const QString program = Place(QStringLiteral(CORVANTA_APP_PATH));
    HalfDoneInstall();
    // This test plays the updater in the middle of its install: it holds the folder.
    updater::InstallFolderLock updating(folder);
    ASSERT_EQ(updating.Take(0), updater::InstallFolderLock::Outcome::Taken);
    const Contents during = Read();
    const QString errors = StartUntil(program, {}, QStringLiteral("left to finish"));
    EXPECT_TRUE(errors.contains(QStringLiteral("corvanta: An update of Corvanta is being installed into [") + folder +
                                QStringLiteral("] at the moment; it was left to finish. Corvanta is started again "
                                               "when it is done.")))
        << errors.toStdString();
    EXPECT_EQ(Read(), during);
}

}  // namespace
}  // namespace corvanta
