#pragma once
// Runs the corvanta-cli program (path in CORVANTA_CLI, set by the test program's CMake) and
// collects its exit code and outputs.
//
// The program is started with posix_spawn rather than QProcess: ThreadSanitizer follows
// posix_spawn, while Qt's own start of a child leaves it unable to see the test process's locks
// afterwards, so a test that runs the program and then threads of its own would report races that
// are not there (tests/library/pg_server.cpp starts the test server's programs the same way).
// Windows has no ThreadSanitizer and no posix_spawn: QProcess starts it there.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace corvanta::testing_cli {

struct CliResult {
    int exitCode = -1;  // -2 when the program crashed, -1 when it did not run or finish
    QString out;
    QString err;
};

// `timeoutMs` below zero waits for as long as the program runs.
inline CliResult RunCli(const QStringList& args, int timeoutMs = 60000) {
    CliResult r;
    // The outputs go to files, not pipes: nothing has to read them while the program runs.
    QTemporaryFile out;
    QTemporaryFile err;
    if (!out.open() || !err.open()) {
        r.err = QStringLiteral("did not run: no temporary files for its outputs");
        return r;
    }
#ifdef Q_OS_WIN
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(out.fileName());
    process.setStandardErrorFile(err.fileName());
    process.start(QStringLiteral(CORVANTA_CLI), args);
    if (!process.waitForStarted(-1)) {
        r.err = QStringLiteral("did not run: ") + process.errorString();
        return r;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
#else
    std::vector<QByteArray> words{QByteArrayLiteral(CORVANTA_CLI)};
    for (const QString& a : args) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray outPath = QFile::encodeName(out.fileName());
    const QByteArray errPath = QFile::encodeName(err.fileName());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.constData(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        r.err = QStringLiteral("did not run: ") + QString::fromLocal8Bit(strerror(started));
        return r;
    }
    // Polled, a little longer each time up to 10 ms: most runs end within a few milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    int status = 0;
    bool finished = false;
    for (;;) {
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        finished = waited == pid;
        if (finished) break;
        if (waited < 0 && errno != EINTR) {
            r.err = QStringLiteral("lost track of it: ") + QString::fromLocal8Bit(strerror(errno));
            return r;
        }
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
    if (!finished) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
#endif
    r.out = QString::fromUtf8(out.readAll());
    r.err = QString::fromUtf8(err.readAll());
#ifdef Q_OS_WIN
    // A console program's text lines end in CR LF on Windows; the tests compare the lines.
    r.out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    r.err.replace(QLatin1String("\r\n"), QLatin1String("\n"));
#endif
    return r;
}

}  // namespace corvanta::testing_cli
