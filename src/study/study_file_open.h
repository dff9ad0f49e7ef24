#pragma once
// Opening a study data file without asking the user anything, as corvanta-cli and the count
// library do: read, decode, and every warning about what the file's damage means for its data
// gathered into the result, so that each of them says the same about one file.

#include "status.h"
#include "study_document.h"
#include "study_file.h"
#include "study_message.h"

#include <QByteArray>
#include <QString>

namespace corvanta {

// What opening a file came to. `warnings` is a member of the result so that no caller can read
// the data and leave its warnings behind.
struct [[nodiscard]] OpenedStudyFile {
    Status status;  // ok when read and decoded; else why not (ReadResult's one line)
    // In the order the data summary window shows them: the reader's (file cut short, written by a
    // newer version), the decoding's (invalid data, backwards time stamps), then the studies
    // missing. Empty for a whole file.
    StudyMessages warnings;
};

// The warning of a file written by a newer program version that was read anyway.
StudyMessage NewerVersionReadAnywayWarning();

// Reads the file at `path` into `document` and decodes it (StudyDocument::ReadFile, SetRawImage,
// Decode without the data pointer override). A file of a newer version is read, with its
// warning; `context.confirmNewerVersion` is not asked.
OpenedStudyFile OpenStudyFile(const QString& path, const StudyFileContext& context, StudyDocument& document);

// The same for the bytes of a file named `name`.
OpenedStudyFile OpenStudyFileBytes(const QByteArray& bytes, const QString& name, const StudyFileContext& context,
                                   StudyDocument& document);

}  // namespace corvanta
