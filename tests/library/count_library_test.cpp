// The count library on both engines (a SQLite file and a throwaway PostgreSQL server): adding,
// adding again, a re-labelled file, a damaged file in a batch, one transaction per file, search,
// the long CSV against the standard CSV of the same study, the stored file given back, values
// that look like SQL, and a library of a newer schema.

#include "count_library.h"
#include "library_add.h"
#include "library_fixtures.h"
#include "library_schema.h"
#include "library_test_env.h"

#include "binning.h"
#include "csv_export.h"
#include "export.h"
#include "file_bytes.h"
#include "study_document.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <thread>

namespace corvanta {
namespace {

using namespace testing_library;
using testing_files::ReadAll;

// RFC 4180 lines into cells (quoted cells may hold commas and doubled quotes).
std::vector<QStringList> ParseCsv(const QByteArray& bytes) {
    std::vector<QStringList> rows;
    const QString text = QString::fromUtf8(bytes);
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << cell;
            rows.push_back(row);
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    if (!cell.isEmpty() || !row.isEmpty()) rows.push_back(row << cell);
    return rows;
}

class CountLibraryTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        QString error;
        urlText = FreshLibraryUrl(GetParam(), dir, &error);
        ASSERT_FALSE(urlText.isEmpty()) << error.toStdString();
        ASSERT_TRUE(ParseLibraryUrl(urlText, url).ok());
        const Status s = library.Open(url);
        ASSERT_TRUE(s.ok()) << s.message().toStdString();
    }

    LibraryFile Decoded(const CountFileSpec& spec) {
        LibraryFile file;
        const Status s = DecodeLibraryBytes(CountFileBytes(spec), spec.serial + QStringLiteral(".cvd"), file);
        EXPECT_TRUE(s.ok()) << s.message().toStdString();
        return file;
    }

    FileAddOutcome Add(const CountFileSpec& spec) {
        FileAddOutcome outcome;
        const Status s = library.AddFile(Decoded(spec), outcome);
        EXPECT_TRUE(s.ok()) << s.message().toStdString();
        return outcome;
    }

    std::vector<StudyRow> Listed(const StudyFilter& filter = {}) {
        std::vector<StudyRow> rows;
        const Status s = library.List(filter, rows);
        EXPECT_TRUE(s.ok()) << s.message().toStdString();
        return rows;
    }

    // Runs `statements` on a connection of its own, as another program (or an earlier version of
    // this one) would; returns the first column of the last one's first row.
    QVariant Sql(const QStringList& statements) { return SideSql(url, statements); }

    QTemporaryDir dir;
    QString urlText;
    LibraryUrl url;
    CountLibrary library;
};

TEST_P(CountLibraryTest, AddingTheSameFileAgainAddsNothing) {
    const CountFileSpec spec;
    const FileAddOutcome first = Add(spec);
    ASSERT_EQ(first.studies.size(), 2u);
    EXPECT_EQ(first.Count(StudyAddKind::Added), 2);

    const FileAddOutcome again = Add(spec);
    EXPECT_EQ(again.Count(StudyAddKind::Unchanged), 2);
    EXPECT_EQ(again.studies[0].studyId, first.studies[0].studyId);
    EXPECT_EQ(library.StudyCount(), 2);

    // The same studies in another file (here: the same recording with other comments in the file's
    // main header would be a re-labelling; a byte-different file with identical studies is not).
    const std::vector<StudyRow> rows = Listed();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].location, QStringLiteral("Main St & 1st Ave"));
    EXPECT_EQ(rows[0].unitSerial, QStringLiteral("QL24-01873"));
    EXPECT_EQ(rows[0].revisions, 0);
    // Newest first: the PM study before the AM study of the same day.
    EXPECT_GT(rows[0].start, rows[1].start);
    EXPECT_GT(rows[0].vehicles, 0);
}

TEST_P(CountLibraryTest, ReLabelledFileUpdatesTheStudyAndKeepsTheEarlierFile) {
    CountFileSpec spec;
    const QByteArray earlierBytes = CountFileBytes(spec);
    const FileAddOutcome first = Add(spec);
    ASSERT_EQ(first.Count(StudyAddKind::Added), 2);

    spec.locations = {QStringLiteral("Main Street & First Avenue"), QStringLiteral("Main St & 1st Ave")};
    const FileAddOutcome relabelled = Add(spec);
    ASSERT_EQ(relabelled.studies.size(), 2u);
    // Only the first study's header changed.
    EXPECT_EQ(relabelled.studies[0].kind, StudyAddKind::Updated);
    EXPECT_EQ(relabelled.studies[0].studyId, first.studies[0].studyId);
    EXPECT_EQ(relabelled.studies[1].kind, StudyAddKind::Unchanged);
    EXPECT_EQ(library.StudyCount(), 2);

    std::vector<StudyRow> rows;
    ASSERT_TRUE(library.Rows({first.studies[0].studyId}, rows).ok());
    EXPECT_EQ(rows[0].location, QStringLiteral("Main Street & First Avenue"));
    EXPECT_EQ(rows[0].revisions, 1);

    // The study now gives back the new file; the earlier one is still held (the second study
    // was read from it and keeps it).
    StoredFile now;
    ASSERT_TRUE(library.GetFile(first.studies[0].studyId, now).ok());
    EXPECT_EQ(now.bytes, CountFileBytes(spec));
    StoredFile other;
    ASSERT_TRUE(library.GetFile(first.studies[1].studyId, other).ok());
    EXPECT_EQ(other.bytes, earlierBytes);

    // Every volume of the updated study is there once, not twice.
    std::vector<int64_t> incomplete;
    ASSERT_TRUE(library.IncompleteStudies(incomplete).ok());
    EXPECT_TRUE(incomplete.empty());
}

TEST_P(CountLibraryTest, DamagedFilesInABatchAreNamedAndTheOthersAdded) {
    const QString good1 = WriteCountFile(dir.filePath(QStringLiteral("good1.cvd")), {QStringLiteral("QL-1")});
    const QString good2 = WriteCountFile(dir.filePath(QStringLiteral("good2.cvd")), {QStringLiteral("QL-2")});
    const QString cut = dir.filePath(QStringLiteral("cut.cvd"));
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CountFileBytes({QStringLiteral("QL-3")}).left(700));
    }
    const QString missing = dir.filePath(QStringLiteral("missing.cvd"));
    const AddSummary summary = AddFilesToLibrary(library, {good1, cut, missing, good2}, 3);
    EXPECT_EQ(summary.added, 4);
    EXPECT_EQ(summary.failed, 2);
    ASSERT_EQ(summary.files.size(), 4u);
    EXPECT_TRUE(summary.files[0].status.ok());
    EXPECT_FALSE(summary.files[1].status.ok());
    EXPECT_TRUE(summary.files[1].status.message().contains(QStringLiteral("not a study data file")))
        << summary.files[1].status.message().toStdString();
    EXPECT_FALSE(summary.files[2].status.ok());
    EXPECT_TRUE(summary.files[2].status.message().contains(QStringLiteral("no such file")))
        << summary.files[2].status.message().toStdString();
    EXPECT_TRUE(summary.files[3].status.ok());
    StudyFilter bySerial;
    bySerial.unitSerial = QStringLiteral("QL-3");
    EXPECT_TRUE(Listed(bySerial).empty());
    EXPECT_EQ(library.StudyCount(), 4);
}

TEST_P(CountLibraryTest, AFailedAddLeavesNothingOfTheFile) {
    LibraryFile file = Decoded({QStringLiteral("QL-9")});
    ASSERT_EQ(file.studies.size(), 2u);
    ASSERT_FALSE(file.studies[1].volumes.empty());
    // The second study's volumes hold one minute twice: its insert fails on the key after the
    // first study was written in the same transaction.
    file.studies[1].volumes.push_back(file.studies[1].volumes.front());
    FileAddOutcome outcome;
    const Status s = library.AddFile(file, outcome);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(outcome.studies.empty());
    EXPECT_EQ(library.StudyCount(), 0);
    // The file itself was rolled back too: adding the sound file stores it afresh.
    const FileAddOutcome sound = Add({QStringLiteral("QL-9")});
    EXPECT_EQ(sound.Count(StudyAddKind::Added), 2);
}

// Several files in one transaction: a file whose add fails inside it leaves nothing of itself,
// and every other file of the batch, before and after it, is added complete. A file given twice
// in one batch is added once.
TEST_P(CountLibraryTest, AFileFailingInsideABatchLosesNoneOfTheOthers) {
    const LibraryFile first = Decoded({QStringLiteral("QL-B1")});
    LibraryFile broken = Decoded({QStringLiteral("QL-B2")});
    broken.studies[1].volumes.push_back(broken.studies[1].volumes.front());  // its second study fails on the key
    const LibraryFile last = Decoded({QStringLiteral("QL-B3")});
    std::vector<FileAddOutcome> outcomes;
    const std::vector<Status> statuses = library.AddFiles({&first, &broken, &last, &first}, outcomes);
    ASSERT_EQ(statuses.size(), 4u);
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_TRUE(statuses[0].ok()) << statuses[0].message().toStdString();
    EXPECT_FALSE(statuses[1].ok());
    EXPECT_TRUE(statuses[2].ok()) << statuses[2].message().toStdString();
    EXPECT_TRUE(statuses[3].ok()) << statuses[3].message().toStdString();
    EXPECT_EQ(outcomes[0].Count(StudyAddKind::Added), 2);
    EXPECT_TRUE(outcomes[1].studies.empty());
    EXPECT_EQ(outcomes[2].Count(StudyAddKind::Added), 2);
    EXPECT_EQ(outcomes[3].Count(StudyAddKind::Unchanged), 2);
    EXPECT_EQ(library.StudyCount(), 4);
    StudyFilter bySerial;
    bySerial.unitSerial = QStringLiteral("QL-B2");
    EXPECT_TRUE(Listed(bySerial).empty());
    std::vector<int64_t> incomplete;
    ASSERT_TRUE(library.IncompleteStudies(incomplete).ok());
    EXPECT_TRUE(incomplete.empty());
    // The stored files are whole: each comes back byte for byte.
    for (const StudyAddOutcome& o : outcomes[2].studies) {
        StoredFile stored;
        ASSERT_TRUE(library.GetFile(o.studyId, stored).ok());
        EXPECT_EQ(stored.bytes, last.bytes);
    }
}

TEST_P(CountLibraryTest, SearchByLocationDatesAndUnit) {
    Add({QStringLiteral("QL-A"), QDate(2019, 5, 7), {QStringLiteral("Main St & 1st Ave")}});
    Add({QStringLiteral("QL-A"), QDate(2021, 5, 4), {QStringLiteral("MAIN ST & 1ST AVE")}});
    Add({QStringLiteral("QL-B"),
         QDate(2023, 9, 12),
         {QStringLiteral("Oak Rd & Main St"), QStringLiteral("Elm St 50% Lane_2")}});
    Add({QStringLiteral("QL-B"), QDate(2024, 3, 1), {QStringLiteral("Elm St")}});

    struct Case {
        const char* name;
        StudyFilter filter;
        std::vector<QString> startsOnDays;  // expected, newest first, "YYYY-MM-DD" of each study
    };
    const Case cases[] = {
        {"every study",
         {},
         {"2024-03-01", "2024-03-01", "2023-09-12", "2023-09-12", "2021-05-04", "2021-05-04", "2019-05-07",
          "2019-05-07"}},
        {"part of the name, any case",
         {QStringLiteral("main st & 1st")},
         {"2021-05-04", "2021-05-04", "2019-05-07", "2019-05-07"}},
        {"a substring anywhere",
         {QStringLiteral("main")},
         {"2023-09-12", "2021-05-04", "2021-05-04", "2019-05-07", "2019-05-07"}},
        {"since a date",
         {QStringLiteral("main"), QStringLiteral("2020-01-01")},
         {"2023-09-12", "2021-05-04", "2021-05-04"}},
        {"up to a date, whole day",
         {QStringLiteral("1st"), {}, QStringLiteral("2021-05-04")},
         {"2021-05-04", "2021-05-04", "2019-05-07", "2019-05-07"}},
        {"from and to with a time",
         {{}, QStringLiteral("2021-05-04 12:00"), QStringLiteral("2023-09-12 12:00")},
         {"2023-09-12", "2021-05-04"}},
        {"by unit", {{}, {}, {}, QStringLiteral("QL-B")}, {"2024-03-01", "2024-03-01", "2023-09-12", "2023-09-12"}},
        {"% and _ are plain characters", {QStringLiteral("50% lane_")}, {"2023-09-12"}},
        {"a % alone matches no wildcard", {QStringLiteral("%")}, {"2023-09-12"}},
        {"nothing matches", {QStringLiteral("Broadway")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StudyRow> rows = Listed(c.filter);
        std::vector<QString> days;
        for (const StudyRow& r : rows) days.push_back(r.start.left(10));
        EXPECT_EQ(days, c.startsOnDays);
    }
    std::vector<StudyRow> rows;
    StudyFilter bad;
    bad.from = QStringLiteral("last year");
    const Status s = library.List(bad, rows);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("last year")));
}

// The long CSV of a study holds, interval by interval and column by column, the numbers of the
// standard CSV export of the same study at the same interval: the same interval starts (the first
// at the study's start minute, the others on whole multiples of the interval from midnight of its
// first day, on across midnight) and the same volumes.
TEST_P(CountLibraryTest, LongCsvNumbersEqualTheStandardCsv) {
    struct Case {
        const char* name;
        QString location;
        QString script;  // empty: the unit's two sample studies
        std::size_t studies;
    };
    const Case cases[] = {
        {"sample studies on the hour", QStringLiteral("Main St, \"North\" leg"), QString(), 2},
        {"a study from 23:07:37 past midnight", QStringLiteral("Night Rd"),
         QStringLiteral(
             "start 2026-10-13 20:00:00\nrun 23:07:37\nrandom 23:07:40 23:59:50 1=40 2=25 5=12 13=4\n"
             "date 2026-10-14\npress 00:00:00 2 x3\nrandom 00:00:05 01:20:00 1=50 3=20 13=3\nstop 01:22:10\n"),
         1},
    };
    for (const Case& c : cases) {
        CountFileSpec spec;
        spec.serial = QStringLiteral("QL-LONG-%1").arg(static_cast<int>(c.studies));
        spec.locations = {c.location};
        spec.script = c.script;
        const QByteArray bytes = CountFileBytes(spec);
        LibraryFile file;
        ASSERT_TRUE(DecodeLibraryBytes(bytes, QStringLiteral("a.cvd"), file).ok()) << c.name;
        FileAddOutcome outcome;
        ASSERT_TRUE(library.AddFile(file, outcome).ok()) << c.name;
        ASSERT_EQ(outcome.studies.size(), c.studies) << c.name;

        StudyDocument document;
        StudyFileContext context;
        ReadResult read = ReadStudyFileBytes(bytes, QStringLiteral("a.cvd"), context, document.Unit());
        ASSERT_EQ(read.status.code(), StatusCode::kOk);
        document.SetRawImage(std::move(read.rawImage));
        static_cast<void>(document.Decode(false, false));
        ASSERT_EQ(document.Data().studies.size(), c.studies) << c.name;

        for (int interval : {1, 5, 15, 60, 7}) {
            for (std::size_t n = 0; n < c.studies; ++n) {
                SCOPED_TRACE(::testing::Message() << c.name << ": interval " << interval << ", study " << n + 1);
                const StudySource source{document.Unit(), document.Data().events, document.Data().studies[n]};
                ExportOptions options;
                options.ReportInterval = interval;
                options.SplitShifted = false;
                ExportRequest request = ProposeExportRequest(source, options, 0);
                request.intervalMinutes = interval;
                request.splitShifted = false;
                IntervalChain chain;
                ASSERT_TRUE(BinStudy(source, SelectionOf(request), interval, chain).ok());
                const std::vector<ExportFile> standard =
                    StandardCsvFiles(source, request, chain, BuildExportColumns(request.columns));
                ASSERT_EQ(standard.size(), 1u);
                // The standard file's table: "Time", then the column labels; one line per interval.
                const std::vector<QStringList> table = ParseCsv(standard[0].bytes);
                std::size_t head = 0;
                while (head < table.size() && table[head].value(0) != QLatin1String("Time")) ++head;
                ASSERT_LT(head, table.size());
                const QStringList labels = table[head].mid(1);

                LongCsvOptions longOptions;
                longOptions.intervalMinutes = interval;
                QByteArray csv;
                ASSERT_TRUE(library.LongCsv({outcome.studies[n].studyId}, longOptions, csv).ok());
                const std::vector<QStringList> rows = ParseCsv(csv);
                ASSERT_FALSE(rows.empty());
                EXPECT_EQ(rows[0].join(u','), QString::fromLatin1(LongCsvHeader()));
                // interval start -> label -> volume, in order of appearance.
                std::vector<QString> starts;
                std::map<std::pair<QString, QString>, QString> volume;
                for (std::size_t r = 1; r < rows.size(); ++r) {
                    ASSERT_EQ(rows[r].size(), 10) << rows[r].join(u'|').toStdString();
                    EXPECT_EQ(rows[r][0], QString::number(outcome.studies[n].studyId));
                    EXPECT_EQ(rows[r][1], c.location);
                    EXPECT_EQ(rows[r][2], rows[r][3].left(10));
                    if (starts.empty() || starts.back() != rows[r][3]) starts.push_back(rows[r][3]);
                    volume[{rows[r][3], rows[r][6]}] = rows[r][9];
                }
                ASSERT_EQ(starts.size(), table.size() - head - 1);
                long long sum = 0;
                for (std::size_t k = 0; k < starts.size(); ++k) {
                    const QStringList& line = table[head + 1 + k];
                    // The standard file's "MM/dd/yy hh:mm" is the same minute of the same day.
                    const QDateTime at = QDateTime::fromString(starts[k], QStringLiteral("yyyy-MM-dd HH:mm"));
                    EXPECT_EQ(line[0], at.toString(QStringLiteral("MM/dd/yy HH:mm"))) << starts[k].toStdString();
                    for (qsizetype col = 0; col < labels.size(); ++col) {
                        EXPECT_EQ(volume[std::make_pair(starts[k], labels[col])], line[col + 1])
                            << labels[col].toStdString() << " at " << starts[k].toStdString();
                        sum += line[col + 1].toLongLong();
                    }
                }
                EXPECT_GT(sum, 0);
            }
        }
    }
}

TEST_P(CountLibraryTest, StoredFileComesBackByteForByte) {
    CountFileSpec spec;
    spec.locations = {QStringLiteral("North"), QStringLiteral("South")};
    const QByteArray bytes = CountFileBytes(spec);
    const FileAddOutcome outcome = Add(spec);
    ASSERT_EQ(outcome.studies.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        StoredFile file;
        ASSERT_TRUE(library.GetFile(outcome.studies[n].studyId, file).ok());
        EXPECT_EQ(file.bytes, bytes);
        EXPECT_EQ(file.studyInFile, static_cast<int>(n) + 1);
        EXPECT_EQ(file.name, QStringLiteral("QL24-01873.cvd"));
    }
    StoredFile none;
    const Status s = library.GetFile(999999, none);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("no study 999999")));
}

TEST_P(CountLibraryTest, ValuesShapedLikeSqlAreStoredAsTyped) {
    const QString location = QStringLiteral("x'); DROP TABLE study; --");
    CountFileSpec spec;
    spec.serial = QStringLiteral("Q'; --");
    spec.locations = {location};
    Add(spec);
    StudyFilter filter;
    filter.location = QStringLiteral("'); drop table");
    const std::vector<StudyRow> rows = Listed(filter);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].location, location);
    EXPECT_EQ(rows[0].unitSerial, QStringLiteral("Q'; --"));
    EXPECT_EQ(library.StudyCount(), 2);
    QByteArray csv;
    ASSERT_TRUE(library.LongCsv({rows[0].id}, {}, csv).ok());
    EXPECT_TRUE(csv.contains(location.toUtf8()));
}

// The layout's texts go in many rows to a statement: quotes, backslashes, braces, commas, the
// word NULL, an empty text and letters beyond ASCII come back as they were.
TEST_P(CountLibraryTest, LayoutTextsOfAnyShapeComeBackAsTheyWere) {
    LibraryFile file = Decoded({QStringLiteral("QL-TEXT")});
    ASSERT_FALSE(file.studies[0].columns.empty());
    LibraryColumn& c = file.studies[0].columns[0];
    // Quotes, braces, backslashes, tabs and line ends: each engine's bulk form must take them as typed.
    c.label = QStringLiteral("He said \"NULL\", {a\\b}\t\\N\r\nnext");
    c.movement = QStringLiteral("NULL");
    c.approach = QStringLiteral("Straße \\\"");
    c.vehicleClass = QString();
    FileAddOutcome outcome;
    ASSERT_TRUE(library.AddFile(file, outcome).ok());
    ASSERT_EQ(outcome.Count(StudyAddKind::Added), 2);
    QByteArray csv;
    ASSERT_TRUE(library.LongCsv({outcome.studies[0].studyId}, {}, csv).ok());
    const std::vector<QStringList> rows = ParseCsv(csv);
    ASSERT_GT(rows.size(), 1u);
    bool found = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].value(6) != c.label) continue;
        found = true;
        EXPECT_EQ(rows[i].value(4), c.approach);
        EXPECT_EQ(rows[i].value(5), QStringLiteral("NULL"));
        EXPECT_EQ(rows[i].value(7), QString());
    }
    EXPECT_TRUE(found) << csv.left(600).toStdString();
}

// The long CSV's bytes as they are written: UTF-8 text, CR LF line ends, a cell quoted only when it
// holds a comma, a quote or a line break, its quotes doubled.
TEST_P(CountLibraryTest, LongCsvBytesAreTheGoldenFile) {
    CountFileSpec spec;
    spec.serial = QStringLiteral("QL-BYTES");
    spec.locations = {QString::fromUtf8("Main St, \"North\" – Café")};
    spec.script = QStringLiteral(
        "start 2026-10-13 07:00:00\nrun 07:00:00\npress 07:05:00 1 x2\npress 07:20:00 2\npress 07:40:00 13\n"
        "press 07:41:00 2\npress 08:10:00 1\nstop 08:20:00\n");
    LibraryFile file = Decoded(spec);
    ASSERT_EQ(file.studies.size(), 1u);
    ASSERT_GE(file.studies[0].columns.size(), 2u);
    file.studies[0].columns[0].label = QStringLiteral("Left \"hard\"\r\nnext");
    file.studies[0].columns[0].approach = QString::fromUtf8("Straße");
    file.studies[0].columns[1].vehicleClass = QStringLiteral("Trucks, heavy");
    FileAddOutcome outcome;
    ASSERT_TRUE(library.AddFile(file, outcome).ok());
    ASSERT_EQ(outcome.studies.size(), 1u);

    LongCsvOptions options;
    options.intervalMinutes = 30;
    options.dataTypeNames[0] = QStringLiteral("Cars, vans");
    QByteArray csv;
    ASSERT_TRUE(library.LongCsv({outcome.studies[0].studyId}, options, csv).ok());
    // The golden file was written for study 1; the engine may number it otherwise.
    QByteArray expected = ReadAll(QStringLiteral(LIBRARY_GOLDEN_DIR "/long.csv"));
    ASSERT_FALSE(expected.isEmpty()) << "missing golden file long.csv";
    expected.replace("\r\n1,", "\r\n" + QByteArray::number(static_cast<qlonglong>(outcome.studies[0].studyId)) + ',');
    EXPECT_EQ(csv, expected);
}

TEST_P(CountLibraryTest, ALibraryOfANewerSchemaIsRefusedUnchanged) {
    Add({});
    // Another, newer program moved the schema on.
    Sql({QStringLiteral("UPDATE library_schema SET version = 7")});
    CountLibrary older;
    const Status s = older.Open(url);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("newer version of Corvanta (schema version 7")))
        << s.message().toStdString();
    // Nothing was changed by the refusal: the studies are still there for the newer program.
    EXPECT_EQ(library.StudyCount(), 2);
}

TEST_P(CountLibraryTest, ASecondConnectionSeesTheSameLibrary) {
    Add({});
    CountLibrary second;
    ASSERT_TRUE(second.Open(url).ok());
    EXPECT_EQ(second.StudyCount(), 2);
    FileAddOutcome outcome;
    LibraryFile file = Decoded({});
    ASSERT_TRUE(second.AddFile(file, outcome).ok());
    EXPECT_EQ(outcome.Count(StudyAddKind::Unchanged), 2);
}

// The list's peak hour: the vehicle total at 15 minutes, every window of four whole intervals,
// the first of the greatest; a study that starts off a quarter hour has its short first interval
// left out, as the report leaves it out.
TEST_P(CountLibraryTest, EachStudyKeepsItsVehiclePeakHour) {
    struct Case {
        const char* name;
        const char* script;
        const char* peakHour;
    };
    const Case cases[] = {
        {"a clear morning peak",
         "start 2026-10-13 06:00:00\nrun 06:00:00\npress 06:10:00 5 x2\npress 07:40:00 5 x20\npress 07:55:00 5 x20\n"
         "press 08:10:00 5 x20\npress 08:25:00 5 x20\npress 08:40:00 5 x3\nstop 09:00:00\n",
         "07:30-08:30"},
        {"equal windows: the first wins",
         "start 2026-10-13 06:00:00\nrun 06:00:00\npress 06:05:00 5 x9\npress 07:20:00 5 x9\nstop 08:30:00\n",
         "06:00-07:00"},
        {"a short first interval is no window start",
         "start 2026-10-13 07:07:00\nrun 07:07:00\npress 07:08:00 5 x50\npress 07:20:00 5 x1\nstop 08:30:00\n",
         "07:15-08:15"},
        {"across midnight",
         "start 2026-10-13 22:00:00\nrun 22:00:00\npress 23:35:00 5 x10\ndate 2026-10-14\npress 00:20:00 5 x10\n"
         "stop 01:30:00\n",
         "23:30-00:30"},
        {"less than an hour", "start 2026-10-13 07:00:00\nrun 07:00:00\npress 07:10:00 5 x5\nstop 07:45:00\n", ""},
        // 08:00-08:07:30 holds 45 vehicles, but 7.5 minutes are no quarter hour of a peak hour.
        {"a last interval cut short by the stop",
         "start 2026-10-13 07:00:00\nrun 07:00:00\npress 07:05:00 5 x10\npress 07:20:00 5 x10\npress 07:35:00 5 x10\n"
         "press 07:50:00 5 x10\npress 08:01:00 5 x45\nstop 08:07:30\n",
         "07:00-08:00"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountFileSpec spec;
        spec.serial = QStringLiteral("QL-PEAK-%1").arg(++n);
        spec.script = QString::fromLatin1(c.script);
        const FileAddOutcome outcome = Add(spec);
        ASSERT_EQ(outcome.studies.size(), 1u);
        StudyFilter filter;
        filter.unitSerial = spec.serial;
        const std::vector<StudyRow> rows = Listed(filter);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_GT(rows[0].vehicles, 0);
        EXPECT_EQ(rows[0].peakHour, QString::fromLatin1(c.peakHour));
    }
}

// A library made before the peak hour was kept is brought up to date when it is opened: the
// column is added and filled from the stored files, in one step with the version.
TEST_P(CountLibraryTest, AnEarlierLibraryGainsThePeakHourOfItsStudies) {
    Add({});
    CountFileSpec relabelled;
    relabelled.locations = {QStringLiteral("Main St & 1st Ave (east)")};
    Add(relabelled);  // the earlier file stays as a revision; the row names the newer one
    const std::vector<StudyRow> before = Listed();
    ASSERT_EQ(before.size(), 2u);
    for (const StudyRow& r : before) EXPECT_EQ(r.peakHour.size(), 11) << r.peakHour.toStdString();
    const qlonglong buttons = Sql({QStringLiteral("SELECT COUNT(*) FROM layout_button")}).toLongLong();
    ASSERT_GT(buttons, 0);
    // The library as the first version left it: each study with its own copy of its buttons, no
    // layouts and no peak hour column.
    Sql(WithoutVersionFive() +
        QStringList{
            QStringLiteral("CREATE TABLE study_button AS SELECT s.id AS study_id, b.set_no, b.button, b.name, b.type, "
                           "b.data_type, b.approach, b.export_order, b.enabled FROM study s JOIN layout_button b ON "
                           "b.layout_id = s.layout_id"),
            QStringLiteral("DROP TABLE layout_button"), QStringLiteral("DROP TABLE layout"),
            QStringLiteral("ALTER TABLE study DROP COLUMN layout_id"),
            QStringLiteral("ALTER TABLE study DROP COLUMN peak_hour"),
            QStringLiteral("ALTER TABLE study DROP COLUMN warnings"),
            QStringLiteral("UPDATE library_schema SET version = 1")});

    CountLibrary reopened;
    const Status s = reopened.Open(url);
    ASSERT_TRUE(s.ok()) << s.message().toStdString();
    std::vector<StudyRow> after;
    ASSERT_TRUE(reopened.List({}, after).ok());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].peakHour, before[i].peakHour);
    }
    // Both studies (one layout) point at one layout holding their buttons, and their own copies
    // are gone.
    EXPECT_EQ(Sql({QStringLiteral("SELECT COUNT(*) FROM layout")}).toLongLong(), 1);
    EXPECT_EQ(Sql({QStringLiteral("SELECT COUNT(*) FROM layout_button")}).toLongLong(), buttons);
    EXPECT_EQ(Sql({QStringLiteral("SELECT COUNT(*) FROM study WHERE layout_id IS NULL")}).toLongLong(), 0);
    // Opened again, it is at the current version and left as it is.
    CountLibrary third;
    ASSERT_TRUE(third.Open(url).ok());
    EXPECT_EQ(third.StudyCount(), 2);
    EXPECT_EQ(Sql({QStringLiteral("SELECT COUNT(*) FROM layout")}).toLongLong(), 1);
}

// A layout is kept once for all the studies counted with it; a study whose buttons differ gets a
// layout of its own, and every layout holds all of its buttons.
TEST_P(CountLibraryTest, StudiesOfOneLayoutShareItsButtons) {
    CountFileSpec first;
    CountFileSpec second;
    second.serial = QStringLiteral("QL-SECOND");
    Add(first);
    Add(second);
    LibraryFile renamed = Decoded([] {
        CountFileSpec spec;
        spec.serial = QStringLiteral("QL-RENAMED");
        return spec;
    }());
    ASSERT_FALSE(renamed.studies.empty());
    const std::size_t buttons = renamed.studies[0].buttons.size();
    for (LibraryStudy& study : renamed.studies) {
        study.buttons[0].name = QStringLiteral("NB Left (renamed)");
        study.layoutSha256 = LayoutSha256(study.buttons);
    }
    FileAddOutcome outcome;
    ASSERT_TRUE(library.AddFile(renamed, outcome).ok());
    EXPECT_EQ(Listed().size(), 6u);
    EXPECT_EQ(Sql({QStringLiteral("SELECT COUNT(*) FROM layout")}).toLongLong(), 2);
    EXPECT_EQ(Sql({QStringLiteral("SELECT COUNT(*) FROM layout_button")}).toLongLong(),
              static_cast<qlonglong>(2 * buttons));
    EXPECT_EQ(Sql({QStringLiteral("SELECT COUNT(DISTINCT layout_id) FROM study")}).toLongLong(), 2);
    EXPECT_EQ(Sql({QStringLiteral("SELECT name FROM layout_button b JOIN study s ON s.layout_id = b.layout_id WHERE "
                                  "s.unit_serial = 'QL-RENAMED' AND b.set_no = 0 AND b.button = 1")})
                  .toString(),
              QStringLiteral("NB Left (renamed)"));
}

// Each study's header fingerprint is stored in every library, so it must stay what earlier
// versions computed: a change would make every held study look re-labelled when its file is
// added again. The value was computed by the first version that stored it. Blanks around the
// location, which libraries once left out, leave it as it was.
TEST(LibraryStudyFingerprint, StaysWhatLibrariesHoldAlready) {
    for (const QString& location :
         {QStringLiteral("Harbour Rd & Quay St"), QStringLiteral("  Harbour Rd & Quay St ")}) {
        CountFileSpec spec;
        spec.serial = QStringLiteral("B000000");
        spec.day = QDate(2015, 1, 1);
        spec.locations = {location};
        LibraryFile file;
        ASSERT_TRUE(DecodeLibraryBytes(CountFileBytes(spec), QStringLiteral("B000000.cvd"), file).ok());
        ASSERT_EQ(file.studies.size(), 2u);
        for (const LibraryStudy& s : file.studies) {
            EXPECT_EQ(s.location, location);
            EXPECT_EQ(s.headerSha256,
                      QStringLiteral("b1f1c507a92b8a45e93db1beac3a7732fb80048e91b4ef25caffba3608c9f7df"));
        }
    }
}

// Programs that open a library file nobody has made yet, all at once, each get it: making the
// new file a WAL file is refused at once ("database is locked") to all but one of them, and they
// must wait their turn rather than fail.
TEST(CountLibrarySqlite, ProgramsOpeningANewLibraryTogetherAllGetIt) {
    QTemporaryDir dir;
    constexpr int kRounds = 20;
    constexpr int kOpeners = 4;
    for (int round = 0; round < kRounds; ++round) {
        LibraryUrl url;
        ASSERT_TRUE(
            ParseLibraryUrl(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("new-%1.sqlite").arg(round)), url)
                .ok());
        std::vector<QString> failures(kOpeners);
        std::vector<std::thread> openers;
        for (int i = 0; i < kOpeners; ++i)
            openers.emplace_back([&url, &failures, i] {
                CountLibrary library;
                const Status s = library.Open(url);
                if (!s.ok()) failures[i] = s.message();
            });
        for (std::thread& t : openers) t.join();
        for (const QString& failure : failures)
            EXPECT_TRUE(failure.isEmpty()) << "round " << round << ": " << failure.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CountLibraryTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

}  // namespace
}  // namespace corvanta
