#include "library_worker.h"

#include "library_url.h"
#include "output_guard.h"
#include "save_target.h"
#include "study_file.h"
#include "unshared.h"

#include <QDir>
#include <QMetaObject>

#include <utility>

namespace corvanta {

namespace {

// Requests and answers cross between the threads as copies that share no text buffer with the
// other side (unshared.h), made where they are captured for the other thread.
using corvanta::Unshared;
StudyFilter Unshared(const StudyFilter& f) {
    return StudyFilter{Unshared(f.location), Unshared(f.from), Unshared(f.to), Unshared(f.unitSerial)};
}
std::vector<StudyRow> Unshared(const std::vector<StudyRow>& rows) {
    std::vector<StudyRow> copy = rows;
    for (StudyRow& r : copy) {
        r.location = Unshared(r.location);
        r.start = Unshared(r.start);
        r.stop = Unshared(r.stop);
        r.unitSerial = Unshared(r.unitSerial);
        r.unitId = Unshared(r.unitId);
        r.peakHour = Unshared(r.peakHour);
        r.warnings = Unshared(r.warnings);
    }
    return copy;
}
FileAddReport Unshared(const FileAddReport& report) {
    FileAddReport copy = report;
    copy.path = Unshared(report.path);
    copy.status = Unshared(report.status);
    for (StudyAddOutcome& study : copy.outcome.studies) study.location = Unshared(study.location);
    copy.warnings = Unshared(report.warnings);
    for (RefusedStudy& refused : copy.refused) refused.reason = Unshared(refused.reason);
    return copy;
}
AddSummary Unshared(const AddSummary& summary) {
    AddSummary copy = summary;
    for (FileAddReport& report : copy.files) report = Unshared(report);
    return copy;
}
LongCsvOptions UnsharedOptions(const LongCsvOptions& options) {
    LongCsvOptions copy = options;
    for (QString& name : copy.dataTypeNames) name = Unshared(name);
    return copy;
}
StoredFile Unshared(const StoredFile& file) {
    StoredFile copy = file;
    copy.name = Unshared(file.name);
    copy.bytes = Unshared(file.bytes);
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
    requests_ = std::make_unique<RequestQueue>(QStringLiteral("library"), RequestQueue::AtStop::kRunQueued,
                                               [engine = engine_] { engine->Drop(); });
}

LibraryWorker::~LibraryWorker() {
    cancelAdd_->store(true);
    requests_->Wait();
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
    // Never refused: the queue stops only in the destructor.
    static_cast<void>(requests_->Post([request, work = std::move(work)]() mutable { work(request); }));
    return request;
}

void LibraryWorker::SetUrl(const QString& url) { url_ = url.trimmed(); }

uint64_t LibraryWorker::Open() {
    return enqueue([this, engine = engine_, url = Unshared(url_)](uint64_t request) {
        const Status s = engine->Ensure(url);
        post([this, request, s = Unshared(s)] { emit opened(request, s); });
    });
}

uint64_t LibraryWorker::Close() {
    return enqueue([this, engine = engine_](uint64_t request) {
        engine->Drop();
        post([this, request] { emit closed(request); });
    });
}

uint64_t LibraryWorker::Test(const QString& urlText) {
    return enqueue([this, urlText = Unshared(urlText.trimmed())](uint64_t request) {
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
        post([this, request, ok = s.ok(), message = Unshared(message)] { emit tested(request, ok, message); });
    });
}

uint64_t LibraryWorker::List(const StudyFilter& filter) {
    return enqueue([this, engine = engine_, url = Unshared(url_), filter = Unshared(filter)](uint64_t request) {
        std::vector<StudyRow> rows;
        Status s = engine->Ensure(url);
        if (s.ok()) {
            s = engine->library->List(filter, rows);
            if (!s.ok()) s = engine->Failed(s);
        }
        post([this, request, s = Unshared(s), rows = Unshared(rows)] { emit listed(request, s, rows); });
    });
}

uint64_t LibraryWorker::Add(const QStringList& paths, int jobs, LibraryOpenMode mode) {
    cancelAdd_->store(false);
    return enqueue([this, engine = engine_, url = Unshared(url_), paths = Unshared(paths), jobs, mode,
                    cancel = cancelAdd_](uint64_t request) {
        Status s = engine->Ensure(url, mode);
        // Said once, not once for every file.
        if (s.ok()) s = engine->library->CheckWritable();
        if (!s.ok()) {
            post([this, request, s = Unshared(s)] { emit added(request, s, AddSummary{}); });
            return;
        }
        const int threads = jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount());
        const AddSummary summary = AddFilesToLibrary(
            *engine->library, paths, threads,
            [this, request](const FileAddReport& report, int done, int total) {
                post([this, request, report = Unshared(report), done,
                      total] { emit addProgress(request, done, total, report); },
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
        post([this, request, ended = Unshared(ended), summary = Unshared(summary)] {
            emit added(request, ended, summary);
        });
    });
}

uint64_t LibraryWorker::ExportLongCsv(const std::vector<int64_t>& ids, const LongCsvOptions& options,
                                      const QString& path) {
    return enqueue([this, engine = engine_, url = Unshared(url_), ids, options = UnsharedOptions(options),
                    path = Unshared(path)](uint64_t request) {
        auto answer = [this, request, path](const Status& s) {
            post([this, request, s = Unshared(s), path = Unshared(path)] { emit exported(request, s, path); });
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
    return enqueue([this, engine = engine_, url = Unshared(url_), id](uint64_t request) {
        StoredFile file;
        Status s = engine->Ensure(url);
        if (s.ok()) {
            s = engine->library->GetFile(id, file);
            if (!s.ok()) s = engine->Failed(s);
        }
        post([this, request, s = Unshared(s), file = Unshared(file)] { emit gotFile(request, s, file); });
    });
}

}  // namespace corvanta
