// Sites in the count library, on both engines: a study joins the site its location names in any
// of its usual spellings and makes a new one otherwise; `library sites`, `site set`, `site merge`
// and `assign` with their refusals; an earlier library gives each of its studies a site when it
// is opened; and each study's count checks are stored and listed with it.
#include "count_library.h"
#include "library_dialect.h"
#include "library_fixtures.h"
#include "library_schema.h"
#include "library_test_env.h"
#include "library_url.h"
#include "site_names.h"

#include "cli_config_home.h"
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <QDir>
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

TEST(SiteKey, SpellingsOfOneIntersectionGiveOneKey) {
    struct Case {
        const char* location;
        const char* key;
    };
    const Case cases[] = {
        {"Main St & 1st Ave", "1st ave & main st"},
        {"MAIN STREET and 1st Avenue", "1st ave & main st"},
        {"1st Ave / Main St", "1st ave & main st"},
        {"1st Ave @ Main St.", "1st ave & main st"},
        {"Main Street at 1st Avenue", "1st ave & main st"},
        {"  main   st,&  1ST  ave ", "1st ave & main st"},
        {"N Oak Blvd & Hwy 9", "hwy 9 & n oak blvd"},
        {"North Oak Boulevard and Highway 9", "hwy 9 & n oak blvd"},
        {"Elm Rd & Lake Dr", "elm rd & lake dr"},
        {"Elm Road and Lake Drive", "elm rd & lake dr"},
        {"Main St & 5th Ave", "5th ave & main st"},
        // Words that only hold a separator's letters stay words.
        {"Anderson Rd & Atlantic Ave", "anderson rd & atlantic ave"},
        {"Main St", "main st"},
        {"", ""},
        {" - / ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SiteKey(QString::fromUtf8(c.location)).toStdString(), c.key) << c.location;
    EXPECT_NE(SiteKey(QStringLiteral("Main St & 1st Ave")), SiteKey(QStringLiteral("Main St & 5th Ave")));
    // A study without a location joins its unit's own site, which no location names.
    EXPECT_EQ(SiteKeyFor(QString(), QStringLiteral("QL-1")), SiteKeyFor(QStringLiteral("  "), QStringLiteral("QL-1")));
    EXPECT_NE(SiteKeyFor(QString(), QStringLiteral("QL-1")), SiteKeyFor(QString(), QStringLiteral("QL-2")));
    EXPECT_NE(SiteKeyFor(QString(), QStringLiteral("QL-1")),
              SiteKeyFor(QStringLiteral("#no-location#QL-1"), QStringLiteral("QL-1")));
    EXPECT_EQ(SiteStreets(QStringLiteral("Main St & 1st Ave")), QStringList({"Main St", "1st Ave"}));
}

// 2026-10-13 is a Tuesday. Buttons 1-6 pressed once a minute from 07:00 to 08:59, but for the
// minutes 07:30 to 07:50 when `holed`.
QString Script(bool holed) {
    const QString presses = QStringLiteral("1=%1 2=%1 3=%1 4=%1 5=%1 6=%1");
    QString s = QStringLiteral("start 2026-10-13 06:50:00\nfirmware V3.08\nbuttons 18\nrun 07:00\n");
    if (holed)
        s += QStringLiteral("steady 07:00 07:30 ") + presses.arg(30) + QStringLiteral("\nsteady 07:50 09:00 ") +
             presses.arg(70) + u'\n';
    else
        s += QStringLiteral("steady 07:00 09:00 ") + presses.arg(120) + u'\n';
    return s + QStringLiteral("stop 08:59:58\n");
}

class LibrarySitesTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        QString error;
        db = FreshLibraryUrl(GetParam(), dir, &error);
        ASSERT_FALSE(db.isEmpty()) << error.toStdString();
        QDir().mkpath(dir.filePath(QStringLiteral("config/Corvanta")));
    }
    CliResult Library(QStringList args) {
        args.prepend(QStringLiteral("library"));
        args << QStringLiteral("--db") << db;
        return RunCli(args, 240000);
    }
    QJsonArray Json(const QStringList& args) {
        const CliResult r = Library(args + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }
    // Adds a file of unit `serial` whose studies are at `location`.
    void Add(const QString& serial, const QString& location, const QString& script = {}) {
        CountFileSpec spec;
        spec.serial = serial;
        spec.locations = {location};
        spec.script = script;
        const CliResult r =
            Library({QStringLiteral("add"), WriteCountFile(dir.filePath(serial + QStringLiteral(".cvd")), spec)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // Each listed study's site id, by unit serial.
    std::map<QString, qint64> SiteBySerial() {
        std::map<QString, qint64> sites;
        for (const QJsonValue& v : Json({QStringLiteral("list")}))
            sites[v[QStringLiteral("unitSerial")].toString()] = v[QStringLiteral("siteId")].toInteger();
        return sites;
    }
    QJsonObject Site(qint64 id) {
        for (const QJsonValue& v : Json({QStringLiteral("sites")}))
            if (v[QStringLiteral("id")].toInteger() == id) return v.toObject();
        ADD_FAILURE() << "no site " << id;
        return {};
    }

    QTemporaryDir dir;
    testing_cli::ScopedConfigHome home{dir.filePath(QStringLiteral("config"))};
    QString db;
};

TEST_P(LibrarySitesTest, SpellingsOfOneIntersectionJoinOneSite) {
    Add(QStringLiteral("QL-A"), QStringLiteral("Main St & 1st Ave"));
    Add(QStringLiteral("QL-B"), QStringLiteral("MAIN STREET and 1st Avenue"));
    Add(QStringLiteral("QL-C"), QStringLiteral("1st Ave / Main St"));
    Add(QStringLiteral("QL-D"), QStringLiteral("Main St & 5th Ave"));
    Add(QStringLiteral("QL-E"), QString());
    Add(QStringLiteral("QL-F"), QString());
    std::map<QString, qint64> sites = SiteBySerial();
    ASSERT_EQ(sites.size(), 6u);
    EXPECT_EQ(sites["QL-A"], sites["QL-B"]);
    EXPECT_EQ(sites["QL-A"], sites["QL-C"]);
    EXPECT_NE(sites["QL-A"], sites["QL-D"]);
    // Each unit's counts without a location make a site of their own.
    EXPECT_NE(sites["QL-E"], sites["QL-F"]);
    EXPECT_NE(sites["QL-E"], sites["QL-A"]);
    const QJsonObject main = Site(sites["QL-A"]);
    EXPECT_EQ(main[QStringLiteral("name")].toString(), QStringLiteral("Main St & 1st Ave"));
    EXPECT_EQ(main[QStringLiteral("studies")].toInt(), 6);  // two studies a file
    EXPECT_TRUE(main[QStringLiteral("lat")].isNull());
    EXPECT_TRUE(main[QStringLiteral("node")].isNull());
    EXPECT_EQ(Site(sites["QL-E"])[QStringLiteral("name")].toString(), QStringLiteral("(no location, unit QL-E)"));
    EXPECT_EQ(Json({QStringLiteral("sites")}).size(), 4);

    const QJsonArray atMain = Json({QStringLiteral("list"), QStringLiteral("--site"), QString::number(sites["QL-A"])});
    ASSERT_EQ(atMain.size(), 6);
    for (const QJsonValue& v : atMain) {
        EXPECT_EQ(v[QStringLiteral("site")].toString(), QStringLiteral("Main St & 1st Ave"));
        EXPECT_NE(v[QStringLiteral("unitSerial")].toString(), QStringLiteral("QL-D"));
    }
}

TEST_P(LibrarySitesTest, SetMergeAndAssignChangeTheSites) {
    Add(QStringLiteral("QL-A"), QStringLiteral("Main St & 1st Ave"));
    Add(QStringLiteral("QL-B"), QStringLiteral("Main & First"));
    std::map<QString, qint64> sites = SiteBySerial();
    const QString main = QString::number(sites["QL-A"]);
    const QString other = QString::number(sites["QL-B"]);
    ASSERT_NE(main, other);
    const CliResult set =
        Library({QStringLiteral("site"), QStringLiteral("set"), main, QStringLiteral("--lat"),
                 QStringLiteral("43.6532"), QStringLiteral("--lon"), QStringLiteral("-79.3832"),
                 QStringLiteral("--node"), QStringLiteral("12"), QStringLiteral("--alias"),
                 QStringLiteral("Main and 1st"), QStringLiteral("--alias"), QStringLiteral("1st & Main")});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    QJsonObject site = Site(sites["QL-A"]);
    EXPECT_DOUBLE_EQ(site[QStringLiteral("lat")].toDouble(), 43.6532);
    EXPECT_DOUBLE_EQ(site[QStringLiteral("lon")].toDouble(), -79.3832);
    EXPECT_EQ(site[QStringLiteral("node")].toInteger(), 12);
    EXPECT_EQ(site[QStringLiteral("aliases")].toArray().size(), 2);
    // An alias makes later counts of that spelling join the site.
    Add(QStringLiteral("QL-C"), QStringLiteral("MAIN & 1ST"));
    EXPECT_EQ(SiteBySerial()["QL-C"], sites["QL-A"]);
    // A rename keeps the name it replaces as an alias.
    ASSERT_EQ(Library({QStringLiteral("site"), QStringLiteral("set"), main, QStringLiteral("--name"),
                       QStringLiteral("Main Street & First Avenue")})
                  .exitCode,
              0);
    site = Site(sites["QL-A"]);
    EXPECT_EQ(site[QStringLiteral("name")].toString(), QStringLiteral("Main Street & First Avenue"));
    EXPECT_TRUE(site[QStringLiteral("aliases")].toArray().contains(QStringLiteral("Main St & 1st Ave")));

    const CliResult merged = Library({QStringLiteral("site"), QStringLiteral("merge"), main, other});
    ASSERT_EQ(merged.exitCode, 0) << merged.err.toStdString();
    sites = SiteBySerial();
    EXPECT_EQ(sites["QL-B"], sites["QL-A"]);
    EXPECT_EQ(Json({QStringLiteral("sites")}).size(), 1);
    EXPECT_TRUE(Site(sites["QL-A"])[QStringLiteral("aliases")].toArray().contains(QStringLiteral("Main & First")));
    Add(QStringLiteral("QL-D"), QStringLiteral("first and main"));
    EXPECT_EQ(SiteBySerial()["QL-D"], sites["QL-A"]);

    // A study placed elsewhere by hand.
    Add(QStringLiteral("QL-E"), QStringLiteral("Elm Rd & Lake Dr"));
    const qint64 elm = SiteBySerial()["QL-E"];
    const QJsonArray listed = Json({QStringLiteral("list"), QStringLiteral("--unit"), QStringLiteral("QL-D")});
    ASSERT_FALSE(listed.isEmpty());
    const QString study = QString::number(listed[0][QStringLiteral("id")].toInteger());
    ASSERT_EQ(Library({QStringLiteral("assign"), study, QString::number(elm)}).exitCode, 0);
    const QJsonArray atElm = Json({QStringLiteral("list"), QStringLiteral("--site"), QString::number(elm)});
    EXPECT_EQ(atElm.size(), 3);
}

TEST_P(LibrarySitesTest, BadValuesAreRefusedAndChangeNothing) {
    Add(QStringLiteral("QL-A"), QStringLiteral("Main St & 1st Ave"));
    Add(QStringLiteral("QL-B"), QStringLiteral("Elm Rd & Lake Dr"));
    std::map<QString, qint64> sites = SiteBySerial();
    const QString main = QString::number(sites["QL-A"]);
    const QString elm = QString::number(sites["QL-B"]);
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{"site", "set", main, "--lat", "91", "--lon", "0"}, 2, "latitude"},
        {{"site", "set", main, "--lat", "0", "--lon", "-180.5"}, 2, "longitude"},
        {{"site", "set", main, "--lat", "north", "--lon", "0"}, 2, "--lat"},
        {{"site", "set", main, "--lat", "45"}, 2, "both"},
        {{"site", "set", main, "--node", "0"}, 2, "--node"},
        {{"site", "set", main, "--node", "1.5"}, 2, "--node"},
        {{"site", "set", main, "--name", " , "}, 2, "name"},
        {{"site", "set", main}, 1, "needs"},
        {{"site", "set", "abc", "--node", "3"}, 2, "site ID"},
        {{"site", "set", "999999", "--node", "3"}, 2, "no site 999999"},
        // One spelling names one site.
        {{"site", "set", main, "--alias", "Elm Road and Lake Drive"}, 2, "names site"},
        {{"site", "set", main, "--name", "Lake Dr / Elm Rd"}, 2, "names site"},
        {{"site", "merge", main, main}, 2, "itself"},
        {{"site", "merge", main, "999999"}, 2, "no site 999999"},
        {{"site", "merge", main}, 1, "needs"},
        {{"site", "split", main}, 1, "set or merge"},
        {{"assign", "999999", elm}, 2, "no study 999999"},
        {{"assign", "1", "999999"}, 2, "no site 999999"},
        {{"assign", "1"}, 1, "needs"},
        {{"sites", "extra"}, 1, "no argument"},
    };
    const QByteArray before = QJsonDocument(Json({QStringLiteral("sites")})).toJson();
    for (const Case& c : cases) {
        const CliResult r = Library(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says)))
            << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_EQ(QJsonDocument(Json({QStringLiteral("sites")})).toJson().toStdString(), before.toStdString());
    EXPECT_EQ(SiteBySerial(), sites);
    EXPECT_EQ(Library({QStringLiteral("list"), QStringLiteral("--site"), QStringLiteral("x")}).exitCode, 2);
}

TEST_P(LibrarySitesTest, EachStudyCarriesTheFindingsOfItsChecks) {
    Add(QStringLiteral("QL-HOLED"), QStringLiteral("Harbour Rd & Mill Ln"), Script(true));
    Add(QStringLiteral("QL-WHOLE"), QStringLiteral("Harbour Rd & Mill Ln"), Script(false));
    std::map<QString, QJsonArray> flags;
    for (const QJsonValue& v : Json({QStringLiteral("list")}))
        flags[v[QStringLiteral("unitSerial")].toString()] = v[QStringLiteral("flags")].toArray();
    ASSERT_EQ(flags["QL-HOLED"].size(), 1) << QJsonDocument(flags["QL-HOLED"]).toJson().toStdString();
    const QJsonObject gap = flags["QL-HOLED"][0].toObject();
    EXPECT_EQ(gap[QStringLiteral("code")].toString(), QStringLiteral("gap"));
    EXPECT_EQ(gap[QStringLiteral("severity")].toString(), QStringLiteral("warning"));
    EXPECT_EQ(gap[QStringLiteral("start")].toString(), QStringLiteral("2026-10-13T07:30:00"));
    EXPECT_EQ(gap[QStringLiteral("end")].toString(), QStringLiteral("2026-10-13T07:50:00"));
    EXPECT_FALSE(gap[QStringLiteral("message")].toString().isEmpty());
    EXPECT_TRUE(flags["QL-WHOLE"].isEmpty());
}

// A library as the program of schema 4 made it (by its recorded steps) and filled: opened by this
// one, it keeps every study and places each at the site its location names, with the findings of
// its stored file.
TEST_P(LibrarySitesTest, AnEarlierLibraryKeepsItsStudiesAndGivesEachASite) {
    LibraryUrl url;
    ASSERT_TRUE(ParseLibraryUrl(db, url).ok());
    CountFileSpec spec;
    spec.script = Script(true);
    const QByteArray bytes = CountFileBytes(spec);
    const QStringList locations = {QStringLiteral("Main St & 1st Ave"), QStringLiteral("MAIN STREET and 1st Avenue"),
                                   QStringLiteral("1st Ave / Main St"), QStringLiteral("Main St & 5th Ave"), QString()};
    {
        QSqlDatabase side = QSqlDatabase::addDatabase(
            GetParam() == Engine::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), QStringLiteral("v4"));
        if (GetParam() == Engine::Sqlite) {
            side.setDatabaseName(url.sqlitePath);
        } else {
            side.setHostName(url.host);
            side.setUserName(url.user);
            side.setDatabaseName(url.database);
        }
        ASSERT_TRUE(side.open()) << side.lastError().text().toStdString();
        const Status made = MakeLibrarySchemaBySteps(side, DialectFor(url.engine), 4);
        ASSERT_TRUE(made.ok()) << made.message().toStdString();
        QSqlQuery q(side);
        ASSERT_TRUE(
            q.prepare(QStringLiteral("INSERT INTO source_file (sha256, name, size, added_at, bytes) VALUES "
                                     "('f1', 'old.cvd', ?, '2026-10-14 09:00:00', ?)")));
        q.addBindValue(QVariant::fromValue<qlonglong>(bytes.size()));
        q.addBindValue(bytes);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT id FROM source_file")) && q.next());
        const qlonglong file = q.value(0).toLongLong();
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "INSERT INTO study (unit_serial, recorded_start, start_time, stop_time, location, location_folded, "
            "comments, unit_id, unit_model, firmware, video_mode, video_interval, button_count, first_minute, "
            "last_minute, vehicles, volume_total, column_count, header_sha256, file_id, file_study, added_at, "
            "updated_at, peak_hour, warnings) VALUES (?, '2026-10-13 07:00:00', '2026-10-13 07:00:00', "
            "'2026-10-13 08:59:58', ?, ?, '', '', 'Quadrelite', 'V3.08', 0, 0, 18, 0, 0, 0, 0, 0, 'h', ?, 1, "
            "'2026-10-14 09:00:00', '2026-10-14 09:00:00', '', '')")));
        for (qsizetype i = 0; i < locations.size(); ++i) {
            q.bindValue(0, QStringLiteral("QL-%1").arg(i));
            // An empty text as the engines take it: empty, not NULL.
            q.bindValue(1, locations[i].isEmpty() ? QString(QLatin1String("")) : locations[i]);
            q.bindValue(2, locations[i].isEmpty() ? QString(QLatin1String("")) : locations[i].toCaseFolded());
            q.bindValue(3, file);
            ASSERT_TRUE(q.exec()) << i << ": " << q.lastError().text().toStdString();
        }
        q.finish();
        side.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v4"));

    std::map<QString, qint64> sites = SiteBySerial();
    ASSERT_EQ(sites.size(), 5u);
    for (const auto& [serial, site] : sites) EXPECT_GT(site, 0) << serial.toStdString();
    EXPECT_EQ(sites["QL-0"], sites["QL-1"]);
    EXPECT_EQ(sites["QL-0"], sites["QL-2"]);
    EXPECT_NE(sites["QL-0"], sites["QL-3"]);
    EXPECT_NE(sites["QL-4"], sites["QL-0"]);
    EXPECT_EQ(Site(sites["QL-0"])[QStringLiteral("name")].toString(), QStringLiteral("Main St & 1st Ave"));
    EXPECT_EQ(Site(sites["QL-4"])[QStringLiteral("name")].toString(), QStringLiteral("(no location, unit QL-4)"));
    EXPECT_EQ(Json({QStringLiteral("sites")}).size(), 3);
    for (const QJsonValue& v : Json({QStringLiteral("list")})) {
        const QJsonArray flags = v[QStringLiteral("flags")].toArray();
        ASSERT_EQ(flags.size(), 1) << v[QStringLiteral("unitSerial")].toString().toStdString();
        EXPECT_EQ(flags[0][QStringLiteral("code")].toString(), QStringLiteral("gap"));
    }
    // Later counts join the sites the upgrade made.
    Add(QStringLiteral("QL-NEW"), QStringLiteral("main st and first avenue"));
    Add(QStringLiteral("QL-NEWER"), QStringLiteral("1st Avenue & Main Street"));
    sites = SiteBySerial();
    EXPECT_EQ(sites["QL-NEWER"], sites["QL-0"]);
    EXPECT_NE(sites["QL-NEW"], sites["QL-0"]);  // "first" is another word than "1st"
}

INSTANTIATE_TEST_SUITE_P(Engines, LibrarySitesTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

}  // namespace
}  // namespace corvanta
