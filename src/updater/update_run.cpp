#include "update_run.h"

#include "install_lock.h"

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

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvanta::updater {

namespace {

const QString kHelpLine =
    QStringLiteral("Please make sure you have an internet connection and try again later.");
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
    return head.size() == 2 && static_cast<uint8_t>(head[0]) == 0x1f &&
           static_cast<uint8_t>(head[1]) == 0x8b;
}

enum class Unpacked { Ok, BadArchive, TooLarge, WriteFailed };

// Unpacks the archive at `path` into `out` (open for writing) and gives the unpacked file's
// SHA-256. An archive that is damaged or cut short is BadArchive; one that unpacks beyond
// `maxBytes` is TooLarge, found before more than that is written.
Unpacked UnpackArchive(const QString& path, QFile& out, qint64 maxBytes, QByteArray* sha256) {
    if (!HasGzipSignature(path)) return Unpacked::BadArchive;
    GzFile gz = OpenGzip(path);
    if (!gz) return Unpacked::BadArchive;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(kDecompressChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const int n = gzread(gz.get(), chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0) return Unpacked::BadArchive;
        if (n == 0) break;
        total += n;
        if (total > maxBytes) return Unpacked::TooLarge;
        hash.addData(QByteArrayView(chunk.constData(), n));
        if (out.write(chunk.constData(), n) != n) return Unpacked::WriteFailed;
    }
    // A stream cut short reads as its end; zlib tells it apart only here.
    int errorNumber = Z_OK;
    gzerror(gz.get(), &errorNumber);
    if (errorNumber != Z_OK && errorNumber != Z_STREAM_END) return Unpacked::BadArchive;
    *sha256 = hash.result();
    return Unpacked::Ok;
}

// Writes what `file` holds through to the disk, so that a later rename never shows an empty file
// after a power loss.
bool SyncToDisk(QFile& file) {
    if (!file.flush()) return false;
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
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

Status UpdateRun::Stopped() const {
    return Status::Error(log_.isEmpty() ? QStringLiteral("stopped") : log_.constLast());
}

// Fetches and reads the description. A result when the run ends here, with what it returns.
std::optional<Status> UpdateRun::FetchDescription(UpdateDescription& description) {
    Log(QStringLiteral("Checking update server for latest version information..."));
    QBuffer descriptionText;
    descriptionText.open(QIODevice::WriteOnly);
    fetch_.setMaxBytes(kMaxDescriptionBytes);
    // The description decides what is installed and which checksums hold: only the update
    // server itself may answer for it.
    fetch_.setRedirectRule(RedirectRule::SameOrigin);
    const FetchResult fetched = fetch_.Get(QUrl(arguments_.descriptionAddress), &descriptionText);
    switch (fetched.status.code()) {
    case StatusCode::kOk:
        break;
    case StatusCode::kRefused:
        Log(QStringLiteral("The update server redirected to [") + fetched.refusedRedirect.toString() +
            QStringLiteral("], another server: not followed."));
        Log(QStringLiteral("Could not retrieve information from update server, update aborted!"));
        return Finish();
    case StatusCode::kNotFound:
    case StatusCode::kInvalid:
        Log(QStringLiteral("Could not retrieve information from update server, update aborted!"));
        return Finish();
    default:
        Log(QStringLiteral("Could not connect to update server, update skipped!"));
        return Stopped();
    }
    description = ParseDescription(QString::fromUtf8(descriptionText.data()));
    Log(QStringLiteral("Latest version: ") + description.version);
    Log(QStringLiteral("Released: ") + description.released);
    return std::nullopt;
}

Status UpdateRun::CheckForUpdates() {
    running_ = true;
    struct NotRunning {
        bool& flag;
        ~NotRunning() { flag = false; }
    } notRunning{running_};

    if (arguments_.descriptionAddress.isEmpty()) {
        Log(QStringLiteral("No parameters specified!"));
        return Stopped();
    }
    emit captionChanged(QStringLiteral("Checking for ") + arguments_.appName +
                        QStringLiteral(" updates..."));
    Log(arguments_.appName);
    Log(QStringLiteral("Current version: ") + arguments_.currentVersion);
    // Held to the end of the run, so that a program starting from the folder meanwhile does not
    // take this run's journal or downloads for an interrupted run's.
    InstallFolderLock lock(installFolder_);
    if (lock.Take(kStartLockWaitMs) == InstallFolderLock::Outcome::HeldByAnother) {
        Log(QStringLiteral("Another update of [") + installFolder_ + QStringLiteral("] is running!"));
        Log(kUpdateAborted);
        return Stopped();
    }
    if (!Recover()) return Stopped();
    UpdateDescription description;
    if (const std::optional<Status> ended = FetchDescription(description)) return *ended;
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
    if (!EntriesAcceptable(description)) return Stopped();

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
        if (!StageArchive(entry, file)) return Stopped();
        staged.push_back(file);
    }
    for (const UpdateEntry& entry : description.rawFiles) {
        StagedFile file;
        file.fileName = entry.fileName;
        file.keepOld = false;   // raw files get no ".OLD" copy
        file.staged = TemporaryName(runToken_, index, QStringLiteral(".new"));
        file.waiting = TemporaryName(runToken_, index, QStringLiteral(".bak"));
        temporaries.Add(file.staged);
        ++index;
        if (!StageRawFile(entry, file)) return Stopped();
        staged.push_back(file);
    }
    if (!Install(staged)) return Stopped();
    return Finish();
}

// Finishes or undoes what an interrupted run left, before anything new is fetched.
bool UpdateRun::Recover() {
    const RecoveryResult recovered = RecoverInstallFolder(installFolder_, policy_.beforeStep);
    switch (recovered.status.code()) {
    case StatusCode::kOk:
        break;
    case StatusCode::kInvalid:
        Log(QStringLiteral("An earlier update left [") + installFolder_ + kJournalName +
            QStringLiteral("], which cannot be read (") + recovered.status.message() +
            QStringLiteral("): check the program's files, then delete it!"));
        Log(kUpdateAborted);
        return false;
    default:
        Log(QStringLiteral("An earlier update was interrupted and its files could not be put back as "
                           "they were (") + recovered.status.message() + QStringLiteral(")!"));
        Log(kUpdateAborted);
        return false;
    }
    switch (recovered.kind) {
    case RecoveryResult::Kind::Nothing:
        break;
    case RecoveryResult::Kind::RolledBack:
        Log(QStringLiteral("An earlier update was interrupted before it was complete; the files it had "
                           "replaced are back as they were."));
        break;
    case RecoveryResult::Kind::Completed:
        Log(QStringLiteral("An earlier update was interrupted after its files were in place; it is "
                           "now complete."));
        break;
    }
    if (recovered.leftoversRemoved > 0)
        Log(QStringLiteral("Removed %1 temporary file(s) left by an earlier update.").arg(recovered.leftoversRemoved));
    return true;
}

// Every entry is checked before anything is downloaded, so a bad description writes nothing.
bool UpdateRun::EntriesAcceptable(const UpdateDescription& description) {
    auto refuse = [this](const UpdateEntry& entry, const QString& reason) {
        Log(QStringLiteral("Refused update file [") + entry.fileName + QStringLiteral("]: ") + reason +
            QStringLiteral("!"));
        Log(kUpdateAborted);
        return false;
    };
    QStringList seen;
    for (const auto* list : {&description.archives, &description.rawFiles}) {
        for (const UpdateEntry& entry : *list) {
            // Anything else (file:, data:, qrc:, a bare path) would copy a local file or a
            // made-up one into the program folder.
            if (const Status address = CheckAddress(entry.address); !address.ok())
                return refuse(entry, QStringLiteral("its address [") + entry.address + QStringLiteral("] ") +
                                         address.message());
            if (const Status name = CheckFileName(entry.fileName); !name.ok())
                return refuse(entry, name.message() + QStringLiteral(", it would be written outside ") +
                                         installFolder_);
            if (entry.fileName.startsWith(kTemporaryPrefix, Qt::CaseInsensitive))
                return refuse(entry, QStringLiteral("the name is kept for the updater's temporary files"));
            // One file installed twice would leave the first copy as its own ".OLD".
            if (seen.contains(entry.fileName, Qt::CaseInsensitive))
                return refuse(entry, QStringLiteral("the description lists it twice"));
            seen.append(entry.fileName);
            if (!entry.checksumField.isEmpty() && entry.sha256.isEmpty())
                return refuse(entry, QStringLiteral("its checksum is not 64 hexadecimal digits"));
            if (policy_.requireChecksum && entry.sha256.isEmpty())
                return refuse(entry, QStringLiteral("the description gives no checksum for it"));
        }
    }
    return true;
}

bool UpdateRun::Download(const UpdateEntry& entry, QFile& into) {
    const FetchResult result = fetch_.Get(QUrl(entry.address), &into);
    switch (result.status.code()) {
    case StatusCode::kOk:
        return into.flush();
    case StatusCode::kNotFound:
        Log(QStringLiteral("Failed to download update! (Update server returned code: ") +
            QString::number(result.code) + QStringLiteral(")"));
        Log(kHelpLine);
        return false;
    case StatusCode::kInvalid:
        Log(QStringLiteral("Failed to download update! (The file is larger than the limit of ") +
            QString::number(policy_.maxDownloadBytes) + QStringLiteral(" bytes)"));
        Log(kUpdateAborted);
        return false;
    case StatusCode::kIo:
        Log(QStringLiteral("Could not write the download to [") + into.fileName() +
            QStringLiteral("]!"));
        Log(kUpdateAborted);
        return false;
    case StatusCode::kRefused:
        Log(QStringLiteral("Failed to download update! (The server redirected to [") +
            result.refusedRedirect.toString() +
            QStringLiteral("], another server, and the description gives no checksum to check the file)"));
        Log(kUpdateAborted);
        return false;
    default:   // no answer, a broken connection, or cancelled
        break;
    }
    Log(QStringLiteral("Failed to download update!"));
    Log(kHelpLine);
    return false;
}

// Creates `file` anew in the install folder (it never replaces a file that is there), open for
// reading too, so that its checksum can be taken.
bool UpdateRun::CreateTemporary(QFile& file) {
    if (file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) return true;
    Log(QStringLiteral("Could not create a download file in [") + installFolder_ + QStringLiteral("]! (") +
        file.errorString() + u')');
    Log(kUpdateAborted);
    return false;
}

// Downloads an archive, unpacks it beside the installed files and checks it. The new file takes
// the permissions of the one it replaces, so a program stays executable.
bool UpdateRun::StageArchive(const UpdateEntry& entry, StagedFile& staged) {
    Log(QStringLiteral("Downloading update for ") + entry.fileName + QStringLiteral("..."));
    const QString downloadName = staged.staged.left(staged.staged.lastIndexOf(u'.')) + QStringLiteral(".gz");
    QFile download(installFolder_ + downloadName);
    if (!CreateTemporary(download)) return false;
    if (!Download(entry, download)) return false;
    download.close();

    QFile out(installFolder_ + staged.staged);
    if (!CreateTemporary(out)) return false;
    QByteArray sha256;
    const Unpacked unpacked = UnpackArchive(download.fileName(), out, policy_.maxDownloadBytes, &sha256);
    download.remove();
    if (unpacked == Unpacked::BadArchive) {
        Log(QStringLiteral("Error reading update file!"));
        Log(kUpdateAborted);
        return false;
    }
    if (unpacked == Unpacked::TooLarge) {
        Log(QStringLiteral("Failed to unpack update! (The unpacked file is larger than the limit of ") +
            QString::number(policy_.maxDownloadBytes) + QStringLiteral(" bytes)"));
        Log(kUpdateAborted);
        return false;
    }
    const QString target = installFolder_ + entry.fileName;
    if (unpacked == Unpacked::WriteFailed || !SyncToDisk(out) ||
        (QFileInfo::exists(target) && !out.setPermissions(QFile::permissions(target)))) {
        Log(QStringLiteral("Error updating file!"));
        Log(kUpdateAborted);
        return false;
    }
    out.close();
    if (!entry.sha256.isEmpty() && entry.sha256 != sha256) {
        Log(QStringLiteral("The update file for ") + entry.fileName +
            QStringLiteral(" does not match its checksum!"));
        Log(kUpdateAborted);
        return false;
    }
    if (policy_.beforeStep) policy_.beforeStep(QStringLiteral("staged ") + entry.fileName);
    return true;
}

// Downloads a raw file beside the installed files and checks it.
bool UpdateRun::StageRawFile(const UpdateEntry& entry, StagedFile& staged) {
    Log(QStringLiteral("Downloading update for ") + entry.fileName + QStringLiteral("..."));
    QFile out(installFolder_ + staged.staged);
    if (!CreateTemporary(out)) return false;
    if (!Download(entry, out)) return false;
    if (!entry.sha256.isEmpty() && FileSha256(out) != entry.sha256) {
        Log(QStringLiteral("The update file for ") + entry.fileName +
            QStringLiteral(" does not match its checksum!"));
        Log(kUpdateAborted);
        return false;
    }
    const QString target = installFolder_ + entry.fileName;
    if (!SyncToDisk(out) || (QFileInfo::exists(target) && !out.setPermissions(QFile::permissions(target)))) {
        Log(QStringLiteral("Error updating file!"));
        Log(kUpdateAborted);
        return false;
    }
    out.close();
    if (policy_.beforeStep) policy_.beforeStep(QStringLiteral("staged ") + entry.fileName);
    return true;
}

// Puts every checked file in place at once; on a failure every installed file is put back.
bool UpdateRun::Install(std::vector<StagedFile>& staged) {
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
        return true;
    }
    Log(QStringLiteral("Error updating file!"));
    const QString what = result.failedFile.isEmpty() ? QString()
                                                     : QStringLiteral("[") + installFolder_ + result.failedFile +
                                                           QStringLiteral("]: ");
    if (result.restored) {
        Log(what + result.status.message() + QStringLiteral("; every file is as it was before the update."));
    } else {
        Log(what + result.status.message() + QStringLiteral("; not every file could be put back yet, the next "
                                                 "update run does that first."));
    }
    Log(kUpdateAborted);
    return false;
}

}  // namespace corvanta::updater
