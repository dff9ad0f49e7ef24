#pragma once
// Who may change an install folder. An update run holds the lock file "dlUpdate.lock" in the
// folder from its first step to its last (downloads included: their temporary files look like a
// killed run's leftovers). A program that recovers the folder at its start takes the same lock,
// so it never rolls back a journal that a running updater is still writing. A lock left by a
// process that no longer runs is taken over.

#include "install_journal.h"

#include <QLockFile>
#include <QString>

namespace corvanta::updater {

// How long a program at its start waits for an update run to let go of the folder.
constexpr int kStartLockWaitMs = 2000;

class InstallFolderLock {
public:
    // `folder` ends with a separator.
    explicit InstallFolderLock(const QString& folder);

    enum class Outcome {
        Taken,          // this process may change the folder until the lock goes
        HeldByAnother,  // a running process holds it: an update run is changing the folder
        CannotCreate,   // the folder does not take the lock file (it cannot be written)
    };
    // Tries for up to `waitMs` milliseconds.
    Outcome Take(int waitMs);

private:
    QLockFile lock_;
};

}  // namespace corvanta::updater
