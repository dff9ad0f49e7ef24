#include "library_add.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace corvanta {

namespace {

struct Decoded {
    Status status;
    LibraryFile file;
};

}  // namespace

AddSummary AddFilesToLibrary(CountLibrary& library, const QStringList& paths, int jobs, const AddProgress& progress,
                             const AddCancelled& cancelled) {
    AddSummary summary;
    const std::size_t total = static_cast<std::size_t>(paths.size());
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), total));
    // Decoded files wait for the writer; workers stay at most this far ahead of it so that a
    // slow database does not pile every file up in memory.
    const std::size_t ahead = 4 * workers + 4;

    std::vector<std::optional<Decoded>> ready(total);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;      // the next file a worker takes
    std::size_t written = 0;   // files the writer is done with
    bool stop = false;

    auto work = [&] {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= total || next < written + ahead; });
                if (stop || next >= total) return;
                index = next++;
            }
            Decoded decoded;
            decoded.status = ReadLibraryFile(paths[static_cast<qsizetype>(index)], decoded.file);
            {
                std::lock_guard lock(mutex);
                ready[index] = std::move(decoded);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);

    for (std::size_t i = 0; i < total; ++i) {
        if (cancelled && cancelled()) break;
        Decoded decoded;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ready[i].has_value(); });
            decoded = std::move(*ready[i]);
            ready[i].reset();
        }
        FileAddReport report;
        report.path = paths[static_cast<qsizetype>(i)];
        if (!decoded.status.ok()) {
            report.error = decoded.status.message();
        } else if (Status s = library.AddFile(decoded.file, report.outcome); !s.ok()) {
            report.error = s.message();
        } else {
            report.ok = true;
        }
        if (report.ok) {
            summary.added += report.outcome.Count(StudyAddKind::Added);
            summary.updated += report.outcome.Count(StudyAddKind::Updated);
            summary.unchanged += report.outcome.Count(StudyAddKind::Unchanged);
        } else {
            ++summary.failed;
        }
        {
            std::lock_guard lock(mutex);
            written = i + 1;
        }
        changed.notify_all();
        summary.files.push_back(report);
        if (progress) progress(summary.files.back(), static_cast<int>(i + 1), static_cast<int>(total));
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& t : threads) t.join();
    return summary;
}

}  // namespace corvanta
