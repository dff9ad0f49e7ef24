// What a save is told before it writes, and how a write that the disk cuts short is reported.

#include "save_target.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <signal.h>
#include <sys/resource.h>
#endif

namespace corvanta {
namespace {

TEST(SaveTarget, SameFileByAnyOfItsNames) {
    QTemporaryDir dir;
    const QString file = dir.filePath("day.cvd");
    QFile created(file);
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.close();
    QFile other(dir.filePath("other.cvd"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    std::error_code linked;
    std::filesystem::create_hard_link(file.toStdU16String(), dir.filePath("hard").toStdU16String(), linked);
    ASSERT_FALSE(linked) << linked.message();
    struct Case {
        QString other;
        bool same;
    };
    std::vector<Case> cases = {
        {file, true},
        {dir.filePath("sub/../day.cvd"), true},
        {dir.filePath("hard"), true},
        {dir.filePath("other.cvd"), false},
        {dir.filePath("missing.cvd"), false},
        {dir.path(), false},
    };
#ifndef Q_OS_WIN
    // QFile::link makes a symbolic link here; on Windows a shortcut, which is a file of its own.
    ASSERT_TRUE(QFile::link(file, dir.filePath("sub/link")));
    cases.push_back({dir.filePath("sub/link"), true});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other.toStdString());
        EXPECT_EQ(IsSameFile(c.other, file), c.same);
        EXPECT_EQ(IsSameFile(file, c.other), c.same);
    }
    EXPECT_FALSE(IsSameFile(dir.filePath("missing.cvd"), dir.filePath("missing.cvd")));
}

TEST(SaveTarget, ProblemsKnownBeforeAnythingIsWritten) {
    QTemporaryDir dir;
    QFile existing(dir.filePath("old.cvd"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    struct Case {
        QString path;
        const char* problem;  // a part of the text; empty: none
    };
    std::vector<Case> cases = {
        {dir.filePath("new.cvd"), ""},
        {dir.filePath("old.cvd"), ""},
        {dir.filePath("sub"), "is a folder"},
        {dir.filePath("missing/new.cvd"), "does not exist"},
        {dir.filePath("old.cvd/new.cvd"), "is not a folder"},
    };
#ifndef Q_OS_WIN
    cases.push_back({"/dev/null", "Not a regular file"});  // a device node
#endif
    for (const Case& c : cases) {
        const QString problem = SaveTargetProblemUpFront(c.path).message();
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << c.path.toStdString() << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem)))
                << c.path.toStdString() << ": " << problem.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"old.cvd", "sub"}));

    // A folder to be created: fine below a folder, not below a file.
    EXPECT_TRUE(FolderProblemUpFront(dir.filePath("a/b/c")).ok());
    EXPECT_TRUE(FolderProblemUpFront(dir.filePath("sub")).ok());
    const Status notAFolder = FolderProblemUpFront(dir.filePath("old.cvd/parts"));
    EXPECT_EQ(notAFolder.code(), StatusCode::kCannotOpen);
    EXPECT_TRUE(notAFolder.message().contains("is not a folder"));
    EXPECT_FALSE(QDir(dir.filePath("a")).exists());
}

#ifndef Q_OS_WIN  // file size limits are POSIX
// A disk that fills up in the middle of a write hands back a short count first; the reason must
// still reach the user (it used to read "Unknown error"). The file size limit cuts a write short
// the same way a full disk does, without a full disk.
TEST(SaveTarget, AWriteCutShortNamesTheSystemsReason) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.raw");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    struct sigaction ignore {
    }, previousAction{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 40000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    QSaveFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly);
    const Status written = opened ? WriteAndCommit(file, QByteArray(100000, 'x')) : Status::Ok();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);

    ASSERT_TRUE(opened);
    EXPECT_EQ(written.code(), StatusCode::kIo);
    EXPECT_EQ(written.message().toStdString(), std::string(strerror(EFBIG)));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"big.raw"});

    QSaveFile fits(path);
    ASSERT_TRUE(fits.open(QIODevice::WriteOnly));
    EXPECT_TRUE(WriteAndCommit(fits, QByteArray(100000, 'y')).ok());
    EXPECT_EQ(QFileInfo(path).size(), 100000);
}
#endif

}  // namespace
}  // namespace corvanta
