#pragma once
// What every corvanta-cli command uses: exit codes and output, options, the connection to the
// unit, progress and Ctrl-C; and the command table's entries.

#include "cli_connection.h"
#include "cli_options.h"
#include "cli_output.h"
#include "cli_progress.h"

#include <QStringList>

#include <functional>

namespace corvanta::cli {

// A command: its arguments after the command word(s). Returns an exit code.
using Command = std::function<int(const QStringList& args)>;

// The commands of this tool (each defined in its own file).
int RunUnit(const QStringList& args);      // cli_unit.cpp
int RunDownload(const QStringList& args);  // cli_download.cpp
int RunUpgrade(const QStringList& args);   // cli_upgrade.cpp

}  // namespace corvanta::cli
