// Downloads the sample studies from a paced virtual unit through its pseudo-terminal with plain
// POSIX calls and prints how close the transfer comes to the line: the raw line rate (11,520
// bytes/s) and the stop-and-wait limit of the page protocol (request, USB latency, reply).
//   sim_pacing_bench [latency-ms]

#include "pty_unit.h"
#include "status.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray Exchange(int fd, const QByteArray& command, const QByteArray& argument, int size) {
    ::tcflush(fd, TCIOFLUSH);
    if (::write(fd, command.constData(), size_t(command.size())) != command.size()) return {};
    if (!argument.isEmpty() && ::write(fd, argument.constData(), size_t(argument.size())) != argument.size()) return {};
    QByteArray out;
    while (out.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) break;
        char buffer[2048];
        const ssize_t n = ::read(fd, buffer, size_t(size - out.size()));
        if (n <= 0) break;
        out.append(buffer, int(n));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    corvanta::sim::UnitOptions options;
    options.pace = true;
    options.latencyMs = argc > 1 ? std::atof(argv[1]) : 1.0;
    corvanta::sim::PtyUnit unit(options);
    unit.LoadSampleStudies();
    if (const corvanta::Status started = unit.Start(); !started.ok()) {
        std::fprintf(stderr, "cannot start the virtual unit: %s\n", started.message().toLocal8Bit().constData());
        return 1;
    }
    const int fd = ::open(unit.PortName().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);

    using Clock = std::chrono::steady_clock;
    const double byteSeconds = 10.0 / 115200.0;
    const double latency = options.latencyMs / 1000.0;

    auto t0 = Clock::now();
    const QByteArray status = Exchange(fd, ">S", {}, 85);
    const double statusSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (status.size() != 85) {
        std::fprintf(stderr, "no status reply\n");
        return 1;
    }
    const int pages = uint8_t(status[78]) | (uint8_t(status[79]) << 8);
    const int pageSize = unit.Unit().PageSize();

    int failed = 0;
    t0 = Clock::now();
    for (int i = 0; i < pages; ++i) {
        const QByteArray block = QByteArray(1, char(i & 0xFF)) + char(i >> 8);
        failed += Exchange(fd, ">R", block, pageSize + 2).size() != pageSize + 2;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(fd);
    unit.Stop();

    const double dataRate = pages * pageSize / seconds;
    const double stopAndWait = pageSize / ((4 + pageSize + 2) * byteSeconds + latency);
    std::printf("status round trip   %.2f ms (line: %.2f ms)\n", statusSeconds * 1e3,
                ((2 + 85) * byteSeconds + latency) * 1e3);
    std::printf("pages               %d of %d bytes, %d failed, latency %.1f ms\n", pages, pageSize, failed,
                options.latencyMs);
    std::printf("download            %.3f s, %.0f data bytes/s\n", seconds, dataRate);
    std::printf("of the line rate    %.1f %% of 11520 bytes/s\n", 100.0 * dataRate / 11520.0);
    std::printf("of stop-and-wait    %.1f %% of %.0f bytes/s\n", 100.0 * dataRate / stopAndWait, stopAndWait);
    return failed == 0 ? 0 : 1;
}
