// The POSIX side of the platform layer (Linux first: openpty, the timer slack and the serial
// driver's low-latency flag are Linux calls).

#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#endif

namespace corvanta::platform {

namespace {

// `what` and the reason errno gives.
Outcome Failure(const char* what) {
    Outcome outcome;
    outcome.kind = Outcome::Kind::kFailed;
    outcome.message = std::string(what) + ": " + std::strerror(errno);
    return outcome;
}

int Fd(Handle handle) { return static_cast<int>(handle); }

Transfer TransferOf(ssize_t n) {
    Transfer transfer;
    if (n >= 0) {
        transfer.bytes = n;
        return transfer;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        transfer.error = Transfer::Error::kWouldBlock;
    else if (errno == EINTR)
        transfer.error = Transfer::Error::kInterrupted;
    else
        transfer.error = Transfer::Error::kOther;
    return transfer;
}

}  // namespace

// ---- Files ----

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool FlushToDisk(int fd) { return fd >= 0 && ::fsync(fd) == 0; }

void FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

Outcome RenameOver(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return Outcome::Ok();
    Outcome outcome;
    outcome.kind = Outcome::Kind::kFailed;
    outcome.message = std::strerror(errno);
    return outcome;
}

bool MayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

std::string OwnerGroupOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_gid == 0) return {};
    const group* g = ::getgrgid(info.st_gid);
    return g && g->gr_name ? std::string(g->gr_name) : std::string();
}

// ---- The process ----

std::optional<std::string> WholeCommandLine() { return std::nullopt; }

// ---- The console ----

bool IsTerminal(StandardStream stream) {
    const int fd = stream == StandardStream::kInput    ? STDIN_FILENO
                   : stream == StandardStream::kOutput ? STDOUT_FILENO
                                                       : STDERR_FILENO;
    return ::isatty(fd) != 0;
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = static_cast<int>(sizeof kStopSignals / sizeof kStopSignals[0]);

std::atomic<StopHandler> gStopHandler{nullptr};
struct sigaction gPreviousActions[kStopSignalCount];

StopRequest RequestOf(int signalNumber) {
    switch (signalNumber) {
        case SIGTERM:
            return StopRequest::kTerminate;
        case SIGHUP:
            return StopRequest::kHangUp;
        default:
            return StopRequest::kInterrupt;
    }
}

extern "C" void OnStopSignal(int signalNumber) {
    const StopHandler handler = gStopHandler.load();
    if (handler && handler(RequestOf(signalNumber))) return;
    // Not taken: the signal's default action.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

sigset_t WaitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopHandlerScope::StopHandlerScope(StopHandler handler) {
    gStopHandler.store(handler);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kStopSignalCount; ++i) ::sigaction(kStopSignals[i], &action, &gPreviousActions[i]);
}

StopHandlerScope::~StopHandlerScope() {
    for (int i = 0; i < kStopSignalCount; ++i) ::sigaction(kStopSignals[i], &gPreviousActions[i], nullptr);
    gStopHandler.store(nullptr);
}

StopRequestWait::StopRequestWait() {
    const sigset_t set = WaitedSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopRequestWait::~StopRequestWait() = default;  // the signals stay held: the program is ending

StopRequest StopRequestWait::Wait() {
    const sigset_t set = WaitedSignals();
    int signalNumber = 0;
    while (::sigwait(&set, &signalNumber) != 0) {}
    return RequestOf(signalNumber);
}

// ---- The user ----

std::string UserFallbackName() { return "uid" + std::to_string(::getuid()); }

std::string SessionSuffix() { return {}; }

// ---- Pseudo-terminals ----

Outcome OpenRawPty(PtyPair* pair) {
    auto fail = [pair](const char* what) {
        Outcome outcome = Failure(what);
        Close(&pair->master);
        Close(&pair->slave);
        return outcome;
    };
    struct termios tio;
    std::memset(&tio, 0, sizeof tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    tio.c_cflag |= CREAD | CLOCAL;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, &tio, nullptr) != 0) return fail("openpty failed");
    pair->master = master;
    pair->slave = slave;
    char name[256];
    if (::ptsname_r(master, name, sizeof name) != 0) return fail("ptsname failed");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    if (::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0)
        return fail("cannot make the pseudo-terminal non-blocking");
    pair->slaveName = name;
    return Outcome::Ok();
}

Outcome OpenWakePipe(Handle* readEnd, Handle* writeEnd) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return Failure("pipe failed");
    *readEnd = ends[0];
    *writeEnd = ends[1];
    return Outcome::Ok();
}

void Wake(Handle writeEnd) {
    const char wake = 'x';
    [[maybe_unused]] const ssize_t n = ::write(Fd(writeEnd), &wake, 1);
}

void Close(Handle* handle) {
    if (*handle >= 0) ::close(Fd(*handle));
    *handle = kNoHandle;
}

LineEvent WaitForLine(Handle line, bool orWritable, Handle wake, std::chrono::nanoseconds timeout) {
    struct pollfd fds[2];
    fds[0] = {Fd(line), short(POLLIN | (orWritable ? POLLOUT : 0)), 0};
    fds[1] = {Fd(wake), POLLIN, 0};
    const long long ns = std::max<long long>(timeout.count(), 0);
    struct timespec ts;
    ts.tv_sec = time_t(ns / 1'000'000'000);
    ts.tv_nsec = long(ns % 1'000'000'000);
    const int ready = ::ppoll(fds, 2, &ts, nullptr);
    if (ready < 0) return errno == EINTR ? LineEvent::kInterrupted : LineEvent::kFailed;
    if (fds[1].revents & POLLIN) return LineEvent::kWoken;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return LineEvent::kReadable;
    return LineEvent::kNothing;
}

Transfer ReadSome(Handle handle, char* buffer, std::size_t size) {
    return TransferOf(::read(Fd(handle), buffer, size));
}

Transfer WriteSome(Handle handle, const char* data, std::size_t size) {
    return TransferOf(::write(Fd(handle), data, size));
}

void UseFineTimerSlack() {
#if defined(__linux__)
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
#endif
}

// ---- Serial ports ----

void RequestLowLatency(std::intptr_t portHandle) {
#if defined(__linux__)
    const int fd = static_cast<int>(portHandle);
    if (fd < 0) return;
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        (void)::ioctl(fd, TIOCSSERIAL, &serial);  // not every driver has it; that is fine
    }
#else
    (void)portHandle;
#endif
}

DeviceProbe ProbeDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return DeviceProbe::kOpens;
    }
    switch (errno) {
        case EACCES:
        case EPERM:
            return DeviceProbe::kPermissionDenied;
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return DeviceProbe::kAbsent;
        case EBUSY:
            return DeviceProbe::kInUse;
        default:
            return DeviceProbe::kOther;
    }
}

TerminalSettings ReadTerminalSettings(const std::string& path) {
    TerminalSettings settings;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return settings;
    struct termios tio {};
    if (::tcgetattr(fd, &tio) == 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&tio);
        settings.state.assign(bytes, bytes + sizeof tio);
    }
    ::close(fd);
    return settings;
}

bool ApplyTerminalSettings(std::intptr_t portHandle, const TerminalSettings& settings) {
    struct termios tio {};
    if (settings.state.size() != sizeof tio) return false;
    std::memcpy(&tio, settings.state.data(), sizeof tio);
    return ::tcsetattr(static_cast<int>(portHandle), TCSANOW, &tio) == 0;
}

std::optional<int> UnsentOutputBytes(std::intptr_t portHandle) {
#if defined(__linux__)
    int unsent = 0;
    if (::ioctl(static_cast<int>(portHandle), TIOCOUTQ, &unsent) == 0) return unsent;
#else
    (void)portHandle;
#endif
    return std::nullopt;
}

void DiscardUnsentOutput(std::intptr_t portHandle) { ::tcflush(static_cast<int>(portHandle), TCOFLUSH); }

std::vector<std::string> AlternatePortNames() {
    std::vector<std::string> ports;
    for (int n = 0; n <= 31; ++n) ports.push_back("/dev/ttyS" + std::to_string(n));
    for (int n = 0; n <= 255; ++n) ports.push_back("/dev/ttyUSB" + std::to_string(n));
    for (int n = 0; n <= 255; ++n) ports.push_back("/dev/ttyACM" + std::to_string(n));
    return ports;
}

// ---- The file association ----

namespace {
Outcome NoRegistry() {
    Outcome outcome;
    outcome.kind = Outcome::Kind::kUnavailable;
    outcome.message = "this system keeps file types in the desktop's files, not in a registry";
    return outcome;
}
}  // namespace

Outcome RegisterFileType(const FileTypeRegistration&) { return NoRegistry(); }

Outcome UnregisterFileType(const std::string&, const std::string&) { return NoRegistry(); }

// ---- Memory ----

void AdviseHugePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise(block, bytes, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace corvanta::platform
