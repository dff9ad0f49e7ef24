#include "library_worker.h"

#include "library_url.h"
#include "output_guard.h"
#include "save_target.h"
#include "study_file.h"

#include <QDir>
#include <QMetaObject>

#include <utility>

namespace corvanta {

QString PlainLibraryError(const LibraryUrl& url, const QString& message) {
    if (url.engine != LibraryEngine::Postgres) return message;
    // The client library's words for a server that is not there (libpq's texts, any version).
    static const char* const kUnreachable[] = {
        "could not connect",  "connection refused", "no such file or directory", "timeout expired",
        "could not translate host name", "no route to host", "network is unreachable", "server closed the connection",
        "connection to server", "is the server running"};
    const QString lower = message.toLower();
    for (const char* marker : kUnreachable) {
        if (lower.contains(QLatin1String(marker))) {
            QString where = url.host.isEmpty() ? QStringLiteral("this computer") : url.host;
            if (url.port != 0) where += QStringLiteral(":%1").arg(url.port);
            return QStringLiteral("The library's database server (%1) cannot be reached: it may be down, or the "
                                  "address in Preferences may be wrong. Nothing was changed.\n\nDetails: %2")
                .arg(where, message.simplified());
        }
    }
    return message;
}

// What lives on the worker thread: the connection and the URL it was opened for.
struct LibraryWorker::Engine {
    std::unique_ptr<CountLibrary> library;
    QString openUrl;

    // The library of `urlText`, opened when it is not open yet (or for another URL).
    Status Ensure(const QString& urlText) {
        if (library && library->IsOpen() && openUrl == urlText) return Status::Ok();
        library.reset();
        LibraryUrl url;
        if (Status s = ParseLibraryUrl(urlText, url); !s.ok()) return s;
        auto opened = std::make_unique<CountLibrary>();
        if (Status s = opened->Open(url); !s.ok()) return Status::Error(PlainLibraryError(url, s.message()));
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
        return parsed ? Status::Error(PlainLibraryError(url, status.message())) : status;
    }
};

LibraryWorker::LibraryWorker(QObject* parent)
    : QObject(parent), engine_(std::make_shared<Engine>()), cancelAdd_(std::make_shared<std::atomic<bool>>(false)) {
    thread_.setObjectName(QStringLiteral("library"));
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
}

LibraryWorker::~LibraryWorker() {
    cancelAdd_->store(true);
    // The connection is closed on the thread that opened it, after the requests queued before.
    std::shared_ptr<Engine> engine = engine_;
    QMetaObject::invokeMethod(
        context_,
        [engine] {
            engine->Drop();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread_.wait();
    delete context_;
}

template <class Answer>
void LibraryWorker::post(Answer answer, bool final) {
    QMetaObject::invokeMethod(
        this,
        [this, final, answer = std::move(answer)]() mutable {
            answer();
            if (final && --pending_ == 0) emit idle();
        },
        Qt::QueuedConnection);
}

template <class Work>
uint64_t LibraryWorker::enqueue(Work work) {
    const uint64_t request = nextRequest_++;
    ++pending_;
    QMetaObject::invokeMethod(
        context_, [this, request, work = std::move(work)]() mutable { work(request); }, Qt::QueuedConnection);
    return request;
}

void LibraryWorker::SetUrl(const QString& url) { url_ = url.trimmed(); }

uint64_t LibraryWorker::Open() {
    return enqueue([this, engine = engine_, url = url_](uint64_t request) {
        const Status s = engine->Ensure(url);
        post([this, request, s] { emit opened(request, s.ok(), s.message()); });
    });
}

uint64_t LibraryWorker::Test(const QString& urlText) {
    return enqueue([this, urlText = urlText.trimmed()](uint64_t request) {
        LibraryUrl url;
        Status s = ParseLibraryUrl(urlText, url);
        QString message;
        if (s.ok()) {
            CountLibrary library;
            s = library.Open(url);
            if (s.ok()) {
                const int64_t studies = library.StudyCount();
                message = QStringLiteral("Connected to %1: it holds %2 %3.")
                              .arg(url.Display())
                              .arg(studies)
                              .arg(studies == 1 ? QStringLiteral("study") : QStringLiteral("studies"));
            } else {
                message = PlainLibraryError(url, s.message());
            }
        } else {
            message = s.message();
        }
        post([this, request, ok = s.ok(), message] { emit tested(request, ok, message); });
    });
}

uint64_t LibraryWorker::List(const StudyFilter& filter) {
    return enqueue([this, engine = engine_, url = url_, filter](uint64_t request) {
        std::vector<StudyRow> rows;
        Status s = engine->Ensure(url);
        if (s.ok()) {
            s = engine->library->List(filter, rows);
            if (!s.ok()) s = engine->Failed(s);
        }
        post([this, request, s, rows = std::move(rows)] { emit listed(request, s.ok(), s.message(), rows); });
    });
}

uint64_t LibraryWorker::Add(const QStringList& paths, int jobs) {
    cancelAdd_->store(false);
    return enqueue([this, engine = engine_, url = url_, paths, jobs, cancel = cancelAdd_](uint64_t request) {
        const Status s = engine->Ensure(url);
        if (!s.ok()) {
            post([this, request, s] { emit added(request, false, s.message(), AddSummary{}); });
            return;
        }
        const int threads = jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount());
        const AddSummary summary = AddFilesToLibrary(
            *engine->library, paths, threads,
            [this, request](const FileAddReport& report, int done, int total) {
                post([this, request, report, done, total] { emit addProgress(request, done, total, report); },
                     false);
            },
            [cancel] { return cancel->load(); });
        post([this, request, summary] { emit added(request, true, QString(), summary); });
    });
}

uint64_t LibraryWorker::ExportLongCsv(const std::vector<int64_t>& ids, const LongCsvOptions& options,
                                      const QString& path) {
    return enqueue([this, engine = engine_, url = url_, ids, options, path](uint64_t request) {
        auto answer = [this, request, path](const Status& s) {
            post([this, request, s, path] { emit exported(request, s.ok(), s.message(), path); });
        };
        const QString shown = QDir::toNativeSeparators(path);
        if (ids.empty()) return answer(Status::Error(QStringLiteral("no study is chosen")));
        if (IsStudyDataFile(path))
            return answer(Status::Error(QStringLiteral("cannot write %1: it is a study data file, which an export "
                                                       "never replaces; nothing was written").arg(shown)));
        if (const QString problem = SaveTargetProblem(path); !problem.isEmpty())
            return answer(Status::Error(QStringLiteral("cannot write %1: %2").arg(shown, problem)));
        Status s = engine->Ensure(url);
        if (!s.ok()) return answer(s);
        QByteArray csv;
        s = engine->library->LongCsv(ids, options, csv);
        if (!s.ok()) return answer(engine->Failed(s));
        const WriteResult written = SaveFileBytes(path, csv);
        if (!written.ok) return answer(Status::Error(QStringLiteral("cannot write %1: %2").arg(shown, written.error)));
        answer(Status::Ok());
    });
}

uint64_t LibraryWorker::GetFile(int64_t id) {
    return enqueue([this, engine = engine_, url = url_, id](uint64_t request) {
        StoredFile file;
        Status s = engine->Ensure(url);
        if (s.ok()) {
            s = engine->library->GetFile(id, file);
            if (!s.ok()) s = engine->Failed(s);
        }
        post([this, request, s, file = std::move(file)] { emit gotFile(request, s.ok(), s.message(), file); });
    });
}

}  // namespace corvanta
