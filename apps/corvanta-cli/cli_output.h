#pragma once
// corvanta-cli's exit codes and output: lines on standard output and standard error (UTF-8),
// failures and the usage text.

#include <QString>

#include <vector>

namespace corvanta::cli {

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;     // unknown command, missing or unknown option
constexpr int kExitBadInput = 2;  // bad input file or option value
constexpr int kExitNoUnit = 3;    // unit not found or not answering, or the operation did not finish
constexpr int kExitLibrary = 4;   // the library or its database cannot be opened, read or written

// The usage text printed by --help and after a usage error.
QString UsageText();
// The usage of one command word ("unit", "download", "info", "export", "upgrade"), for
// "corvanta-cli COMMAND --help"; empty for a word that is no command.
QString CommandUsageText(const QString& command);

// With `on` (the command line holds --json), every failure also prints one JSON object
// {"error": TEXT} (and "file" when a file is named) on standard output, for scripts.
void SetJsonErrors(bool on);

// What a command printed while its thread's output was captured: the lines in order, and the
// text of its failure (Fail, FailFile), which is kept instead of printed.
struct OutputCapture {
    struct Line {
        bool error = false;  // standard error
        QString text;
    };
    std::vector<Line> lines;
    QString failure;
};
// From now on the calling thread's Out, Err, Fail and FailFile go into `into` (nullptr: printed
// again). Lets several files be worked on at once and their lines printed in order.
void CaptureOutput(OutputCapture* into);

// Output: text plus a line end, to standard output / standard error (UTF-8).
void Out(const QString& text);
void Err(const QString& text);
// Prints "corvanta-cli: <text>" to standard error and returns `code`.
int Fail(int code, const QString& text);
// One line naming the file and the reason: "corvanta-cli: <path>: <reason>"; returns `code`.
int FailFile(int code, const QString& path, const QString& reason);
// Prints the usage error and the usage text to standard error and returns kExitUsage.
int UsageError(const QString& text);

}  // namespace corvanta::cli
