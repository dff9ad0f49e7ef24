#pragma once
// Shared pieces of corvanta-cli's commands: exit codes, option parsing, output, connecting to the
// unit, progress on standard error and the Ctrl-C flag.

#include "comm_reports.h"
#include "serial_link.h"
#include "unit_info.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

namespace corvanta::cli {

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;     // unknown command, missing or unknown option
constexpr int kExitBadInput = 2;  // bad input file or option value
constexpr int kExitNoUnit = 3;    // unit not found or not answering, or the operation did not finish

// A command: its arguments after the command word(s). Returns an exit code.
using Command = std::function<int(const QStringList& args)>;

// The commands of this tool (each defined in its own file).
int RunUnit(const QStringList& args);      // cli_unit.cpp
int RunDownload(const QStringList& args);  // cli_download.cpp
int RunUpgrade(const QStringList& args);   // cli_upgrade.cpp

// The usage text printed by --help and after a usage error.
QString UsageText();

// Output: text plus a line end, to standard output / standard error (UTF-8).
void Out(const QString& text);
void Err(const QString& text);
// Prints "corvanta-cli: <text>" to standard error and returns `code`.
int Fail(int code, const QString& text);
// Prints the usage error and the usage text to standard error and returns kExitUsage.
int UsageError(const QString& text);

// Options of one command. `valued` options take the next argument ("--port NAME" or
// "--port=NAME"); `flags` take none. Anything not starting with "--" is positional; "--" ends the
// options.
struct Options {
    QMap<QString, QString> values;
    QStringList flags;
    QStringList positional;
    bool Has(const QString& name) const { return values.contains(name) || flags.contains(name); }
    QString Value(const QString& name) const { return values.value(name); }
};
// False with `error` set for an unknown option or a valued option without its value.
bool ParseOptions(const QStringList& args, const QStringList& valued, const QStringList& flags,
                  Options& options, QString& error);

// Windows-1252, the unit's text encoding. Decoding maps every byte; encoding fails (returns false)
// for characters the code page does not have.
QString FromWindows1252(const QByteArray& bytes);
bool ToWindows1252(const QString& text, QByteArray& out);

// The unit as a command sees it after connecting.
struct ConnectedUnit {
    UnitInfo info;
    UnitHealth health;
    uint8_t timeoutMinutes = 4;
};

// Opens `port`, wakes and probes the unit, and reads its status, EEPROM and timeout (each with
// the thread's attempts). kExitOk, or an error message and kExitNoUnit.
int Connect(SerialLink& link, const QString& port, ConnectedUnit& unit);
// Reads status, EEPROM and timeout again on an open link (3 attempts each). False when the unit
// does not answer.
bool ReadUnit(SerialLink& link, ConnectedUnit& unit);

// Set by SIGINT while a handler is installed (InterruptGuard).
std::atomic<bool>& Interrupted();
// While alive, Ctrl-C (SIGINT) sets Interrupted() and, when given, `extra` instead of ending the
// program; a second Ctrl-C ends it at once.
class InterruptGuard {
public:
    explicit InterruptGuard(std::atomic<bool>* extra = nullptr);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Progress of a download or upgrade on standard error: on a terminal one line rewritten in
// place, otherwise the texts that matter (every 50th block line, titles, results).
class StderrReports : public CommReports {
public:
    StderrReports();
    ~StderrReports() override;
    void PostStatus(const QString& text) override;
    void RefreshUnitPanel(const UnitSnapshot&) override {}
    void ShowDownloadStatus(const QString& text) override;
    void ShowDownloadTitle(const QString& text) override;
    void ShowDownloadBlocks(const QString& text) override;
    void StepDownloadProgress() override;
    void ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) override;
    void ShowUpgradeStatus(const QString& text) override;
    void ShowUpgradeProgress(int blocksWritten, int bytesWritten) override;

private:
    void line(const QString& text);     // a line that stays
    void transient(const QString& text);  // a line that the next one replaces (terminal only)
    bool tty_;
    bool pending_ = false;  // a transient line is on screen
    int blocksTotal_ = 0;
    int bytesTotal_ = 0;
    int lineCount_ = 0;
};

// Texts for the unit's values.
QString ModelText(const UnitInfo& info);        // trimmed, "-18" for 18 buttons
QString TimeoutText(int minutes);               // "15 Minutes", "No Timeout", "1 Hour", "2 Hours"
QString UnitClockText(const UnitInfo& info);    // "2024-05-14 09:30", or "not set"
QString StartTimeText(const UnitInfo& info);    // "2024-05-14 07:00:00" (+ " (invalid)")
bool StartTimeValid(const UnitInfo& info);
int MemoryUsePercent(const UnitInfo& info);     // rounded up

}  // namespace corvanta::cli
