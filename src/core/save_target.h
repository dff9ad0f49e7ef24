#pragma once
// The checks every save makes before it writes a file through QSaveFile, and the write itself.

#include "status.h"

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace corvanta {

// Whether a save may replace `path`: a pipe, socket or device node there would be swapped for a
// regular file when the saved copy is renamed over it (kCannotOpen). Ok when nothing is at `path`,
// or a regular file (or a link to one), or a folder (which the save refuses on its own).
Status SaveTargetProblem(const QString& path);

// Everything a save to `path` can be told before anything is written, for a caller that must not
// begin work (a download) that it could not save: SaveTargetProblem, then a folder at `path`, a
// missing or unwritable folder to hold it, and an existing file that may not be replaced. Ok
// when the save can be tried, else kCannotOpen. Nothing is created.
Status SaveTargetProblemUpFront(const QString& path);

// Why the folder `path` (created when missing, with its parents) could not be had (kCannotOpen):
// ok when `path` is a writable folder or can be created as one, checked without creating anything.
Status FolderProblemUpFront(const QString& path);

// True when `a` and `b` name one existing file: the same device and inode (on Windows the same
// volume and file index) once symbolic links are followed, so a hard link or a link to the file
// counts as the file itself. False when either does not exist.
bool IsSameFile(const QString& a, const QString& b);

// Writes `bytes` into `file` (opened, not yet committed) and commits it. On failure the save is
// cancelled (an earlier file stays as it was) and the failure (kIo) carries the reason as the
// system names it ("No space left on device"), never lost to a short write.
Status WriteAndCommit(QSaveFile& file, const QByteArray& bytes);

}  // namespace corvanta
