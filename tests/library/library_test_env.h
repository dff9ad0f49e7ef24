#pragma once
// What the library tests share: the engines every case runs on, a fresh empty library of each
// engine per test, and one PostgreSQL server per test program, started when the first test asks
// for it and removed at the end.

#include "pg_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <string>

namespace corvanta::testing_library {

enum class Engine { Sqlite, Postgres };

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

// The test program's server; a failure to start it fails the test that asked (never skipped).
inline PgServer* SharedServer(QString* error) {
    static std::unique_ptr<PgServer> server;
    static QString startError;
    static bool tried = false;
    if (!tried) {
        tried = true;
        server = std::make_unique<PgServer>();
        if (!server->Start(false, &startError))
            server.reset();
        else
            // Stopped and removed when the program ends, whatever the tests did.
            std::atexit([] { server.reset(); });
    }
    if (!server && error) *error = startError;
    return server.get();
}

// A new, empty library of `engine`: a file in `dir`, or a new database on the shared server.
// Empty with `error` set when it cannot be made.
inline QString FreshLibraryUrl(Engine engine, const QTemporaryDir& dir, QString* error) {
    static std::atomic<int> counter{0};
    const int n = counter.fetch_add(1);
    if (engine == Engine::Sqlite)
        return QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("library-%1.sqlite").arg(n));
    PgServer* server = SharedServer(error);
    if (!server) return {};
    return server->CreateDatabase(QStringLiteral("lib_%1_%2").arg(QCoreApplication::applicationPid()).arg(n), error);
}

}  // namespace corvanta::testing_library
