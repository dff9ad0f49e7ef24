// `corvanta-cli export` and `report` never lose or hide a count: an output that would replace the
// study data file it reads (by any name) or another study data file is refused with nothing
// written; selections and options out of range are refused before anything is written; and what
// the reader says about a damaged file reaches standard error, in words about the file's own dates.

#include "decoder.h"
#include "study_file.h"
#include "study_window_fixture.h"

#include "cli_runner.h"
#include "downloaded_study_fixture.h"
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>

#include <filesystem>
#include <system_error>

namespace corvanta {
namespace {

using testing_files::ReadAll;
using testing_files::WriteAll;

using testing_cli::CliResult;
using testing_cli::RunCli;

// Every file below `dir` (links followed) with its bytes, by its path relative to `dir`.
QMap<QString, QByteArray> Snapshot(const QString& dir) {
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(dir).relativeFilePath(path), ReadAll(path));
    }
    return files;
}

// Two studies on 2026-10-13: 07:00 to 08:59 and 16:00 to 17:45, downloaded once as a plain file
// and once with --split (the file then keeps a header per study).
class CliDataSafetyTest : public testing_cli::DownloadedStudyTest {
protected:
    static void SetUpTestSuite() { DownloadStudies(true); }
};

TEST_F(CliDataSafetyTest, AnOutputNeverReplacesItsInputOrAnyStudyFile) {
    struct Case {
        const char* what;
        QStringList args;     // after the command word and the input day.cvd
        const char* command;  // "export" or "report"
        QStringList created;  // files the command writes; empty: refused, nothing written
    };
    const Case cases[] = {
        {"the input itself", {"--format", "csv", "-o", "day.cvd"}, "export", {}},
        {"the input by a relative name", {"--format", "csv", "-o", "sub/../day.cvd"}, "export", {}},
        {"the input, report text", {"--format", "text", "-o", "day.cvd"}, "report", {}},
        {"the input, export as pdf", {"--format", "pdf", "-o", "day.cvd"}, "export", {}},
        {"a symbolic link to the input", {"--format", "pdf", "-o", "alias"}, "report", {}},
        {"a hard link to the input", {"--format", "utdf", "-o", "hard.vol"}, "export", {}},
        {"another study data file", {"--format", "timestamps", "-o", "other.cvd"}, "export", {}},
        {"a study data file by its bytes", {"--format", "csv", "-o", "saved.dat"}, "export", {}},
        {"a numbered part that is a study file",
         {"--format", "csv", "--study", "all", "-o", "sub/a.csv"},
         "export",
         {}},
        {"a numbered report part", {"--format", "text", "--study", "all", "-o", "sub/a.txt"}, "report", {}},
        // Numbered parts take the format's extension, beside the parts a split download wrote.
        {"parts of a .cvd name",
         {"--format", "csv", "--study", "all", "-o", "a.cvd"},
         "export",
         {"a-01.csv", "a-02.csv"}},
        {"report parts of a .cvd name",
         {"--format", "text", "--study", "all", "-o", "a.cvd"},
         "report",
         {"a-01.txt", "a-02.txt"}},
        {"utdf parts without an extension",
         {"--format", "utdf", "--study", "all", "-o", "tmc"},
         "export",
         {"tmc-01.vol", "tmc-02.vol"}},
        // An earlier export is replaced as before.
        {"an earlier export", {"--format", "csv", "-o", "old.csv"}, "export", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString day = dir.filePath("day.cvd");
        ASSERT_TRUE(QFile::copy(File(), day));
        ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
        ASSERT_TRUE(QFile::link(day, dir.filePath("alias")));
        std::error_code linked;
        std::filesystem::create_hard_link(day.toStdU16String(), dir.filePath("hard.vol").toStdU16String(), linked);
        ASSERT_FALSE(linked) << linked.message();
        ASSERT_TRUE(QFile::copy(SplitFile(), dir.filePath("other.cvd")));
        ASSERT_TRUE(QFile::copy(SplitFile(), dir.filePath("saved.dat")));
        ASSERT_TRUE(QFile::copy(Downloaded("parts/split-02.cvd"), dir.filePath("sub/a-02.csv")));
        ASSERT_TRUE(QFile::copy(Downloaded("parts/split-02.cvd"), dir.filePath("sub/a-02.txt")));
        ASSERT_TRUE(QFile::copy(Downloaded("parts/split-01.cvd"), dir.filePath("a-01.cvd")));
        ASSERT_TRUE(QFile::copy(Downloaded("parts/split-02.cvd"), dir.filePath("a-02.cvd")));
        ASSERT_TRUE(WriteAll(dir.filePath("old.csv"), "\"Title:\",\"an earlier export\"\r\n"));
        const QMap<QString, QByteArray> before = Snapshot(dir.path());

        QStringList args{QString::fromLatin1(c.command), day};
        for (const QString& arg : c.args)
            args << (arg.contains(u'.') || arg == "alias" || arg == "tmc" ? dir.filePath(arg) : arg);
        const CliResult r = RunCli(args);
        const QMap<QString, QByteArray> after = Snapshot(dir.path());
        const bool replacesOld = QString::fromLatin1(c.what) == "an earlier export";
        if (c.created.isEmpty() && !replacesOld) {
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("nothing was written")) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(after == before) << "files changed: " << QStringList(after.keys()).join(' ').toStdString();
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (replacesOld && it.key() == "old.csv") continue;
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString() << " changed";
        }
        for (const QString& name : c.created) EXPECT_TRUE(after.contains(name)) << name.toStdString();
        EXPECT_EQ(after.size(), before.size() + c.created.size());
        if (replacesOld) {
            EXPECT_TRUE(after.value("old.csv").contains("\"Start Date:\""));
        }
    }
}

TEST_F(CliDataSafetyTest, SelectionsAndOptionsOutOfRangeAreRefused) {
    QTemporaryDir dir;
    const QString out = dir.filePath("x");
    struct Case {
        const char* command;
        QStringList options;
        const char* message;  // the message holds this; nullptr: accepted
    };
    const Case cases[] = {
        // 130 days around a two-hour study, at one-minute intervals.
        {"report",
         {"--format", "pdf", "--interval", "1", "--from", "2026-06-05 00:00", "--to", "2026-10-13 08:00"},
         "--from 2026-06-05 00:00 is more than a day before study 1 (2026-10-13 07:00 to 2026-10-13 08:59)"},
        {"export",
         {"--format", "csv", "--to", "2027-02-20 00:00"},
         "--to 2027-02-20 00:00 is more than a day after study 1 (2026-10-13 07:00 to 2026-10-13 08:59)"},
        {"export",
         {"--format", "csv", "--from", "2026-10-12 06:59"},
         "--from 2026-10-12 06:59 is more than a day before"},
        {"export", {"--format", "csv", "--from", "2026-10-12 07:00", "--to", "2026-10-14 08:59"}, nullptr},
        {"export",
         {"--format", "utdf", "--to", "2026-10-13 06:59"},
         "--to 2026-10-13 06:59 is before the beginning of study 1"},
        {"report",
         {"--format", "text", "--study", "2", "--from", "2026-10-13 07:00", "--to", "2026-10-13 08:00"},
         "--to 2026-10-13 08:00 is before the beginning of study 2 (2026-10-13 16:00 to 2026-10-13 17:45)"},
        {"report",
         {"--format", "text", "--from", "2026-10-13 09:00"},
         "--from 2026-10-13 09:00 is after the end of study 1 (2026-10-13 07:00 to 2026-10-13 08:59)"},
        // Every study of --study all is checked before the first is written.
        {"export",
         {"--format", "csv", "--study", "all", "--from", "2026-10-13 07:00", "--to", "2026-10-13 08:00"},
         "is before the beginning of study 2"},
        {"report",
         {"--format", "text", "--adjust", "99999999"},
         "--adjust \"99999999\" is more than a year (527040 minutes)"},
        {"export", {"--format", "csv", "--adjust", "-527041"}, "--adjust \"-527041\" is more than a year"},
        {"export", {"--format", "csv", "--adjust", "-527040"}, nullptr},
        {"export",
         {"--format", "csv", "--interval", "99999"},
         "--interval \"99999\" is not a whole number of minutes from 1 to 1440"},
        {"export", {"--format", "csv-var1", "--interval", "1441"}, "from 1 to 1440"},
        {"export", {"--format", "csv", "--interval", "1440"}, nullptr},
        {"report", {"--format", "text", "--interval", "61"}, "from 1 to 60"},
        {"export", {"--format", "utdf", "--node", "-1"}, "--node \"-1\" is not a whole number of 0 or more"},
        {"export", {"--format", "utdf", "--node", "0"}, nullptr},
    };
    for (const Case& c : cases) {
        const QStringList args = QStringList{QString::fromLatin1(c.command), File(), "-o", out} + c.options;
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliResult r = RunCli(args);
        if (!c.message) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(dir.filePath(name));
            continue;
        }
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "something was written";
    }
}

// A damaged copy of a downloaded file: `bytes` with one bit of the raw image flipped, the first
// flip (from the start of the image) after which the decoding shows `wanted`; none when no flip does.
std::optional<QByteArray> FlippedCopy(
    const QByteArray& bytes,
    const std::function<bool(const DecodeResult&, const UnitData&, const ProcessedData&)>& wanted) {
    UnitData unit;
    const ReadResult read = ReadStudyFileBytes(bytes, "x.cvd", StudyFileContext{}, unit);
    if (read.status.code() != StatusCode::kOk) return std::nullopt;
    const qsizetype rawStart = bytes.size() - static_cast<qsizetype>(read.rawImage.size());
    for (qsizetype at = rawStart; at < bytes.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            UnitData u;
            ReadResult r = ReadStudyFileBytes(damaged, "x.cvd", StudyFileContext{}, u);
            if (r.status.code() != StatusCode::kOk) continue;
            ProcessedData data;
            const DecodeResult decoded = DecodeRawImage(r.rawImage, u, false, data);
            if (wanted(decoded, u, data)) return damaged;
        }
    }
    return std::nullopt;
}

// The file cut where the second study's records begin.
QByteArray CutBeforeStudy2(const QByteArray& bytes) {
    UnitData unit;
    ReadResult read = ReadStudyFileBytes(bytes, "x.cvd", StudyFileContext{}, unit);
    ProcessedData data;
    static_cast<void>(DecodeRawImage(read.rawImage, unit, false, data));
    if (data.studies.size() != 2) return {};
    const qsizetype rawStart = bytes.size() - static_cast<qsizetype>(read.rawImage.size());
    return bytes.left(rawStart + data.studies[1].rawOffset);
}

TEST_F(CliDataSafetyTest, WarningsAboutADamagedFileReachStandardError) {
    const QByteArray plain = ReadAll(File());
    const QByteArray split = ReadAll(SplitFile());
    const std::optional<QByteArray> backwards =
        FlippedCopy(plain, [](const DecodeResult& d, const UnitData&, const ProcessedData& p) {
            return d.backwardsStamps > 0 && !d.invalid && p.studies.size() == 2;
        });
    const std::optional<QByteArray> invalid = FlippedCopy(
        plain,
        [](const DecodeResult& d, const UnitData&, const ProcessedData& p) { return d.invalid && !p.studies.empty(); });
    const std::optional<QByteArray> reversed =
        FlippedCopy(plain, [](const DecodeResult& d, const UnitData& u, const ProcessedData& p) {
            return !d.invalid && !p.studies.empty() &&
                   StudyStopDateTime(p.studies[0], u) < StudyStartDateTime(p.studies[0], u);
        });
    ASSERT_TRUE(backwards && invalid && reversed) << "no flip gives the damage";
    // The main header's writer version (after the unit information) of a far later program.
    QByteArray newer = plain;
    newer[static_cast<qsizetype>(kUnitInfoBlockSize) + 1483] = static_cast<char>(99);

    struct Case {
        const char* what;
        QByteArray bytes;
        int exitCode;
        QStringList said;  // standard error holds each
    };
    const Case cases[] = {
        {"cut short",
         CutBeforeStudy2(plain),
         0,
         {"Data file may be corrupt",
          "Studies missing: The file is cut short: any study recorded after the cut is missing, and only 1 study can "
          "be used."}},
        {"cut short, with a header per study",
         CutBeforeStudy2(split),
         0,
         {"Data file may be corrupt",
          "Studies missing: The file has headers for 2 studies, but its data holds only 1; the others are missing."}},
        {"a time stamp going backwards", *backwards, 0, {"Invalid data!", "\"backwards\" timestamp"}},
        {"invalid records", *invalid, 0, {"Invalid data!", "Not all data was processed"}},
        {"written by a newer version", newer, 0, {"File version is newer!: The file was saved by a newer version"}},
        {"a study that stops before it starts",
         *reversed,
         2,
         {"study 1 stops (", "the file's time stamps are damaged; --from and --to can choose the part to use"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath("damaged.cvd");
        QFile::remove(file);
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_TRUE(WriteAll(file, c.bytes));
        // What `info` says about the file, line by line.
        const CliResult info = RunCli({"info", file});
        ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
        QStringList infoMessages;
        for (const QString& line : info.out.split(u'\n'))
            if (line.startsWith("Message: ")) infoMessages << line.mid(9);

        for (const QStringList& command :
             {QStringList{"export", file, "--format", "csv"}, QStringList{"report", file, "--format", "text"},
              QStringList{"export", file, "--format", "pdf"}}) {
            const QString out = dir.filePath("out");
            QFile::remove(out);
            const CliResult r = RunCli(command + QStringList{"-o", out});
            SCOPED_TRACE(command.join(' ').toStdString());
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            for (const QString& text : c.said)
                EXPECT_TRUE(r.err.contains(text)) << text.toStdString() << "\n" << r.err.toStdString();
            for (const QString& message : infoMessages)
                EXPECT_TRUE(r.err.contains("corvanta-cli: warning: " + file + ": " + message))
                    << message.toStdString() << "\n"
                    << r.err.toStdString();
            // No option was given, so none is blamed.
            EXPECT_FALSE(r.err.contains(QRegularExpression("--(from|to) \\d"))) << r.err.toStdString();
            EXPECT_EQ(QFile::exists(out), c.exitCode == 0);
        }
    }

    // A sound file says nothing on standard error.
    const CliResult sound = RunCli({"export", File(), "--format", "csv", "-o", dir.filePath("sound.csv")});
    EXPECT_EQ(sound.exitCode, 0);
    EXPECT_TRUE(sound.err.isEmpty()) << sound.err.toStdString();
}

// `download` never replaces a file unasked: an existing target (the study data file, the raw file,
// a part of --split, a part left by an earlier split of more studies) is refused before the unit
// is asked for anything, and a file that comes during the download is not replaced at its end;
// --overwrite replaces them all.
TEST_F(CliDataSafetyTest, ADownloadReplacesAFileThatIsThereOnlyWithOverwrite) {
    sim::PtyUnit unit{sim::UnitOptions{}};
    ASSERT_TRUE(unit.LoadScript(testing::TwoStudyScript()).ok());
    ASSERT_TRUE(unit.Start().ok());
    const QByteArray earlier = "an earlier count\n";
    struct Case {
        const char* what;
        QStringList args;      // after "download --port PORT"; names with a "." or "parts" in dir
        QStringList existing;  // files there before, holding `earlier`
        bool refused;
        QStringList written;  // the download's files afterwards (replacing any earlier one)
    };
    const QStringList split{"-o", "day.cvd", "--split", "parts"};
    const Case cases[] = {
        {"-o onto another day's count", {"-o", "day.cvd"}, {"day.cvd"}, true, {}},
        {"--raw onto an earlier raw file", {"--raw", "unit.raw"}, {"unit.raw"}, true, {}},
        {"--split onto the file itself", split, {"day.cvd"}, true, {}},
        {"--split onto a part", split, {"parts/day-02.cvd"}, true, {}},
        {"--split onto a part of an earlier split of more studies", split, {"parts/day-07.cvd"}, true, {}},
        {"--split of a name with a dot onto a part",
         {"-o", "day.v2.cvd", "--split", "parts"},
         {"parts/day-02.cvd"},
         true,
         {}},
        {"--split beside files that are no parts of it",
         split,
         {"parts/other-01.cvd", "parts/day.cvd", "day-01.cvd"},
         false,
         {"day.cvd", "parts/day-01.cvd", "parts/day-02.cvd"}},
        {"-o with --overwrite", {"-o", "day.cvd", "--overwrite"}, {"day.cvd"}, false, {"day.cvd"}},
        {"--raw with --overwrite", {"--raw", "unit.raw", "--overwrite"}, {"unit.raw"}, false, {"unit.raw"}},
        {"--split with --overwrite",
         split + QStringList{"--overwrite"},
         {"day.cvd", "parts/day-02.cvd", "parts/day-07.cvd"},
         false,
         {"day.cvd", "parts/day-01.cvd", "parts/day-02.cvd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir("parts"));
        for (const QString& name : c.existing) ASSERT_TRUE(WriteAll(dir.filePath(name), earlier));
        const QMap<QString, QByteArray> before = Snapshot(dir.path());
        QStringList args{"download", "--port", unit.PortName()};
        for (const QString& arg : c.args) args << (arg.contains(u'.') || arg == "parts" ? dir.filePath(arg) : arg);
        const int64_t bytesBefore = unit.Counters().bytesReceived;
        const CliResult r = RunCli(args);
        const QMap<QString, QByteArray> after = Snapshot(dir.path());
        if (c.refused) {
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            for (const QString& name : c.existing)
                EXPECT_TRUE(r.err.contains(dir.filePath(name))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("nothing was downloaded or written (--overwrite replaces it)"))
                << r.err.toStdString();
            EXPECT_TRUE(after == before) << "files changed: " << QStringList(after.keys()).join(' ').toStdString();
            EXPECT_EQ(unit.Counters().bytesReceived, bytesBefore) << "the unit was asked";
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (const QString& name : c.written) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(after.contains(name));
            if (name.endsWith(".raw")) {
                EXPECT_EQ(after.value(name), unit.ExpectedRawImage());
                continue;
            }
            UnitData held;
            EXPECT_EQ(ReadStudyFile(dir.filePath(name), StudyFileContext{}, held).status.code(), StatusCode::kOk);
        }
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!c.written.contains(it.key())) {
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
            }
        EXPECT_EQ(after.size(), (QSet<QString>(before.keyBegin(), before.keyEnd()) +
                                 QSet<QString>(c.written.begin(), c.written.end()))
                                    .size());
    }

    // Refused before the port is opened: a port where nothing answers is never reached.
    QTemporaryDir dir;
    ASSERT_TRUE(WriteAll(dir.filePath("day.cvd"), earlier));
    const CliResult noPort = RunCli({"download", "--port", dir.filePath("no-port"), "-o", dir.filePath("day.cvd")});
    EXPECT_EQ(noPort.exitCode, 2) << noPort.err.toStdString();
    EXPECT_EQ(ReadAll(dir.filePath("day.cvd")), earlier);
    unit.Stop();

    // A file that comes while the unit is silent mid-download is not replaced at the end either.
    for (const QString& name : {QStringLiteral("day.cvd"), QStringLiteral("parts/day-02.cvd")}) {
        SCOPED_TRACE(name.toStdString());
        sim::UnitOptions options;
        options.offAfterPages = 10;
        options.offSeconds = 2;
        sim::PtyUnit silent(options);
        silent.LoadSampleStudies();
        ASSERT_TRUE(silent.Start().ok());
        QTemporaryDir folder;
        ASSERT_TRUE(QDir(folder.path()).mkdir("parts"));
        QProcess p;
        p.start(QStringLiteral(CORVANTA_CLI), {"download", "--port", silent.PortName(), "-o",
                                               folder.filePath("day.cvd"), "--split", folder.filePath("parts")});
        ASSERT_TRUE(p.waitForStarted());
        QDeadlineTimer deadline(30000);
        while (silent.Counters().blocksServed < 10 && !deadline.hasExpired()) QThread::msleep(10);
        ASSERT_GE(silent.Counters().blocksServed, 10);
        ASSERT_TRUE(WriteAll(folder.filePath(name), earlier));
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(
            err.contains(folder.filePath(name) + " already exists; nothing was written, the unit still holds its data"))
            << err.toStdString();
        EXPECT_EQ(Snapshot(folder.path()), (QMap<QString, QByteArray>{{name, earlier}}));
        silent.Stop();
    }
}

}  // namespace
}  // namespace corvanta
