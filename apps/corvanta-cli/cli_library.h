#pragma once
// corvanta-cli's count library commands (cli_library.cpp).

#include "cli_common.h"
#include "cli_options.h"

#include "count_library.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace corvanta::cli {

// `library add|list|export|get|report|check|backup ... [--db URL]`: the count library named by
// --db, else by the setting [Library] Database, else the library file in the data folder. Exit 0,
// 1 (usage), 2 (a file or a study of a file that could not be added, a bad option or study ID),
// 4 (the library or its database cannot be opened, read or written: not there, damaged,
// read-only for an add). A file added with warnings is no failure: its studies are stored. An add
// says what it added (the result's summary) also when a file or study was not added.
CommandResult RunLibrary(const QStringList& args);

// Opens the library of --db, the setting or the default; only an add makes one (kCreate).
// Ok, or why not: a URL that cannot be read is a bad option, every library that cannot be opened
// the library failing (LibraryUnavailable), whatever the reason.
Status OpenLibrary(const Options& options, CountLibrary& library, LibraryOpenMode mode = LibraryOpenMode::kExisting);
// A study's (or a site's) ID: a whole number from 1.
std::optional<int64_t> StudyId(const QString& text);

// `library sites [--json]`, `library site set|merge ...`, `library assign STUDY_ID SITE_ID`
// (cli_library_sites.cpp).
Status RunSites(const QStringList& args);
Status RunSite(const QStringList& args);
Status RunAssign(const QStringList& args);

}  // namespace corvanta::cli
