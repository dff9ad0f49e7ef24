#pragma once
// The update checks made at start, before any window exists. Each returns true when it has
// started the updater, in which case Corvanta ends at once.
//
// Neither starts anything yet: the update launch (the updater program, its description and the
// weekly rule) is not part of the program so far, so both report that no update is due.

#include <QString>

namespace corvanta {

// Replaces the updater program by a newer copy shipped with this version, when there is one.
bool UpdateTheUpdater();

// Once a week (AutoUpdate, LastChecked) starts the updater to look for a newer version.
bool WeeklyUpdateCheck(const QString& programVersion);

}  // namespace corvanta
