// `corvanta-cli export` and `report` over several files in one run: one output per input in
// --output-dir, named after it, the same bytes as the one-file command; a failed file named with
// its reason while the others go on (exit 2); outputs that would replace a study data file, an
// input or another input's output refused; the option errors.

#include "library_fixtures.h"

#include "cli_config_home.h"
#include "cli_runner.h"
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_files::ReadAll;
using testing_files::WriteAll;

using testing_cli::CliResult;
using testing_cli::RunCli;
using testing_library::CountFileSpec;
using testing_library::WriteCountFile;

class CliManyFilesTest : public ::testing::Test {
protected:
    // A study data file of two studies at `path` (folders made), of its own unit.
    QString CountFile(const QString& relative) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        CountFileSpec spec;
        spec.serial = QStringLiteral("QL-%1").arg(++units_, 3, 10, QLatin1Char('0'));
        spec.day = QDate(2025, 3, 1).addDays(units_);
        EXPECT_EQ(WriteCountFile(path, spec), path);
        return path;
    }
    QStringList CountFiles(int count) {
        QStringList paths;
        for (int i = 0; i < count; ++i) paths << CountFile(QStringLiteral("in/unit-%1.cvd").arg(i));
        return paths;
    }
    QString Out(const QString& name) const { return dir.filePath(QStringLiteral("out/") + name); }

    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    int units_ = 0;
};

QStringList Lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

// Each format's outputs carry its extension, and each is the one-file command's output.
TEST_F(CliManyFilesTest, EachInputGivesTheOutputOfTheOneFileCommand) {
    const QStringList inputs = CountFiles(3);
    struct Case {
        QStringList options;
        QStringList suffixes;  // after the input's name, one output each
    };
    const Case cases[] = {
        {{"export", "--format", "csv"}, {".csv"}},
        {{"export", "--format", "utdf"}, {".vol"}},
        {{"export", "--format", "csv", "--study", "all", "--interval", "5"}, {"-01.csv", "-02.csv"}},
        {{"report", "--format", "text"}, {".txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        QDir(dir.filePath(QStringLiteral("out"))).removeRecursively();
        const CliResult r =
            RunCli(c.options + inputs + QStringList{"--output-dir", dir.filePath("out"), "--jobs", "2"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList expected;
        for (const QString& input : inputs)
            for (const QString& suffix : c.suffixes) expected << Out(QFileInfo(input).completeBaseName() + suffix);
        EXPECT_EQ(Lines(r.out), expected);  // in the order given, whichever thread was first

        // The one-file command, the output named as it is in the folder.
        for (const QString& input : inputs) {
            const QString single =
                dir.filePath(QStringLiteral("single/") + QFileInfo(input).completeBaseName() + c.suffixes.first());
            QDir().mkpath(QFileInfo(single).absolutePath());
            const QString one =
                c.suffixes.size() > 1 ? single.left(single.size() - c.suffixes.first().size()) + ".csv" : single;
            const CliResult s = RunCli(c.options + QStringList{input, "-o", one});
            ASSERT_EQ(s.exitCode, 0) << s.err.toStdString();
            const QStringList written = Lines(s.out);
            ASSERT_EQ(written.size(), c.suffixes.size());
            for (qsizetype k = 0; k < written.size(); ++k) {
                const QByteArray bytes = ReadAll(Out(QFileInfo(input).completeBaseName() + c.suffixes[k]));
                EXPECT_FALSE(bytes.isEmpty());
                EXPECT_EQ(bytes, ReadAll(written[k])) << written[k].toStdString();
            }
        }
    }
}

TEST_F(CliManyFilesTest, AFailedFileIsNamedWithItsReasonAndTheOthersGoOn) {
    const QString first = CountFile(QStringLiteral("in/first.cvd"));
    const QString damaged = dir.filePath(QStringLiteral("in/damaged.cvd"));
    ASSERT_TRUE(WriteAll(damaged, QByteArray(3000, '\x5a')));
    const QString missing = dir.filePath(QStringLiteral("in/missing.cvd"));
    const QString last = CountFile(QStringLiteral("in/last.cvd"));
    // A study number beyond a file's studies fails that file alone, as a bad time would.
    const CliResult r =
        RunCli({"export", first, damaged, missing, last, "--format", "csv", "--output-dir", dir.filePath("out")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Lines(r.out), (QStringList{Out("first.csv"), Out("last.csv")}));
    const QStringList errors = Lines(r.err);
    for (const QString& failed : {damaged, missing}) {
        const auto line = std::find_if(errors.begin(), errors.end(), [&](const QString& e) {
            return e.startsWith(QStringLiteral("corvanta-cli: ") + failed + QStringLiteral(": "));
        });
        ASSERT_NE(line, errors.end()) << r.err.toStdString();
        EXPECT_GT(line->size(), QStringLiteral("corvanta-cli: ").size() + failed.size() + 4) << line->toStdString();
    }
    EXPECT_TRUE(r.err.contains(QStringLiteral("2 of 4 files failed"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(Out("damaged.csv")));
    EXPECT_FALSE(QFile::exists(Out("missing.csv")));

    // A failure that comes from the options and the study: each file says so by its name.
    const CliResult beyond =
        RunCli({"report", first, last, "--format", "text", "--study", "3", "--output-dir", dir.filePath("rep")});
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_TRUE(beyond.out.isEmpty());
    EXPECT_TRUE(beyond.err.contains(QStringLiteral("corvanta-cli: %1: --study 3: ").arg(first)))
        << beyond.err.toStdString();
    EXPECT_TRUE(beyond.err.contains(QStringLiteral("corvanta-cli: %1: --study 3: ").arg(last)))
        << beyond.err.toStdString();
}

// No output takes the place of a study data file, of an input, or of another input's output.
TEST_F(CliManyFilesTest, OutputsNeverReplaceStudyDataFilesInputsOrEachOther) {
    const QString good = CountFile(QStringLiteral("in/good.cvd"));
    // A study data file already in the folder under an output's name.
    const QString kept = CountFile(QStringLiteral("in/kept.cvd"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    ASSERT_TRUE(QFile::copy(kept, Out("kept.csv")));
    // An input that is its own output: a study data file called .csv in the output folder.
    const QString self = Out("self.csv");
    ASSERT_TRUE(QFile::copy(CountFile(QStringLiteral("in/self-source.cvd")), self));
    // Two inputs of one name from two folders.
    const QString twinA = CountFile(QStringLiteral("a/twin.cvd"));
    const QString twinB = CountFile(QStringLiteral("b/twin.cvd"));
    const QByteArray keptBytes = ReadAll(Out("kept.csv"));
    const QByteArray selfBytes = ReadAll(self);

    const CliResult r = RunCli({"export", good, kept, self, twinA, twinB, "--format", "csv", "--output-dir",
                                dir.filePath("out"), "--jobs", "2"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Lines(r.out), (QStringList{Out("good.csv"), Out("twin.csv")}));
    EXPECT_EQ(ReadAll(Out("kept.csv")), keptBytes);
    EXPECT_EQ(ReadAll(self), selfBytes);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("%1: cannot write %2: it is a study data file").arg(kept, Out("kept.csv"))))
        << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("%1: cannot write %2: it is the study data file being read").arg(self, self)))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("%1: its output %2 is already the output of %3").arg(twinB, Out("twin.csv"), twinA)))
        << r.err.toStdString();
    // The twin's output is the first one's.
    const CliResult single = RunCli({"export", twinA, "--format", "csv", "-o", dir.filePath("twin-a.csv")});
    ASSERT_EQ(single.exitCode, 0) << single.err.toStdString();
    EXPECT_EQ(ReadAll(Out("twin.csv")), ReadAll(dir.filePath("twin-a.csv")));
}

TEST_F(CliManyFilesTest, OptionErrorsWriteNothing) {
    const QStringList inputs = CountFiles(2);
    const QString plainFile = dir.filePath(QStringLiteral("plain.txt"));
    ASSERT_TRUE(WriteAll(plainFile, "not a folder"));
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    const QString out = dir.filePath(QStringLiteral("out"));
    const Case cases[] = {
        {QStringList{"export"} + inputs + QStringList{"--format", "csv", "-o", dir.filePath("one.csv")}, 1,
         "export of several files needs --output-dir DIR"},
        {QStringList{"report"} + inputs + QStringList{"--format", "text"}, 1,
         "report of several files needs --output-dir DIR"},
        {QStringList{"export"} + inputs +
             QStringList{"--format", "csv", "-o", dir.filePath("one.csv"), "--output-dir", out},
         1, "export takes -o OUT or --output-dir DIR, not both"},
        {QStringList{"export"} + inputs + QStringList{"--format", "csv", "--output-dir", out, "--jobs", "0"}, 2,
         "--jobs \"0\" is not a whole number from 1 to 256"},
        {QStringList{"export"} + inputs + QStringList{"--format", "csv", "--output-dir", plainFile}, 2,
         "is not a folder"},
        {QStringList{"export"} + inputs + QStringList{"--format", "xls", "--output-dir", out}, 2, "--format \"xls\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("one.csv")));
        EXPECT_TRUE(QDir(out).isEmpty());
    }
}

TEST_F(CliManyFilesTest, PdfReportsOfSeveralFilesAreDrawnEachToItsOwnFile) {
    const QStringList inputs = CountFiles(2);
    const CliResult r =
        RunCli(QStringList{"report"} + inputs +
               QStringList{"--format", "pdf", "--chart", "--output-dir", dir.filePath("out"), "--jobs", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Lines(r.out), (QStringList{Out("unit-0.pdf"), Out("unit-1.pdf")}));
    for (const QString& name : {QStringLiteral("unit-0.pdf"), QStringLiteral("unit-1.pdf")}) {
        const QByteArray pdf = ReadAll(Out(name));
        EXPECT_TRUE(pdf.startsWith("%PDF-")) << name.toStdString();
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF")) << name.toStdString();
    }
}

}  // namespace
}  // namespace corvanta
