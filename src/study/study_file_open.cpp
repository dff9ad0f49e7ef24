#include "study_file_open.h"

#include <optional>

namespace corvanta {

namespace {

// A context that reads a newer file anyway and remembers that it did.
StudyFileContext ReadAnyway(const StudyFileContext& context, bool& newer) {
    StudyFileContext anyway = context;
    anyway.confirmNewerVersion = [&newer](const StudyMessage&) {
        newer = true;
        return true;
    };
    return anyway;
}

OpenedStudyFile DecodeRead(ReadResult read, bool newer, StudyDocument& document) {
    OpenedStudyFile opened;
    opened.status = read.status;
    if (!read.status.ok()) return opened;
    if (newer) opened.warnings.push_back(NewerVersionReadAnywayWarning());
    opened.warnings.insert(opened.warnings.end(), read.messages.begin(), read.messages.end());
    const std::size_t namedStudies = document.Unit().studyHeaders.size();
    document.SetRawImage(std::move(read.rawImage));
    const DecodeResult decoded = document.Decode(false, false);
    opened.warnings.insert(opened.warnings.end(), decoded.messages.begin(), decoded.messages.end());
    if (const std::optional<StudyMessage> missing = MissingStudiesWarning(
            namedStudies, static_cast<std::size_t>(document.Data().studyCount()), read.sizeWarning))
        opened.warnings.push_back(*missing);
    return opened;
}

}  // namespace

StudyMessage NewerVersionReadAnywayWarning() {
    return {QStringLiteral("The file was saved by a newer version of Corvanta than this one; it was read anyway and "
                           "may not show correctly."),
            NewerVersionQuestion().title, MessageIcon::Warning};
}

OpenedStudyFile OpenStudyFile(const QString& path, const StudyFileContext& context, StudyDocument& document) {
    bool newer = false;
    ReadResult read = document.ReadFile(path, ReadAnyway(context, newer));
    return DecodeRead(std::move(read), newer, document);
}

OpenedStudyFile OpenStudyFileBytes(const QByteArray& bytes, const QString& name, const StudyFileContext& context,
                                   StudyDocument& document) {
    bool newer = false;
    ReadResult read = ReadStudyFileBytes(bytes, name, ReadAnyway(context, newer), document.Unit());
    if (read.status.ok()) document.Unit().startTimeOverride = StartTimeOverride{};
    return DecodeRead(std::move(read), newer, document);
}

}  // namespace corvanta
