#pragma once
// Adding study data files to the count library, as the Library window and `corvanta-cli library
// add` both do it.

#include <QStringList>

namespace corvanta {

// The files an add takes from what the user named: files as they are (the add names those that
// are no study data file), folders searched through, with their subfolders, for .cvd files
// (sorted within each folder's find). A path named twice is added once.
QStringList StudyFilesToAdd(const QStringList& paths);

}  // namespace corvanta
