// Kills the updater at random moments of an install and checks that the next run leaves the
// install folder holding one version whole: every file, and every ".OLD" copy, of the version
// before the update or every one of the version after it, and no temporary file.
//
//   update_kill [--kills N] [--size BYTES] [--seed S] [--work DIR]
//       N trials (default 20). Each starts a child that serves an update on 127.0.0.1 and
//       installs it into a folder holding the earlier version, and kills it with SIGKILL: every
//       other trial at a random time during the install, the others just before a random step
//       of the install (each rename, delete and journal write). Every third trial that leaves a
//       journal has its recovery killed too, before one of its first six steps. Then the recovery
//       Corvanta makes at its start (RecoverBeforeStart) runs and the folder is checked; every
//       fifth trial a whole update follows, which must install the
//       new version. Prints figures; exits 0 when no folder was mixed, half written or left
//       with temporary files. BYTES is the size of the largest file (default 20 MB).
//   update_kill --child install|recover WORK [--die-at K]
//       One install (or recovery) of WORK/install, printing "ready" and each step; with
//       --die-at K it kills itself just before step K.
//
// The largest file is written incompressible, so its download and unpacking take real time.

#include "install_journal.h"
#include "install_lock.h"
#include "startup_recovery.h"
#include "test_http_server.h"
#include "update_run.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#ifndef Q_OS_WIN
#include <csignal>

#include <sys/types.h>
#include <unistd.h>
#endif

using namespace corvanta::updater;
using corvanta::Status;

namespace {

// One file of the installed application.
struct FileSpec {
    const char* name;
    bool archive;     // installed from a gzip archive and kept as ".OLD"; else a raw file
    int sizeDivisor;  // 0: a small text file; else the largest size divided by this
    bool before;      // installed before the update (else the update adds it)
};
const FileSpec kFiles[] = {
    {"corvanta", true, 1, true},    {"data.bin", true, 4, true},    {"change_log.txt", true, 0, true},
    {"plugin.dat", true, 8, false}, {"readme.txt", false, 0, true},
};

// The content of `name` in `version`: 'Z' (the ".OLD" copies before the update), 'A' (installed
// before the update) or 'B' (the update).
QByteArray Content(char version, const char* name, qint64 largest, int sizeDivisor) {
    const qint64 size = sizeDivisor == 0 ? 3000 : largest / sizeDivisor;
    QByteArray data = QByteArray("version ") + version + " of " + name + '\n';
    data.reserve(size);
    uint64_t x = qHash(data) ^ 0x9e3779b97f4a7c15ull;
    while (data.size() < size) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        data.append(static_cast<char>(x));
    }
    return data;
}

const QString kVersionBefore = QStringLiteral("2.8.0.22");
const QString kVersionAfter = QStringLiteral("2.8.1.0");

QByteArray Sha256(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

QByteArray FileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct Work {
    QString root;
    QString install() const { return root + QStringLiteral("/install/"); }
    QString server() const { return root + QStringLiteral("/server/"); }
    QString temp() const { return root + QStringLiteral("/tmp/"); }
};

// The expected SHA-256 of every file in the folder before and after the update.
using FolderState = std::map<QString, QByteArray>;

FolderState Expected(char installed, qint64 largest) {
    FolderState state;
    const char older = installed == 'B' ? 'A' : 'Z';
    for (const FileSpec& file : kFiles) {
        const QString name = QString::fromLatin1(file.name);
        if (installed == 'A' && !file.before) continue;
        state[name] = Sha256(Content(installed, file.name, largest, file.sizeDivisor));
        if (file.archive && (installed == 'A' || file.before))
            state[name + QStringLiteral(".OLD")] = Sha256(Content(older, file.name, largest, file.sizeDivisor));
    }
    return state;
}

// Puts the version before the update into the install folder.
bool ResetToBefore(const Work& work, qint64 largest) {
    QDir(work.install()).removeRecursively();
    QDir(work.temp()).removeRecursively();
    if (!QDir().mkpath(work.install()) || !QDir().mkpath(work.temp())) return false;
    for (const FileSpec& file : kFiles) {
        if (!file.before) continue;
        const QString path = work.install() + QString::fromLatin1(file.name);
        if (!WriteFile(path, Content('A', file.name, largest, file.sizeDivisor))) return false;
        if (file.archive &&
            !WriteFile(path + QStringLiteral(".OLD"), Content('Z', file.name, largest, file.sizeDivisor)))
            return false;
    }
    return QFile::setPermissions(work.install() + QStringLiteral("corvanta"),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// The update's files as the server holds them: archives gzipped, with their checksums.
bool PrepareServer(const Work& work, qint64 largest) {
    QDir(work.server()).removeRecursively();
    if (!QDir().mkpath(work.server())) return false;
    for (const FileSpec& file : kFiles) {
        const QByteArray content = Content('B', file.name, largest, file.sizeDivisor);
        const QByteArray body = file.archive ? test::Gzip(content) : content;
        if (body.isEmpty() || !WriteFile(work.server() + QString::fromLatin1(file.name), body) ||
            !WriteFile(work.server() + QString::fromLatin1(file.name) + QStringLiteral(".sha256"),
                       Sha256(content).toHex()))
            return false;
    }
    return true;
}

// One update run of the install folder against a server in this process.
Status RunUpdate(const Work& work, const StepHook& hook, const QString& installedVersion) {
    test::TestHttpServer server;
    if (!server.Start()) return Status::Error(QStringLiteral("the test server did not start"));
    QString description = QStringLiteral("Version: ") + kVersionAfter + QStringLiteral("\nReleased: today\n");
    for (const FileSpec& file : kFiles) {
        const QString name = QString::fromLatin1(file.name);
        QFile body(work.server() + name);
        QFile sha(work.server() + name + QStringLiteral(".sha256"));
        if (!body.open(QIODevice::ReadOnly) || !sha.open(QIODevice::ReadOnly))
            return Status::Error(QStringLiteral("a served file cannot be read"));
        server.Serve(u'/' + name, body.readAll());
        description += (file.archive ? QStringLiteral("Archive: ") : QStringLiteral("Raw:  ")) +
                       server.Url(u'/' + name) + u'\t' + name + u'\t' + QString::fromLatin1(sha.readAll()) + u'\n';
    }
    server.Serve(QStringLiteral("/update.txt"), description.toUtf8());
    UpdatePolicy policy;
    policy.beforeStep = hook;
    UpdateRun run({QStringLiteral("Corvanta"), installedVersion, work.install() + QStringLiteral("corvanta"),
                   server.Url(QStringLiteral("/update.txt"))},
                  policy);
    return run.CheckForUpdates();
}

// Ends this process at once, with nothing flushed or cleaned up, as a power cut would leave it.
[[noreturn]] void DieAtOnce() {
#ifdef Q_OS_WIN
    std::abort();  // Windows has no SIGKILL; abort skips every handler and destructor as well
#else
    ::kill(::getpid(), SIGKILL);
    std::abort();
#endif
}

// A hook that prints each step and kills this process just before step `dieAt` (0: never).
StepHook PrintingHook(int dieAt) {
    return [dieAt, count = 0](const QString& step) mutable {
        ++count;
        std::printf("step %d %s\n", count, qPrintable(step));
        std::fflush(stdout);
        if (count == dieAt) DieAtOnce();
    };
}

int Child(const QStringList& args) {
    if (args.size() < 2) return 2;
    Work work{args[1]};
    const int dieAt = args.size() >= 4 && args[2] == QLatin1String("--die-at") ? args[3].toInt() : 0;
    std::printf("ready\n");
    std::fflush(stdout);
    if (args[0] == QLatin1String("recover")) {
        // The recovery Corvanta makes at its start, killed in its turn.
        const StartupRecovery result =
            RecoverBeforeStart(QStringLiteral("Corvanta"), work.install() + QStringLiteral("corvanta"),
                               kStartLockWaitMs, PrintingHook(dieAt));
        std::printf("recovered %d %s\n", static_cast<int>(result.recovery.kind),
                    result.recovery.status.ok() ? "ok" : "failed");
        return 0;
    }
    const Status outcome = RunUpdate(work, PrintingHook(dieAt), kVersionBefore);
    std::printf("outcome %s\n", outcome.ok() ? "finished" : "stopped");
    return 0;
}

struct ChildRun {
    QString output;
    bool killed = false;  // ended by SIGKILL, ours or its own
    qint64 readyToEndMs = 0;
};

// Starts a child; after it has printed "ready", waits `killAfterUs` (< 0: never) and kills it.
ChildRun RunChild(const Work& work, const QStringList& childArgs, qint64 killAfterUs) {
    ChildRun result;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), work.temp());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + childArgs);
    if (!child.waitForStarted(10000)) return result;
    QByteArray output;
    while (!output.contains("ready\n") && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
    }
    QElapsedTimer sinceReady;
    sinceReady.start();
    if (killAfterUs >= 0 && child.state() == QProcess::Running) {
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
        child.kill();  // SIGKILL, or TerminateProcess on Windows
    }
    child.waitForFinished(120000);
    result.readyToEndMs = sinceReady.elapsed();
    output += child.readAllStandardOutput();
    result.output = QString::fromUtf8(output);
    result.killed = child.exitStatus() == QProcess::CrashExit;
    return result;
}

// Where a killed child was: the last step it printed.
QString Phase(const ChildRun& run) {
    if (!run.killed) return QStringLiteral("after the end");
    const QStringList lines = run.output.split(u'\n', Qt::SkipEmptyParts);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->startsWith(QLatin1String("step "))) continue;
        const QString step = it->section(u' ', 2);
        if (step.startsWith(QLatin1String("staged")) || step.startsWith(QLatin1String("remove leftover")))
            return QStringLiteral("downloading and unpacking");
        if (step.startsWith(QLatin1String("journal committed")) || step.startsWith(QLatin1String("keep old")) ||
            step.startsWith(QLatin1String("remove old")) || step.startsWith(QLatin1String("remove journal")))
            return QStringLiteral("finishing (after the commit)");
        return QStringLiteral("swapping files in");
    }
    return QStringLiteral("downloading and unpacking");
}

int StepsIn(const ChildRun& run) { return static_cast<int>(run.output.count(QStringLiteral("\nstep "))); }

// Which version the folder holds whole: 'A', 'B', or 0 with the differences in `why`.
char Classify(const Work& work, qint64 largest, QString* why) {
    QStringList files = FilesIn(work.install());
    const QStringList temporaries = FilesIn(work.temp());
    for (const char version : {'A', 'B'}) {
        const FolderState expected = Expected(version, largest);
        QStringList differences;
        for (const auto& [name, sha] : expected) {
            if (!files.contains(name))
                differences << name + QStringLiteral(" missing");
            else if (FileSha256(work.install() + name) != sha)
                differences << name + QStringLiteral(" differs");
        }
        for (const QString& name : files)
            if (!expected.count(name)) differences << name + QStringLiteral(" extra");
        for (const QString& name : temporaries) differences << QStringLiteral("temporary folder: ") + name;
        if (!QFileInfo(work.install() + QStringLiteral("corvanta")).isExecutable())
            differences << QStringLiteral("corvanta not executable");
        if (differences.isEmpty()) return version;
        if (version == 'B' || why->isEmpty())
            *why = QStringLiteral("not ") + version + QStringLiteral(": ") + differences.join(QStringLiteral(", "));
        else
            *why += QStringLiteral("; not B: ") + differences.join(QStringLiteral(", "));
    }
    return 0;
}

int Parent(const QStringList& args) {
    int kills = 20;
    qint64 largest = 20LL * 1000 * 1000;
    quint32 seed = std::random_device{}();
    QString root;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--kills"))
            kills = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--size"))
            largest = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--work"))
            root = args[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (kills < 1 || largest < 1000) {
        std::fprintf(stderr, "--kills must be at least 1 and --size at least 1000\n");
        return 2;
    }
    if (root.isEmpty())
        root = QDir::temp().filePath(QStringLiteral("update-kill-%1").arg(QCoreApplication::applicationPid()));
    // A folder of our own goes when the run ends, however it ends; one given with --work stays.
    struct RemoveAtEnd {
        QString folder;
        ~RemoveAtEnd() {
            if (!folder.isEmpty()) QDir(folder).removeRecursively();
        }
    } removeAtEnd{args.indexOf(QStringLiteral("--work")) < 0 ? root : QString()};
    Work work{root};
    std::printf("update-kill: %d kills, largest file %lld bytes, seed %u, folder %s\n", kills,
                static_cast<long long>(largest), seed, qPrintable(root));
    if (!PrepareServer(work, largest) || !ResetToBefore(work, largest)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(root));
        return 2;
    }
    std::mt19937 random(seed);
    int failures = 0;
    auto fail = [&](const QString& what) {
        ++failures;
        std::printf("FAIL: %s\n", qPrintable(what));
    };

    // One install without a kill: how long it takes and how many steps it has.
    const ChildRun calibration = RunChild(work, {QStringLiteral("install"), root}, -1);
    QString why;
    if (calibration.killed || Classify(work, largest, &why) != 'B') {
        std::printf("%s", qPrintable(calibration.output));
        fail(QStringLiteral("the install without a kill did not install the update: ") + why);
        return 1;
    }
    const int steps = StepsIn(calibration);
    const qint64 durationMs = std::max<qint64>(calibration.readyToEndMs, 1);
    std::printf("an install takes %lld ms from its start and %d steps\n", static_cast<long long>(durationMs), steps);

    std::map<QString, int> phases;
    int before = 0, after = 0, mixed = 0, recoveriesKilled = 0, reinstalls = 0;
    for (int trial = 0; trial < kills; ++trial) {
        if (!ResetToBefore(work, largest)) {
            fail(QStringLiteral("cannot reset the folder"));
            break;
        }
        ChildRun run;
        if (trial % 2 == 0) {
            const qint64 at = std::uniform_int_distribution<qint64>(0, durationMs * 1100)(random);
            run = RunChild(work, {QStringLiteral("install"), root}, at);
        } else {
            const int dieAt = std::uniform_int_distribution<int>(1, std::max(steps, 1))(random);
            run = RunChild(work, {QStringLiteral("install"), root, QStringLiteral("--die-at"), QString::number(dieAt)},
                           -1);
        }
        ++phases[Phase(run)];
        if (trial % 3 == 2 && QFileInfo::exists(work.install() + kJournalName)) {
            const int dieAt = std::uniform_int_distribution<int>(1, 6)(random);
            const ChildRun recovery = RunChild(
                work, {QStringLiteral("recover"), root, QStringLiteral("--die-at"), QString::number(dieAt)}, -1);
            if (recovery.killed) ++recoveriesKilled;
        }

        // The next start of Corvanta: it recovers first, through the entry the program uses.
        const StartupRecovery recovered = RecoverBeforeStart(
            QStringLiteral("Corvanta"), work.install() + QStringLiteral("corvanta"), kStartLockWaitMs);
        if (recovered.outcome == StartupRecovery::Outcome::Failed ||
            recovered.outcome == StartupRecovery::Outcome::UpdateRunning)
            fail(QStringLiteral("trial %1: recovery did not run: %2").arg(trial).arg(recovered.message));
        why.clear();
        const char version = Classify(work, largest, &why);
        switch (version) {
            case 'A':
                ++before;
                break;
            case 'B':
                ++after;
                break;
            default:
                ++mixed;
                fail(QStringLiteral("trial %1 (killed while %2): %3").arg(trial).arg(Phase(run), why));
                std::printf("%s", qPrintable(run.output.right(600)));
        }
        if (trial % 5 == 4 && version != 0) {
            // And the run goes on: from the earlier version it installs the update, from the
            // new one it finds nothing to do.
            ++reinstalls;
            const Status outcome = RunUpdate(work, {}, version == 'A' ? kVersionBefore : kVersionAfter);
            why.clear();
            if (!outcome.ok() || Classify(work, largest, &why) != 'B')
                fail(QStringLiteral("trial %1: the next update did not install: %2").arg(trial).arg(why));
        }
    }

    std::printf("kills landed: ");
    for (const auto& [phase, count] : phases) std::printf("%d %s; ", count, qPrintable(phase));
    std::printf("\nrecoveries killed as well: %d; whole updates after a recovery: %d\n", recoveriesKilled, reinstalls);
    std::printf(
        "after the next run's recovery: %d all before the update, %d all after it, %d mixed or with "
        "temporary files\n",
        before, after, mixed);
    if (failures > 0) {
        std::printf("update-kill: %d failures\n", failures);
        return 1;
    }
    std::printf("update-kill: every folder held one version whole\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args[0] == QLatin1String("--child")) return Child(args.mid(1));
    return Parent(args);
}
