// The Windows side of the platform layer (Win32; built only for Windows). Texts cross the
// interface as UTF-8 and are converted here to the wide strings Win32 takes.

#include "platform.h"

#include <atomic>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

namespace corvanta::platform {

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                              nullptr);
    return text;
}

// The system's text for `error` (GetLastError()), without the line break it ends with.
std::string SystemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : Utf8(text);
}

Outcome Failure(const std::string& what, DWORD error) {
    Outcome outcome;
    outcome.kind = Outcome::Kind::kFailed;
    outcome.message = what.empty() ? SystemMessage(error) : what + ": " + SystemMessage(error);
    return outcome;
}

Outcome Unavailable(const char* message) {
    Outcome outcome;
    outcome.kind = Outcome::Kind::kUnavailable;
    outcome.message = message;
    return outcome;
}

}  // namespace

// ---- Files ----

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    // No access rights are needed to read a file's identity; a folder opens only with backup
    // semantics.
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!read) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool FlushToDisk(int fd) {
    if (fd < 0) return false;
    const intptr_t handle = ::_get_osfhandle(fd);
    if (handle == -1) return false;
    // Only a file on a disk: on a pipe FlushFileBuffers waits until the reader has taken every
    // byte, which may be never, and nothing reaches a disk that way anyway.
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    return ::GetFileType(file) == FILE_TYPE_DISK && ::FlushFileBuffers(file) != 0;
}

void FlushFolder(const std::string&) {}

Outcome RenameOver(const std::string& from, const std::string& to) {
    if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Outcome::Ok();
    return Failure({}, ::GetLastError());
}

bool MayWrite(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // The read-only attribute of a folder means nothing to its files.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

std::string OwnerGroupOf(const std::string&) { return {}; }

// ---- The process ----

std::optional<std::string> WholeCommandLine() { return Utf8(::GetCommandLineW()); }

// ---- The console ----

bool IsTerminal(StandardStream stream) {
    const int fd = stream == StandardStream::kInput ? 0 : stream == StandardStream::kOutput ? 1 : 2;
    return ::_isatty(fd) != 0;
}

namespace {

std::atomic<StopHandler> gStopHandler{nullptr};
HANDLE gStopEvent = nullptr;
std::atomic<int> gWaitedRequest{0};

bool RequestOf(DWORD event, StopRequest* request) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            *request = StopRequest::kInterrupt;
            return true;
        case CTRL_CLOSE_EVENT:
            *request = StopRequest::kHangUp;
            return true;
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            *request = StopRequest::kTerminate;
            return true;
        default:
            return false;
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    StopRequest request;
    if (!RequestOf(event, &request)) return FALSE;
    const StopHandler handler = gStopHandler.load();
    // FALSE passes the event on; the last handler, the system's, ends the process.
    return handler && handler(request) ? TRUE : FALSE;
}

BOOL WINAPI OnConsoleEventForWait(DWORD event) {
    StopRequest request;
    if (!RequestOf(event, &request) || request == StopRequest::kHangUp) return FALSE;
    gWaitedRequest.store(static_cast<int>(request));
    ::SetEvent(gStopEvent);
    return TRUE;
}

}  // namespace

StopHandlerScope::StopHandlerScope(StopHandler handler) {
    gStopHandler.store(handler);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopHandlerScope::~StopHandlerScope() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    gStopHandler.store(nullptr);
}

StopRequestWait::StopRequestWait() {
    gStopEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEventForWait, TRUE);
}

StopRequestWait::~StopRequestWait() {
    ::SetConsoleCtrlHandler(OnConsoleEventForWait, FALSE);
    if (gStopEvent) ::CloseHandle(gStopEvent);
    gStopEvent = nullptr;
}

StopRequest StopRequestWait::Wait() {
    if (gStopEvent) ::WaitForSingleObject(gStopEvent, INFINITE);
    return static_cast<StopRequest>(gWaitedRequest.load());
}

// ---- The user ----

std::string UserFallbackName() {
    wchar_t name[257];
    DWORD size = sizeof name / sizeof name[0];
    if (!::GetUserNameW(name, &size) || size == 0) return {};
    return Utf8(std::wstring(name, size - 1));  // the size counts the terminating zero
}

std::string SessionSuffix() {
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return {};
    return "-s" + std::to_string(session);
}

// ---- Pseudo-terminals: Windows has none; the demonstration connects in-process instead. ----

namespace {
constexpr char kNoPty[] = "pseudo-terminals are not available on Windows";
}

Outcome OpenRawPty(PtyPair*) { return Unavailable(kNoPty); }
Outcome OpenWakePipe(Handle*, Handle*) { return Unavailable(kNoPty); }
void Wake(Handle) {}
void Close(Handle* handle) { *handle = kNoHandle; }
LineEvent WaitForLine(Handle, bool, Handle, std::chrono::nanoseconds) { return LineEvent::kFailed; }
Transfer ReadSome(Handle, char*, std::size_t) { return Transfer{0, Transfer::Error::kOther}; }
Transfer WriteSome(Handle, const char*, std::size_t) { return Transfer{0, Transfer::Error::kOther}; }
void UseFineTimerSlack() {}

// ---- Serial ports ----

void RequestLowLatency(std::intptr_t) {}

DeviceProbe ProbeDevice(const std::string&) { return DeviceProbe::kUnknown; }
TerminalSettings ReadTerminalSettings(const std::string&) { return {}; }
bool ApplyTerminalSettings(std::intptr_t, const TerminalSettings&) { return false; }
std::optional<int> UnsentOutputBytes(std::intptr_t) { return std::nullopt; }
void DiscardUnsentOutput(std::intptr_t portHandle) {
    ::PurgeComm(reinterpret_cast<HANDLE>(portHandle), PURGE_TXABORT | PURGE_TXCLEAR);
}

std::vector<std::string> AlternatePortNames() {
    std::vector<std::string> ports;
    for (int n = 1; n <= 256; ++n) ports.push_back("COM" + std::to_string(n));
    return ports;
}

// ---- The file association ----

namespace {

const std::wstring kClasses = L"Software\\Classes\\";

// Sets the default value (`name` empty) or the value `name` of `key` under the user's classes.
Outcome SetText(const std::wstring& key, const wchar_t* name, const std::string& value) {
    HKEY handle = nullptr;
    LONG result = ::RegCreateKeyExW(HKEY_CURRENT_USER, (kClasses + key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (result != ERROR_SUCCESS) return Failure("cannot create HKEY_CURRENT_USER\\" + Utf8(kClasses + key), result);
    const std::wstring wide = Wide(value);
    result = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                              static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
    if (result != ERROR_SUCCESS) return Failure("cannot write HKEY_CURRENT_USER\\" + Utf8(kClasses + key), result);
    return Outcome::Ok();
}

// The default value of `key` under the user's classes; empty when there is none.
std::wstring DefaultText(const std::wstring& key) {
    wchar_t value[512];
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, (kClasses + key).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return {};
    return value;
}

Outcome DeleteTree(const std::wstring& key) {
    const LONG result = ::RegDeleteTreeW(HKEY_CURRENT_USER, (kClasses + key).c_str());
    if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) return Outcome::Ok();
    return Failure("cannot remove HKEY_CURRENT_USER\\" + Utf8(kClasses + key), result);
}

}  // namespace

Outcome RegisterFileType(const FileTypeRegistration& registration) {
    const std::wstring progId = Wide(registration.progId);
    const Outcome steps[] = {
        SetText(progId, nullptr, registration.description),
        SetText(progId + L"\\DefaultIcon", nullptr, registration.iconPath),
        SetText(progId + L"\\shell\\open\\command", nullptr, registration.openCommand),
        SetText(Wide(registration.extension), nullptr, registration.progId),
    };
    for (const Outcome& step : steps)
        if (!step.ok()) return step;
    // The Explorer reads the classes again only when told.
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return Outcome::Ok();
}

Outcome UnregisterFileType(const std::string& extension, const std::string& progId) {
    const std::wstring wideExtension = Wide(extension);
    const std::wstring wideProgId = Wide(progId);
    if (DefaultText(wideExtension) == wideProgId)
        if (Outcome removed = DeleteTree(wideExtension); !removed.ok()) return removed;
    if (Outcome removed = DeleteTree(wideProgId); !removed.ok()) return removed;
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return Outcome::Ok();
}

// ---- Memory ----

void AdviseHugePages(void*, std::size_t) {}

}  // namespace corvanta::platform
