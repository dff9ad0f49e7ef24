// corvanta-cli download --port NAME -o FILE.cvd [--split DIR]: the study data files of a download.

#include "cli_common.h"
#include "cli_study.h"

#include "download_flow.h"
#include "file_naming.h"
#include "label_flow.h"
#include "study_document.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace corvanta::cli {

namespace {

void report(const StudyMessages& messages) {
    for (const StudyMessage& message : messages) Err(MessageLine(message));
}

// No unit holds this many studies; a larger number in a file name is not one of its parts.
constexpr int kMostStudies = 10000;

// The refusal of files that a download would replace without --overwrite.
Status RefuseExisting(const QStringList& existing) {
    return BadInput(QStringLiteral("%1 already exist%2; nothing was written, the unit still holds its "
                                   "data (--overwrite replaces %3)")
                        .arg(existing.join(QStringLiteral(", ")),
                             existing.size() == 1 ? QStringLiteral("s") : QString(),
                             existing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
}

}  // namespace

bool FileIsThere(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || (info.exists() && !info.isDir());
}

QStringList SplitPartPaths(const QString& path, const QString& splitDirectory, int studyCount) {
    SaveRequest request;
    request.directory = splitDirectory;
    for (const QString& name : NumberedFileNames(QFileInfo(path).completeBaseName(), studyCount))
        request.rows.push_back({true, name});
    QStringList paths;
    for (const SaveRow& row : WithUniqueNames(request).rows)
        paths << ApplyCvdExtension(JoinPath(splitDirectory, row.fileName));
    return paths;
}

QStringList ExistingSplitParts(const QString& path, const QString& splitDirectory) {
    // Every part's name ends in "-NN.cvd", NN its study; from two studies on, a study's part has
    // one name whatever the number of studies, so the split of the most studies any file there
    // names covers them all; one study alone may be named otherwise.
    static const QRegularExpression numbered(QStringLiteral("-(\\d+)\\.cvd$"),
                                             QRegularExpression::CaseInsensitiveOption);
    int most = 2;
    const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
    for (const QString& name : QDir(splitDirectory).entryList(filters)) {
        const QRegularExpressionMatch match = numbered.match(name);
        if (match.hasMatch()) most = std::max(most, std::min(match.captured(1).toInt(), kMostStudies));
    }
    QStringList candidates = SplitPartPaths(path, splitDirectory, 1);
    candidates += SplitPartPaths(path, splitDirectory, most);
    QStringList existing;
    for (const QString& part : candidates)
        if (FileIsThere(part) && !existing.contains(part)) existing << part;
    return existing;
}

Status WriteStudyOutput(const QString& path, const UnitInfo& unit, std::vector<uint8_t> rawImage,
                        const QString& splitDirectory, const DownloadPreferences& preferences,
                        const StudyLabels& labels, bool overwrite) {
    // The download goes the way the data summary window takes it: headers from the preferences,
    // the complete image, decoded (which neutralises the records of empty studies in the image
    // before anything is written).
    StudyDocument document;
    if (!BeginDownload(document, unit, preferences, CurrentDateTime()))
        return BadInput(QStringLiteral("not enough memory for the study headers; nothing was written"));
    document.SetRawImage(std::move(rawImage));
    report(document.Decode(false, true).messages);
    // The labels as the window's header editing gives them, before any file is written.
    if (const Status labelled = SetStudyLabels(document, labels); !labelled.ok())
        return BadInput(labelled.message() + QStringLiteral("; nothing was written"));
    const int studyCount = document.Data().studyCount();
    Err(QStringLiteral("%1 studies decoded.").arg(studyCount));

    const bool split = !splitDirectory.isEmpty();
    const QStringList parts = split ? SplitPartPaths(path, splitDirectory, studyCount) : QStringList();
    // Checked before the download too; a file that has come since is not replaced either.
    if (!overwrite) {
        QStringList existing;
        if (FileIsThere(path)) existing << path;
        for (const QString& part : parts)
            if (FileIsThere(part)) existing << part;
        if (!existing.isEmpty()) return RefuseExisting(existing);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return BadInput(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    const Status written = document.WriteWholeDownload(file, split);
    if (!written.ok()) return BadInput(QStringLiteral("cannot write %1: %2").arg(path, written.message()));
    Out(path);
    if (!split) return Status::Ok();

    // Checked before the download began; gone since then, it is not made again in another shape.
    if (!QFileInfo(splitDirectory).isDir())
        return BadInput(QStringLiteral("the folder %1 is gone; only %2 was written").arg(splitDirectory, path));
    SaveRequest request;
    request.directory = splitDirectory;
    const QStringList names = NumberedFileNames(QFileInfo(path).completeBaseName(), studyCount);
    for (const QString& name : names) request.rows.push_back({true, name});
    request.saveRawData = false;  // the raw data file is FILE itself, written above
    // Without --overwrite no part was there a moment ago; one that has come since is kept (a folder
    // in a part's place is no file to keep: its part fails and is named below).
    request.confirmOverwrite = [overwrite](const StudyMessage&, const QString& part) {
        return overwrite || !FileIsThere(part);
    };
    const SaveOutcome outcome = document.SaveSeveralStudies(request, report);
    for (const QString& name : outcome.writtenFiles) Out(name);
    if (outcome.studiesSaved == studyCount) return Status::Ok();
    // Which parts are there and which are not, so that nobody takes a part for the whole.
    const auto sameFile = [](const QString& a, const QString& b) {
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    };
    QStringList missing;
    for (const QString& part : parts) {
        if (std::none_of(outcome.writtenFiles.begin(), outcome.writtenFiles.end(),
                         [&](const QString& w) { return sameFile(w, part); }))
            missing.append(part);
    }
    QStringList present{path};
    present += outcome.writtenFiles;
    return BadInput(QStringLiteral("%1 of %2 study files could not be written: not written: %3; "
                                   "written: %4")
                        .arg(missing.size())
                        .arg(studyCount)
                        .arg(missing.join(QStringLiteral(", ")), present.join(QStringLiteral(", "))));
}

}  // namespace corvanta::cli
