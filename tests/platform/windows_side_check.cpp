// The Windows side of the platform layer, run where it can be: built with the MinGW cross
// compiler and run under Wine by the suite (no test framework for Windows there, hence the small
// check macro). Every function of platform.h is called, so that linking finds one that a Win32
// macro renamed (windows.h turns ReplaceFile into ReplaceFileW). Exit code 0 when every check held.

#include "platform.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

namespace {

using namespace corvanta::platform;
namespace fs = std::filesystem;

int gFailures = 0;

#define CHECK(condition)                                                                 \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++gFailures;                                                                 \
        }                                                                                \
    } while (false)

std::wstring DefaultValue(const std::wstring& key) {
    wchar_t value[512];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"<none>";
    return value;
}

void CheckFiles(const fs::path& dir) {
    const fs::path file = dir / "file";
    std::ofstream(file) << "data";
    fs::create_hard_link(file, dir / "hard link");
    fs::copy_file(file, dir / "copy");
    const auto identity = IdentityOf(file.string());
    CHECK(identity.has_value());
    CHECK(IdentityOf((dir / "hard link").string()) == identity);
    CHECK(IdentityOf((dir / "copy").string()) != identity);
    CHECK(!IdentityOf((dir / "missing").string()).has_value());
    CHECK(IdentityOf(dir.string()).has_value());  // a folder opens too

    std::ofstream(dir / "new") << "fresh";
    CHECK(RenameOver((dir / "new").string(), file.string()).ok());
    std::ifstream in(file);
    CHECK(std::string(std::istreambuf_iterator<char>(in), {}) == "fresh");
    const Outcome missing = RenameOver((dir / "new").string(), file.string());
    CHECK(missing.kind == Outcome::Kind::kFailed && !missing.message.empty());

    FILE* stream = std::fopen((dir / "flushed").string().c_str(), "wb");
    CHECK(stream != nullptr);
    if (stream) {
        std::fputs("x", stream);
        std::fflush(stream);
        CHECK(FlushToDisk(_fileno(stream)));
        std::fclose(stream);
    }
    CHECK(!FlushToDisk(-1));
    CHECK(MayWrite(dir.string()));
    FlushFolder(dir.string());
}

void CheckFileType() {
    const std::wstring classes = L"Software\\Classes\\";
    FileTypeRegistration entry{".cvdtest", "Corvanta.PlatformCheck", "Corvanta study data",
                               "C:\\Program Files\\Corvanta\\corvanta.exe,0",
                               "\"C:\\Program Files\\Corvanta\\corvanta.exe\" \"%1\""};
    CHECK(RegisterFileType(entry).ok());
    CHECK(DefaultValue(classes + L".cvdtest") == L"Corvanta.PlatformCheck");
    CHECK(DefaultValue(classes + L"Corvanta.PlatformCheck") == L"Corvanta study data");
    CHECK(DefaultValue(classes + L"Corvanta.PlatformCheck\\DefaultIcon") ==
          L"C:\\Program Files\\Corvanta\\corvanta.exe,0");
    CHECK(DefaultValue(classes + L"Corvanta.PlatformCheck\\shell\\open\\command") ==
          L"\"C:\\Program Files\\Corvanta\\corvanta.exe\" \"%1\"");
    CHECK(UnregisterFileType(".cvdtest", "Corvanta.PlatformCheck").ok());
    CHECK(DefaultValue(classes + L".cvdtest") == L"<none>");
    CHECK(DefaultValue(classes + L"Corvanta.PlatformCheck") == L"<none>");
    CHECK(UnregisterFileType(".cvdtest", "Corvanta.PlatformCheck").ok());  // nothing left: no error

    // An extension another program took over stays with it.
    CHECK(RegisterFileType(entry).ok());
    entry.progId = "Other.Program";
    CHECK(RegisterFileType(entry).ok());
    CHECK(UnregisterFileType(".cvdtest", "Corvanta.PlatformCheck").ok());
    CHECK(DefaultValue(classes + L".cvdtest") == L"Other.Program");
    CHECK(UnregisterFileType(".cvdtest", "Other.Program").ok());
}

std::atomic<int> gStopCalls{0};
bool TakeStop(StopRequest request) {
    if (request == StopRequest::kInterrupt) gStopCalls.fetch_add(1);
    return true;
}

// Ctrl+C where the console can send one to this process (Wine without a console cannot).
void CheckStopRequests() {
    {
        StopHandlerScope scope(TakeStop);
        if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            for (int i = 0; i < 200 && gStopCalls.load() == 0; ++i) Sleep(10);  // handled on a thread of its own
            CHECK(gStopCalls.load() == 1);
        } else {
            std::printf("no console: Ctrl+C not sent\n");
        }
    }
    StopRequestWait wait;
    if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) CHECK(wait.Wait() == StopRequest::kInterrupt);
}

void CheckTheRest() {
    PtyPair pty;
    const Outcome opened = OpenRawPty(&pty);
    CHECK(opened.kind == Outcome::Kind::kUnavailable && !opened.message.empty());
    CHECK(pty.master == kNoHandle);
    Handle wakeRead = 7, wakeWrite = 8;
    CHECK(OpenWakePipe(&wakeRead, &wakeWrite).kind == Outcome::Kind::kUnavailable);
    Wake(wakeWrite);
    Close(&wakeRead);
    CHECK(wakeRead == kNoHandle);
    CHECK(WaitForLine(kNoHandle, false, kNoHandle, std::chrono::milliseconds(1)) == LineEvent::kFailed);
    char byte = 0;
    CHECK(ReadSome(kNoHandle, &byte, 1).error == Transfer::Error::kOther);
    CHECK(WriteSome(kNoHandle, &byte, 1).error == Transfer::Error::kOther);
    CHECK(ProbeDevice("COM1") == DeviceProbe::kUnknown);
    CHECK(ReadTerminalSettings("COM1").empty());
    CHECK(!ApplyTerminalSettings(0, TerminalSettings{}));
    CHECK(!UnsentOutputBytes(0).has_value());
    DiscardUnsentOutput(0);
    UseFineTimerSlack();
    RequestLowLatency(0);
    AdviseHugePages(&byte, 1);
    CHECK(OwnerGroupOf("C:\\") == "");
    std::printf("standard error is %sa terminal\n", IsTerminal(StandardStream::kError) ? "" : "not ");
    const std::vector<std::string> ports = AlternatePortNames();
    CHECK(ports.size() == 256 && ports.front() == "COM1" && ports.back() == "COM256");
    CHECK(!UserFallbackName().empty());
    CHECK(SessionSuffix().rfind("-s", 0) == 0);
    const auto whole = WholeCommandLine();
    CHECK(whole.has_value() && whole->find("windows_side_check") != std::string::npos);
}

}  // namespace

int main() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const fs::path dir = fs::path(temp) / ("platform-check-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    CheckFiles(dir);
    fs::remove_all(dir);
    CheckFileType();
    CheckTheRest();
    CheckStopRequests();
    std::printf("%s\n", gFailures == 0 ? "all checks held" : "some checks failed");
    return gFailures == 0 ? 0 : 1;
}
