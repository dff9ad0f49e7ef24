#pragma once
// Relaynor's update run: fetch the description, decide by the version rule, then download and
// check every archive (gzip) and raw file into temporary files in the install folder, and only
// when all are there put them in place together (InstallStaged), the previous copy of each
// archive kept as ".OLD". A run holds the install folder's lock (install_lock.h) from its start
// to its end, and first finishes or undoes whatever an interrupted run left
// (RecoverInstallFolder). Only http and https addresses are fetched, and no file may be larger
// than the policy's limit, downloaded or unpacked. Every step is logged. The run blocks its
// caller, which keeps processing events while each request waits (see HttpFetch). Main thread
// only.

#include "http_fetch.h"
#include "install_journal.h"
#include "update_description.h"
#include "updater_settings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFile;

namespace corvanta::updater {

// An update description is a few lines; anything larger is not one.
constexpr qint64 kMaxDescriptionBytes = qint64{1024} * 1024;
// Archives are unpacked in chunks of this many bytes.
constexpr int kDecompressChunkBytes = 40000;

// How careful the run is; filled from the settings of the application being updated.
struct UpdatePolicy {
    bool requireChecksum = false;  // every entry must carry its SHA-256
    // Also caps an archive's unpacked size; zero or less means the default.
    qint64 maxDownloadBytes = kDefaultMaxDownloadBytes;
    // Whether files may be written into the install folder; empty: a probe file is created there.
    std::function<bool(const QString& folder)> folderWritable;
    // Called before every change to the install folder (see StepHook); for tests.
    StepHook beforeStep;
};

// True when a file can be created in `folder`.
bool FolderAcceptsFiles(const QString& folder);

// The install folder named by a program path: everything up to and including its last separator
// ("/", and "\" on Windows), made absolute against the current folder.
QString InstallFolderOf(const QString& programPath);

class UpdateRun : public QObject {
    Q_OBJECT
public:
    UpdateRun(UpdateArguments arguments, UpdatePolicy policy, QObject* parent = nullptr);

    const UpdateArguments& arguments() const { return arguments_; }
    const QString& installFolder() const { return installFolder_; }

    // The whole run. Returns when it has finished or stopped; every message went to logLine.
    // Ok when "Done." was logged (nothing to do, or everything installed); a failure when a step
    // failed and the run left at once. Its message is the logged line that says why (not the
    // lines after it, such as "Update aborted.", which say what the run did about it); its code
    // the kind of failure (kDeclined when Cancel() ended a download).
    Status CheckForUpdates();

    // Ends the running download (the run then stops with its failure message) and makes any
    // later request fail.
    void Cancel();
    bool running() const { return running_; }

    // Every line logged so far.
    const QStringList& log() const { return log_; }

signals:
    void logLine(const QString& line);
    void captionChanged(const QString& caption);
    void workBegin(qint64 size);  // a download began; its announced size or -1
    void work(qint64 received);   // bytes of it received so far
    void progressComplete();      // the run finished: the bar goes to its maximum

private:
    void Log(const QString& line);
    // Each step logs its failure and returns it; the run decides from what a step returns.
    Status Recover();
    StatusOr<std::optional<UpdateDescription>> FetchDescription();
    Status CheckEntries(const UpdateDescription& description);
    Status Download(const UpdateEntry& entry, QFile& into);
    Status CreateTemporary(QFile& file);
    Status ChecksumMismatch(const UpdateEntry& entry);
    Status StageArchive(const UpdateEntry& entry, StagedFile& staged);
    Status StageRawFile(const UpdateEntry& entry, StagedFile& staged);
    Status Install(std::vector<StagedFile>& staged);
    Status Finish();
    // Logs `why` and then `then` (what the run does about it); the failure carries `why`.
    Status Fail(StatusCode code, const QString& why, const QString& then);

    UpdateArguments arguments_;
    UpdatePolicy policy_;
    QString installFolder_;
    HttpFetch fetch_;
    QStringList log_;
    QString runToken_;
    bool running_ = false;
};

}  // namespace corvanta::updater
