#include "update_run.h"

#include "install_lock.h"
#include "platform_qt.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <zlib.h>

#include <memory>
#include <optional>

namespace corvanta::updater {

namespace {

const QString kHelpLine = QStringLiteral("Please make sure you have an internet connection and try again later.");
const QString kUpdateAborted = QStringLiteral("Update aborted.");

// A gzip file opened for reading, closed when it goes.
struct GzCloser {
    void operator()(gzFile_s* file) const {
        if (file) gzclose(file);
    }
};
using GzFile = std::unique_ptr<gzFile_s, GzCloser>;

GzFile OpenGzip(const QString& path) {
#ifdef Q_OS_WIN
    return GzFile(gzopen_w(reinterpret_cast<const wchar_t*>(path.utf16()), "rb"));
#else
    return GzFile(gzopen(QFile::encodeName(path).constData(), "rb"));
#endif
}

// zlib reads a file without the gzip signature as it is; an update archive must have it.
bool HasGzipSignature(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(2);
    return head.size() == 2 && static_cast<uint8_t>(head[0]) == 0x1f && static_cast<uint8_t>(head[1]) == 0x8b;
}

const QString kErrorReading = QStringLiteral("Error reading update file!");
const QString kErrorUpdating = QStringLiteral("Error updating file!");

// Unpacks the archive at `path` into `out` (open for writing) and gives the unpacked file's
// SHA-256. An archive that is damaged or cut short is kInvalid; one that unpacks beyond
// `maxBytes` is kRefused, found before more than that is written; kIo when `out` takes no more.
// The message is the line the run logs.
StatusOr<QByteArray> UnpackArchive(const QString& path, QFile& out, qint64 maxBytes) {
    const Status badArchive(StatusCode::kInvalid, kErrorReading);
    if (!HasGzipSignature(path)) return badArchive;
    GzFile gz = OpenGzip(path);
    if (!gz) return badArchive;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(kDecompressChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const int n = gzread(gz.get(), chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0) return badArchive;
        if (n == 0) break;
        total += n;
        if (total > maxBytes)
            return Status(StatusCode::kRefused,
                          QStringLiteral("Failed to unpack update! (The unpacked file is larger than the limit of ") +
                              QString::number(maxBytes) + QStringLiteral(" bytes)"));
        hash.addData(QByteArrayView(chunk.constData(), n));
        if (out.write(chunk.constData(), n) != n) return Status(StatusCode::kIo, kErrorUpdating);
    }
    // A stream cut short reads as its end; zlib tells it apart only here.
    int errorNumber = Z_OK;
    gzerror(gz.get(), &errorNumber);
    if (errorNumber != Z_OK && errorNumber != Z_STREAM_END) return badArchive;
    return hash.result();
}

// Writes what `file` holds through to the disk, so that a later rename never shows an empty file
// after a power loss, and gives it the permissions of `target` (when that is installed), so that
// a program stays executable. The message is the line the run logs.
Status SyncWithPermissionsOf(QFile& file, const QString& target) {
    const bool synced = file.flush() && platform::FlushToDisk(file.handle());
    if (!synced || (QFileInfo::exists(target) && !file.setPermissions(QFile::permissions(target))))
        return Status(StatusCode::kIo, kErrorUpdating);
    return Status::Ok();
}

// Removes the temporary files of a run that stopped before its install, unless a journal says
// they are still needed.
class TemporaryFiles {
public:
    explicit TemporaryFiles(QString folder) : folder_(std::move(folder)) {}
    ~TemporaryFiles() {
        if (QFileInfo::exists(folder_ + kJournalName)) return;
        for (const QString& name : names_) QFile::remove(folder_ + name);
    }
    void Add(const QString& name) { names_.append(name); }

private:
    QString folder_;
    QStringList names_;
};

QByteArray FileSha256(QFile& file) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    file.seek(0);
    hash.addData(&file);
    return hash.result();
}

}  // namespace

bool FolderAcceptsFiles(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    // Named like the updater's other temporary files, so that a run killed here leaves nothing
    // the next run does not remove.
    QTemporaryFile probe(QDir(folder).filePath(kTemporaryPrefix + QStringLiteral("-probe-XXXXXX")));
    return probe.open();
}

QString InstallFolderOf(const QString& programPath) {
    qsizetype cut = programPath.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    cut = std::max(cut, programPath.lastIndexOf(u'\\'));
#endif
    const QString folder = programPath.left(cut + 1);
    QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    if (!absolute.endsWith(u'/')) absolute += u'/';
    return absolute;
}

UpdateRun::UpdateRun(UpdateArguments arguments, UpdatePolicy policy, QObject* parent)
    : QObject(parent),
      arguments_(std::move(arguments)),
      policy_(std::move(policy)),
      installFolder_(InstallFolderOf(arguments_.programPath)),
      fetch_(this) {
    if (!policy_.folderWritable) policy_.folderWritable = FolderAcceptsFiles;
    // "No limit" lets a small archive unpack until the disk is full.
    if (policy_.maxDownloadBytes <= 0) policy_.maxDownloadBytes = kDefaultMaxDownloadBytes;
    connect(&fetch_, &HttpFetch::workBegin, this, &UpdateRun::workBegin);
    connect(&fetch_, &HttpFetch::work, this, &UpdateRun::work);
}

void UpdateRun::Log(const QString& line) {
    log_.append(line);
    emit logLine(line);
}

void UpdateRun::Cancel() { fetch_.Cancel(); }

Status UpdateRun::Finish() {
    emit progressComplete();
    Log(QStringLiteral("Done."));
    return Status::Ok();
}

Status UpdateRun::Fail(StatusCode code, const QString& why, const QString& then) {
    Log(why);
    Log(then);
    return Status(code, why);
}

// Fetches and reads the description; nothing when the server gives none (the run then ends as
// done, as it always has for a missing description).
StatusOr<std::optional<UpdateDescription>> UpdateRun::FetchDescription() {
    Log(QStringLiteral("Checking update server for latest version information..."));
    QBuffer descriptionText;
    descriptionText.open(QIODevice::WriteOnly);
    fetch_.setMaxBytes(kMaxDescriptionBytes);
    // The description decides what is installed and which checksums hold: only the update
    // server itself may answer for it.
    fetch_.setRedirectRule(RedirectRule::SameOrigin);
    const FetchResult fetched = fetch_.Get(QUrl(arguments_.descriptionAddress), &descriptionText);
    const QString noInformation = QStringLiteral("Could not retrieve information from update server, update aborted!");
    switch (fetched.status.code()) {
        case StatusCode::kOk:
            break;
        case StatusCode::kRefused:
            Log(QStringLiteral("The update server redirected to [") + fetched.refusedRedirect.toString() +
                QStringLiteral("], another server: not followed."));
            Log(noInformation);
            return std::optional<UpdateDescription>();
        case StatusCode::kNotFound:
        case StatusCode::kInvalid:
            Log(noInformation);
            return std::optional<UpdateDescription>();
        default: {
            const QString noConnection = QStringLiteral("Could not connect to update server, update skipped!");
            Log(noConnection);
            return Status(fetched.status.code(), noConnection);
        }
    }
    UpdateDescription description = ParseDescription(QString::fromUtf8(descriptionText.data()));
    Log(QStringLiteral("Latest version: ") + description.version);
    Log(QStringLiteral("Released: ") + description.released);
    return std::optional<UpdateDescription>(std::move(description));
}

Status UpdateRun::CheckForUpdates() {
    running_ = true;
    struct NotRunning {
        bool& flag;
        ~NotRunning() { flag = false; }
    } notRunning{running_};

    if (arguments_.descriptionAddress.isEmpty()) {
        const QString noParameters = QStringLiteral("No parameters specified!");
        Log(noParameters);
        return Status(StatusCode::kInvalid, noParameters);
    }
    emit captionChanged(QStringLiteral("Checking for ") + arguments_.appName + QStringLiteral(" updates..."));
    Log(arguments_.appName);
    Log(QStringLiteral("Current version: ") + arguments_.currentVersion);
    // Held to the end of the run, so that a program starting from the folder meanwhile does not
    // take this run's journal or downloads for an interrupted run's.
    InstallFolderLock lock(installFolder_);
    if (lock.Take(kStartLockWaitMs) == InstallFolderLock::Outcome::HeldByAnother)
        return Fail(StatusCode::kRefused,
                    QStringLiteral("Another update of [") + installFolder_ + QStringLiteral("] is running!"),
                    kUpdateAborted);
    if (Status recovered = Recover(); !recovered.ok()) return recovered;
    StatusOr<std::optional<UpdateDescription>> fetched = FetchDescription();
    if (!fetched.ok()) return fetched.status();
    if (!fetched->has_value()) return Finish();
    const UpdateDescription& description = **fetched;
    if (!needUpdate(arguments_.currentVersion, description.version)) {
        Log(QStringLiteral("No new updates available."));
        return Finish();
    }
    if (!policy_.folderWritable(installFolder_)) {
        Log(QStringLiteral("The folder [") + installFolder_ +
            QStringLiteral("] cannot be written: this installation is updated through the "
                           "system's package manager."));
        return Finish();
    }
    if (Status acceptable = CheckEntries(description); !acceptable.ok()) return acceptable;

    Log(QStringLiteral("Retrieving update file(s)..."));
    Log(QStringLiteral("Each file may be at most %1 bytes, downloaded and unpacked (%2).")
            .arg(policy_.maxDownloadBytes)
            .arg(policy_.maxDownloadBytes == kDefaultMaxDownloadBytes ? QStringLiteral("the default limit")
                                                                      : QStringLiteral("MaxDownloadSize")));
    fetch_.setMaxBytes(policy_.maxDownloadBytes);
    // A file that is checked against its checksum may come from anywhere; one that is not must
    // come from the server its address names.
    bool everyEntryChecked = true;
    for (const auto* list : {&description.archives, &description.rawFiles})
        for (const UpdateEntry& entry : *list) everyEntryChecked = everyEntryChecked && !entry.sha256.isEmpty();
    fetch_.setRedirectRule(everyEntryChecked ? RedirectRule::AnyOrigin : RedirectRule::SameOrigin);

    // Every file is downloaded and checked before any installed file is touched.
    runToken_ = NewRunToken();
    TemporaryFiles temporaries(installFolder_);
    std::vector<StagedFile> staged;
    int index = 0;
    for (const UpdateEntry& entry : description.archives) {
        StagedFile file;
        file.fileName = entry.fileName;
        file.keepOld = true;
        file.staged = TemporaryName(runToken_, index, QStringLiteral(".new"));
        file.waiting = TemporaryName(runToken_, index, QStringLiteral(".bak"));
        temporaries.Add(file.staged);
        temporaries.Add(TemporaryName(runToken_, index, QStringLiteral(".gz")));
        ++index;
        if (Status archive = StageArchive(entry, file); !archive.ok()) return archive;
        staged.push_back(file);
    }
    for (const UpdateEntry& entry : description.rawFiles) {
        StagedFile file;
        file.fileName = entry.fileName;
        file.keepOld = false;  // raw files get no ".OLD" copy
        file.staged = TemporaryName(runToken_, index, QStringLiteral(".new"));
        file.waiting = TemporaryName(runToken_, index, QStringLiteral(".bak"));
        temporaries.Add(file.staged);
        ++index;
        if (Status raw = StageRawFile(entry, file); !raw.ok()) return raw;
        staged.push_back(file);
    }
    if (Status installed = Install(staged); !installed.ok()) return installed;
    return Finish();
}

// Finishes or undoes what an interrupted run left, before anything new is fetched.
Status UpdateRun::Recover() {
    const RecoveryResult recovered = RecoverInstallFolder(installFolder_, policy_.beforeStep);
    switch (recovered.status.code()) {
        case StatusCode::kOk:
            break;
        case StatusCode::kInvalid:
            return Fail(StatusCode::kInvalid,
                        QStringLiteral("An earlier update left [") + installFolder_ + kJournalName +
                            QStringLiteral("], which cannot be read (") + recovered.status.message() +
                            QStringLiteral("): check the program's files, then delete it!"),
                        kUpdateAborted);
        default:
            return Fail(recovered.status.code(),
                        QStringLiteral("An earlier update was interrupted and its files could not be put back as "
                                       "they were (") +
                            recovered.status.message() + QStringLiteral(")!"),
                        kUpdateAborted);
    }
    switch (recovered.kind) {
        case RecoveryResult::Kind::Nothing:
            break;
        case RecoveryResult::Kind::RolledBack:
            Log(
                QStringLiteral("An earlier update was interrupted before it was complete; the files it had "
                               "replaced are back as they were."));
            break;
        case RecoveryResult::Kind::Completed:
            Log(
                QStringLiteral("An earlier update was interrupted after its files were in place; it is "
                               "now complete."));
            break;
    }
    if (recovered.leftoversRemoved > 0)
        Log(QStringLiteral("Removed %1 temporary file(s) left by an earlier update.").arg(recovered.leftoversRemoved));
    return Status::Ok();
}

// Every entry is checked before anything is downloaded, so a bad description writes nothing.
Status UpdateRun::CheckEntries(const UpdateDescription& description) {
    auto refuse = [this](StatusCode code, const UpdateEntry& entry, const QString& reason) {
        return Fail(code,
                    QStringLiteral("Refused update file [") + entry.fileName + QStringLiteral("]: ") + reason +
                        QStringLiteral("!"),
                    kUpdateAborted);
    };
    QStringList seen;
    for (const auto* list : {&description.archives, &description.rawFiles}) {
        for (const UpdateEntry& entry : *list) {
            // Anything else (file:, data:, qrc:, a bare path) would copy a local file or a
            // made-up one into the program folder.
            if (const Status address = CheckAddress(entry.address); !address.ok())
                return refuse(
                    address.code(), entry,
                    QStringLiteral("its address [") + entry.address + QStringLiteral("] ") + address.message());
            if (const Status name = CheckFileName(entry.fileName); !name.ok())
                return refuse(name.code(), entry,
                              name.message() + QStringLiteral(", it would be written outside ") + installFolder_);
            if (entry.fileName.startsWith(kTemporaryPrefix, Qt::CaseInsensitive))
                return refuse(StatusCode::kRefused, entry,
                              QStringLiteral("the name is kept for the updater's temporary files"));
            // One file installed twice would leave the first copy as its own ".OLD".
            if (seen.contains(entry.fileName, Qt::CaseInsensitive))
                return refuse(StatusCode::kInvalid, entry, QStringLiteral("the description lists it twice"));
            seen.append(entry.fileName);
            if (!entry.checksumField.isEmpty() && entry.sha256.isEmpty())
                return refuse(StatusCode::kInvalid, entry, QStringLiteral("its checksum is not 64 hexadecimal digits"));
            if (policy_.requireChecksum && entry.sha256.isEmpty())
                return refuse(StatusCode::kRefused, entry, QStringLiteral("the description gives no checksum for it"));
        }
    }
    return Status::Ok();
}

Status UpdateRun::Download(const UpdateEntry& entry, QFile& into) {
    const FetchResult result = fetch_.Get(QUrl(entry.address), &into);
    const QString cannotWrite =
        QStringLiteral("Could not write the download to [") + into.fileName() + QStringLiteral("]!");
    switch (result.status.code()) {
        case StatusCode::kOk:
            if (into.flush()) return Status::Ok();
            return Fail(StatusCode::kIo, cannotWrite, kUpdateAborted);
        case StatusCode::kNotFound:
            return Fail(StatusCode::kNotFound,
                        QStringLiteral("Failed to download update! (Update server returned code: ") +
                            QString::number(result.code) + QStringLiteral(")"),
                        kHelpLine);
        case StatusCode::kInvalid:
            return Fail(StatusCode::kInvalid,
                        QStringLiteral("Failed to download update! (The file is larger than the limit of ") +
                            QString::number(policy_.maxDownloadBytes) + QStringLiteral(" bytes)"),
                        kUpdateAborted);
        case StatusCode::kIo:
            return Fail(StatusCode::kIo, cannotWrite, kUpdateAborted);
        case StatusCode::kRefused:
            return Fail(StatusCode::kRefused,
                        QStringLiteral("Failed to download update! (The server redirected to [") +
                            result.refusedRedirect.toString() +
                            QStringLiteral("], another server, and the description gives no checksum to check "
                                           "the file)"),
                        kUpdateAborted);
        default:  // no answer, a broken connection, or cancelled
            return Fail(result.status.code(), QStringLiteral("Failed to download update!"), kHelpLine);
    }
}

// Creates `file` anew in the install folder (it never replaces a file that is there), open for
// reading too, so that its checksum can be taken.
Status UpdateRun::CreateTemporary(QFile& file) {
    if (file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) return Status::Ok();
    return Fail(StatusCode::kCannotOpen,
                QStringLiteral("Could not create a download file in [") + installFolder_ + QStringLiteral("]! (") +
                    file.errorString() + u')',
                kUpdateAborted);
}

Status UpdateRun::ChecksumMismatch(const UpdateEntry& entry) {
    return Fail(
        StatusCode::kInvalid,
        QStringLiteral("The update file for ") + entry.fileName + QStringLiteral(" does not match its checksum!"),
        kUpdateAborted);
}

// Downloads an archive, unpacks it beside the installed files and checks it. The new file takes
// the permissions of the one it replaces, so a program stays executable.
Status UpdateRun::StageArchive(const UpdateEntry& entry, StagedFile& staged) {
    Log(QStringLiteral("Downloading update for ") + entry.fileName + QStringLiteral("..."));
    const QString downloadName = staged.staged.left(staged.staged.lastIndexOf(u'.')) + QStringLiteral(".gz");
    QFile download(installFolder_ + downloadName);
    if (Status created = CreateTemporary(download); !created.ok()) return created;
    if (Status downloaded = Download(entry, download); !downloaded.ok()) return downloaded;
    download.close();

    QFile out(installFolder_ + staged.staged);
    if (Status created = CreateTemporary(out); !created.ok()) return created;
    const StatusOr<QByteArray> sha256 = UnpackArchive(download.fileName(), out, policy_.maxDownloadBytes);
    download.remove();
    if (!sha256.ok()) return Fail(sha256.code(), sha256.message(), kUpdateAborted);
    if (const Status synced = SyncWithPermissionsOf(out, installFolder_ + entry.fileName); !synced.ok())
        return Fail(synced.code(), synced.message(), kUpdateAborted);
    out.close();
    if (!entry.sha256.isEmpty() && entry.sha256 != *sha256) return ChecksumMismatch(entry);
    if (policy_.beforeStep) policy_.beforeStep(QStringLiteral("staged ") + entry.fileName);
    return Status::Ok();
}

// Downloads a raw file beside the installed files and checks it.
Status UpdateRun::StageRawFile(const UpdateEntry& entry, StagedFile& staged) {
    Log(QStringLiteral("Downloading update for ") + entry.fileName + QStringLiteral("..."));
    QFile out(installFolder_ + staged.staged);
    if (Status created = CreateTemporary(out); !created.ok()) return created;
    if (Status downloaded = Download(entry, out); !downloaded.ok()) return downloaded;
    if (!entry.sha256.isEmpty() && FileSha256(out) != entry.sha256) return ChecksumMismatch(entry);
    if (const Status synced = SyncWithPermissionsOf(out, installFolder_ + entry.fileName); !synced.ok())
        return Fail(synced.code(), synced.message(), kUpdateAborted);
    out.close();
    if (policy_.beforeStep) policy_.beforeStep(QStringLiteral("staged ") + entry.fileName);
    return Status::Ok();
}

// Puts every checked file in place at once; on a failure every installed file is put back.
Status UpdateRun::Install(std::vector<StagedFile>& staged) {
    const InstallResult result = InstallStaged(
        installFolder_, staged,
        [this](const QString& fileName) {
            Log(QStringLiteral("Updating [") + installFolder_ + fileName + QStringLiteral("]..."));
        },
        policy_.beforeStep);
    if (result.status.ok()) {
        if (!result.warning.isEmpty())
            Log(QStringLiteral("The earlier copies could not all be kept as \".OLD\" yet (") + result.warning +
                QStringLiteral("); the next update run finishes this."));
        return Status::Ok();
    }
    Log(kErrorUpdating);
    const QString what = result.failedFile.isEmpty()
                             ? QString()
                             : QStringLiteral("[") + installFolder_ + result.failedFile + QStringLiteral("]: ");
    const QString afterwards = result.restored ? QStringLiteral("; every file is as it was before the update.")
                                               : QStringLiteral(
                                                     "; not every file could be put back yet, the next "
                                                     "update run does that first.");
    return Fail(result.status.code(), what + result.status.message() + afterwards, kUpdateAborted);
}

}  // namespace corvanta::updater
