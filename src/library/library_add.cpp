#include "library_add.h"

#include "ordered_pool.h"
#include "unshared.h"

#include <optional>

namespace corvanta {

namespace {

struct Decoded {
    Status status;
    LibraryFile file;
};

// The connection went away: one reason for the whole add (the files of the batch that went to
// the library, and every later one, are counted rather than reported one by one).
void StopAtLostConnection(const std::vector<Status>& statuses, AddSummary& summary) {
    for (std::size_t k = 0; k < statuses.size() && summary.stopped.ok(); ++k)
        if (statuses[k].code() == StatusCode::kIo) summary.stopped = statuses[k];
}

// What became of the batch of files from `first` on (`statuses` and `outcomes` those of its
// decoded files, in order), into `summary`, each file reported to `progress`.
void RecordBatch(const QStringList& paths, std::size_t first, const std::vector<Decoded>& batch,
                 const std::vector<Status>& statuses, std::vector<FileAddOutcome>& outcomes,
                 const AddProgress& progress, AddSummary& summary) {
    std::size_t added = 0;
    for (std::size_t k = 0; k < batch.size(); ++k) {
        FileAddReport report;
        // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): size_t and qsizetype have the same width, nothing is lost
        report.path = paths[static_cast<qsizetype>(first + k)];
        if (!batch[k].status.ok()) {
            report.status = batch[k].status;
        } else {
            report.status = statuses[added];
            const bool inDoubt = outcomes[added].inDoubt;
            if (report.status.ok()) report.outcome = std::move(outcomes[added]);
            ++added;
            if (!summary.stopped.ok() && report.status.code() == StatusCode::kIo) {
                ++summary.filesNotAdded;
                if (inDoubt) ++summary.filesInDoubt;
                continue;
            }
        }
        if (report.status.ok()) {
            ++summary.filesDone;
            report.warnings = batch[k].file.warnings;
            report.refused = batch[k].file.refused;
            if (report.HasWarnings()) ++summary.withWarnings;
            summary.studiesNotAdded += static_cast<int>(report.refused.size());
            summary.added += report.outcome.Count(StudyAddKind::Added);
            summary.updated += report.outcome.Count(StudyAddKind::Updated);
            summary.replaced += report.outcome.Count(StudyAddKind::Replaced);
            summary.unchanged += report.outcome.Count(StudyAddKind::Unchanged);
        } else {
            ++summary.failed;
        }
        summary.files.push_back(std::move(report));
        if (progress) progress(summary.files.back(), static_cast<int>(first + k + 1), static_cast<int>(paths.size()));
    }
}

QString Counted(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

QString StoppedAddText(const AddSummary& summary) {
    QString text = QStringLiteral("added %1 from %2")
                       .arg(Counted(summary.added, "study", "studies"), Counted(summary.filesDone, "file", "files"));
    if (summary.updated > 0) text += QStringLiteral(", %1 re-labelled").arg(summary.updated);
    if (summary.unchanged > 0) text += QStringLiteral(", %1 unchanged").arg(summary.unchanged);
    if (summary.failed > 0) text += QStringLiteral(", %1 failed").arg(Counted(summary.failed, "file", "files"));
    text += QStringLiteral("; %1 not added: %2")
                .arg(Counted(summary.filesNotAdded, "file", "files"), summary.stopped.message());
    // Never a count that may be wrong without saying so: the server may have kept a commit it
    // could not answer.
    if (summary.filesInDoubt > 0)
        text += QStringLiteral(
                    " (%1 of them %2 being committed as it went and may be in the library; adding them again "
                    "keeps each study once)")
                    .arg(summary.filesInDoubt)
                    .arg(QLatin1String(summary.filesInDoubt == 1 ? "was" : "were"));
    return text;
}

AddSummary AddFilesToLibrary(CountLibrary& library, const QStringList& paths, int jobs, const AddProgress& progress,
                             const AddCancelled& cancelled) {
    AddSummary summary;
    const std::size_t total = static_cast<std::size_t>(paths.size());
    // The writer adds the files that are ready, up to kBatch of them, in one transaction (one
    // commit instead of one per file). Decoded files wait for the writer; the decoding threads stay
    // at most this far ahead of it so that a slow database does not pile every file up in memory.
    constexpr std::size_t kBatch = 32;
    const std::size_t threads =
        std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), total));
    const std::size_t ahead = std::max<std::size_t>(4 * threads + 4, 2 * kBatch);
    OrderedPool<Decoded> decoding(
        total, std::max(jobs, 1),
        [&paths](std::size_t index) {
            Decoded decoded;
            decoded.status = ReadLibraryFile(Unshared(paths[static_cast<qsizetype>(index)]), decoded.file);
            return decoded;
        },
        ahead);

    for (std::size_t i = 0; i < total;) {
        if (cancelled && cancelled()) break;
        // The next file, waited for, and those after it that are decoded already.
        std::vector<Decoded> batch;
        std::optional<Decoded> ready = decoding.Next();
        while (ready) {
            batch.push_back(std::move(*ready));
            ready.reset();
            if (batch.size() < kBatch) ready = decoding.TryNext();
        }
        std::vector<const LibraryFile*> files;
        for (const Decoded& decoded : batch)
            if (decoded.status.ok()) files.push_back(&decoded.file);
        std::vector<FileAddOutcome> outcomes;
        const std::vector<Status> statuses = library.AddFiles(files, outcomes);

        if (library.ConnectionLost()) StopAtLostConnection(statuses, summary);
        RecordBatch(paths, i, batch, statuses, outcomes, progress, summary);
        i += batch.size();
        if (!summary.stopped.ok()) {
            summary.filesNotAdded += static_cast<int>(total - i);
            break;
        }
    }
    // Leaving stops the decoding after the files under way.
    return summary;
}

}  // namespace corvanta
