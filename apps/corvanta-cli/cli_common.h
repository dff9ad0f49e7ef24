#pragma once
// What every corvanta-cli command uses: exit codes and output, options, the connection to the
// unit, progress and Ctrl-C; and the command table's entries.

#include "cli_connection.h"
#include "cli_options.h"
#include "cli_output.h"
#include "cli_progress.h"

#include <QStringList>

#include <functional>
#include <utility>

namespace corvanta::cli {

// What a command gives back to the one place that ends it (main.cpp), which says its failure and
// turns its status into the exit code (ExitCodeFor).
struct CommandResult {
    CommandResult(Status s = Status::Ok()) : status(std::move(s)) {}  // NOLINT(google-explicit-constructor)
    Status status;
    // A command that works through many parts (an add's files) says what it did on standard output,
    // also when some parts failed: each failed part was named as it came, so the status (a failure
    // when one did) sets the exit code without a line of its own.
    QString summary;
    // The failure is a sentence in the window's own words, said as it is (no "corvanta-cli: ").
    bool ownWords = false;
};

// `status`, a failure said in the window's own words.
inline CommandResult InOwnWords(Status status) {
    CommandResult result(std::move(status));
    result.ownWords = true;
    return result;
}

// A command: its arguments after the command word(s).
using Command = std::function<CommandResult(const QStringList& args)>;

// Says `result`'s summary and failure and returns its exit code.
int Finish(const CommandResult& result);

// The commands of this tool (each defined in its own file).
Status RunUnit(const QStringList& args);            // cli_unit.cpp
Status RunDownload(const QStringList& args);        // cli_download.cpp
CommandResult RunUpgrade(const QStringList& args);  // cli_upgrade.cpp

}  // namespace corvanta::cli
