#pragma once
// Adding many files to the count library: the files are read and decoded on worker threads, and
// one writer (the calling thread, which owns the connection) adds them in the order given, the
// files decoded by then in one transaction (CountLibrary::AddFiles).

#include "count_library.h"
#include "status.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvanta {

// What happened to one file.
struct FileAddReport {
    QString path;
    Status status;           // why it failed, when it did
    FileAddOutcome outcome;  // when status.ok()
    // When status.ok(): the file's warnings (LibraryFile::warnings), stored with its studies, and
    // the studies of it that were not added.
    QStringList warnings;
    std::vector<RefusedStudy> refused;
    // Whether the studies stored from the file carry warnings.
    bool HasWarnings() const { return status.ok() && (!warnings.isEmpty() || !refused.empty()); }
};

struct AddSummary {
    int added = 0;     // studies the library did not hold
    int updated = 0;   // re-labelled studies updated (earlier file kept)
    int replaced = 0;  // studies held from a damaged file replaced by a whole one (earlier file kept)
    int unchanged = 0;
    int failed = 0;           // files
    int withWarnings = 0;     // files added whose studies carry warnings
    int studiesNotAdded = 0;  // studies of added files that could not be kept (FileAddReport::refused)
    int filesDone = 0;        // files whose add went through
    // The add stopped at a connection that went away (kIo, why in words): `filesNotAdded` files
    // (the batch being written and every file after it) were not added and are not in `files`.
    Status stopped;
    int filesNotAdded = 0;
    // Of those, the files being committed as the connection went: they may be in the library.
    int filesInDoubt = 0;
    std::vector<FileAddReport> files;  // in the order given
};

// What a stopped add did and why it stopped, on one line: "added 130 studies from 65 files;
// 135 files not added: the server closed the connection".
QString StoppedAddText(const AddSummary& summary);

// Called on the writing thread after each file, with how many are done of how many.
using AddProgress = std::function<void(const FileAddReport& report, int done, int total)>;
// Asked on the writing thread before each batch of files; true stops the add (files not yet written are
// left out of the summary).
using AddCancelled = std::function<bool()>;

// Adds `paths` to the open `library`, decoding on `jobs` threads (at least 1). A file that
// cannot be read or decoded, or whose add fails, is reported and the others go on. A connection
// that goes away stops the add at once (AddSummary::stopped).
AddSummary AddFilesToLibrary(CountLibrary& library, const QStringList& paths, int jobs,
                             const AddProgress& progress = {}, const AddCancelled& cancelled = {});

}  // namespace corvanta
