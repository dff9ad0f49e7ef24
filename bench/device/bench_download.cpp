// Download and connect figures against the virtual unit paced like a real line (115,200 baud in
// both directions, 1 ms USB latency before each reply), through a pseudo-terminal and the real
// QSerialPort link.
//
// 1. Download of 200 full pages of 528 bytes (and the partial-page read): the time taken, and the
//    share of the line limit reached. The limit is the time the bytes that must cross the line
//    (each ">R" request of 4 bytes and its reply of 530) need at 11,520 bytes/s; target >= 95%.
// 2. Scan start to connected for a unit on the first port tried: the scan (open, configure, wake
//    pulse of 1,502 characters = 130 ms on the line, probe, thread start), and on until the thread
//    has read the unit and reports "Unit connected."; target <= 0.5 s.
// Figures are printed, not asserted.

#include "comm_thread.h"
#include "download.h"
#include "port_discovery.h"
#include "pty_unit.h"
#include "serial_link.h"
#include "status.h"
#include "unit_commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace corvanta;

namespace {

constexpr double kLineBytesPerSecond = 11520.0;
constexpr int kPages = 200;
constexpr int kPageSize = 528;
constexpr int kRuns = 3;

class QuietReports : public CommReports {
public:
    void PostStatus(const QString& text) override { last = text; }
    void RefreshUnitPanel(const UnitSnapshot&) override {}
    QString last;
};

sim::UnitOptions PacedUnit() {
    sim::UnitOptions options;
    options.pace = true;
    options.latencyMs = 1;
    options.memorySizeCode = 4;
    return options;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool download(std::vector<double>& seconds, double& lineSeconds) {
    sim::PtyUnit unit(PacedUnit());
    if (const Status started = unit.Start(); !started.ok()) {
        std::fprintf(stderr, "cannot start the virtual unit: %s\n", qPrintable(started.message()));
        return false;
    }
    QByteArray data(kPages * kPageSize, '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = char((i * 31 + i / 528) & 0x7F);
    unit.Unit().SetRecordedBytes(data);

    SerialLink link;
    if (link.OpenLink(unit.PortName()) != OpenLinkResult::kOk) {
        std::fprintf(stderr, "the virtual unit does not answer\n");
        return false;
    }
    const StatusOr<UnitInfoRead> read = ReadUnitInfo(link);
    if (!read.ok()) {
        std::fprintf(stderr, "the virtual unit was not read: %s\n", qPrintable(read.message()));
        return false;
    }
    const UnitInfo& info = read->info;
    if (info.fullPages != kPages) {
        std::fprintf(stderr, "unexpected unit status (%d pages)\n", info.fullPages);
        return false;
    }
    const int blocks = info.fullPages + 1;  // and the page being filled
    lineSeconds = blocks * (4.0 + kPageSize + 2.0) / kLineBytesPerSecond;
    for (int run = 0; run < kRuns; ++run) {
        RawImage image;
        const std::atomic<bool> neverAbort{false};
        QuietReports reports;
        QElapsedTimer timer;
        timer.start();
        const DownloadResult result = DownloadData(link, info, nullptr, image, neverAbort, reports);
        const double s = timer.nsecsElapsed() / 1e9;
        if (result != DownloadResult::kOk || !image.Complete() ||
            QByteArray(reinterpret_cast<const char*>(image.rawImage.data()), qsizetype(image.rawImage.size())) !=
                data) {
            std::fprintf(stderr, "download %d incomplete or wrong\n", run + 1);
            return false;
        }
        seconds.push_back(s);
    }
    return true;
}

bool connect(std::vector<double>& scanSeconds, std::vector<double>& connectedSeconds) {
    for (int run = 0; run < kRuns; ++run) {
        sim::PtyUnit unit(PacedUnit());
        if (!unit.Start().ok()) return false;
        SerialLink link;
        QuietReports reports;
        std::unique_ptr<TCommThread> thread;
        PortScanner::Hooks hooks;
        hooks.openLink = [&](const QString& name) { return link.OpenLink(name); };
        hooks.startThread = [&] {
            thread = std::make_unique<TCommThread>(link, reports);
            thread->start(QThread::HighPriority);
            return thread->isRunning() || thread->isFinished();
        };
        hooks.showPort = [](const QString&) {};
        hooks.showStatus = [](const QString&) {};
        hooks.rememberPort = [](const QString&) {};
        PortScanner scanner(hooks);
        QElapsedTimer timer;
        timer.start();
        // The window tries the ports on a thread of its own; the time is the same here.
        bool found = false;
        if (scanner.BeginScan())
            found =
                scanner.FinishScan(PortScanner::FindUnit(scanner.Order({unit.PortName()}, QString()), hooks.openLink))
                    .ok();
        const double scanned = timer.nsecsElapsed() / 1e9;
        if (!found) {
            std::fprintf(stderr, "scan found no unit\n");
            return false;
        }
        while (reports.last != QLatin1String(kConnectedText) && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double connected = timer.nsecsElapsed() / 1e9;
        if (reports.last != QLatin1String(kConnectedText)) {
            std::fprintf(stderr, "the thread did not connect\n");
            return false;
        }
        thread->RequestStop();
        while (!thread->Ended()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        thread.reset();
        link.CloseLink();
        scanSeconds.push_back(scanned);
        connectedSeconds.push_back(connected);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    std::vector<double> seconds;
    double lineSeconds = 0;
    if (!download(seconds, lineSeconds)) return 1;
    const double best = *std::min_element(seconds.begin(), seconds.end());
    const double med = median(seconds);
    std::printf("download of %d pages of %d bytes at 115,200 baud, 1 ms latency (%d runs)\n", kPages, kPageSize, kRuns);
    std::printf("  line limit            %8.3f s  (%d blocks x 534 bytes at 11,520 B/s)\n", lineSeconds, kPages + 1);
    std::printf("  measured, median     %8.3f s  -> %5.1f%% of the line limit\n", med, 100.0 * lineSeconds / med);
    std::printf("  measured, best       %8.3f s  -> %5.1f%% of the line limit (target >= 95%%)\n", best,
                100.0 * lineSeconds / best);

    std::vector<double> scan, connected;
    if (!connect(scan, connected)) return 1;
    std::printf("scan start to connected, unit on the first port (%d runs)\n", kRuns);
    std::printf("  unit found, thread started   median %6.3f s, best %6.3f s\n", median(scan),
                *std::min_element(scan.begin(), scan.end()));
    std::printf("  \"Unit connected.\" reported   median %6.3f s, best %6.3f s (target <= 0.5 s)\n", median(connected),
                *std::min_element(connected.begin(), connected.end()));
    return 0;
}
