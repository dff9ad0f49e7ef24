#pragma once
// corvanta-cli's count library commands (cli_library.cpp).

#include "cli_common.h"

#include <QStringList>

namespace corvanta::cli {

// `library add|list|export|get|report|check|backup ... [--db URL]`: the count library named by
// --db, else by the setting [Library] Database, else the library file in the data folder. Exit 0,
// 1 (usage), 2 (a file or a study of a file that could not be added, a bad option or study ID),
// 4 (the library or its database cannot be opened, read or written: not there, damaged,
// read-only for an add). A file added with warnings is no failure: its studies are stored. An add
// says what it added (the result's summary) also when a file or study was not added.
CommandResult RunLibrary(const QStringList& args);

}  // namespace corvanta::cli
