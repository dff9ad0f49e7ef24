#pragma once
// Runs the corvanta-cli program (path in CORVANTA_CLI, set by the test program's CMake) and
// collects its exit code and outputs.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvanta::testing_cli {

struct CliResult {
    int exitCode = -1;  // -2 when the program crashed, -1 when it did not run or finish
    QString out;
    QString err;
};

inline CliResult RunCli(const QStringList& args, int timeoutMs = 60000) {
    QProcess p;
    p.start(QStringLiteral(CORVANTA_CLI), args);
    CliResult r;
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace corvanta::testing_cli
