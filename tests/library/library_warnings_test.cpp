// Damaged study data files in the count library, on both engines: every warning `info` gives of
// a file is said by `library add` and stored with the file's studies, `library list` shows it,
// `library export` and `library report` of such a study say it again; a study that cannot be kept
// is named with its reason while the file's other studies are added; a library made before the
// warnings were kept gains them when it is opened.

#include "count_library.h"
#include "library_fixtures.h"
#include "library_schema.h"
#include "library_test_env.h"

#include "cli_config_home.h"
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <map>

namespace corvanta {
namespace {

using namespace testing_library;
using testing_cli::CliResult;
using testing_cli::RunCli;

// The sample recording (two studies, 07:00-08:59 and 16:00-17:45) of unit `serial`.
QByteArray SampleBytes(const QString& serial) {
    CountFileSpec sample;
    sample.serial = serial;
    return CountFileBytes(sample);
}

bool BothStudiesLeft(const DecodeResult&, const UnitData&, const ProcessedData& p) { return p.studies.size() == 2; }

// What `info FILE` says of the file: its "Message:" lines.
QStringList InfoMessages(const QString& file) {
    const CliResult info = RunCli({QStringLiteral("info"), file});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    QStringList messages;
    for (const QString& line : info.out.split(u'\n'))
        if (line.startsWith(QLatin1String("Message: "))) messages << line.mid(9);
    return messages;
}

class LibraryWarningsTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        QString error;
        db = FreshLibraryUrl(GetParam(), dir, &error);
        ASSERT_FALSE(db.isEmpty()) << error.toStdString();
    }

    CliResult Library(QStringList args) {
        args.prepend(QStringLiteral("library"));
        args << QStringLiteral("--db") << db;
        return RunCli(args, 240000);
    }

    // The listed studies, by unit serial (each in file order).
    std::map<QString, std::vector<QJsonObject>> ListedBySerial() {
        const CliResult r = Library({QStringLiteral("list"), QStringLiteral("--json")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        std::map<QString, std::vector<QJsonObject>> bySerial;
        const QJsonArray array = QJsonDocument::fromJson(r.out.toUtf8()).array();
        // Newest first: reversed, each unit's studies come in file order.
        for (qsizetype i = array.size() - 1; i >= 0; --i) {
            const QJsonObject o = array[i].toObject();
            bySerial[o[QStringLiteral("unitSerial")].toString()].push_back(o);
        }
        return bySerial;
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    QString db;
};

QStringList Strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray()) list << v.toString();
    return list;
}

// Each damaged file is added, not refused, and not in silence: what `info` warns of it is on
// standard error with the file's name, counted in the summary, stored with each of its studies
// and shown by `list`. A whole file beside them says nothing and carries no warning.
TEST_P(LibraryWarningsTest, EveryWarningOfADamagedFileIsSaidAndStoredWithItsStudies) {
    const std::optional<QByteArray> backwards = FlippedCopy(
        SampleBytes(QStringLiteral("QL-BACK")), [](const DecodeResult& d, const UnitData& u, const ProcessedData& p) {
            return d.backwardsStamps > 0 && !d.invalid && BothStudiesLeft(d, u, p) &&
                   StudyStopDateTime(p.studies[0], u) >= StudyStartDateTime(p.studies[0], u) &&
                   StudyStopDateTime(p.studies[1], u) >= StudyStartDateTime(p.studies[1], u);
        });
    const std::optional<QByteArray> invalid = FlippedCopy(
        SampleBytes(QStringLiteral("QL-INVALID")), [](const DecodeResult& d, const UnitData&, const ProcessedData& p) {
            return d.invalid && d.backwardsStamps == 0 && !p.studies.empty();
        });
    ASSERT_TRUE(backwards && invalid) << "no flip gives the damage";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString serial;
        QString said;  // one of the warnings, in the words `info` uses
    };
    const Case cases[] = {
        {"whole.cvd", SampleBytes(QStringLiteral("QL-WHOLE")), QStringLiteral("QL-WHOLE"), {}},
        {"cut.cvd", CutInLastStudy(SampleBytes(QStringLiteral("QL-CUT"))), QStringLiteral("QL-CUT"),
         QStringLiteral("Data file may be corrupt")},
        {"backwards.cvd", *backwards, QStringLiteral("QL-BACK"), QStringLiteral("\"backwards\" timestamp")},
        {"invalid.cvd", *invalid, QStringLiteral("QL-INVALID"), QStringLiteral("Not all data was processed")},
    };
    QStringList files;
    std::map<QString, QStringList> infoSays;
    for (const Case& c : cases) {
        const QString file = WriteBytes(Path(QString::fromLatin1(c.name)), c.bytes);
        ASSERT_FALSE(file.isEmpty());
        files << file;
        infoSays[c.serial] = InfoMessages(file);
        EXPECT_EQ(infoSays[c.serial].isEmpty(), c.said.isEmpty()) << c.name;
        if (!c.said.isEmpty()) {
            EXPECT_TRUE(infoSays[c.serial].join(u'\n').contains(c.said))
                << c.name << ": " << infoSays[c.serial].join(u'\n').toStdString();
        }
    }

    const CliResult add = Library(QStringList{QStringLiteral("add")} + files);
    EXPECT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_TRUE(add.out.contains(QStringLiteral(" unchanged, 0 failed, 3 with warnings\n"))) << add.out.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(QString::fromLatin1(c.name));
        for (const QString& message : infoSays[c.serial])
            EXPECT_TRUE(add.err.contains(QStringLiteral("corvanta-cli: warning: %1: %2\n").arg(file, message)))
                << message.toStdString() << "\n"
                << add.err.toStdString();
        if (c.said.isEmpty()) {
            EXPECT_FALSE(add.err.contains(file)) << add.err.toStdString();
        }
    }

    const std::map<QString, std::vector<QJsonObject>> listed = ListedBySerial();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = listed.find(c.serial);
        ASSERT_NE(it, listed.end());
        for (const QJsonObject& study : it->second) {
            ASSERT_TRUE(study[QStringLiteral("warnings")].isArray());
            EXPECT_EQ(Strings(study[QStringLiteral("warnings")]), infoSays[c.serial]);
        }
    }
    // The plain list marks the studies of damaged files.
    const CliResult plain = Library({QStringLiteral("list")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const QStringList lines = plain.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], QStringLiteral("ID\tSTART\tSTOP\tUNIT\tALL VEHICLES\tPEAK HOUR\tWARNINGS\tLOCATION"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u'\t');
        ASSERT_EQ(cells.size(), 8) << lines[i].toStdString();
        EXPECT_EQ(cells[6], cells[3] == QLatin1String("QL-WHOLE") ? QStringLiteral("-") : QStringLiteral("!"))
            << lines[i].toStdString();
    }
}

// A study that cannot be kept is named with a reason that fits `add`, and the other studies of
// its file are added with a line saying what was left out; the add counts it and ends with 2. A
// file with no study left fails with the reason.
TEST_P(LibraryWarningsTest, OneBadStudyDoesNotRefuseItsFile) {
    // Nine months of study 1, then an ordinary study 2.
    CountFileSpec long1;
    long1.serial = QStringLiteral("QL-LONG");
    long1.script = QStringLiteral(
        "start 2026-01-05 06:00:00\nrun 07:00:00\npress 07:10:00 3 x5\ndate 2026-10-02\n"
        "press 07:20:00 3 x5\nstop 07:30:00\nrun 08:00:00\npress 08:10:00 3 x30\nstop 09:00:00\n");
    CountFileSpec longOnly = long1;
    longOnly.serial = QStringLiteral("QL-LONG1");
    longOnly.script = long1.script.section(QStringLiteral("run 08:00:00"), 0, 0);
    const std::optional<QByteArray> reversed = FlippedCopy(
        SampleBytes(QStringLiteral("QL-REV")), [](const DecodeResult& d, const UnitData& u, const ProcessedData& p) {
            return !d.invalid && BothStudiesLeft(d, u, p) &&
                   StudyStopDateTime(p.studies[0], u) < StudyStartDateTime(p.studies[0], u) &&
                   StudyStopDateTime(p.studies[1], u) >= StudyStartDateTime(p.studies[1], u);
        });
    ASSERT_TRUE(reversed) << "no flip gives the damage";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString serial;
        QString reason;  // on standard error and in the kept study's warnings
        int kept;
    };
    const Case cases[] = {
        {"long.cvd", CountFileBytes(long1), long1.serial,
         QStringLiteral("study 1 spans 270 days, more than the library keeps (at most 136 days)"), 1},
        {"reversed.cvd", *reversed, QStringLiteral("QL-REV"), QStringLiteral("study 1 stops (2026-10-13 "), 1},
        {"long-only.cvd", CountFileBytes(longOnly), longOnly.serial,
         QStringLiteral("study 1 spans 270 days, more than the library keeps (at most 136 days)"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = WriteBytes(Path(QString::fromLatin1(c.name)), c.bytes);
        ASSERT_FALSE(file.isEmpty());
        const CliResult add = Library({QStringLiteral("add"), file});
        EXPECT_EQ(add.exitCode, 2) << add.err.toStdString();
        EXPECT_TRUE(add.err.contains(QStringLiteral("corvanta-cli: %1: %2").arg(file, c.reason)))
            << add.err.toStdString();
        EXPECT_FALSE(add.err.contains(QStringLiteral("longer interval"))) << add.err.toStdString();
        const std::map<QString, std::vector<QJsonObject>> listed = ListedBySerial();
        const auto it = listed.find(c.serial);
        if (c.kept == 0) {
            EXPECT_TRUE(add.out.contains(QStringLiteral("added 0 studies, 0 unchanged, 1 failed\n")))
                << add.out.toStdString();
            EXPECT_EQ(it, listed.end());
            continue;
        }
        EXPECT_TRUE(add.out.contains(
            QStringLiteral("added 1 study, 0 unchanged, 0 failed, 1 with warnings, 1 study not added\n")))
            << add.out.toStdString();
        ASSERT_NE(it, listed.end()) << add.out.toStdString() << add.err.toStdString();
        ASSERT_EQ(it->second.size(), 1u);
        const QStringList warnings = Strings(it->second[0][QStringLiteral("warnings")]);
        EXPECT_TRUE(warnings.join(u'\n').contains(QStringLiteral("Study not added: ") + c.reason))
            << warnings.join(u'\n').toStdString();
    }
}

// `library export` and `library report` of a study from a damaged file say so on standard error,
// naming the study or its stored file (never the temporary copy a report is made from); a study
// from a whole file goes out in silence.
TEST_P(LibraryWarningsTest, ExportAndReportOfADamagedStudySaySo) {
    const QString cut =
        WriteBytes(Path(QStringLiteral("cut.cvd")), CutInLastStudy(SampleBytes(QStringLiteral("QL-CUT"))));
    const QString whole = WriteBytes(Path(QStringLiteral("whole.cvd")), SampleBytes(QStringLiteral("QL-WHOLE")));
    ASSERT_EQ(Library({QStringLiteral("add"), cut, whole}).exitCode, 0);
    const QStringList said = InfoMessages(cut);
    ASSERT_FALSE(said.isEmpty());
    const std::map<QString, std::vector<QJsonObject>> listed = ListedBySerial();
    const QJsonObject damaged = listed.at(QStringLiteral("QL-CUT")).back();
    const QString damagedId = QString::number(damaged[QStringLiteral("id")].toInteger());
    const QString wholeId =
        QString::number(listed.at(QStringLiteral("QL-WHOLE")).back()[QStringLiteral("id")].toInteger());

    const CliResult exported = Library({QStringLiteral("export"), QStringLiteral("--id"), damagedId, wholeId,
                                        QStringLiteral("-o"), Path(QStringLiteral("out.csv"))});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const QString study = QStringLiteral("corvanta-cli: warning: study %1 (%2, %3): ")
                              .arg(damagedId, damaged[QStringLiteral("location")].toString(),
                                   damaged[QStringLiteral("start")].toString());
    for (const QString& message : said)
        EXPECT_TRUE(exported.err.contains(study + message)) << exported.err.toStdString();
    EXPECT_FALSE(exported.err.contains(QStringLiteral("study %1 (").arg(wholeId))) << exported.err.toStdString();

    const CliResult report =
        Library({QStringLiteral("report"), damagedId, QStringLiteral("--format"), QStringLiteral("text"),
                 QStringLiteral("-o"), Path(QStringLiteral("report.txt"))});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    for (const QString& message : said)
        EXPECT_TRUE(report.err.contains(QStringLiteral("corvanta-cli: warning: cut.cvd: ") + message))
            << report.err.toStdString();
    EXPECT_FALSE(report.err.contains(QDir::tempPath())) << report.err.toStdString();

    const CliResult sound = Library({QStringLiteral("report"), wholeId, QStringLiteral("--format"),
                                     QStringLiteral("text"), QStringLiteral("-o"), Path(QStringLiteral("sound.txt"))});
    ASSERT_EQ(sound.exitCode, 0) << sound.err.toStdString();
    EXPECT_TRUE(sound.err.isEmpty()) << sound.err.toStdString();
}

// A study held from a damaged file gives way to the same study read from a whole file (the damaged
// file kept as a revision); a damaged copy never replaces a study held whole.
TEST_P(LibraryWarningsTest, AStudyHeldFromADamagedFileGivesWayToTheWholeFile) {
    const QByteArray wholeBytes = SampleBytes(QStringLiteral("QL-CUT"));
    const QString cut = WriteBytes(Path(QStringLiteral("cut.cvd")), CutInLastStudy(wholeBytes));
    const QString whole = WriteBytes(Path(QStringLiteral("whole.cvd")), wholeBytes);
    ASSERT_EQ(Library({QStringLiteral("add"), cut}).exitCode, 0);
    const std::vector<QJsonObject> damaged = ListedBySerial().at(QStringLiteral("QL-CUT"));
    ASSERT_EQ(damaged.size(), 2u);

    CliResult r = Library({QStringLiteral("add"), whole});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(
        "added 0 studies, 0 unchanged, 0 failed (2 held from damaged files: replaced, earlier file kept)\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    std::vector<QJsonObject> now = ListedBySerial().at(QStringLiteral("QL-CUT"));
    ASSERT_EQ(now.size(), 2u);
    for (std::size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i][QStringLiteral("id")], damaged[i][QStringLiteral("id")]);
        EXPECT_EQ(now[i][QStringLiteral("warnings")], QJsonArray());
    }
    // The study the cut shortened is whole again.
    EXPECT_GT(now[1][QStringLiteral("vehicles")].toInteger(), damaged[1][QStringLiteral("vehicles")].toInteger());
    EXPECT_GT(now[1][QStringLiteral("stop")].toString(), damaged[1][QStringLiteral("stop")].toString());
    const QString got = Path(QStringLiteral("got.cvd"));
    ASSERT_EQ(Library({QStringLiteral("get"), QString::number(now[1][QStringLiteral("id")].toInteger()),
                       QStringLiteral("-o"), got})
                  .exitCode,
              0);
    QFile gotFile(got);
    ASSERT_TRUE(gotFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(gotFile.readAll(), wholeBytes);

    r = Library({QStringLiteral("add"), cut});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("already in the library (2 studies unchanged)"))) << r.out.toStdString();
    EXPECT_EQ(ListedBySerial().at(QStringLiteral("QL-CUT"))[1][QStringLiteral("warnings")], QJsonArray());
}

// A library of the previous schema (no warnings kept) is brought up when it is opened: its studies
// stay, and each gains the warnings of the file it was read from.
TEST_P(LibraryWarningsTest, AnEarlierLibraryKeepsItsStudiesAndGainsTheirWarnings) {
    const QString cut =
        WriteBytes(Path(QStringLiteral("cut.cvd")), CutInLastStudy(SampleBytes(QStringLiteral("QL-CUT"))));
    const QString whole = WriteBytes(Path(QStringLiteral("whole.cvd")), SampleBytes(QStringLiteral("QL-WHOLE")));
    ASSERT_EQ(Library({QStringLiteral("add"), cut, whole}).exitCode, 0);
    LibraryUrl url;
    ASSERT_TRUE(ParseLibraryUrl(db, url).ok());
    std::vector<StudyRow> before;
    {
        CountLibrary library;
        ASSERT_TRUE(library.Open(url).ok());
        ASSERT_TRUE(library.List({}, before).ok());
    }
    ASSERT_EQ(before.size(), 4u);
    // As the previous version left it.
    {
        QSqlDatabase side = QSqlDatabase::addDatabase(
            GetParam() == Engine::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
            QStringLiteral("earlier"));
        if (GetParam() == Engine::Sqlite) {
            side.setDatabaseName(url.sqlitePath);
        } else {
            side.setHostName(url.host);
            side.setUserName(url.user);
            side.setDatabaseName(url.database);
        }
        ASSERT_TRUE(side.open()) << side.lastError().text().toStdString();
        QSqlQuery q(side);
        for (const QString& sql :
             WithoutVersionFive() + QStringList{QStringLiteral("ALTER TABLE study DROP COLUMN warnings"),
                                                QStringLiteral("UPDATE library_schema SET version = 3")})
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        q.finish();
        side.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));

    CountLibrary reopened;
    const Status opened = reopened.Open(url);
    ASSERT_TRUE(opened.ok()) << opened.message().toStdString();
    std::vector<StudyRow> after;
    ASSERT_TRUE(reopened.List({}, after).ok());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].unitSerial.toStdString());
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].vehicles, before[i].vehicles);
        EXPECT_EQ(after[i].warnings, before[i].warnings);
        EXPECT_EQ(after[i].warnings.isEmpty(), after[i].unitSerial == QLatin1String("QL-WHOLE"));
    }
    std::vector<int64_t> incomplete;
    ASSERT_TRUE(reopened.IncompleteStudies(incomplete).ok());
    EXPECT_TRUE(incomplete.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, LibraryWarningsTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

}  // namespace
}  // namespace corvanta
