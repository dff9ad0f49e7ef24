#include "pg_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <vector>

#ifndef Q_OS_WIN
extern char** environ;
#endif

namespace corvanta::testing_library {

namespace {

// The newest installed server's programs (Debian keeps them under /usr/lib/postgresql/N/bin).
QString ServerBinDir() {
    QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = base.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    return initdb.isEmpty() ? QString() : QFileInfo(initdb).absolutePath();
}

// Runs `program` with `args` (found on PATH), its standard output and error together into
// `output`; false when it could not start or ran past `timeoutMs` (then it is killed).
#ifdef Q_OS_WIN
// Windows has no ThreadSanitizer to keep happy: QProcess does it.
bool Spawn(const QString& program, const QStringList& args, int timeoutMs, QByteArray& output, int& exitCode) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) return false;
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    output = process.readAll();
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return finished;
}
#else
// Started with posix_spawn rather than QProcess: ThreadSanitizer follows posix_spawn, while Qt's own
// start of a child leaves it unable to see this process's locks afterwards, so every test that
// starts a server would report races that are not there.
bool Spawn(const QString& program, const QStringList& args, int timeoutMs, QByteArray& output, int& exitCode) {
    QTemporaryFile capture;
    if (!capture.open()) return false;
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : args) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray capturePath = QFile::encodeName(capture.fileName());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, capturePath.constData(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    bool finished = false;
    for (int waited = 0; !finished && waited <= timeoutMs; waited += 10) {
        finished = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!finished) QThread::msleep(10);
    }
    if (!finished) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    output = capture.readAll();
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}
#endif

}  // namespace

PgServer::~PgServer() { Stop(); }

QString PgServer::SocketDir() const { return dir_ ? dir_->filePath(QStringLiteral("socket")) : QString(); }

bool PgServer::Run(const QStringList& command, QString* error, int timeoutMs) {
    QStringList args = command;
    QString program = args.takeFirst();
    if (asPostgresUser_) {
        args.prepend(program);
        args.prepend(QStringLiteral("--"));
        args.prepend(QStringLiteral("postgres"));
        args.prepend(QStringLiteral("-u"));
        program = QStringLiteral("runuser");
    }
    QByteArray output;
    int exitCode = 0;
    if (!Spawn(program, args, timeoutMs, output, exitCode)) {
        if (error) *error = program + QStringLiteral(" did not run or finish: ") + QString::fromLocal8Bit(output);
        return false;
    }
    if (exitCode != 0) {
        if (error) *error = command.join(u' ') + QStringLiteral(" failed: ") + QString::fromLocal8Bit(output);
        return false;
    }
    return true;
}

bool PgServer::Start(bool durable, QString* error) {
    binDir_ = ServerBinDir();
    if (binDir_.isEmpty()) {
        if (error) *error = QStringLiteral("no PostgreSQL server installed (scripts/install-deps installs postgresql)");
        return false;
    }
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvanta-pg-XXXXXX"));
    if (!dir_->isValid()) {
        if (error) *error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    QDir().mkpath(SocketDir());
#ifdef Q_OS_WIN
    asPostgresUser_ = false;
#else
    asPostgresUser_ = ::geteuid() == 0;
#endif
    if (asPostgresUser_) {
        // The server runs as `postgres`: it gets the folder.
        QByteArray output;
        int exitCode = 0;
        if (!Spawn(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), dir_->path()},
                   30000, output, exitCode) ||
            exitCode != 0) {
            if (error)
                *error =
                    QStringLiteral("cannot give the folder to the postgres user: ") + QString::fromLocal8Bit(output);
            return false;
        }
    }
    const QString data = dir_->filePath(QStringLiteral("data"));
    if (!Run({binDir_ + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
              QStringLiteral("corvanta"), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
             error))
        return false;
    options_ = QStringLiteral("-c listen_addresses='' -k %1").arg(SocketDir());
    if (!durable) options_ += QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
    return Resume(error);
}

bool PgServer::Resume(QString* error) {
    if (!Run({binDir_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
              QStringLiteral("-o"), options_, QStringLiteral("-l"), dir_->filePath(QStringLiteral("server.log")),
              QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
             error))
        return false;
    started_ = true;
    return true;
}

bool PgServer::Halt(const QString& mode, QString* error) {
    if (!Run({binDir_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
              QStringLiteral("-m"), mode, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
              QStringLiteral("stop")},
             error))
        return false;
    started_ = false;
    return true;
}

QString PgServer::LogText() const {
    QFile log(dir_ ? dir_->filePath(QStringLiteral("server.log")) : QString());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

void PgServer::Stop() {
    if (started_) {
        static_cast<void>(
            Run({binDir_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
                 QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
                nullptr));
        started_ = false;
    }
    dir_.reset();
}

QString PgServer::CreateDatabase(const QString& name, QString* error) {
    if (!Run({binDir_ + QStringLiteral("/createdb"), QStringLiteral("-h"), SocketDir(), QStringLiteral("-U"),
              QStringLiteral("corvanta"), name},
             error))
        return {};
    return QStringLiteral("postgresql://corvanta@/%1?host=%2").arg(name, SocketDir());
}

}  // namespace corvanta::testing_library
