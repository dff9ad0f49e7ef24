#pragma once
// The check every save makes before it writes a file through QSaveFile.

#include <QString>

namespace corvanta {

// Why a save must not replace `path`: a pipe, socket or device node there would be swapped for a
// regular file when the saved copy is renamed over it. Empty when nothing is at `path`, or a
// regular file (or a link to one), or a folder (which the save refuses on its own).
QString SaveTargetProblem(const QString& path);

}  // namespace corvanta
