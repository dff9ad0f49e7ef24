#pragma once
// A throwaway PostgreSQL server for tests and benchmarks: initdb and pg_ctl of the installed
// PostgreSQL in a temporary folder, listening only on a Unix socket there, run as the `postgres`
// system user when this process runs as root (the server refuses to run as root). Removed when
// the object goes.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace corvanta::testing_library {

class PgServer {
public:
    PgServer() = default;
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Creates and starts the server; `durable` false turns fsync off (tests), true keeps the
    // server's default durability (benchmarks that compare it with SQLite). False with `error`
    // set when it could not be started.
    bool Start(bool durable, QString* error);
    void Stop();
    // Stops the running server the way `pg_ctl stop -m MODE` does ("fast": clients are told it
    // shuts down; "immediate": they are cut off), keeping its data for Resume. Waits until it is
    // down; false with `error` set when it would not stop.
    bool Halt(const QString& mode, QString* error);
    // Starts a halted server again on its data.
    bool Resume(QString* error);
    // What the server wrote to its log so far.
    QString LogText() const;

    // A new empty database on the server; returns its URL (postgresql://corvanta@/NAME?host=...).
    QString CreateDatabase(const QString& name, QString* error);

    QString SocketDir() const;

private:
    bool Run(const QStringList& command, QString* error, int timeoutMs = 120000);

    std::unique_ptr<QTemporaryDir> dir_;
    QString binDir_;
    bool started_ = false;
    QString options_;  // the server's options, kept for Resume
    bool asPostgresUser_ = false;
};

}  // namespace corvanta::testing_library
