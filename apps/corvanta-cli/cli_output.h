#pragma once
// corvanta-cli's exit codes and output: lines on standard output and standard error (UTF-8),
// failures and the usage text.

#include "status.h"

#include <QString>

#include <vector>

namespace corvanta::cli {

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;     // unknown command, missing or unknown option
constexpr int kExitBadInput = 2;  // bad input file or option value
constexpr int kExitNoUnit = 3;    // unit not found or not answering, or the operation did not finish
constexpr int kExitLibrary = 4;   // the library or its database cannot be opened, read or written

// The exit code of a command that ended with `status`, for every command: by what the failure is
// about (its subject), and for the library by its kind too.
int ExitCodeFor(const Status& status);

// The failures commands return, by what they are about.
// The command line's form (exit 1): `text` is followed by the usage text.
Status UsageFailure(const QString& text);
// An input file, folder or option value (exit 2).
Status BadInput(const QString& text, StatusCode code = StatusCode::kInvalid);
// The unit or its port (exit 3), also when what was asked of it did not finish.
Status UnitFailure(const QString& text, StatusCode code = StatusCode::kIo);
// The library's own answer (`status`, about what it was asked): a study ID it does not hold or a
// request it cannot take is the caller's input (exit 2), anything else the library failing (4).
Status LibraryFailure(const Status& status);
// The library or its database cannot be opened, read or written, whatever `status` says (exit 4).
Status LibraryUnavailable(const Status& status, StatusCode code = StatusCode::kCannotOpen);

// The usage text printed by --help and after a usage error.
QString UsageText();
// The usage of one command word ("unit", "download", "info", "export", "upgrade"), for
// "corvanta-cli COMMAND --help"; empty for a word that is no command.
QString CommandUsageText(const QString& command);

// With `on` (the command line holds --json), every failure also prints one JSON object
// {"error": TEXT} (and "file" when a file is named) on standard output, for scripts.
void SetJsonErrors(bool on);

// What a command printed while its thread's output was captured: the lines in order.
struct OutputCapture {
    struct Line {
        bool error = false;  // standard error
        QString text;
    };
    std::vector<Line> lines;
};
// From now on the calling thread's Out, Err and ReportFailure go into `into` (nullptr: printed
// again). Lets several files be worked on at once and their lines printed in order.
void CaptureOutput(OutputCapture* into);

// Output: text plus a line end, to standard output / standard error (UTF-8).
void Out(const QString& text);
void Err(const QString& text);
// Says the failure `status` (nothing when ok), the one way every failure reaches the user:
// "corvanta-cli: MESSAGE" on standard error (`prefixed` false: MESSAGE alone, a sentence of the
// window's own), the usage text after a failure of the command line's form, and with --json the
// object {"error": MESSAGE} ("file" too when it names a file) on standard output.
void ReportFailure(const Status& status, bool prefixed = true);

}  // namespace corvanta::cli
