#pragma once
// LibraryWorker: the count library for a window. It owns a thread of its own on which one
// CountLibrary connection is opened and used (a connection belongs to the thread that opened it),
// takes requests from the thread that made it and answers each with a signal emitted on that
// thread, carrying copies of the results. The caller never waits on the database: a slow or absent
// server delays the answer, never the caller's event loop.
//
// Requests are carried out one after the other in the order made. Each returns a request number
// that its answer carries, so that a window can drop the answers of requests it has overtaken
// (a search typed further).
//
// Threads: construct, call and destroy on one thread that runs a Qt event loop (the GUI thread);
// the signals arrive there.

#include "count_library.h"
#include "library_add.h"
#include "library_errors.h"
#include "report_channel.h"
#include "request_queue.h"
#include "status.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvanta {

class LibraryWorker : public QObject {
    Q_OBJECT
public:
    explicit LibraryWorker(QObject* parent = nullptr);
    // Stops an add after its current file, carries out the requests still queued (their answers are
    // dropped) and ends the thread.
    ~LibraryWorker() override;

    // The library the next requests use (a URL as library_url.h reads it). The connection is made
    // by the first request that needs it, and again after a request failed (a server restarted).
    void SetUrl(const QString& url);
    const QString& Url() const { return url_; }

    // Opens the library of SetUrl (which must be there); answered by opened().
    uint64_t Open();
    // Ends the connection (a SQLite library's log written into its file); the next request makes
    // it again. Answered by closed().
    uint64_t Close();
    // Connects to `url` on a connection of its own (the library of SetUrl stays as it is) and
    // closes it again: answered by tested(). Nothing is created: a library that is not there
    // is said to be missing; a SQLite library is quick-checked.
    uint64_t Test(const QString& url);
    // The studies that match `filter`, newest first: answered by listed().
    uint64_t List(const StudyFilter& filter);
    // Adds the study data files `paths`, decoding on `jobs` threads (0: one per core): reported
    // file by file by addProgress() and at the end by added(). With kExisting a library that is
    // not there is not made: added() fails with kNotFound, and nothing is written.
    uint64_t Add(const QStringList& paths, int jobs = 0, LibraryOpenMode mode = LibraryOpenMode::kCreate);
    // Writes the long CSV of the studies `ids` to `path`: answered by exported(). Nothing is
    // written over a study data file, and a failed write leaves an earlier file at `path` as it was.
    uint64_t ExportLongCsv(const std::vector<int64_t>& ids, const LongCsvOptions& options, const QString& path);
    // The file study `id` was last read from: answered by gotFile().
    uint64_t GetFile(int64_t id);

    // Stops a running add after the file being written (the summary names the files done).
    void CancelAdd() { cancelAdd_->store(true); }
    // Requests made and not yet answered.
    int Pending() const { return pending_; }

signals:
    // Each answer carries the request's Status: why it failed, when it did.
    void opened(quint64 request, const corvanta::Status& status);
    void closed(quint64 request);
    // `message` says what was found ("Connected to ...: it holds 3 studies.") or why not: shown
    // either way.
    void tested(quint64 request, bool ok, const QString& message);
    void listed(quint64 request, const corvanta::Status& status, const std::vector<corvanta::StudyRow>& rows);
    // `done` of `total` files written; `report` says what became of the last.
    void addProgress(quint64 request, int done, int total, const corvanta::FileAddReport& report);
    // A failed status when the library could not be opened, or when its connection went away
    // mid-add (then one message says what was added and why the add stopped: StoppedAddText, and
    // the summary holds the files done); the summary (file by file) otherwise.
    void added(quint64 request, const corvanta::Status& status, const corvanta::AddSummary& summary);
    void exported(quint64 request, const corvanta::Status& status, const QString& path);
    void gotFile(quint64 request, const corvanta::Status& status, const corvanta::StoredFile& file);
    // Pending() went to zero.
    void idle();

private:
    struct Engine;
    // Runs `work` on the worker thread; its answer comes back through `post`.
    template <class Work>
    uint64_t enqueue(Work work);
    // Runs `answer` on this object's thread (dropped when this object is gone); a `final` answer
    // ends its request.
    template <class Answer>
    void post(Answer answer, bool final = true);

    ReportChannel answers_;           // the worker's answers, run on this object's thread
    std::shared_ptr<Engine> engine_;  // used on the requests' thread only
    // The requests, in the order made (the caller never writes into the worker thread's event
    // loop); the ones queued when this object goes are still carried out, then the connection is
    // closed on the thread that opened it.
    std::unique_ptr<RequestQueue> requests_;
    std::shared_ptr<std::atomic<bool>> cancelAdd_;
    QString url_;
    uint64_t nextRequest_ = 1;
    int pending_ = 0;
};

}  // namespace corvanta
