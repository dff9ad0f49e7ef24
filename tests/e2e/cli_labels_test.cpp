// corvanta-cli's study labels end to end: `download --location/--comments` on the virtual unit's
// download, and `header FILE.cvd` changing a saved file's labels, read back by `info --json` and by
// the study file reader; texts the file cannot hold are refused and a failed write leaves the file
// as it was.

#include "downloaded_study_fixture.h"
#include "file_bytes.h"
#include "study_window_fixture.h"

#include "study_document.h"
#include "study_file_open.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <utility>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::DownloadedStudyTest;
using testing_cli::RunCli;
using testing_files::ReadAll;

using Labels = std::vector<std::pair<QString, QString>>;  // location, comments per study

// The labels `info --json` gives each study.
Labels InfoLabels(const QString& path) {
    const CliResult r = RunCli({"info", path, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    Labels labels;
    for (const QJsonValue& study : QJsonDocument::fromJson(r.out.toUtf8()).object()["studies"].toArray())
        labels.emplace_back(study["location"].toString(), study["comments"].toString());
    return labels;
}

// The labels the study file reader gives each study, as the window opens the file.
Labels ReaderLabels(const QString& path) {
    StudyDocument document;
    StudyFileContext context;
    const OpenedStudyFile opened = OpenStudyFile(path, context, document);
    EXPECT_TRUE(opened.status.ok()) << opened.status.message().toStdString();
    Labels labels;
    for (const STUDY_DATA& study : document.Data().studies)
        labels.emplace_back(HeaderLocation(study.header), HeaderComments(study.header));
    return labels;
}

void ExpectLabels(const QString& path, const Labels& expected) {
    EXPECT_EQ(InfoLabels(path), expected) << path.toStdString();
    EXPECT_EQ(ReaderLabels(path), expected) << path.toStdString();
}

// Texts the file's 128-byte Windows-1252 fields cannot hold as they are.
const QString kTooLong = QString(128, u'x');
const QString kOutsideCodePage = QStringLiteral("Main St \u2192 1st Ave");  // an arrow
const QString kEmoji = QStringLiteral("Main St \U0001F6A6");
// Fits exactly: 127 characters, with some of the code page's upper half.
const QString kLongest = QStringLiteral("Caf\u00e9 \u20ac Stra\u00dfe ") + QString(127 - 15, u'y');

class CliLabelsTest : public DownloadedStudyTest {
protected:
    // A copy of the downloaded two-study file to change.
    QString Copy() const {
        const QString path = work_.filePath("copy.cvd");
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(File(), path));
        return path;
    }
    QString WorkPath(const QString& name) const { return work_.filePath(name); }

private:
    QTemporaryDir work_;
};

TEST_F(CliLabelsTest, DownloadLabelsEveryStudyOfTheFileAndOfItsParts) {
    sim::PtyUnit unit{sim::UnitOptions{}};
    ASSERT_TRUE(unit.LoadScript(testing::TwoStudyScript()).ok());
    ASSERT_TRUE(unit.Start().ok());
    const QString whole = WorkPath("labelled.cvd");
    const QString parts = WorkPath("parts");
    ASSERT_TRUE(QDir().mkpath(parts));
    const CliResult r = RunCli({"download", "--port", unit.PortName(), "-o", whole, "--split", parts, "--location",
                                kLongest, "--comments", "Node 12"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ExpectLabels(whole, {{kLongest, "Node 12"}, {kLongest, "Node 12"}});
    ExpectLabels(QDir(parts).filePath("labelled-01.cvd"), {{kLongest, "Node 12"}});
    ExpectLabels(QDir(parts).filePath("labelled-02.cvd"), {{kLongest, "Node 12"}});

    // Only the location given: the comments stay empty as downloads make them.
    const QString onlyLocation = WorkPath("location.cvd");
    ASSERT_EQ(RunCli({"download", "--port", unit.PortName(), "-o", onlyLocation, "--location", "Oak & 3rd"}).exitCode,
              0);
    ExpectLabels(onlyLocation, {{"Oak & 3rd", ""}, {"Oak & 3rd", ""}});
    unit.Stop();
}

TEST_F(CliLabelsTest, DownloadRefusesLabelsItCannotKeepBeforeTouchingTheUnit) {
    // No unit on the port: each refusal comes before the port is opened.
    const QString out = WorkPath("never.cvd");
    const struct {
        QStringList args;
        int exitCode;
        const char* said;
    } cases[] = {
        {{"--location", kTooLong}, 2, "at most 127"},
        {{"--comments", kOutsideCodePage}, 2, "Windows-1252"},
        {{"--location", kEmoji}, 2, "Windows-1252"},
        {{"--raw", WorkPath("never.bin"), "--location", "x"}, 1, "goes with -o FILE.cvd"},
    };
    for (const auto& c : cases) {
        QStringList args{"download", "--port", WorkPath("no-such-port")};
        if (!c.args.contains("--raw")) args << "-o" << out;
        args << c.args;
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(CliLabelsTest, HeaderChangesOneStudyOrAllAndPrintsThem) {
    const QString path = Copy();
    const CliResult second = RunCli({"header", path, "--study", "2", "--location", "Elm St", "--comments", "PM"});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    ExpectLabels(path, {{"", ""}, {"Elm St", "PM"}});

    // Only the comments of every study: each keeps its own location.
    ASSERT_EQ(RunCli({"header", path, "--study", "all", "--comments", kLongest}).exitCode, 0);
    ExpectLabels(path, {{"", kLongest}, {"Elm St", kLongest}});

    const CliResult shown = RunCli({"header", path});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Study 2\n  Start:       2026-10-13 16:00:00\n"
                                                  "  Location:    Elm St\n  Comments:    ") +
                                   kLongest))
        << shown.out.toStdString();
    const CliResult one = RunCli({"header", path, "--study", "1"});
    ASSERT_EQ(one.exitCode, 0);
    EXPECT_TRUE(one.out.startsWith("Study 1\n")) << one.out.toStdString();
    EXPECT_FALSE(one.out.contains("Study 2")) << one.out.toStdString();
}

TEST_F(CliLabelsTest, HeaderOfAOneStudyFileNeedsNoStudyNumber) {
    const QString path =
        testing::WriteDownload(WorkPath("one.cvd"),
                               testing::MakeDownload("start 2026-10-13 06:41:00\nfirmware V3.08\nbuttons 18\n"
                                                     "run 07:00:00\npress 07:00:05 1 x3\nstop 08:00:00\n"),
                               {QStringLiteral("Old place")});
    ASSERT_EQ(ReaderLabels(path).size(), 1U);
    const CliResult r = RunCli({"header", path, "--location", "New place"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ExpectLabels(path, {{"New place", ""}});
}

TEST_F(CliLabelsTest, HeaderRefusalsLeaveTheFileByteIdentical) {
    const QString path = Copy();
    const QByteArray before = ReadAll(path);
    ASSERT_FALSE(before.isEmpty());
    const struct {
        QStringList args;
        int exitCode;
        const char* said;
    } cases[] = {
        {{"--location", "x"}, 1, "--study N|all"},
        {{"--study", "3", "--location", "x"}, 2, "no study 3"},
        {{"--study", "3"}, 2, "no study 3"},
        {{"--study", "0", "--location", "x"}, 2, "--study needs"},
        {{"--study", "two", "--location", "x"}, 2, "--study needs"},
        {{"--study", "1", "--location", kTooLong}, 2, "at most 127"},
        {{"--study", "all", "--comments", kOutsideCodePage}, 2, "\u2192"},
        {{"--study", "1", "--location", kEmoji}, 2, "Windows-1252"},
        {{"--study", "1", "--colour", "red"}, 1, "--colour"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli(QStringList{"header", path} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_EQ(ReadAll(path), before) << c.args.join(' ').toStdString();
    }
    EXPECT_EQ(RunCli({"header", WorkPath("missing.cvd")}).exitCode, 2);
    EXPECT_EQ(RunCli({"header"}).exitCode, 1);
}

TEST_F(CliLabelsTest, HeaderDoesNotRewriteAFileOfANewerVersion) {
    QByteArray bytes = ReadAll(File());
    const WriterVersion ours = ProgramWriterVersion();
    const QByteArray version(reinterpret_cast<const char*>(ours.data()), 4);
    const qsizetype at = bytes.indexOf(version);
    ASSERT_GE(at, 0);
    bytes[at] = 99;  // the main header's writer version, the first one in the file
    const QString path = WorkPath("newer.cvd");
    ASSERT_TRUE(testing_files::WriteAll(path, bytes));
    const CliResult r = RunCli({"header", path, "--study", "all", "--location", "x"});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("newer version")) << r.err.toStdString();
    EXPECT_EQ(ReadAll(path), bytes);
}

#ifndef Q_OS_WIN  // file size limits are POSIX
// A disk that takes no more than `bytes` per file, for the programs started meanwhile: their
// writes beyond it fail (EFBIG, the signal ignored) instead of growing the file.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(CliLabelsTest, AFailedWriteLeavesTheOldFileByteIdentical) {
    const QString path = Copy();
    const QByteArray before = ReadAll(path);
    ASSERT_GT(before.size(), 2048);
    CliResult r;
    {
        const FileSizeLimit full(2048);
        r = RunCli({"header", path, "--study", "all", "--location", "Elm St"});
    }
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("left as it was")) << r.err.toStdString();
    EXPECT_EQ(ReadAll(path), before);
    // Nothing of the attempt stays beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"copy.cvd"});
}
#endif

}  // namespace
}  // namespace corvanta
