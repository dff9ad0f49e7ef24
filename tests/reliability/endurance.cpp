// Endurance run (scripts/endurance): connect, download and disconnect against the virtual unit,
// over and over, through the real serial link and communication thread, and watch the process's
// resident memory and open file descriptors. Cycles take turns ending the thread by each of its
// paths: a download run to its end, a download aborted mid-way, a stop without a download, and the
// thread destroyed while it is still running. Every completed download must equal the unit's
// memory byte for byte.
//
//   endurance [--leaks-only] [CYCLES [PORT]]   (default 1000 cycles, against a virtual unit of its own)
// With PORT (a quadrelite-sim run apart, for instance) only the program's side is in this process,
// and the first full download is the reference the others must equal.
// Prints the figures; exits 1 when a download differs, a cycle does not end within 60 s, or the
// descriptors or memory grew between the 20th and the last cycle. --leaks-only leaves out the
// memory verdict, for sanitizer builds whose own bookkeeping grows with every thread started.

#include "comm_thread.h"
#include "pty_unit.h"
#include "serial_link.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace corvanta;

namespace {

class QuietReports : public CommReports {
public:
    void PostStatus(const QString&) override {}
    void RefreshUnitPanel(const UnitSnapshot&) override {}
    void StepDownloadProgress() override { ++blocks; }
    int blocks = 0;
};

long residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
#ifdef Q_OS_WIN
    return -1;  // Linux's /proc alone says it; the run reports no figure elsewhere
#else
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
#endif
}

int openDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

enum class Path { FullDownload, AbortedDownload, StopWithoutDownload, DestroyedRunning };
const char* const kPathNames[] = {"full download", "aborted download", "stop without download",
                                  "destroyed while running"};

// One cycle; false with a reason on failure.
bool cycle(const QString& port, Path path, QByteArray& expected, QString& why) {
    SerialLink link;
    if (link.OpenLink(port) != OpenLinkResult::kOk) {
        why = QStringLiteral("the virtual unit did not answer");
        return false;
    }
    QuietReports reports;
    bool ended = false;
    bool downloaded = false;
    QByteArray image;
    {
        TCommThread thread(link, reports);
        QEventLoop loop;
        QObject::connect(&thread, &TCommThread::downloadEnded, [&](int) {
            RawImage taken = thread.TakeDownloadedImage();
            downloaded = taken.Complete();
            image = QByteArray(
                reinterpret_cast<const char*>(taken.rawImage.data()),
                static_cast<qsizetype>(std::min<std::size_t>(taken.rawImage.size(), taken.rawImageReceived)));
        });
        QObject::connect(&thread, &TCommThread::ended, [&] {
            ended = true;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        switch (path) {
            case Path::FullDownload:
                thread.RequestDownload();
                break;
            case Path::AbortedDownload:
                thread.RequestDownload();
                // A download not yet begun is withdrawn rather than aborted; the thread then stays
                // connected until it is stopped.
                QTimer::singleShot(30, &thread, [&] {
                    if (thread.AbortDownload()) thread.RequestStop();
                });
                break;
            case Path::StopWithoutDownload:
                QTimer::singleShot(50, &thread, [&] { thread.RequestStop(); });
                break;
            case Path::DestroyedRunning:
                QTimer::singleShot(20, &loop, [&] {
                    ended = true;  // the destructor below stops and waits for the worker
                    loop.quit();
                });
                break;
        }
        thread.start(QThread::HighPriority);
        loop.exec();
    }
    link.CloseLink();
    if (!ended) {
        why = QStringLiteral("the thread did not end within 60 s");
        return false;
    }
    if (path == Path::FullDownload && downloaded && expected.isEmpty()) expected = image;
    if (path == Path::FullDownload && (!downloaded || image != expected)) {
        why = QStringLiteral("the download differs from the unit's memory (%1 of %2 bytes)")
                  .arg(image.size())
                  .arg(expected.size());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool leaksOnly = args.removeAll(QStringLiteral("--leaks-only")) > 0;
    const int cycles = !args.isEmpty() ? std::max(20, args[0].toInt()) : 1000;
    sim::UnitOptions options;
    options.memorySizeCode = 1;
    sim::PtyUnit unit(options);
    QString port = args.value(1);
    QByteArray expected;
    if (port.isEmpty()) {
        if (const Status started = unit.Start(); !started.ok()) {
            std::fprintf(stderr, "cannot start the virtual unit: %s\n", qPrintable(started.message()));
            return 2;
        }
        unit.LoadSampleStudies();
        expected = unit.ExpectedRawImage();
        port = unit.PortName();
    }

    QElapsedTimer timer;
    timer.start();
    long baselineKb = 0;
    int baselineFds = 0;
    int counts[4] = {};
    for (int i = 1; i <= cycles; ++i) {
        const Path path = static_cast<Path>(i % 4);
        QString why;
        if (!cycle(port, path, expected, why)) {
            std::printf("cycle %d (%s): %s\n", i, kPathNames[static_cast<int>(path)], qPrintable(why));
            return 1;
        }
        ++counts[static_cast<int>(path)];
        if (i == 20) {
            baselineKb = residentKb();
            baselineFds = openDescriptors();
        }
        if (i % 100 == 0)
            std::printf("cycle %d: %ld kB resident, %d descriptors open, %.1f s\n", i, residentKb(), openDescriptors(),
                        timer.elapsed() / 1000.0);
    }
    const long endKb = residentKb();
    const int endFds = openDescriptors();
    std::printf("%d cycles in %.1f s: %d full downloads, %d aborted, %d stopped, %d destroyed running\n", cycles,
                timer.elapsed() / 1000.0, counts[0], counts[1], counts[2], counts[3]);
    std::printf("resident memory: %ld kB after cycle 20, %ld kB at the end (%+ld kB)\n", baselineKb, endKb,
                endKb - baselineKb);
    std::printf("open descriptors: %d after cycle 20, %d at the end\n", baselineFds, endFds);
    // Allocator noise stays well under a megabyte; a leak of one page image per cycle would not.
    const bool grew = endFds > baselineFds || (!leaksOnly && endKb - baselineKb > 2048);
    if (grew) std::printf("resources grew\n");
    return grew ? 1 : 0;
}
