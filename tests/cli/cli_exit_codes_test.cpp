// Every way a corvanta-cli command fails that needs no unit, run as a process: its exit code (1 the
// command line's form, 2 a bad input file or option, 4 the library), its one failure line on
// standard error, the usage text after a usage error only, and with --json the same failure as
// a JSON object on standard output.

#include "library_fixtures.h"

#include "cli_config_home.h"
#include "cli_runner.h"
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

class CliExitPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        study = dir.filePath(QStringLiteral("count.cvd"));
        ASSERT_EQ(testing_library::WriteCountFile(study, {}), study);
        plain = dir.filePath(QStringLiteral("notes.txt"));
        ASSERT_TRUE(testing_files::WriteAll(plain, QByteArrayLiteral("not a folder\n")));
        QDir().mkpath(dir.filePath(QStringLiteral("empty")));
        library = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("lib.sqlite"));
        const CliResult added = RunCli({"library", "add", study, "--db", library});
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    }

    // `args` with {S} the study data file, {T} a file that is none, {D} the test's folder and {L}
    // the library's URL.
    QStringList Expand(const QStringList& args) const {
        QStringList expanded;
        for (QString a : args)
            expanded << a.replace(QLatin1String("{S}"), study)
                            .replace(QLatin1String("{T}"), plain)
                            .replace(QLatin1String("{D}"), dir.path())
                            .replace(QLatin1String("{L}"), library);
        return expanded;
    }

    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    QString study;
    QString plain;
    QString library;
};

TEST_F(CliExitPaths, EachFailureExitsWithItsCodeAndSaysWhyOnce) {
    struct Case {
        QStringList args;
        int exitCode;
        QString line;      // the first line on standard error, after "corvanta-cli: " ({...} expanded)
        bool json = true;  // --json gives the same failure as an object
    };
    const Case cases[] = {
        {{}, 1, "no command given", false},
        {{"info"}, 1, "info needs one FILE.cvd"},
        {{"export"}, 1, "export needs one FILE.cvd"},
        {{"export", "{S}"}, 1, "export needs --format csv|csv-var1|timestamps|utdf|periods"},
        {{"export", "{S}", "--format", "csv"}, 1, "export needs -o OUT"},
        {{"export", "{S}", "--format", "csv", "--output-dir="}, 1, "--output-dir needs a folder"},
        {{"export", "{S}", "--format", "csv", "--output-dir", "{T}/out"}, 2, "cannot create the folder {T}/out"},
        {{"export", "{S}", "--format", "csv", "-o", "{D}/o.csv", "--study", "0"},
         2,
         "--study \"0\" is neither a study number (1, 2, ...) nor all"},
        {{"export", "{S}", "--format", "csv", "-o", "{D}/o.csv", "--study", "9"}, 2, "--study 9: {S} holds 2 studies"},
        {{"export", "{S}", "--format", "csv", "-o", "{D}/o.csv", "--columns", "Nowhere"},
         2,
         "--columns: study 1 has no column \"Nowhere\""},
        {{"report"}, 1, "report needs one FILE.cvd"},
        {{"report", "{S}"}, 1, "report needs --format pdf|text"},
        {{"report", "{S}", "--format", "text"}, 1, "report needs -o OUT"},
        {{"chart"}, 1, "chart needs one FILE.cvd"},
        {{"chart", "{S}"}, 1, "chart needs -o OUT.png or -o OUT.svg"},
        {{"chart", "{S}", "-o", "{D}/c.txt"}, 2, "{D}/c.txt: a chart is written as .png or .svg"},
        {{"chart", "{S}", "-o", "{D}/c.png", "--study", "all"}, 2, "chart draws one study: give --study N"},
        {{"download", "--raw", "{D}/x.raw"}, 1, "download needs --port NAME"},
        {{"download", "--port", "/dev/null", "stray"}, 1, "unexpected argument \"stray\""},
        {{"download", "--port", "/dev/null", "--raw", "{D}/x.raw", "--split", "{D}"},
         1,
         "--split DIR goes with -o FILE.cvd"},
        {{"download", "--port", "/dev/null", "--raw="}, 1, "--raw needs a file name"},
        {{"download", "--port", "/dev/null", "--raw", "{D}/x.raw", "--layout", "{T}"},
         1,
         "--layout FILE.cvb goes with -o FILE.cvd"},
        {{"download", "--port", "/dev/null", "--raw", "{D}/x.raw", "--video-interval", "5"},
         1,
         "--video-interval MIN goes with -o FILE.cvd"},
        {{"download", "--port", "/dev/null", "-o", "{D}/new.cvd", "--video-interval", "256"},
         2,
         "--video-interval needs whole minutes from 0 to 255, not \"256\""},
        {{"download", "--port", "/dev/null", "-o", "{D}/new.cvd", "--layout", "{T}"},
         2,
         "{T} is no layout file this program can read: "},
        // An existing file is refused before the port is opened (/dev/null is none).
        {{"download", "--port", "/dev/null", "-o", "{S}"},
         2,
         "{S} already exists; nothing was downloaded or written (--overwrite replaces it)"},
        {{"upgrade"}, 1, "upgrade needs --port NAME"},
        {{"upgrade", "--port", "/dev/null", "stray"}, 1, "unexpected argument \"stray\""},
        {{"unit", "--port", "/dev/null"},
         1,
         "unit needs an action: info, set-clock, reset, set-id, set-timeout",
         false},
        {{"unit", "--port", "/dev/null", "set-clock", "now"}, 1, "set-clock takes no arguments", false},
        {{"unit", "--port", "/dev/null", "set-id"}, 1, "set-id needs exactly one TEXT (quote it)", false},
        {{"unit", "--port", "/dev/null", "set-timeout"}, 1, "set-timeout needs MINUTES", false},
        {{"library"}, 1, "library needs add, list, export, get, report, check, backup, sites, site or assign", false},
        {{"library", "frob"},
         1,
         "unknown library command \"frob\" (add, list, export, get, report, check, backup, sites, site, assign)"},
        {{"library", "add"}, 1, "library add needs at least one FILE.cvd or FOLDER"},
        {{"library", "add", "{D}/empty", "--db", "{L}"}, 2, "{D}/empty: no study data file (.cvd) was found there"},
        {{"library", "list", "stray"}, 1, "library list takes no file"},
        {{"library", "list", "--db", "nosuch://x"}, 2, ""},
        {{"library", "list", "--db", "sqlite:{D}/none.sqlite"}, 4, "there is no library at"},
        {{"library", "export", "--db", "{L}"}, 1, "library export needs either --id N... or --location TEXT"},
        {{"library", "export", "--id"}, 1, "--id needs a study ID"},
        {{"library", "export", "--id", "x", "-o", "{D}/o.csv"}, 2, "--id \"x\" is not a study ID"},
        {{"library", "export", "stray", "--id", "1"}, 1, "library export takes no file (\"stray\")"},
        {{"library", "export", "--id", "1", "--from", "2025-01-01"},
         1,
         "--from and --to go with --location, not with --id"},
        {{"library", "export", "--id", "1"}, 1, "library export needs -o OUT.csv"},
        {{"library", "export", "--id", "1", "-o", "{D}/o.csv", "--interval", "0"},
         2,
         "--interval \"0\" is not a whole number of minutes from 1 to 1440"},
        {{"library", "export", "--location", "nowhere at all", "-o", "{D}/o.csv", "--db", "{L}"},
         2,
         "no study in the library matches"},
        {{"library", "export", "--id", "1", "-o", "{S}", "--db", "{L}"},
         2,
         "cannot write {S}: it is a study data file, which an export never replaces; nothing was written"},
        {{"library", "export", "--id", "999", "-o", "{D}/o.csv", "--db", "{L}"}, 2, ""},
        {{"library", "get"}, 1, "library get needs one study ID"},
        {{"library", "get", "1"}, 1, "library get needs -o FILE.cvd"},
        {{"library", "get", "x", "-o", "{D}/g.cvd"}, 2, "\"x\" is not a study ID"},
        {{"library", "get", "1", "-o", "{S}", "--db", "{L}"},
         2,
         "cannot write {S}: a study data file is already there, and the library never replaces one; nothing was "
         "written"},
        {{"library", "get", "999", "-o", "{D}/g.cvd", "--db", "{L}"}, 2, ""},
        {{"library", "report"}, 1, "library report needs a study ID"},
        {{"library", "report", "1", "--study", "2"}, 1, "library report takes its study by ID, not --study"},
        {{"library", "report", "x"}, 2, "\"x\" is not a study ID"},
        {{"library", "report", "999", "--format", "text", "-o", "{D}/r.txt", "--db", "{L}"}, 2, ""},
        {{"library", "check", "stray"}, 1, "library check takes no file"},
        {{"library", "backup"}, 1, "library backup needs one FILE to write"},
        {{"library", "backup", "{S}", "--db", "{L}"},
         2,
         "cannot write {S}: it is a study data file, which a backup never replaces; nothing was written"},
    };
    const QString usage = QStringLiteral("\nUsage:\n");
    for (const Case& c : cases) {
        const QStringList args = Expand(c.args);
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const QString line = r.err.section(u'\n', 0, 0);
        const QString expected = QStringLiteral("corvanta-cli: ") + Expand({c.line}).first();
        EXPECT_TRUE(line.startsWith(expected)) << line.toStdString();
        EXPECT_GT(line.size(), QStringLiteral("corvanta-cli: ").size());
        // The usage text follows a usage error, and nothing follows any other failure.
        if (c.exitCode == 1)
            EXPECT_TRUE(r.err.contains(usage)) << r.err.toStdString();
        else
            EXPECT_EQ(r.err, line + u'\n');
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        if (!c.json) continue;

        const CliResult json = RunCli(args + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(json.exitCode, c.exitCode) << json.err.toStdString();
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
        EXPECT_EQ(QStringLiteral("corvanta-cli: ") + object[QStringLiteral("error")].toString(),
                  json.err.section(u'\n', 0, 0));
    }
}

// An add that stores part of what it was given says what it added on standard output, names each
// file it could not add on standard error, and exits 2; the summary is said once.
TEST_F(CliExitPaths, AnAddThatPartlyFailsSaysItsSummaryAndExits2) {
    const QString damaged = dir.filePath(QStringLiteral("damaged.cvd"));
    ASSERT_TRUE(testing_files::WriteAll(damaged, QByteArray(3000, '\x5a')));
    const QString second = dir.filePath(QStringLiteral("second.cvd"));
    testing_library::CountFileSpec spec;
    spec.serial = QStringLiteral("QL-SECOND");
    ASSERT_EQ(testing_library::WriteCountFile(second, spec), second);
    const QString db = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("partly.sqlite"));
    const CliResult r = RunCli({"library", "add", second, damaged, "--db", db, "--json"});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    const QStringList out = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.last().startsWith(QStringLiteral("added 2 studies"))) << r.out.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("added 2 studies")), 1);
    const QStringList err = r.err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(err.first().startsWith(QStringLiteral("corvanta-cli: ") + damaged + QStringLiteral(": ")));
    // The failed file's JSON object names it.
    const QJsonObject object = QJsonDocument::fromJson(out.first().toUtf8()).object();
    EXPECT_EQ(object[QStringLiteral("file")].toString(), damaged) << r.out.toStdString();
}

}  // namespace
}  // namespace corvanta
