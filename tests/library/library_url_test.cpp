// Library URLs: the SQLite and PostgreSQL forms, the parts taken from each, and what is refused.

#include "library_url.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

struct UrlCase {
    const char* text;
    bool ok;
    LibraryEngine engine;
    const char* pathOrHost;  // the SQLite path, or the PostgreSQL host
    const char* user;
    int port;
    const char* database;
    const char* errorPart;  // a part of the message when refused
};

TEST(LibraryUrlTest, PartsOfEachForm) {
    const UrlCase cases[] = {
        {"sqlite:/home/ana/Corvanta Data/Corvanta Library.sqlite", true, LibraryEngine::Sqlite,
         "/home/ana/Corvanta Data/Corvanta Library.sqlite", "", 0, "", ""},
        {"sqlite:///var/counts.sqlite", true, LibraryEngine::Sqlite, "/var/counts.sqlite", "", 0, "", ""},
        {"sqlite:counts.sqlite", true, LibraryEngine::Sqlite, "counts.sqlite", "", 0, "", ""},
        {"postgresql://traffic@db.city.example:5433/counts", true, LibraryEngine::Postgres, "db.city.example",
         "traffic", 5433, "counts", ""},
        {"postgres://traffic@db.city.example/counts", true, LibraryEngine::Postgres, "db.city.example", "traffic", 0,
         "counts", ""},
        {"postgresql://traffic@/counts?host=/run/postgresql", true, LibraryEngine::Postgres, "/run/postgresql",
         "traffic", 0, "counts", ""},
        {"postgresql://traffic@/counts?host=%2Ftmp%2Fpg%20sock", true, LibraryEngine::Postgres, "/tmp/pg sock",
         "traffic", 0, "counts", ""},
        {"postgresql://traffic@[::1]:6000/counts", true, LibraryEngine::Postgres, "::1", "traffic", 6000, "counts", ""},
        {"postgresql://me@host/db?port=6001&dbname=other", true, LibraryEngine::Postgres, "host", "me", 6001, "other",
         ""},
        {"postgresql://traffic:secret@db/counts", false, LibraryEngine::Postgres, "", "", 0, "", "password"},
        {"postgresql://traffic@db/counts?password=secret", false, LibraryEngine::Postgres, "", "", 0, "", "password"},
        {"postgresql://traffic@db:port/counts", false, LibraryEngine::Postgres, "", "", 0, "", "port"},
        {"postgresql://traffic@db:70000/counts", false, LibraryEngine::Postgres, "", "", 0, "", "port"},
        {"postgresql://traffic@db/counts?sslmode%20x=1", false, LibraryEngine::Postgres, "", "", 0, "", "no name"},
        {"sqlite:", false, LibraryEngine::Sqlite, "", "", 0, "", "names no file"},
        {"POSTGRESQL://traffic@db/counts", true, LibraryEngine::Postgres, "db", "traffic", 0, "counts", ""},
        {"SQLite:/var/counts.sqlite", true, LibraryEngine::Sqlite, "/var/counts.sqlite", "", 0, "", ""},
        // A file name may hold "@" and ":".
        {"sqlite:/data/a:b@c.sqlite", true, LibraryEngine::Sqlite, "/data/a:b@c.sqlite", "", 0, "", ""},
        {"postgresql:/traffic@db/counts", false, LibraryEngine::Sqlite, "", "", 0, "", "starts with postgresql://"},
        {"mysql://root@db/counts", false, LibraryEngine::Sqlite, "", "", 0, "", "neither"},
        {"", false, LibraryEngine::Sqlite, "", "", 0, "", "neither"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        LibraryUrl url;
        const Status s = ParseLibraryUrl(QString::fromUtf8(c.text), url);
        ASSERT_EQ(s.ok(), c.ok) << s.message().toStdString();
        if (!c.ok) {
            EXPECT_TRUE(s.message().contains(QString::fromUtf8(c.errorPart))) << s.message().toStdString();
            continue;
        }
        EXPECT_EQ(url.engine, c.engine);
        if (c.engine == LibraryEngine::Sqlite) {
            EXPECT_EQ(url.sqlitePath, QString::fromUtf8(c.pathOrHost));
        } else {
            EXPECT_EQ(url.host, QString::fromUtf8(c.pathOrHost));
            EXPECT_EQ(url.user, QString::fromUtf8(c.user));
            EXPECT_EQ(url.port, c.port);
            EXPECT_EQ(url.database, QString::fromUtf8(c.database));
        }
    }
}

// A password in any form and under any scheme, known or mistyped, is refused, and the message
// shows the URL with the password masked.
TEST(LibraryUrlTest, APasswordInAnyFormIsRefusedAndNeverShown) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://traffic:s3cret@db/counts", "postgresql://traffic:*****@db/counts"},
        {"postgres://traffic:s3cret@db:5432/counts", "postgres://traffic:*****@db:5432/counts"},
        {"postgresql://traffic%3As3cret@db/counts", "postgresql://traffic%3A*****@db/counts"},
        {"postgresql://traffic%3as3cret@db/counts", "postgresql://traffic%3a*****@db/counts"},
        {"postgresql://traffic:@db/counts", "postgresql://traffic:*****@db/counts"},
        {"postgresql://traffic:p@ss:w@db/counts", "postgresql://traffic:*****@db/counts"},
        {"postgresql://traffic@db/counts?password=s3cret", "postgresql://traffic@db/counts?password=*****"},
        {"postgresql://traffic@db/counts?sslmode=require&PassWord=s3cret",
         "postgresql://traffic@db/counts?sslmode=require&PassWord=*****"},
        {"postgresql://traffic@db/counts?pass%77ord=s3cret", "postgresql://traffic@db/counts?pass%77ord=*****"},
        {"mysql://root:s3cret@db/counts", "mysql://root:*****@db/counts"},
        {"postgresq://traffic:s3cret@db/counts", "postgresq://traffic:*****@db/counts"},
        {"POSTGRESQL://traffic:s3cret@db/counts", "POSTGRESQL://traffic:*****@db/counts"},
        {"postgresql:/traffic:s3cret@db/counts", "postgresql:/traffic:*****@db/counts"},
        {"postgresql:traffic:s3cret@db/counts", "postgresql:traffic:*****@db/counts"},
        {"traffic:s3cret@db/counts", "traffic:*****@db/counts"},
        {"sqlite://me:s3cret@host/counts.sqlite", "sqlite://me:*****@host/counts.sqlite"},
        {"sqlite:/var/counts.sqlite?password=s3cret", "sqlite:/var/counts.sqlite?password=*****"},
        {"  postgresql://traffic:s3cret@db/counts  ", "postgresql://traffic:*****@db/counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LibraryUrl url;
        const Status s = ParseLibraryUrl(QString::fromUtf8(c.text), url);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.code(), StatusCode::kRefused);
        EXPECT_FALSE(s.message().contains(QStringLiteral("s3cret"))) << s.message().toStdString();
        EXPECT_TRUE(s.message().contains(QString::fromUtf8(c.shown))) << s.message().toStdString();
        EXPECT_TRUE(s.message().contains(QStringLiteral("PGPASSWORD"))) << s.message().toStdString();
        EXPECT_TRUE(url.user.isEmpty());
    }
    // What holds no password is left as it is.
    for (const char* text : {"postgresql://traffic@db/counts?passfile=/home/a/.pgpass", "sqlite:/data/a:b@c.sqlite",
                             "postgresql://traffic@/counts?host=/run/pg", "mysql://root@db/counts"}) {
        SCOPED_TRACE(text);
        const MaskedLibraryUrl masked = MaskLibraryUrlPassword(QString::fromUtf8(text));
        EXPECT_FALSE(masked.heldPassword);
        EXPECT_EQ(masked.shown, QString::fromUtf8(text));
    }
}

TEST(LibraryUrlTest, OtherParametersPassOnAndTheDisplayHoldsNoSecret) {
    LibraryUrl url;
    ASSERT_TRUE(ParseLibraryUrl(QStringLiteral("postgresql://traffic@/counts?host=/run/pg&sslmode=require"), url).ok());
    EXPECT_EQ(url.options.value(QStringLiteral("sslmode")), QStringLiteral("require"));
    EXPECT_EQ(url.Display(), QStringLiteral("postgresql://traffic@/counts?host=/run/pg&sslmode=require"));
    EXPECT_EQ(DefaultLibraryUrl(QStringLiteral("/home/ana/Corvanta Data/")),
              QStringLiteral("sqlite:/home/ana/Corvanta Data/Corvanta Library.sqlite"));
}

}  // namespace
}  // namespace corvanta
