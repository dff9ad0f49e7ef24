// Library URLs: the SQLite and PostgreSQL forms, the parts taken from each, and what is refused.

#include "library_url.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

struct UrlCase {
    const char* text;
    bool ok;
    LibraryEngine engine;
    const char* pathOrHost;    // the SQLite path, or the PostgreSQL host
    const char* user;
    int port;
    const char* database;
    const char* errorPart;     // a part of the message when refused
};

TEST(LibraryUrlTest, PartsOfEachForm) {
    const UrlCase cases[] = {
        {"sqlite:/home/ana/Corvanta Data/Corvanta Library.sqlite", true, LibraryEngine::Sqlite,
         "/home/ana/Corvanta Data/Corvanta Library.sqlite", "", 0, "", ""},
        {"sqlite:///var/counts.sqlite", true, LibraryEngine::Sqlite, "/var/counts.sqlite", "", 0, "", ""},
        {"sqlite:counts.sqlite", true, LibraryEngine::Sqlite, "counts.sqlite", "", 0, "", ""},
        {"postgresql://traffic@db.city.example:5433/counts", true, LibraryEngine::Postgres, "db.city.example", "traffic",
         5433, "counts", ""},
        {"postgres://traffic@db.city.example/counts", true, LibraryEngine::Postgres, "db.city.example", "traffic", 0,
         "counts", ""},
        {"postgresql://traffic@/counts?host=/run/postgresql", true, LibraryEngine::Postgres, "/run/postgresql", "traffic",
         0, "counts", ""},
        {"postgresql://traffic@/counts?host=%2Ftmp%2Fpg%20sock", true, LibraryEngine::Postgres, "/tmp/pg sock", "traffic",
         0, "counts", ""},
        {"postgresql://traffic@[::1]:6000/counts", true, LibraryEngine::Postgres, "::1", "traffic", 6000, "counts", ""},
        {"postgresql://me@host/db?port=6001&dbname=other", true, LibraryEngine::Postgres, "host", "me", 6001, "other", ""},
        {"postgresql://traffic:secret@db/counts", false, LibraryEngine::Postgres, "", "", 0, "", "password"},
        {"postgresql://traffic@db/counts?password=secret", false, LibraryEngine::Postgres, "", "", 0, "", "password"},
        {"postgresql://traffic@db:port/counts", false, LibraryEngine::Postgres, "", "", 0, "", "port"},
        {"postgresql://traffic@db:70000/counts", false, LibraryEngine::Postgres, "", "", 0, "", "port"},
        {"postgresql://traffic@db/counts?sslmode%20x=1", false, LibraryEngine::Postgres, "", "", 0, "", "no name"},
        {"sqlite:", false, LibraryEngine::Sqlite, "", "", 0, "", "names no file"},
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
