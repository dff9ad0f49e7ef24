#pragma once
// The check every export and report makes before it writes: a study data file is often the only
// copy of a day in the field, so an output never replaces the file it is made from, nor any
// other study data file.

#include "status.h"

#include <QString>

namespace corvanta {

// True when the file at `path` is a study data file: it reads as one (its unit information names a
// model and a firmware version, and its headers are whole), or it carries the ".cvd" extension.
// False for anything else, and when nothing is at `path`.
bool IsStudyDataFile(const QString& path);

// Whether an export or report may write `output`: refused (kRefused) when it is `input` itself
// (the same file after links, hard links included) or an existing study data file, the message
// then a few words to follow "cannot write <output>: ". `input` may be empty (nothing read from
// a file).
Status CheckOutputTarget(const QString& output, const QString& input);

}  // namespace corvanta
