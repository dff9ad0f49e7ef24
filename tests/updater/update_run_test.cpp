#include "update_run_fixture.h"

#include <QTimer>

#include <functional>

namespace corvanta::updater {
namespace {

TEST_F(UpdateRunTest, WithoutParametersNothingIsAsked) {
    UpdateRun run(UpdateArguments{}, Policy());
    const Status stopped = run.CheckForUpdates();
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.message(), QStringLiteral("No parameters specified!"));  // the line that says why
    EXPECT_EQ(run.log(), QStringList{QStringLiteral("No parameters specified!")});
    EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(UpdateRunTest, SameVersionIsNoUpdate) {
    ServeFullUpdate();
    UpdateRun run(Arguments(QStringLiteral("2.8.1.0")), Policy());
    QString caption;
    QObject::connect(&run, &UpdateRun::captionChanged, [&](const QString& c) { caption = c; });
    EXPECT_TRUE(run.CheckForUpdates().ok());
    EXPECT_EQ(caption, QStringLiteral("Checking for Corvanta updates..."));
    EXPECT_EQ(run.log(),
              (QStringList{QStringLiteral("Corvanta"), QStringLiteral("Current version: 2.8.1.0"),
                           QStringLiteral("Checking update server for latest version information..."),
                           QStringLiteral("Latest version: 2.8.1.0"), QStringLiteral("Released: 12 March 2024"),
                           QStringLiteral("No new updates available."), QStringLiteral("Done.")}));
    EXPECT_EQ(server_.requests(), QStringList{QStringLiteral("/update.txt")});
    EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
}

TEST_F(UpdateRunTest, RequestCarriesTheUpdaterHeaders) {
    ServeDescription(QString());
    UpdateRun run(Arguments(QStringLiteral("2.8.1.0")), Policy());
    static_cast<void>(run.CheckForUpdates());  // only the request it made matters here
    const QByteArray head = server_.lastRequestHead();
    EXPECT_TRUE(head.contains("Accept: text/html, */*")) << head.constData();
    EXPECT_TRUE(head.contains("Referer: updaterTestApp")) << head.constData();
    EXPECT_TRUE(head.contains("User-Agent: Mozilla/3.0 (compatible; Indy Library)")) << head.constData();
}

TEST_F(UpdateRunTest, InstallsArchivesWithOldCopiesAndRawFilesWithout) {
    ServeFullUpdate();
    UpdateRun run(Arguments(), Policy());
    qint64 announced = 0;
    qint64 received = 0;
    bool complete = false;
    QObject::connect(&run, &UpdateRun::workBegin, [&](qint64 size) { announced = std::max(announced, size); });
    QObject::connect(&run, &UpdateRun::work, [&](qint64 bytes) { received = std::max(received, bytes); });
    QObject::connect(&run, &UpdateRun::progressComplete, [&] { complete = true; });

    EXPECT_TRUE(run.CheckForUpdates().ok());

    // Archives first in text order, then the raw files; every file is downloaded before any is
    // replaced.
    QStringList expected = Head();
    expected << QStringLiteral("Retrieving update file(s)...")
             << QStringLiteral("Each file may be at most 268435456 bytes, downloaded and unpacked (the default limit).")
             << QStringLiteral("Downloading update for corvanta...")
             << QStringLiteral("Downloading update for change_log.txt...")
             << QStringLiteral("Downloading update for readme.txt...") << Updating(QStringLiteral("corvanta"))
             << Updating(QStringLiteral("change_log.txt")) << Updating(QStringLiteral("readme.txt"))
             << QStringLiteral("Done.");
    EXPECT_EQ(run.log(), expected);
    EXPECT_EQ(server_.requests(), (QStringList{QStringLiteral("/update.txt"), QStringLiteral("/corvanta.gz"),
                                               QStringLiteral("/change_log.gz"), QStringLiteral("/readme.txt")}));

    EXPECT_EQ(Installed(QStringLiteral("corvanta")), newProgram_);
    EXPECT_EQ(Installed(QStringLiteral("corvanta.OLD")), "old program");
    EXPECT_EQ(Installed(QStringLiteral("change_log.txt")), newChangeLog_);
    EXPECT_EQ(Installed(QStringLiteral("change_log.txt.OLD")), "old change log");
    EXPECT_EQ(Installed(QStringLiteral("readme.txt")), newReadme_);
    EXPECT_FALSE(Exists(QStringLiteral("readme.txt.OLD")));
    // The new program can be started like the old one.
    EXPECT_TRUE(RunsAsAProgram(install_ + QStringLiteral("corvanta")));

    EXPECT_GT(announced, 0);
    EXPECT_GE(received, newReadme_.size());
    EXPECT_TRUE(complete);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
}

TEST_F(UpdateRunTest, SecondUpdateReplacesTheOldCopy) {
    WriteInstalled(QStringLiteral("corvanta.OLD"), "older program");
    ServeFullUpdate();
    UpdateRun run(Arguments(), Policy());
    EXPECT_TRUE(run.CheckForUpdates().ok());
    EXPECT_EQ(Installed(QStringLiteral("corvanta.OLD")), "old program");
}

TEST_F(UpdateRunTest, ArchiveForAFileNotYetInstalledIsCreated) {
    server_.Serve(QStringLiteral("/new.gz"), Gzip("brand new"));
    ServeDescription(ArchiveLine(QStringLiteral("/new.gz"), QStringLiteral("new.dat")));
    UpdateRun run(Arguments(), Policy());
    EXPECT_TRUE(run.CheckForUpdates().ok());
    EXPECT_EQ(Installed(QStringLiteral("new.dat")), "brand new");
    EXPECT_FALSE(Exists(QStringLiteral("new.dat.OLD")));
}

TEST_F(UpdateRunTest, DownloadsGoToTheInstallFolderNotTheCurrentOne) {
    ServeFullUpdate();
    const QString cwd = root_.filePath(QStringLiteral("cwd"));
    ASSERT_TRUE(QDir().mkpath(cwd));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd));
    UpdateRun run(Arguments(), Policy());
    std::vector<QStringList> downloadsSeen;
    QObject::connect(&run, &UpdateRun::work, [&](qint64) { downloadsSeen.push_back(Leftovers()); });
    const Outcome outcome = OutcomeOf(run.CheckForUpdates());
    QDir::setCurrent(before);
    EXPECT_EQ(outcome, Outcome::Finished);
    EXPECT_TRUE(FilesIn(cwd).isEmpty());
    // While a file downloads, it lies beside the installed files under a temporary name, with
    // the files downloaded before it and the run's lock.
    int whileDownloading = 0;
    for (const QStringList& files : downloadsSeen) {
        if (files.size() <= 1) continue;  // the description itself is kept in memory
        ++whileDownloading;
        EXPECT_TRUE(files.contains(kLockName)) << files.join(u' ').toStdString();
        EXPECT_LE(files.size(), 4);
        for (const QString& file : files)
            EXPECT_TRUE(file.startsWith(QStringLiteral("dlUpdate"))) << file.toStdString();
    }
    EXPECT_GT(whileDownloading, 0);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
}

// Whatever stops a run before its install, no installed file and no ".OLD" copy changes, and no
// temporary file stays behind.
TEST_F(UpdateRunTest, AFailureAfterTheFirstFileInstallsNothing) {
    const QByteArray wrong = Sha256Hex("something else");
    struct Case {
        const char* what;
        CannedResponse changeLog;  // what the server answers for the second archive
        CannedResponse readme;     // ... and for the raw file
        QByteArray changeLogSha;
        QByteArray readmeSha;
        QString line;     // the failure's line
        StatusCode code;  // the kind of failure the run reports
    };
    CannedResponse cut{200, Gzip(newChangeLog_)};
    cut.cutAfter = 10;
    QByteArray corrupt = Gzip(Content("change log", 50000));
    for (int i = 100; i < 200; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0xA5);
    const std::vector<Case> cases = {
        {"second archive fails its checksum",
         {200, Gzip(newChangeLog_)},
         {200, newReadme_},
         wrong,
         {},
         QStringLiteral("The update file for change_log.txt does not match its checksum!"),
         StatusCode::kInvalid},
        {"second archive cut short",
         cut,
         {200, newReadme_},
         {},
         {},
         QStringLiteral("Failed to download update!"),
         StatusCode::kFailed},
        {"second archive damaged",
         {200, corrupt},
         {200, newReadme_},
         {},
         {},
         QStringLiteral("Error reading update file!"),
         StatusCode::kInvalid},
        {"raw file not found",
         {200, Gzip(newChangeLog_)},
         {404, "<html>gone</html>"},
         {},
         {},
         QStringLiteral("Failed to download update! (Update server returned code: 404)"),
         StatusCode::kNotFound},
        {"raw file fails its checksum",
         {200, Gzip(newChangeLog_)},
         {200, newReadme_},
         {},
         wrong,
         QStringLiteral("The update file for readme.txt does not match its checksum!"),
         StatusCode::kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // A failed earlier run may have left the only intact copy of a file as its ".OLD".
        WriteInstalled(QStringLiteral("corvanta.OLD"), "older program");
        WriteInstalled(QStringLiteral("change_log.txt.OLD"), "older change log");
        const QStringList filesBefore = FilesIn(install_);
        server_.Serve(QStringLiteral("/corvanta.gz"), Gzip(newProgram_));
        server_.Serve(QStringLiteral("/change_log.gz"), c.changeLog);
        server_.Serve(QStringLiteral("/readme.txt"), c.readme);
        ServeDescription(
            ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta")) +
            ArchiveLine(QStringLiteral("/change_log.gz"), QStringLiteral("change_log.txt"), c.changeLogSha) +
            RawLine(QStringLiteral("/readme.txt"), QStringLiteral("readme.txt"), c.readmeSha));
        UpdateRun run(Arguments(), Policy());
        const Status stopped = run.CheckForUpdates();
        EXPECT_FALSE(stopped.ok());
        EXPECT_EQ(stopped.message(), c.line);
        EXPECT_EQ(stopped.code(), c.code);
        EXPECT_TRUE(run.log().contains(c.line)) << run.log().join(u'\n').toStdString();
        EXPECT_TRUE(run.log().filter(QStringLiteral("Updating [")).isEmpty()) << run.log().join(u'\n').toStdString();
        EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
        EXPECT_EQ(Installed(QStringLiteral("corvanta.OLD")), "older program");
        EXPECT_EQ(Installed(QStringLiteral("change_log.txt")), "old change log");
        EXPECT_EQ(Installed(QStringLiteral("change_log.txt.OLD")), "older change log");
        EXPECT_EQ(Installed(QStringLiteral("readme.txt")), "old readme");
        EXPECT_EQ(FilesIn(install_), filesBefore);
    }
}

TEST_F(UpdateRunTest, RawFileCutShortLeavesTheInstalledOneAsItWas) {
    ServeFullUpdate();
    CannedResponse cut{200, QByteArray(5000, 'r')};
    cut.cutAfter = 1000;
    server_.Serve(QStringLiteral("/readme.txt"), cut);
    UpdateRun run(Arguments(), Policy());
    EXPECT_FALSE(run.CheckForUpdates().ok());
    EXPECT_EQ(run.log().mid(run.log().size() - 2),
              (QStringList{QStringLiteral("Failed to download update!"), kHelpLine}));
    EXPECT_EQ(Installed(QStringLiteral("readme.txt")), "old readme");
    EXPECT_EQ(FilesIn(install_).filter(QStringLiteral("readme")), QStringList{QStringLiteral("readme.txt")});
}

struct CodeCase {
    const char* path;  // which request answers with the code
    int code;
    QStringList tail;  // the last log lines
    Outcome outcome;
};

TEST_F(UpdateRunTest, CodeOtherThan200) {
    const std::vector<CodeCase> cases = {
        {"/update.txt",
         404,
         {QStringLiteral("Could not retrieve information from update server, update aborted!"),
          QStringLiteral("Done.")},
         Outcome::Finished},
        {"/corvanta.gz",
         404,
         {QStringLiteral("Failed to download update! (Update server returned code: 404)"), kHelpLine},
         Outcome::Stopped},
        {"/readme.txt",
         500,
         {QStringLiteral("Failed to download update! (Update server returned code: 500)"), kHelpLine},
         Outcome::Stopped},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.path);
        Reset();
        ServeFullUpdate();
        server_.Serve(QString::fromLatin1(c.path),
                      CannedResponse{c.code, QByteArrayLiteral("<html>error page</html>")});
        UpdateRun run(Arguments(), Policy());
        const Status status = run.CheckForUpdates();
        EXPECT_EQ(OutcomeOf(status), c.outcome);
        EXPECT_EQ(run.log().mid(run.log().size() - c.tail.size()), c.tail);
        if (!status.ok()) {
            EXPECT_EQ(status.message(), c.tail.first());  // the code, not the help line after it
            EXPECT_EQ(status.code(), StatusCode::kNotFound);
        }
        // An error page never replaces a file.
        EXPECT_NE(Installed(QStringLiteral("readme.txt")), "<html>error page</html>");
        EXPECT_NE(Installed(QStringLiteral("corvanta")), "<html>error page</html>");
    }
}

TEST_F(UpdateRunTest, NoServerSkipsTheUpdate) {
    UpdateArguments arguments = Arguments();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    arguments.descriptionAddress = QStringLiteral("http://127.0.0.1:%1/update.txt").arg(closed.serverPort());
    closed.close();  // the port now refuses connections
    UpdateRun run(arguments, Policy());
    const Status stopped = run.CheckForUpdates();
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.message(), QStringLiteral("Could not connect to update server, update skipped!"));
    EXPECT_EQ(run.log().last(), QStringLiteral("Could not connect to update server, update skipped!"));
}

TEST_F(UpdateRunTest, CorruptArchiveReplacesNothing) {
    QByteArray badTrailer = Gzip(newProgram_);
    badTrailer[badTrailer.size() - 6] = static_cast<char>(badTrailer[badTrailer.size() - 6] ^ 0x55);  // CRC
    QByteArray badBody = Gzip(newProgram_);
    for (int i = 100; i < 200; ++i) badBody[i] = static_cast<char>(badBody[i] ^ 0xA5);
    const QByteArray truncated = Gzip(newProgram_).left(2000);
    const QByteArray notGzip = "<html>a page, not an archive</html>";
    for (const QByteArray& archive : {badTrailer, badBody, truncated, notGzip}) {
        Reset();
        ServeFullUpdate();
        server_.Serve(QStringLiteral("/corvanta.gz"), archive);
        UpdateRun run(Arguments(), Policy());
        const Status stopped = run.CheckForUpdates();
        EXPECT_EQ(stopped.code(), StatusCode::kInvalid);
        EXPECT_EQ(stopped.message(), QStringLiteral("Error reading update file!"));
        EXPECT_EQ(run.log().mid(run.log().size() - 3),
                  (QStringList{QStringLiteral("Downloading update for corvanta..."),
                               QStringLiteral("Error reading update file!"), QStringLiteral("Update aborted.")}));
        EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
        EXPECT_FALSE(Exists(QStringLiteral("corvanta.OLD")));
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
    }
}

TEST_F(UpdateRunTest, FileNameLeavingTheInstallFolderWritesNothing) {
    const QString outside = root_.filePath(QStringLiteral("outside.txt"));
    for (const QString& name :
         {QStringLiteral("../outside.txt"), outside, QStringLiteral("sub/x.txt"), QStringLiteral("..\\outside.txt"),
          QStringLiteral("C:outside.txt"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        Reset();
        server_.Serve(QStringLiteral("/evil.gz"), Gzip("evil"));
        server_.Serve(QStringLiteral("/evil.txt"), "evil");
        // A good entry before the bad one is not installed either.
        for (const bool asRaw : {false, true}) {
            ServeDescription(
                ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta")) +
                (asRaw ? RawLine(QStringLiteral("/evil.txt"), name) : ArchiveLine(QStringLiteral("/evil.gz"), name)));
            server_.Serve(QStringLiteral("/corvanta.gz"), Gzip(newProgram_));
            const QStringList before = FilesIn(install_);
            UpdateRun run(Arguments(), Policy());
            const Status refused = run.CheckForUpdates();
            EXPECT_EQ(refused.code(), StatusCode::kInvalid);
            ASSERT_GE(run.log().size(), 2);
            EXPECT_TRUE(
                run.log()[run.log().size() - 2].startsWith(QStringLiteral("Refused update file [") + name + u']'))
                << run.log().join(u'\n').toStdString();
            EXPECT_EQ(refused.message(), run.log()[run.log().size() - 2]);
            EXPECT_EQ(run.log().last(), QStringLiteral("Update aborted."));
            EXPECT_FALSE(server_.requests().contains(QStringLiteral("/evil.gz")));
            EXPECT_FALSE(server_.requests().contains(QStringLiteral("/corvanta.gz")));
            EXPECT_EQ(FilesIn(install_), before);
            EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
            EXPECT_FALSE(QFileInfo::exists(outside));
            EXPECT_TRUE(FilesIn(root_.path()).filter(QStringLiteral("outside")).isEmpty());
        }
    }
}

TEST_F(UpdateRunTest, ChecksumIsCheckedBeforeAnythingIsReplaced) {
    const QByteArray wrong = Sha256Hex("something else");
    struct Case {
        const char* what;
        bool archive;
        QByteArray sha;
        bool installs;
    };
    const std::vector<Case> cases = {
        {"archive, checksum of the unpacked file", true, Sha256Hex(newProgram_), true},
        {"archive, upper-case digits", true, Sha256Hex(newProgram_).toUpper(), true},
        {"archive, checksum of the packed file", true, Sha256Hex(Gzip(newProgram_)), false},
        {"archive, wrong checksum", true, wrong, false},
        {"raw file, right checksum", false, Sha256Hex(newProgram_), true},
        {"raw file, wrong checksum", false, wrong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        server_.Serve(QStringLiteral("/corvanta.gz"), Gzip(newProgram_));
        server_.Serve(QStringLiteral("/corvanta"), newProgram_);
        ServeDescription(c.archive ? ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta"), c.sha)
                                   : RawLine(QStringLiteral("/corvanta"), QStringLiteral("corvanta"), c.sha));
        UpdateRun run(Arguments(), Policy());
        const Status status = run.CheckForUpdates();
        const Outcome outcome = OutcomeOf(status);
        if (c.installs) {
            EXPECT_EQ(outcome, Outcome::Finished);
            EXPECT_EQ(Installed(QStringLiteral("corvanta")), newProgram_);
            EXPECT_TRUE(RunsAsAProgram(install_ + QStringLiteral("corvanta")));
        } else {
            EXPECT_EQ(outcome, Outcome::Stopped);
            EXPECT_EQ(status.message(), QStringLiteral("The update file for corvanta does not match its checksum!"));
            EXPECT_EQ(run.log().mid(run.log().size() - 2),
                      (QStringList{QStringLiteral("The update file for corvanta does not match its checksum!"),
                                   QStringLiteral("Update aborted.")}));
            EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
            EXPECT_FALSE(Exists(QStringLiteral("corvanta.OLD")));
        }
    }
}

TEST_F(UpdateRunTest, RequiredChecksumsRefuseEntriesWithout) {
    server_.Serve(QStringLiteral("/corvanta.gz"), Gzip(newProgram_));
    server_.Serve(QStringLiteral("/readme.txt"), newReadme_);
    ServeDescription(ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta"), Sha256Hex(newProgram_)) +
                     RawLine(QStringLiteral("/readme.txt"), QStringLiteral("readme.txt")));
    UpdatePolicy policy = Policy();
    policy.requireChecksum = true;
    UpdateRun run(Arguments(), policy);
    const Status refused = run.CheckForUpdates();
    EXPECT_EQ(refused.code(), StatusCode::kRefused);
    EXPECT_EQ(refused.message(),
              QStringLiteral("Refused update file [readme.txt]: the description gives no checksum for it!"));
    EXPECT_EQ(
        run.log().mid(run.log().size() - 2),
        (QStringList{QStringLiteral("Refused update file [readme.txt]: the description gives no checksum for it!"),
                     QStringLiteral("Update aborted.")}));
    EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
    EXPECT_EQ(server_.requests(), QStringList{QStringLiteral("/update.txt")});

    // With the checksum given, the same description installs.
    ServeDescription(ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta"), Sha256Hex(newProgram_)) +
                     RawLine(QStringLiteral("/readme.txt"), QStringLiteral("readme.txt"), Sha256Hex(newReadme_)));
    UpdateRun again(Arguments(), policy);
    EXPECT_EQ(OutcomeOf(again.CheckForUpdates()), Outcome::Finished);
    EXPECT_EQ(Installed(QStringLiteral("readme.txt")), newReadme_);
}

TEST_F(UpdateRunTest, MalformedChecksumIsRefused) {
    server_.Serve(QStringLiteral("/corvanta.gz"), Gzip(newProgram_));
    ServeDescription(ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta"), "abc123"));
    UpdateRun run(Arguments(), Policy());
    const Status refused = run.CheckForUpdates();
    EXPECT_EQ(refused.code(), StatusCode::kInvalid);
    EXPECT_EQ(refused.message(),
              QStringLiteral("Refused update file [corvanta]: its checksum is not 64 hexadecimal digits!"));
    EXPECT_EQ(run.log()[run.log().size() - 2],
              QStringLiteral("Refused update file [corvanta]: its checksum is not 64 hexadecimal digits!"));
    EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
}

TEST_F(UpdateRunTest, DownloadLargerThanTheLimitIsRefused) {
    const QString tooLarge =
        QStringLiteral("Failed to download update! (The file is larger than the limit of 100000 bytes)");
    struct Case {
        const char* what;
        QByteArray body;
        bool archive;
        bool announceLength;  // false: the size shows only while the body arrives
        QString line;
        StatusCode code;
    };
    const std::vector<Case> cases = {
        {"archive, size announced", Gzip(Content("big", 200000)), true, true, tooLarge, StatusCode::kInvalid},
        {"raw file, size not announced", QByteArray(200000, 'x'), false, false, tooLarge, StatusCode::kInvalid},
        {"small archive unpacking beyond the limit", Gzip(QByteArray(200000, 'z')), true, true,
         QStringLiteral("Failed to unpack update! (The unpacked file is larger than the limit of 100000 bytes)"),
         StatusCode::kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        CannedResponse response{200, c.body};
        response.announceLength = c.announceLength;
        server_.Serve(QStringLiteral("/file"), response);
        ServeDescription(c.archive ? ArchiveLine(QStringLiteral("/file"), QStringLiteral("corvanta"))
                                   : RawLine(QStringLiteral("/file"), QStringLiteral("corvanta")));
        UpdatePolicy policy = Policy();
        policy.maxDownloadBytes = 100000;
        UpdateRun run(Arguments(), policy);
        const Status refused = run.CheckForUpdates();
        EXPECT_EQ(refused.code(), c.code);
        EXPECT_EQ(refused.message(), c.line);
        EXPECT_EQ(run.log().mid(run.log().size() - 2), (QStringList{c.line, QStringLiteral("Update aborted.")}));
        EXPECT_TRUE(run.log().contains(
            QStringLiteral("Each file may be at most 100000 bytes, downloaded and unpacked (MaxDownloadSize).")))
            << run.log().join(u'\n').toStdString();
        EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
        EXPECT_FALSE(Exists(QStringLiteral("corvanta.OLD")));
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
    }
}

TEST_F(UpdateRunTest, CancelDuringASlowDownload) {
    ServeFullUpdate();
    CannedResponse slow{200, Gzip(newProgram_)};
    slow.chunkBytes = 1000;
    slow.chunkDelayMs = 50;  // about eight seconds for the whole file
    server_.Serve(QStringLiteral("/corvanta.gz"), slow);
    UpdateRun run(Arguments(), Policy());
    qint64 receivedAtCancel = -1;
    // The click comes from the event loop while the download runs, as the window's would.
    QObject::connect(&run, &UpdateRun::work, &run, [&](qint64 received) {
        if (receivedAtCancel >= 0 || run.log().last() != QStringLiteral("Downloading update for corvanta...")) return;
        receivedAtCancel = received;
        QTimer::singleShot(0, &run, [&run] { run.Cancel(); });
    });
    const Status stopped = run.CheckForUpdates();
    EXPECT_EQ(stopped.code(), StatusCode::kDeclined);
    EXPECT_EQ(stopped.message(), QStringLiteral("Failed to download update!"));
    EXPECT_GT(receivedAtCancel, 0);
    EXPECT_EQ(run.log().mid(run.log().size() - 3),
              (QStringList{QStringLiteral("Downloading update for corvanta..."),
                           QStringLiteral("Failed to download update!"), kHelpLine}));
    EXPECT_FALSE(run.running());
    EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
    EXPECT_FALSE(Exists(QStringLiteral("corvanta.OLD")));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
    EXPECT_FALSE(server_.requests().contains(QStringLiteral("/change_log.gz")));
}

TEST_F(UpdateRunTest, FolderThatCannotBeWrittenIsLeftToThePackageManager) {
    ServeFullUpdate();
    UpdatePolicy policy = Policy();
    QString asked;
    policy.folderWritable = [&](const QString& folder) {
        asked = folder;
        return false;
    };
    UpdateRun run(Arguments(), policy);
    EXPECT_TRUE(run.CheckForUpdates().ok());
    EXPECT_EQ(asked, install_);
    EXPECT_EQ(run.log().mid(run.log().size() - 2),
              (QStringList{QStringLiteral("The folder [") + install_ +
                               QStringLiteral("] cannot be written: this installation is updated through the "
                                              "system's package manager."),
                           QStringLiteral("Done.")}));
    EXPECT_EQ(server_.requests(), QStringList{QStringLiteral("/update.txt")});
    EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
}

TEST_F(UpdateRunTest, NamesTheUpdaterNeedsForItselfAreRefused) {
    struct Case {
        const char* what;
        QString entries;
        QString refusal;
    };
    const std::vector<Case> cases = {
        {"one file twice",
         ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta")) +
             RawLine(QStringLiteral("/readme.txt"), QStringLiteral("Corvanta")),
         QStringLiteral("Refused update file [Corvanta]: the description lists it twice!")},
        {"a temporary name", ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("dlUpdate.journal")),
         QStringLiteral("Refused update file [dlUpdate.journal]: the name is kept for the updater's temporary files!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ServeFullUpdate();
        ServeDescription(c.entries);
        const QStringList before = FilesIn(install_);
        UpdateRun run(Arguments(), Policy());
        const Status refused = run.CheckForUpdates();
        EXPECT_FALSE(refused.ok());
        EXPECT_EQ(refused.message(), c.refusal);
        EXPECT_EQ(run.log().mid(run.log().size() - 2), (QStringList{c.refusal, QStringLiteral("Update aborted.")}));
        EXPECT_EQ(server_.requests(), QStringList{QStringLiteral("/update.txt")});
        EXPECT_EQ(FilesIn(install_), before);
    }
}

// A file that cannot be moved into place (here its new copy vanishes just before) puts back every
// file already replaced; the ".OLD" copies stay as they were.
TEST_F(UpdateRunTest, AFailedSwapPutsEveryFileBack) {
    for (const QString& failing :
         {QStringLiteral("corvanta"), QStringLiteral("change_log.txt"), QStringLiteral("readme.txt")}) {
        SCOPED_TRACE(failing.toStdString());
        Reset();
        WriteInstalled(QStringLiteral("corvanta.OLD"), "older program");
        ServeFullUpdate();
        UpdatePolicy policy = Policy();
        policy.beforeStep = [&](const QString& step) {
            if (step != QStringLiteral("move in ") + failing) return;
            // The journal names the new copy of each file; this file's one goes.
            QFile journal(install_ + QStringLiteral("dlUpdate.journal"));
            ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
            for (const QByteArray& line : journal.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (fields.size() == 5 && fields[4] == failing.toUtf8()) {
                    ASSERT_TRUE(QFile::remove(install_ + QString::fromUtf8(fields[2])));
                }
            }
        };
        UpdateRun run(Arguments(), policy);
        const Status failed = run.CheckForUpdates();
        EXPECT_EQ(failed.code(), StatusCode::kIo);
        ASSERT_GE(run.log().size(), 3);
        // The file and what became of the folder, not the closing line.
        EXPECT_EQ(failed.message(), run.log()[run.log().size() - 2]);
        EXPECT_EQ(run.log()[run.log().size() - 3], QStringLiteral("Error updating file!"));
        EXPECT_TRUE(run.log()[run.log().size() - 2].startsWith(QStringLiteral("[") + install_ + failing + u']'));
        EXPECT_TRUE(
            run.log()[run.log().size() - 2].endsWith(QStringLiteral("every file is as it was before the update.")))
            << run.log()[run.log().size() - 2].toStdString();
        EXPECT_EQ(run.log().last(), QStringLiteral("Update aborted."));
        EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
        EXPECT_EQ(Installed(QStringLiteral("corvanta.OLD")), "older program");
        EXPECT_EQ(Installed(QStringLiteral("change_log.txt")), "old change log");
        EXPECT_FALSE(Exists(QStringLiteral("change_log.txt.OLD")));
        EXPECT_EQ(Installed(QStringLiteral("readme.txt")), "old readme");
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
        EXPECT_TRUE(RunsAsAProgram(install_ + QStringLiteral("corvanta")));
    }
}

// What a killed run leaves is dealt with by the next run before it asks the server anything.
TEST_F(UpdateRunTest, TheNextRunCleansUpAfterAKilledOne) {
    struct Case {
        const char* what;
        QString journal;  // empty: none
        QStringList leftovers;
        QStringList lines;  // logged after "Current version: ..."
        Outcome outcome;
        std::function<void()> killedAt = [] {};  // leaves the files as the kill did
        QByteArray program = "old program";      // the program afterwards...
        QByteArray oldProgram = "<missing>";     // ...and its ".OLD" copy
    };
    // The program moved to its waiting name, the new copy not yet moved in.
    auto programAside = [this] {
        ASSERT_TRUE(
            QFile::rename(install_ + QStringLiteral("corvanta"), install_ + QStringLiteral("dlUpdate-1-a-0.bak")));
    };
    // The new program in place, the old one waiting to become the ".OLD" copy.
    auto programCommitted = [this] {
        WriteInstalled(QStringLiteral("corvanta.OLD"), "older program");
        ASSERT_TRUE(
            QFile::rename(install_ + QStringLiteral("corvanta"), install_ + QStringLiteral("dlUpdate-1-a-0.bak")));
        WriteInstalled(QStringLiteral("corvanta"), "new program");
    };
    const QString rolledBack = QStringLiteral(
        "An earlier update was interrupted before it was complete; the files it had replaced are back as they were.");
    const QString completed =
        QStringLiteral("An earlier update was interrupted after its files were in place; it is now complete.");
    const QString checking = QStringLiteral("Checking update server for latest version information...");
    const std::vector<Case> cases = {
        {"a part-downloaded file",
         {},
         {QStringLiteral("dlUpdate-77-abcdef-0.gz")},
         {QStringLiteral("Removed 1 temporary file(s) left by an earlier update."), checking},
         Outcome::Finished},
        {"killed after moving the program aside",
         QStringLiteral(
             "Relaynor install journal 1\nswapping\narchive\t1\tdlUpdate-1-a-0.new\tdlUpdate-1-a-0.bak\tcorvanta\n"
             "raw\t1\tdlUpdate-1-a-1.new\tdlUpdate-1-a-1.bak\treadme.txt\nend\n"),
         {QStringLiteral("dlUpdate-1-a-0.new"), QStringLiteral("dlUpdate-1-a-1.new"),
          QStringLiteral("dlUpdate-1-a-0.bak")},
         {rolledBack, checking},
         Outcome::Finished,
         programAside},
        {"killed after the commit",
         QStringLiteral("Relaynor install journal "
                        "1\ncommitted\narchive\t1\tdlUpdate-1-a-0.new\tdlUpdate-1-a-0.bak\tcorvanta\nend\n"),
         {QStringLiteral("dlUpdate-1-a-0.bak")},
         {completed, checking},
         Outcome::Finished,
         programCommitted,
         "new program",
         "old program"},
        {"a journal cut short",
         QStringLiteral("Relaynor install journal 1\nswapping\narchive\t1\tdlUpd"),
         {QStringLiteral("dlUpdate-1-a-0.bak")},
         {QStringLiteral("An earlier update left [") + install_ +
              QStringLiteral("dlUpdate.journal], which cannot be read (it is not complete): check the program's "
                             "files, then delete it!"),
          QStringLiteral("Update aborted.")},
         Outcome::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        c.killedAt();
        for (const QString& name : c.leftovers)
            if (!Exists(name)) WriteInstalled(name, "part of a download");
        if (!c.journal.isEmpty()) WriteInstalled(QStringLiteral("dlUpdate.journal"), c.journal.toUtf8());
        const QStringList before = FilesIn(install_);
        ServeDescription(QString());
        UpdateRun run(Arguments(QStringLiteral("2.8.1.0")), Policy());
        const Status status = run.CheckForUpdates();
        EXPECT_EQ(OutcomeOf(status), c.outcome);
        ASSERT_GE(run.log().size(), 2 + c.lines.size());
        EXPECT_EQ(run.log().mid(2, c.lines.size()), c.lines);
        if (c.outcome == Outcome::Stopped) {
            EXPECT_EQ(status.code(), StatusCode::kInvalid);
            EXPECT_EQ(status.message(), c.lines.first());
            EXPECT_TRUE(server_.requests().isEmpty());
            EXPECT_EQ(FilesIn(install_), before);
            continue;
        }
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
        EXPECT_EQ(Installed(QStringLiteral("corvanta")), c.program);
        EXPECT_EQ(Installed(QStringLiteral("corvanta.OLD")), c.oldProgram);
        EXPECT_EQ(Installed(QStringLiteral("readme.txt")), "old readme");
    }
}

// Redirects are followed only to the server the address names, unless every file of the update
// is checked against its checksum. A second server on another port is another origin.
TEST_F(UpdateRunTest, RedirectsStayOnTheSameOriginUnlessEveryFileIsChecked) {
    TestHttpServer other;
    ASSERT_TRUE(other.Start());
    const QByteArray otherProgram = Content("other program", 20000);
    other.Serve(QStringLiteral("/corvanta.gz"), Gzip(otherProgram));
    other.Serve(QStringLiteral("/update.txt"), QByteArrayLiteral("Version: 9.9.9.9\nReleased: never\n"));
    const QString elsewhere = other.Url(QStringLiteral("/corvanta.gz"));
    // The same server under another name is another host.
    const QString otherHost = QStringLiteral("http://localhost:%1/moved.gz").arg(server_.port());
    const QByteArray goodSha = Sha256Hex(otherProgram);
    const QString notFollowed = QStringLiteral(
        "Failed to download update! (The server redirected to [%1], another "
        "server, and the description gives no checksum to check the file)");
    struct Case {
        const char* what;
        QString location;
        QByteArray programSha;  // checksum of the archive's entry
        bool readmeSha;         // the raw file's entry carries its checksum too
        bool installs;
        QString line;  // the failure's line when not
    };
    const std::vector<Case> cases = {
        {"another port, no checksum", elsewhere, {}, false, false, notFollowed.arg(elsewhere)},
        {"another host, no checksum", otherHost, {}, false, false, notFollowed.arg(otherHost)},
        {"another port, only one entry checked", elsewhere, goodSha, false, false, notFollowed.arg(elsewhere)},
        {"another port, every entry checked", elsewhere, goodSha, true, true, {}},
        {"same server, another path", server_.Url(QStringLiteral("/moved.gz")), {}, false, true, {}},
        {"same server, relative address", QStringLiteral("/moved.gz"), {}, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        other.ClearRequests();
        server_.Serve(QStringLiteral("/corvanta.gz"), test::Redirect(c.location));
        server_.Serve(QStringLiteral("/moved.gz"), Gzip(otherProgram));
        server_.Serve(QStringLiteral("/readme.txt"), newReadme_);
        ServeDescription(ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta"), c.programSha) +
                         RawLine(QStringLiteral("/readme.txt"), QStringLiteral("readme.txt"),
                                 c.readmeSha ? Sha256Hex(newReadme_) : QByteArray()));
        UpdateRun run(Arguments(), Policy());
        const Status status = run.CheckForUpdates();
        const Outcome outcome = OutcomeOf(status);
        if (c.installs) {
            EXPECT_EQ(outcome, Outcome::Finished) << run.log().join(u'\n').toStdString();
            EXPECT_EQ(Installed(QStringLiteral("corvanta")), otherProgram);
            EXPECT_EQ(Installed(QStringLiteral("readme.txt")), newReadme_);
        } else {
            EXPECT_EQ(outcome, Outcome::Stopped);
            EXPECT_EQ(status.code(), StatusCode::kRefused);
            EXPECT_EQ(status.message(), c.line);
            EXPECT_EQ(run.log().mid(run.log().size() - 2), (QStringList{c.line, QStringLiteral("Update aborted.")}));
            EXPECT_TRUE(other.requests().isEmpty());
            EXPECT_FALSE(server_.requests().contains(QStringLiteral("/moved.gz")));
            EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
            EXPECT_EQ(Installed(QStringLiteral("readme.txt")), "old readme");
            EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
        }
    }

    // The description decides which checksums hold, so it never comes from another server.
    Reset();
    other.ClearRequests();
    server_.Serve(QStringLiteral("/update.txt"), test::Redirect(other.Url(QStringLiteral("/update.txt"))));
    UpdateRun run(Arguments(), Policy());
    EXPECT_TRUE(run.CheckForUpdates().ok());
    EXPECT_EQ(
        run.log().mid(3),
        (QStringList{QStringLiteral("The update server redirected to [") + other.Url(QStringLiteral("/update.txt")) +
                         QStringLiteral("], another server: not followed."),
                     QStringLiteral("Could not retrieve information from update server, update aborted!"),
                     QStringLiteral("Done.")}));
    EXPECT_TRUE(other.requests().isEmpty());
}

TEST(RedirectRuleTest, ComparesSchemeHostAndPort) {
    struct Case {
        const char* asked;
        const char* target;
        bool sameOrigin;  // allowed under RedirectRule::SameOrigin
        bool anyOrigin;   // allowed under RedirectRule::AnyOrigin
    };
    const std::vector<Case> cases = {
        {"http://updates.example/a", "http://updates.example/b", true, true},
        {"http://updates.example/a", "http://UPDATES.example:80/b", true, true},
        {"https://updates.example/a", "https://updates.example:443/b", true, true},
        {"http://updates.example/a", "http://updates.example:8080/b", false, true},
        {"http://updates.example/a", "http://mirror.example/b", false, true},
        {"http://updates.example/a", "https://updates.example/b", false, true},
        {"https://updates.example/a", "http://updates.example/b", false, false},  // never to plain HTTP
        {"http://updates.example/a", "ftp://updates.example/b", false, false},
        {"http://updates.example/a", "file:///etc/passwd", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.asked) + " -> " + c.target);
        const QUrl asked(QString::fromLatin1(c.asked));
        const QUrl target(QString::fromLatin1(c.target));
        EXPECT_EQ(RedirectAllowed(RedirectRule::SameOrigin, asked, target), c.sameOrigin);
        EXPECT_EQ(RedirectAllowed(RedirectRule::AnyOrigin, asked, target), c.anyOrigin);
    }
}

TEST(InstallFolderTest, IsTheProgramPathUpToItsLastSeparator) {
    // A path from the root of a drive on Windows, from the root elsewhere ("/opt" is relative to
    // the current drive on Windows).
#ifdef Q_OS_WIN
    const QString root = QStringLiteral("C:/");
#else
    const QString root = QStringLiteral("/");
#endif
    EXPECT_EQ(InstallFolderOf(root + QStringLiteral("opt/My Apps/corvanta")), root + QStringLiteral("opt/My Apps/"));
    EXPECT_EQ(InstallFolderOf(root + QStringLiteral("opt/app/")), root + QStringLiteral("opt/app/"));
    EXPECT_EQ(InstallFolderOf(QStringLiteral("corvanta")), QDir::currentPath() + u'/');
    QTemporaryDir dir;
    EXPECT_TRUE(FolderAcceptsFiles(dir.path()));
    EXPECT_FALSE(FolderAcceptsFiles(dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace corvanta::updater
