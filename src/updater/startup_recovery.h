#pragma once
// The recovery every program of the install folder makes at its start, before it uses any file
// of the folder: an install that was interrupted (the updater killed, the power lost) is rolled
// back or completed with RecoverInstallFolder, the same code the updater runs first, so that no
// program runs from a folder holding two versions at once. It never touches a folder that a
// running update holds (see install_lock.h).

#include "install_journal.h"

#include <QString>

namespace corvanta::updater {

struct [[nodiscard]] StartupRecovery {
    enum class Outcome {
        Nothing,        // no interrupted install: the folder is as it was
        Recovered,      // an interrupted install was rolled back or completed
        UpdateRunning,  // an update run holds the folder now; nothing was touched
        Failed,         // the journal cannot be read, or a file could not be moved back
    };
    Outcome outcome = Outcome::Nothing;
    RecoveryResult recovery;  // what RecoverInstallFolder did, when it ran
    QString message;          // what to tell the user; empty for Nothing
};

// Recovers the folder of `programFile` (a program named `appName` in the message), waiting up
// to `lockWaitMs` for a running update to let go of it. Only a folder holding a journal, a
// temporary file or the lock of the updater is locked and recovered; any other is left as it is,
// unwritten (a read-only program folder stays untouched).
StartupRecovery RecoverBeforeStart(const QString& appName, const QString& programFile, int lockWaitMs,
                                   const StepHook& hook = {});

}  // namespace corvanta::updater
