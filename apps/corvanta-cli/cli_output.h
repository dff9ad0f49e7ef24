#pragma once
// corvanta-cli's exit codes and output: lines on standard output and standard error (UTF-8),
// failures and the usage text.

#include <QString>

namespace corvanta::cli {

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;     // unknown command, missing or unknown option
constexpr int kExitBadInput = 2;  // bad input file or option value
constexpr int kExitNoUnit = 3;    // unit not found or not answering, or the operation did not finish

// The usage text printed by --help and after a usage error.
QString UsageText();

// Output: text plus a line end, to standard output / standard error (UTF-8).
void Out(const QString& text);
void Err(const QString& text);
// Prints "corvanta-cli: <text>" to standard error and returns `code`.
int Fail(int code, const QString& text);
// Prints the usage error and the usage text to standard error and returns kExitUsage.
int UsageError(const QString& text);

}  // namespace corvanta::cli
