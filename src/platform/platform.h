#pragma once
// Every call of the operating system the programs make, behind one small set of functions: the
// POSIX side is platform_posix.cpp, the Windows side platform_windows.cpp, one of them chosen at
// build time. Nothing else includes a system header, so a port to another system touches this
// folder only. Plain types at the interface (paths and texts as UTF-8 or the file system's bytes,
// see platform_qt.h), so that the Windows side builds and is checked without Qt.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::platform {

// What a call that can fail reports: ok, or what failed with the system's reason.
struct Outcome {
    enum class Kind {
        kOk,
        kFailed,       // the system said no; `message` names the step and the system's reason
        kUnavailable,  // this system has no such thing (a pseudo-terminal on Windows)
    };
    Kind kind = Kind::kOk;
    std::string message;  // empty when ok

    bool ok() const { return kind == Kind::kOk; }
    static Outcome Ok() { return {}; }
};

// ---- Files. A path is UTF-8 on Windows and the file system's own bytes elsewhere. ----

// Which file a path leads to once links are followed: device and inode, or on Windows the volume
// serial number and the file index. Two paths name one file when their identities are equal.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Nothing when the path leads to no file (or its identity cannot be read).
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Writes what the system holds of the open file `fd` (a C run-time descriptor, as
// QFileDevice::handle() gives it) through to the disk; false when the disk did not take it.
bool FlushToDisk(int fd);
// Makes the renames and removals in `folder` durable; a no-op where the system needs none
// (Windows renames write through).
void FlushFolder(const std::string& folder);
// Renames `from` to `to`, replacing whatever is at `to` in one step.
Outcome RenameOver(const std::string& from, const std::string& to);
// This user may change what is at `path` (a file or a folder); false on a read-only mount too.
bool MayWrite(const std::string& path);
// The name of the group that owns `path`, when it is not the administrators' group (a user can
// be put in it); empty otherwise and on Windows.
std::string OwnerGroupOf(const std::string& path);

// ---- The process ----

// The command line exactly as the program was given it (UTF-8), where the system keeps it whole
// (Windows); nothing where the arguments arrive split already.
std::optional<std::string> WholeCommandLine();

// ---- The console ----

enum class StandardStream { kInput, kOutput, kError };
// Whether the stream is a terminal (not a file or a pipe).
bool IsTerminal(StandardStream stream);

// How the user or the system asks a console program to stop.
enum class StopRequest {
    kInterrupt,  // Ctrl+C (SIGINT; Ctrl+C or Ctrl+Break on Windows)
    kTerminate,  // a polite kill (SIGTERM; log-off or shut-down on Windows)
    kHangUp,     // the terminal went away (SIGHUP; the console window closed on Windows)
};
// Runs in the context of a signal (on Windows, a thread of the system's): it may only touch
// atomics. Returns true when the request was taken, false to let it do what it does by default
// (end the process).
using StopHandler = bool (*)(StopRequest request);

// While it lives, every stop request calls `handler`; the handling found before comes back when
// it goes. One at a time.
class StopHandlerScope {
public:
    explicit StopHandlerScope(StopHandler handler);
    ~StopHandlerScope();
    StopHandlerScope(const StopHandlerScope&) = delete;
    StopHandlerScope& operator=(const StopHandlerScope&) = delete;
};

// For a program whose main thread does nothing but wait to be stopped: interrupt and terminate
// requests are held from construction on (make it before any thread starts, so that none of
// them takes one) until Wait() takes the next. A hang-up keeps its default action.
class StopRequestWait {
public:
    StopRequestWait();
    ~StopRequestWait();  // NOLINT(performance-trivially-destructible): the Windows side has work to do here
    StopRequestWait(const StopRequestWait&) = delete;
    StopRequestWait& operator=(const StopRequestWait&) = delete;
    StopRequest Wait();
};

// ---- The user ----

// A name for this user when the environment names none: "uid" and the user number on POSIX,
// the account name on Windows.
std::string UserFallbackName();
// What sets this login session apart from the user's other sessions at the same time, for names
// that would otherwise be shared between them: empty on POSIX (a user's local sockets are the
// user's own), "-s" and the session number on Windows (named pipes are seen by every session).
std::string SessionSuffix();

// ---- Pseudo-terminals (the virtual unit) ----

// A descriptor on POSIX; a pseudo-terminal does not exist on Windows, where none is ever open.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

struct PtyPair {
    Handle master = kNoHandle;  // the unit's end, non-blocking
    Handle slave = kNoHandle;   // kept open so that the line stays up between the PC's opens
    std::string slaveName;      // the path the PC opens ("/dev/pts/7")
};
// Opens a pseudo-terminal pair in raw mode (no echo, no line editing) at 115,200 baud; both ends
// are closed on exec. kUnavailable on Windows.
Outcome OpenRawPty(PtyPair* pair);
// A pipe whose write end wakes a WaitForLine on its read end; both non-blocking, closed on exec.
Outcome OpenWakePipe(Handle* readEnd, Handle* writeEnd);
// Writes one byte into a wake pipe.
void Wake(Handle writeEnd);
// Closes `*handle` if open and marks it closed.
void Close(Handle* handle);

enum class LineEvent {
    kReadable,     // `line` has bytes, or its other end closed or failed
    kWoken,        // the wake pipe has a byte
    kNothing,      // the time ran out, or `line` can take bytes again
    kInterrupted,  // a signal came
    kFailed,
};
// Waits up to `timeout` for `line` to become readable (or writable, when `orWritable`) or for a
// byte on `wake`; a wake-up comes first. Times are kept to the microsecond.
LineEvent WaitForLine(Handle line, bool orWritable, Handle wake, std::chrono::nanoseconds timeout);

struct Transfer {
    enum class Error { kNone, kWouldBlock, kInterrupted, kOther };
    long long bytes = 0;  // moved; 0 on an error or, for a read, at the end
    Error error = Error::kNone;
};
Transfer ReadSome(Handle handle, char* buffer, std::size_t size);
Transfer WriteSome(Handle handle, const char* data, std::size_t size);

// Lets this thread's timed waits end to the microsecond (Linux's timer slack); a no-op elsewhere.
void UseFineTimerSlack();

// ---- Serial ports ----

// Asks the driver of the open port (QSerialPort::handle(): a descriptor, or a HANDLE on Windows)
// to pass on received bytes at once rather than after its latency timer. A hint: not every driver
// has it (Windows keeps it in the driver's own settings).
void RequestLowLatency(std::intptr_t portHandle);
// What opening a serial device by its path says of it, asked of the device itself (QSerialPort
// reports a port held by another program as a permission error too). POSIX only: Windows reports
// kUnknown, and its callers go by QSerialPort's own error there.
enum class DeviceProbe { kOpens, kPermissionDenied, kAbsent, kInUse, kOther, kUnknown };
DeviceProbe ProbeDevice(const std::string& path);

// A terminal's settings as found, to be put back when the program lets go of it (POSIX; empty
// elsewhere). Opaque: only ApplyTerminalSettings reads it.
struct TerminalSettings {
    std::vector<unsigned char> state;
    bool empty() const { return state.empty(); }
};
// The settings of the terminal at `path`, read without taking it over; empty when it cannot be read.
TerminalSettings ReadTerminalSettings(const std::string& path);
// Puts `settings` back on the open port; false when the system refused (or `settings` is empty).
bool ApplyTerminalSettings(std::intptr_t portHandle, const TerminalSettings& settings);
// The bytes written to the open port that the driver has not sent yet; nothing when the driver
// cannot say (Windows: a write ends when they are sent).
std::optional<int> UnsentOutputBytes(std::intptr_t portHandle);
// Drops what the driver has not sent yet.
void DiscardUnsentOutput(std::intptr_t portHandle);

// Every port name the alternate scan tries: COM1 to COM256 on Windows; /dev/ttyS0-31,
// /dev/ttyUSB0-255 and /dev/ttyACM0-255 elsewhere.
std::vector<std::string> AlternatePortNames();

// ---- The file association in the Windows registry ----

// What Windows is told of a file type (HKEY_CURRENT_USER\Software\Classes): the extension leads
// to `progId`, which has a description, an icon and an "open" verb that runs `openCommand`.
// Texts are UTF-8.
struct FileTypeRegistration {
    std::string extension;    // ".cvd"
    std::string progId;       // "Corvanta.StudyData"
    std::string description;  // shown by the Explorer as the type's name
    std::string iconPath;     // "C:\...\corvanta.exe,0"
    std::string openCommand;  // "\"C:\...\corvanta.exe\" \"%1\""
};
// Writes the registration for this user; kUnavailable elsewhere (the desktop's own files are
// written by the configuration library).
Outcome RegisterFileType(const FileTypeRegistration& registration);
// Removes the type's keys written by RegisterFileType; the extension's key only while it still
// leads to `progId`, so that another program's association stays. Missing keys are no error.
Outcome UnregisterFileType(const std::string& extension, const std::string& progId);

// ---- Memory ----

// Offers a large block to the kernel for huge pages (Linux); a hint, failure changes nothing.
void AdviseHugePages(void* block, std::size_t bytes);

}  // namespace corvanta::platform
