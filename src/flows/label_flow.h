#pragma once
// Study labels (location and comments) set without the header windows, as corvanta-cli sets them
// on a download and on a saved study data file: the same header editing the window's "Edit
// Headers" does, with every text checked first instead of cut short.

#include "status.h"
#include "study_document.h"

#include <QString>

#include <optional>

namespace corvanta {

// The labels to set; a label not given keeps each study's own.
struct StudyLabels {
    std::optional<QString> location;
    std::optional<QString> comments;
    bool Empty() const { return !location && !comments; }
};

// Whether `text` fits a header's text field as it is: every character in Windows-1252 (no NUL)
// and at most 127 bytes. kInvalid naming `what` ("--location") and the reason otherwise.
Status CheckLabelText(const QString& text, const QString& what);
// CheckLabelText for each label given, named by its option (--location, --comments).
Status CheckLabels(const StudyLabels& labels);

// Sets the labels of the decoded studies of `document`: study `onlyStudy` (counted from 0), or
// every study when it is empty. The study headers and the per-study headers take them as the
// window's header list does when confirmed; when every study takes them the main header does too,
// as "Edit for All Studies" gives it them, so that a file written without per-study headers carries
// them as well. Fails (changing nothing) when a text does not fit (CheckLabels) or the study is
// not there (kInvalid).
Status SetStudyLabels(StudyDocument& document, const StudyLabels& labels, std::optional<int> onlyStudy = {});

// Writes the document back to `path` as the window saves it: the whole download, with each
// study's own header when there are several, through a temporary file beside `path` renamed over
// it, so that `path` holds either its old bytes or the new ones.
Status SaveLabelledFile(StudyDocument& document, const QString& path);

}  // namespace corvanta
