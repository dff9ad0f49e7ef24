// The count library, measured as a user meets it: `corvanta-cli library add` of 1,000 files of two
// 2-hour studies each (SQLite and PostgreSQL in the same run, side by side), `library list
// --location` over 10,000 studies, and `library export` of one location's 20 studies at 15
// minutes. The PostgreSQL server is a throwaway one on a Unix socket with its default durability
// (fsync on), as SQLite keeps its own. Prints figures; asserts nothing.
//
//   bench_library --write-files DIR N        (only writes N files into DIR)
//   bench_library [files] [units]   (default 1000 files; 5000 units, 10,000 studies, for the search)

#include "count_library.h"
#include "library_add.h"
#include "library_fixtures.h"
#include "pg_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

using namespace corvanta;
using namespace corvanta::testing_library;

namespace {

// CPU time of the finished child processes so far, in milliseconds. On a shared machine the wall
// time grows with the load; the CPU time shows the work itself.
double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}
double lastCliCpuMs = 0;

// The best of `runs` runs of a short command (wall time; lastCliCpuMs that run's CPU time), so
// that a moment of load on a shared machine does not stand for the command.
double TimedCli(const QStringList& args, QString* out = nullptr);
double BestCli(const QStringList& args, int runs = 5) {
    double best = -1;
    double bestCpu = 0;
    for (int i = 0; i < runs; ++i) {
        const double ms = TimedCli(args);
        if (ms < 0) return -1;
        if (best < 0 || ms < best) {
            best = ms;
            bestCpu = lastCliCpuMs;
        }
    }
    lastCliCpuMs = bestCpu;
    return best;
}

// Runs corvanta-cli; returns the wall time in milliseconds (its CPU time in lastCliCpuMs), or -1
// when it failed.
double TimedCli(const QStringList& args, QString* out) {
    const double cpuBefore = ChildrenCpuMs();
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral(CORVANTA_CLI), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "corvanta-cli %s failed: %s\n", qPrintable(args.mid(0, 2).join(u' ')),
                     p.readAllStandardError().constData());
        return -1;
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    lastCliCpuMs = ChildrenCpuMs() - cpuBefore;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return ms;
}

// Files of two 2-hour studies (07:00-09:00 and 16:00-18:00), each of its own unit and day; every
// tenth of the first 100 at the location the export looks for.
QStringList MakeFiles(const QString& folder, int count, int firstUnit) {
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        CountFileSpec spec;
        const int unit = firstUnit + i;
        spec.serial = QStringLiteral("B%1").arg(unit, 6, 10, QLatin1Char('0'));
        spec.day = QDate(2015, 1, 1).addDays(unit % 3650);
        spec.locations = {unit < 100 && unit % 10 == 0
                              ? QStringLiteral("Harbour Rd & Quay St")
                              : QStringLiteral("Intersection %1 & Cross St %2").arg(unit % 997).arg(unit % 13)};
        paths << WriteCountFile(QStringLiteral("%1/%2.cvd").arg(folder, spec.serial), spec);
    }
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "--write-files DIR N" only writes the files, for trying the commands by hand.
    if (argc > 3 && std::strcmp(argv[1], "--write-files") == 0) {
        MakeFiles(QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3])), 0);
        return 0;
    }
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    QTemporaryDir dir;
    const QStringList paths = MakeFiles(dir.filePath(QStringLiteral("files")), files, 0);
    {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly)) std::printf("load average: %s", load.readLine().constData());
    }
    std::printf("%d files of two 2-hour studies each, %lld bytes each\n", files,
                static_cast<long long>(QFileInfo(paths.first()).size()));

    PgServer server;
    QString error;
    if (!server.Start(true, &error)) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    const QString sqliteUrl = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.sqlite"));
    const QString pgUrl = server.CreateDatabase(QStringLiteral("bench"), &error);
    if (pgUrl.isEmpty()) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }

    std::printf("\nlibrary add of %d files, one command, --jobs 2:\n", files);
    const double sqliteMs =
        TimedCli(QStringList{QStringLiteral("library"), QStringLiteral("add")} + paths +
                 QStringList{QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--db"), sqliteUrl});
    const double sqliteCpu = lastCliCpuMs;
    const double pgMs =
        TimedCli(QStringList{QStringLiteral("library"), QStringLiteral("add")} + paths +
                 QStringList{QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--db"), pgUrl});
    const double pgCpu = lastCliCpuMs;
    std::printf("  SQLite      %8.0f ms wall, %8.0f ms CPU of the command   (goal: at most 5000 ms)\n", sqliteMs,
                sqliteCpu);
    std::printf(
        "  PostgreSQL  %8.0f ms wall, %8.0f ms CPU of the command   %.2fx SQLite's wall time (goal: at most 3x)\n",
        pgMs, pgCpu, pgMs / sqliteMs);

    // The same files exported to CSV: one command for all of them, and (on a sample) one command
    // per file as a script without --output-dir would run them.
    std::printf("\nexport of %d files to CSV:\n", files);
    const QString csvDir = dir.filePath(QStringLiteral("csv"));
    const double exportAllMs =
        TimedCli(QStringList{QStringLiteral("export")} + paths +
                 QStringList{QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--output-dir"), csvDir,
                             QStringLiteral("--jobs"), QStringLiteral("2")});
    const double exportAllCpu = lastCliCpuMs;
    std::printf("  one command, --jobs 2   %8.0f ms wall, %8.0f ms CPU   (goal: at most 2000 ms)\n", exportAllMs,
                exportAllCpu);
    const int sample = std::min<int>(50, static_cast<int>(paths.size()));
    double eachMs = 0;
    for (int i = 0; i < sample; ++i)
        eachMs += TimedCli({QStringLiteral("export"), paths[i], QStringLiteral("--format"), QStringLiteral("csv"),
                            QStringLiteral("-o"), dir.filePath(QStringLiteral("single.csv"))});
    std::printf("  one command per file    %8.0f ms wall for %d files (%.1f ms each; %.0f ms for all %d)\n", eachMs,
                sample, eachMs / sample, eachMs / sample * files, files);
    struct Figures {
        double listMs = 0, listCpu = 0, csvMs = 0, csvCpu = 0;
    };
    Figures figures[2];
    int engine = 0;

    // Up to 10,000 studies: the rest of the units are added in-process (the add itself was measured above).
    const int units = argc > 2 ? std::max(0, std::atoi(argv[2])) : 5000;
    const int more = std::max(0, units - files);
    if (more > 0) {
        const QStringList extra = MakeFiles(dir.filePath(QStringLiteral("more")), more, files);
        for (const QString& url : {sqliteUrl, pgUrl}) {
            LibraryUrl parsed;
            CountLibrary library;
            if (!ParseLibraryUrl(url, parsed).ok() || !library.Open(parsed).ok()) return 1;
            const AddSummary summary = AddFilesToLibrary(library, extra, 2);
            if (summary.failed > 0) std::fprintf(stderr, "%d files failed\n", summary.failed);
        }
    }

    for (const auto& [name, url] : {std::pair{"SQLite", sqliteUrl}, std::pair{"PostgreSQL", pgUrl}}) {
        LibraryUrl parsed;
        CountLibrary library;
        if (!ParseLibraryUrl(url, parsed).ok() || !library.Open(parsed).ok()) return 1;
        std::printf("\n%s, %lld studies:\n", name, static_cast<long long>(library.StudyCount()));

        // In-process: the query alone, best of 5.
        double best = 1e9;
        std::size_t found = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            std::vector<StudyRow> rows;
            StudyFilter filter;
            filter.location = QStringLiteral("harbour");
            if (!library.List(filter, rows).ok()) return 1;
            best = std::min(best, static_cast<double>(t.nsecsElapsed()) / 1e6);
            found = rows.size();
        }
        std::printf("  list --location (query)           %7.2f ms  (%zu found)\n", best, found);
        const double listMs = BestCli({QStringLiteral("library"), QStringLiteral("list"), QStringLiteral("--location"),
                                       QStringLiteral("harbour"), QStringLiteral("--db"), url});
        std::printf(
            "  library list --location (command, best of 5) %7.2f ms wall, %.2f ms CPU  (goal: at most 50 ms)\n",
            listMs, lastCliCpuMs);
        figures[engine].listMs = listMs;
        figures[engine].listCpu = lastCliCpuMs;

        std::vector<StudyRow> rows;
        StudyFilter filter;
        filter.location = QStringLiteral("Harbour Rd");
        if (!library.List(filter, rows).ok()) return 1;
        std::vector<int64_t> ids;
        for (const StudyRow& r : rows) ids.push_back(r.id);
        best = 1e9;
        QByteArray csv;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            LongCsvOptions options;
            options.intervalMinutes = 15;
            if (!library.LongCsv(ids, options, csv).ok()) return 1;
            best = std::min(best, static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        std::printf("  long CSV of %zu studies at 15 min (query and text) %7.2f ms, %lld bytes\n", ids.size(), best,
                    static_cast<long long>(csv.size()));
        const double exportMs =
            BestCli({QStringLiteral("library"), QStringLiteral("export"), QStringLiteral("--location"),
                     QStringLiteral("Harbour Rd"), QStringLiteral("--interval"), QStringLiteral("15"),
                     QStringLiteral("-o"), dir.filePath(QStringLiteral("harbour.csv")), QStringLiteral("--db"), url});
        std::printf(
            "  library export --location (command, best of 5) %7.2f ms wall, %.2f ms CPU  (goal: at most 100 ms)\n",
            exportMs, lastCliCpuMs);
        figures[engine].csvMs = exportMs;
        figures[engine].csvCpu = lastCliCpuMs;
        ++engine;
    }

    {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly)) std::printf("\nload average: %s", load.readLine().constData());
    }
    std::printf("side by side (wall ms / CPU ms of the command)     SQLite              PostgreSQL          goal\n");
    std::printf(
        "  library add, %5d files               %8.0f / %-8.0f  %8.0f / %-8.0f  SQLite <= 5000, PG <= 3x SQLite "
        "(%.2fx)\n",
        files, sqliteMs, sqliteCpu, pgMs, pgCpu, pgMs / sqliteMs);
    std::printf("  library list --location               %8.1f / %-8.1f  %8.1f / %-8.1f  <= 50\n", figures[0].listMs,
                figures[0].listCpu, figures[1].listMs, figures[1].listCpu);
    std::printf("  library export (long CSV, 15 min)     %8.1f / %-8.1f  %8.1f / %-8.1f  <= 100\n", figures[0].csvMs,
                figures[0].csvCpu, figures[1].csvMs, figures[1].csvCpu);
    std::printf("  export --output-dir, %5d files       %8.0f / %-8.0f  (no database)        <= 2000\n", files,
                exportAllMs, exportAllCpu);
    return 0;
}
