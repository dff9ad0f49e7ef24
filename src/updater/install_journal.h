#pragma once
// Putting a set of new files into an install folder all at once, or not at all, in a way that
// survives the updater being killed at any moment.
//
// Every new file is first complete in the install folder under a temporary name (the caller
// downloads and checks it there). Then, with a journal file beside them:
//
//   1. The journal "dlUpdate.journal" is written (atomically: a temporary copy renamed into
//      place) in the state "swapping". It lists, for each file, its name, whether it keeps an
//      ".OLD" copy (archives do, raw files do not), whether a file of that name was installed,
//      the temporary name of the new content and the name the installed file waits under.
//   2. Each installed file is renamed to its waiting name, then the new content is renamed to
//      the file's name. Nothing is deleted, and every existing ".OLD" copy stays as it is.
//   3. The journal is rewritten in the state "committed": from here the update counts as done.
//   4. Each waiting file becomes its file's ".OLD" copy (replacing the one before, only now) or,
//      for a raw file, is deleted; then the journal is deleted.
//
// A failure in step 1 or 2 undoes step 2 in reverse order: each new file is removed or replaced
// by its waiting file, the journal goes to the state "rolledback", the temporary files and then
// the journal are deleted. A kill at any point leaves the journal behind, and the next run reads
// it first (RecoverInstallFolder): "swapping" is rolled back, "committed" is finished, and
// "rolledback" only needs its temporary files and the journal deleted. Every step of both ways is
// a rename or a delete that can be repeated, and each decides from the journal and from which
// temporary names still exist, so a kill during a recovery is recovered by the next one.
//
// Every temporary name begins with "dlUpdate", a name the updater keeps for itself: once no
// journal is left, whatever else begins with it in the install folder is a leftover of a killed
// run (a part-downloaded file) and is deleted.

#include "status.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvanta::updater {

// The beginning of every temporary file name the updater uses in the install folder; a
// description may not name a file that begins with it.
inline const QString kTemporaryPrefix = QStringLiteral("dlUpdate");
inline const QString kJournalName = QStringLiteral("dlUpdate.journal");
inline const QString kOldSuffix = QStringLiteral(".OLD");
// Held by whoever changes the folder (see install_lock.h); it and the helper files of the lock
// ("dlUpdate.lock.rmlock") are no leftovers.
inline const QString kLockName = QStringLiteral("dlUpdate.lock");

// Called before every change an install or a recovery makes to the folder, with a few words
// naming it. Tests stop the program there; empty: nothing is called.
using StepHook = std::function<void(const QString& step)>;

// One new file, complete in the install folder under a temporary name.
struct StagedFile {
    QString fileName;        // its name in the install folder
    bool keepOld = false;    // the installed file becomes fileName + ".OLD" (archives)
    QString staged;          // the temporary name of the new content
    QString waiting;         // the temporary name the installed file waits under
    bool hadTarget = false;  // a file of that name was installed (set by InstallStaged)
};

// A fresh temporary name for the file at `index` of one update, ending with `suffix`
// (".gz", ".new", ".bak"): unique to this run, so that it never meets a leftover.
QString TemporaryName(const QString& runToken, int index, const QString& suffix);
// A token that tells this run's temporary names apart from any other run's.
QString NewRunToken();

// `status` is ok when every file is in place (the .OLD copies may still be pending); otherwise
// its message says what failed, as the system names it: kRefused when an earlier update is not
// finished (nothing was touched), kIo when the journal or a file could not be written or moved.
struct [[nodiscard]] InstallResult {
    Status status;
    QString failedFile;    // the file the failure concerns, when there is one
    bool restored = true;  // after a failure: the folder is as before (else the journal
                           // stays and the next run finishes restoring it)
    QString warning;       // installed, but the clean-up could not finish (the next run will)
};

// Puts `files` (complete under their temporary names in `folder`, which ends with a separator)
// into place all at once, as described above. `updating` is called with each file's name just
// before it is swapped. On a failure every file is as before and the temporary files are gone.
InstallResult InstallStaged(const QString& folder, std::vector<StagedFile>& files,
                            const std::function<void(const QString& fileName)>& updating, const StepHook& hook = {});

// `status` fails with kIo when a rename or delete failed (the journal stays for the next try), or
// kInvalid when the journal cannot be read (nothing was touched); `kind` then says nothing.
struct [[nodiscard]] RecoveryResult {
    enum class Kind {
        Nothing,     // no journal was there
        RolledBack,  // an interrupted install was undone: the folder holds the earlier version
        Completed,   // an install that had been committed was finished
    };
    Status status;
    Kind kind = Kind::Nothing;
    QStringList filesRestored;  // RolledBack: the files that were put back
    int leftoversRemoved = 0;   // temporary files of earlier runs that were deleted
};

// Brings `folder` back to one consistent version after an install that was interrupted, then
// deletes every leftover temporary file. Does nothing (and removes nothing) when the journal
// cannot be read. Safe to call at any time no install is running; repeating it changes nothing.
RecoveryResult RecoverInstallFolder(const QString& folder, const StepHook& hook = {});

}  // namespace corvanta::updater
