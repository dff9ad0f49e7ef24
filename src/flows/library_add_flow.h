#pragma once
// Adding study data files to the count library, as the Library window and `corvanta-cli library
// add` both do it: which files an add takes, and how its outcome is said.

#include "library_add.h"

#include <QString>
#include <QStringList>

namespace corvanta {

// The files an add takes from what the user named: files as they are (the add names those that
// are no study data file), folders searched through, with their subfolders, for .cvd files
// (sorted within each folder's find). A path named twice is added once.
QStringList StudyFilesToAdd(const QStringList& paths);

// Said when what the user named holds no study data file (StudyFilesToAdd found nothing).
QString NoStudyFileFoundText();

// The add's outcome on one line, the same in the window's status line (first letter capitalised)
// and at the end of `library add`: "added 1 study, 3 unchanged, 0 failed", with the files added
// with warnings, the studies not added and the updated or replaced studies when there are any.
// An add stopped by a connection that went away says what it did before and why (StoppedAddText).
QString AddSummaryLine(const AddSummary& summary);

// AddSummaryLine, then one line per failed file with its reason, then a line per study not added
// and per warning of a file (at most eight of each; the rest counted). The window shows it all;
// the command line says each file's lines as that file is done.
QString AddSummaryText(const AddSummary& summary);

}  // namespace corvanta
