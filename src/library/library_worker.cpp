#include "library_worker.h"

#include "library_url.h"
#include "output_guard.h"
#include "save_target.h"
#include "study_file.h"

#include <QDir>
#include <QMetaObject>

#include <utility>

namespace corvanta {

namespace {

// Requests and answers cross between the threads as copies that share no text buffer with the
// other side: Qt counts a shared buffer's users inside its own (uninstrumented) libraries, where
// the thread checker cannot see that the last user on one thread came after the other thread's.
QString Detached(const QString& text) { return QString(text.constData(), text.size()); }
QByteArray Detached(const QByteArray& bytes) { return QByteArray(bytes.constData(), bytes.size()); }
QStringList Detached(const QStringList& texts) {
    QStringList copy;
    copy.reserve(texts.size());
    for (const QString& text : texts) copy << Detached(text);
    return copy;
}
StudyFilter Detached(const StudyFilter& f) {
    return StudyFilter{Detached(f.location), Detached(f.from), Detached(f.to), Detached(f.unitSerial)};
}
std::vector<StudyRow> Detached(const std::vector<StudyRow>& rows) {
    std::vector<StudyRow> copy = rows;
    for (StudyRow& r : copy) {
        r.location = Detached(r.location);
        r.start = Detached(r.start);
        r.stop = Detached(r.stop);
        r.unitSerial = Detached(r.unitSerial);
        r.unitId = Detached(r.unitId);
        r.peakHour = Detached(r.peakHour);
        r.warnings = Detached(r.warnings);
    }
    return copy;
}
Status Detached(const Status& status) {
    return status.ok() ? Status::Ok() : Status(status.code(), Detached(status.message()));
}
FileAddReport Detached(const FileAddReport& report) {
    FileAddReport copy = report;
    copy.path = Detached(report.path);
    copy.status = Detached(report.status);
    for (StudyAddOutcome& study : copy.outcome.studies) study.location = Detached(study.location);
    copy.warnings = Detached(report.warnings);
    for (RefusedStudy& refused : copy.refused) refused.reason = Detached(refused.reason);
    return copy;
}
AddSummary Detached(const AddSummary& summary) {
    AddSummary copy = summary;
    for (FileAddReport& report : copy.files) report = Detached(report);
    return copy;
}
LongCsvOptions DetachedOptions(const LongCsvOptions& options) {
    LongCsvOptions copy = options;
    for (QString& name : copy.dataTypeNames) name = Detached(name);
    return copy;
}
StoredFile Detached(const StoredFile& file) {
    StoredFile copy = file;
    copy.name = Detached(file.name);
    copy.bytes = Detached(file.bytes);
    return copy;
}
}  // namespace

// What lives on the worker thread: the connection and the URL it was opened for.
struct LibraryWorker::Engine {
    std::unique_ptr<CountLibrary> library;
    QString openUrl;

    // The library of `urlText`, opened when it is not open yet (or for another URL); only an add
    // may make one (kCreate).
    Status Ensure(const QString& urlText, LibraryOpenMode mode = LibraryOpenMode::kExisting) {
        if (library && library->IsOpen() && openUrl == urlText) return Status::Ok();
        library.reset();
        LibraryUrl url;
        if (Status s = ParseLibraryUrl(urlText, url); !s.ok()) return s;
        auto opened = std::make_unique<CountLibrary>();
        if (Status s = opened->Open(url, mode); !s.ok()) return Status(s.code(), PlainLibraryError(url, s.message()));
        library = std::move(opened);
        openUrl = urlText;
        return Status::Ok();
    }
    void Drop() {
        library.reset();
        openUrl.clear();
    }
    // A request failed: the connection is made afresh next time (the server may have restarted),
    // and a server that went away is named in plain words.
    Status Failed(const Status& status) {
        LibraryUrl url;
        const bool parsed = ParseLibraryUrl(openUrl, url).ok();
        Drop();
        return parsed ? Status(status.code(), PlainLibraryError(url, status.message())) : status;
    }
};

LibraryWorker::LibraryWorker(QObject* parent)
    : QObject(parent), engine_(std::make_shared<Engine>()), cancelAdd_(std::make_shared<std::atomic<bool>>(false)) {
    thread_.reset(QThread::create([this] { runRequests(); }));
    thread_->setObjectName(QStringLiteral("library"));
    thread_->start();
}

LibraryWorker::~LibraryWorker() {
    cancelAdd_->store(true);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return finished_; });
    }
    thread_->wait();
}

// The worker thread: the requests in the order made, then, once stopping, the connection closed
// on the thread that opened it.
void LibraryWorker::runRequests() {
    for (;;) {
        std::function<void()> request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
            if (requests_.empty()) break;
            request = std::move(requests_.front());
            requests_.pop_front();
        }
        request();
    }
    engine_->Drop();
    // Said under the mutex so that the destructor's wait orders everything this thread did
    // before what it does next (QThread::wait alone gives no order the thread checker can see).
    // Notified under the lock: once the destructor sees finished_ this thread no longer touches
    // the condition variable it is about to destroy.
    std::lock_guard lock(mutex_);
    finished_ = true;
    wake_.notify_all();
}

template <class Answer>
void LibraryWorker::post(Answer answer, bool final) {
    answers_.Post([this, final, answer = std::move(answer)]() mutable {
        answer();
        if (final && --pending_ == 0) emit idle();
    });
}

template <class Work>
uint64_t LibraryWorker::enqueue(Work work) {
    const uint64_t request = nextRequest_++;
    ++pending_;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back([request, work = std::move(work)]() mutable { work(request); });
    }
    wake_.notify_one();
    return request;
}

void LibraryWorker::SetUrl(const QString& url) { url_ = url.trimmed(); }

uint64_t LibraryWorker::Open() {
    return enqueue([this, engine = engine_, url = Detached(url_)](uint64_t request) {
        const Status s = engine->Ensure(url);
        post([this, request, s] { emit opened(request, Detached(s)); });
    });
}

uint64_t LibraryWorker::Close() {
    return enqueue([this, engine = engine_](uint64_t request) {
        engine->Drop();
        post([this, request] { emit closed(request); });
    });
}

uint64_t LibraryWorker::Test(const QString& urlText) {
    return enqueue([this, urlText = Detached(urlText.trimmed())](uint64_t request) {
        LibraryUrl url;
        Status s = ParseLibraryUrl(urlText, url);
        QString message;
        if (s.ok()) {
            CountLibrary library;
            int64_t studies = 0;
            s = library.Open(url, LibraryOpenMode::kExisting);
            if (s.ok()) s = library.CountStudies(studies);
            if (s.ok() && !library.IsReadOnly()) s = library.CheckWritable();
            if (s.ok()) {
                message = QStringLiteral("Connected to %1: it holds %2 %3%4.")
                              .arg(url.Display())
                              .arg(studies)
                              .arg(studies == 1 ? QStringLiteral("study") : QStringLiteral("studies"))
                              .arg(library.IsReadOnly() ? QStringLiteral(" (read-only: this user cannot add to it)")
                                                        : QString());
            } else {
                message = PlainLibraryError(url, s.message());
            }
        } else {
            message = s.message();
        }
        post([this, request, ok = s.ok(), message] { emit tested(request, ok, Detached(message)); });
    });
}

uint64_t LibraryWorker::List(const StudyFilter& filter) {
    return enqueue([this, engine = engine_, url = Detached(url_), filter = Detached(filter)](uint64_t request) {
        std::vector<StudyRow> rows;
        Status s = engine->Ensure(url);
        if (s.ok()) {
            s = engine->library->List(filter, rows);
            if (!s.ok()) s = engine->Failed(s);
        }
        post([this, request, s, rows = std::move(rows)] { emit listed(request, Detached(s), Detached(rows)); });
    });
}

uint64_t LibraryWorker::Add(const QStringList& paths, int jobs, LibraryOpenMode mode) {
    cancelAdd_->store(false);
    return enqueue([this, engine = engine_, url = Detached(url_), paths = Detached(paths), jobs, mode,
                    cancel = cancelAdd_](uint64_t request) {
        Status s = engine->Ensure(url, mode);
        // Said once, not once for every file.
        if (s.ok()) s = engine->library->CheckWritable();
        if (!s.ok()) {
            post([this, request, s] { emit added(request, Detached(s), AddSummary{}); });
            return;
        }
        const int threads = jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount());
        const AddSummary summary = AddFilesToLibrary(
            *engine->library, paths, threads,
            [this, request](const FileAddReport& report, int done, int total) {
                post([this, request, report, done, total] { emit addProgress(request, done, total, Detached(report)); },
                     false);
            },
            [cancel] { return cancel->load(); });
        // A connection that went away stopped the add: one message says what was done and why it
        // stopped, and the next request connects afresh.
        Status ended = Status::Ok();
        if (!summary.stopped.ok()) {
            ended = Status(summary.stopped.code(), StoppedAddText(summary));
            engine->Drop();
        }
        post([this, request, ended, summary] { emit added(request, Detached(ended), Detached(summary)); });
    });
}

uint64_t LibraryWorker::ExportLongCsv(const std::vector<int64_t>& ids, const LongCsvOptions& options,
                                      const QString& path) {
    return enqueue([this, engine = engine_, url = Detached(url_), ids, options = DetachedOptions(options),
                    path = Detached(path)](uint64_t request) {
        auto answer = [this, request, path](const Status& s) {
            post([this, request, s, path] { emit exported(request, Detached(s), Detached(path)); });
        };
        const QString shown = QDir::toNativeSeparators(path);
        if (ids.empty()) return answer(Status::Error(QStringLiteral("no study is chosen")));
        if (IsStudyDataFile(path))
            return answer(Status::Error(QStringLiteral("cannot write %1: it is a study data file, which an export "
                                                       "never replaces; nothing was written")
                                            .arg(shown)));
        if (const Status problem = SaveTargetProblem(path); !problem.ok())
            return answer(Status(problem.code(), QStringLiteral("cannot write %1: %2").arg(shown, problem.message())));
        Status s = engine->Ensure(url);
        if (!s.ok()) return answer(s);
        QByteArray csv;
        s = engine->library->LongCsv(ids, options, csv);
        if (!s.ok()) return answer(engine->Failed(s));
        const Status written = SaveFileBytes(path, csv);
        if (!written.ok())
            return answer(Status::Error(QStringLiteral("cannot write %1: %2").arg(shown, written.message())));
        answer(Status::Ok());
    });
}

uint64_t LibraryWorker::GetFile(int64_t id) {
    return enqueue([this, engine = engine_, url = Detached(url_), id](uint64_t request) {
        StoredFile file;
        Status s = engine->Ensure(url);
        if (s.ok()) {
            s = engine->library->GetFile(id, file);
            if (!s.ok()) s = engine->Failed(s);
        }
        post([this, request, s, file = std::move(file)] { emit gotFile(request, Detached(s), Detached(file)); });
    });
}

}  // namespace corvanta
