#include "update_run.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#include <zlib.h>

#include <memory>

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

// Unpacks the whole archive without writing it anywhere: a corrupt archive is found before any
// installed file is touched. Gives the unpacked file's SHA-256.
bool InspectArchive(const QString& path, qint64 maxBytes, QByteArray* sha256) {
    if (!HasGzipSignature(path)) return false;
    GzFile gz = OpenGzip(path);
    if (!gz) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(kDecompressChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const int n = gzread(gz.get(), chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0) return false;
        if (n == 0) break;
        total += n;
        if (maxBytes > 0 && total > maxBytes) return false;
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    // A stream cut short reads as its end; zlib tells it apart only here.
    int errorNumber = Z_OK;
    gzerror(gz.get(), &errorNumber);
    if (errorNumber != Z_OK && errorNumber != Z_STREAM_END) return false;
    *sha256 = hash.result();
    return true;
}

QByteArray FileSha256(QFile& file) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    file.seek(0);
    hash.addData(&file);
    return hash.result();
}

}  // namespace

bool FolderAcceptsFiles(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".relaynor-probe-XXXXXX")));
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
    if (policy_.tempDir.isEmpty()) policy_.tempDir = QDir::tempPath();
    if (!policy_.folderWritable) policy_.folderWritable = FolderAcceptsFiles;
    connect(&fetch_, &HttpFetch::workBegin, this, &UpdateRun::workBegin);
    connect(&fetch_, &HttpFetch::work, this, &UpdateRun::work);
}

void UpdateRun::Log(const QString& line) {
    log_.append(line);
    emit logLine(line);
}

void UpdateRun::Cancel() { fetch_.Cancel(); }

UpdateRun::Outcome UpdateRun::Finish() {
    emit progressComplete();
    Log(QStringLiteral("Done."));
    return Outcome::Finished;
}

UpdateRun::Outcome UpdateRun::CheckForUpdates() {
    running_ = true;
    struct NotRunning {
        bool& flag;
        ~NotRunning() { flag = false; }
    } notRunning{running_};

    if (arguments_.descriptionAddress.isEmpty()) {
        Log(QStringLiteral("No parameters specified!"));
        return Outcome::Stopped;
    }
    emit captionChanged(QStringLiteral("Checking for ") + arguments_.appName +
                        QStringLiteral(" updates..."));
    Log(arguments_.appName);
    Log(QStringLiteral("Current version: ") + arguments_.currentVersion);
    Log(QStringLiteral("Checking update server for latest version information..."));

    QBuffer descriptionText;
    descriptionText.open(QIODevice::WriteOnly);
    fetch_.setMaxBytes(kMaxDescriptionBytes);
    const FetchResult fetched = fetch_.Get(QUrl(arguments_.descriptionAddress), &descriptionText);
    switch (fetched.status) {
    case FetchResult::Status::Ok:
        break;
    case FetchResult::Status::NotOk:
    case FetchResult::Status::TooLarge:
        Log(QStringLiteral("Could not retrieve information from update server, update aborted!"));
        return Finish();
    default:
        Log(QStringLiteral("Could not connect to update server, update skipped!"));
        return Outcome::Stopped;
    }

    const UpdateDescription description = ParseDescription(QString::fromUtf8(descriptionText.data()));
    Log(QStringLiteral("Latest version: ") + description.version);
    Log(QStringLiteral("Released: ") + description.released);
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
    if (!FileNamesAcceptable(description)) return Outcome::Stopped;

    Log(QStringLiteral("Retrieving update file(s)..."));
    fetch_.setMaxBytes(policy_.maxDownloadBytes);
    for (const UpdateEntry& entry : description.archives) {
        if (!InstallArchive(entry)) return Outcome::Stopped;
    }
    for (const UpdateEntry& entry : description.rawFiles) {
        if (!InstallRawFile(entry)) return Outcome::Stopped;
    }
    return Finish();
}

// Every entry is checked before anything is downloaded, so a bad description writes nothing.
bool UpdateRun::FileNamesAcceptable(const UpdateDescription& description) {
    auto refuse = [this](const UpdateEntry& entry, const QString& reason) {
        Log(QStringLiteral("Refused update file [") + entry.fileName + QStringLiteral("]: ") + reason +
            QStringLiteral("!"));
        Log(kUpdateAborted);
        return false;
    };
    for (const auto* list : {&description.archives, &description.rawFiles}) {
        for (const UpdateEntry& entry : *list) {
            const QString problem = FileNameProblem(entry.fileName);
            if (!problem.isEmpty())
                return refuse(entry, problem + QStringLiteral(", it would be written outside ") +
                                         installFolder_);
            if (!entry.checksumField.isEmpty() && entry.sha256.isEmpty())
                return refuse(entry, QStringLiteral("its checksum is not 64 hexadecimal digits"));
            if (policy_.requireChecksum && entry.sha256.isEmpty())
                return refuse(entry, QStringLiteral("the description gives no checksum for it"));
        }
    }
    return true;
}

QString UpdateRun::TempTemplate() const {
    return QDir(policy_.tempDir).filePath(QStringLiteral("dlUpdate-XXXXXX.dat"));
}

bool UpdateRun::Download(const UpdateEntry& entry, QFile& into) {
    const FetchResult result = fetch_.Get(QUrl(entry.address), &into);
    switch (result.status) {
    case FetchResult::Status::Ok:
        return into.flush();
    case FetchResult::Status::NotOk:
        Log(QStringLiteral("Failed to download update! (Update server returned code: ") +
            QString::number(result.code) + QStringLiteral(")"));
        Log(kHelpLine);
        return false;
    case FetchResult::Status::TooLarge:
        Log(QStringLiteral("Failed to download update! (The file is larger than ") +
            QString::number(policy_.maxDownloadBytes) + QStringLiteral(" bytes)"));
        Log(kUpdateAborted);
        return false;
    case FetchResult::Status::SinkError:
        Log(QStringLiteral("Could not write the download to [") + into.fileName() +
            QStringLiteral("]!"));
        Log(kUpdateAborted);
        return false;
    case FetchResult::Status::Failed:
    case FetchResult::Status::Cancelled:
        break;
    }
    Log(QStringLiteral("Failed to download update!"));
    Log(kHelpLine);
    return false;
}

bool UpdateRun::InstallArchive(const UpdateEntry& entry) {
    Log(QStringLiteral("Downloading update for ") + entry.fileName + QStringLiteral("..."));
    QTemporaryFile download(TempTemplate());   // removed whatever happens below
    const bool opened = download.open();
    const QString downloadPath = download.fileName();   // gives the file its name at once
    if (!opened) {
        Log(QStringLiteral("Could not create a download file in [") + policy_.tempDir +
            QStringLiteral("]!"));
        Log(kUpdateAborted);
        return false;
    }
    if (!Download(entry, download)) return false;
    download.close();

    QByteArray sha256;
    if (!InspectArchive(downloadPath, policy_.maxDownloadBytes, &sha256)) {
        Log(QStringLiteral("Error reading update file!"));
        Log(kUpdateAborted);
        return false;
    }
    if (!entry.sha256.isEmpty() && entry.sha256 != sha256) {
        Log(QStringLiteral("The update file for ") + entry.fileName +
            QStringLiteral(" does not match its checksum!"));
        Log(kUpdateAborted);
        return false;
    }

    const QString target = installFolder_ + entry.fileName;
    const QString previous = target + QStringLiteral(".OLD");
    Log(QStringLiteral("Updating [") + target + QStringLiteral("]..."));
    auto updateFailed = [this] {
        Log(QStringLiteral("Error updating file!"));
        Log(kUpdateAborted);
        return false;
    };

    GzFile gz = OpenGzip(downloadPath);
    if (!gz) {
        Log(QStringLiteral("Error reading update file!"));
        Log(kUpdateAborted);
        return false;
    }
    if (QFileInfo::exists(previous) && !QFile::remove(previous)) return updateFailed();
    const bool hadTarget = QFileInfo::exists(target);
    const QFileDevice::Permissions permissions = hadTarget ? QFile::permissions(target) : QFileDevice::Permissions();
    if (hadTarget && !QFile::rename(target, previous)) return updateFailed();
    auto rollBack = [&] {
        if (hadTarget) QFile::rename(previous, target);
    };

    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        gz.reset();
        updateFailed();
        rollBack();
        return false;
    }
    if (hadTarget) out.setPermissions(permissions);   // a program stays executable
    QByteArray chunk(kDecompressChunkBytes, Qt::Uninitialized);
    for (;;) {
        const int n = gzread(gz.get(), chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n == 0) break;
        if (n < 0 || out.write(chunk.constData(), n) != n) {
            // The file was read whole before, so this is the disk failing: the previous version
            // goes back rather than leaving a partial file in its place.
            out.close();
            out.remove();
            updateFailed();
            rollBack();
            return false;
        }
    }
    if (!out.flush()) {
        out.close();
        out.remove();
        updateFailed();
        rollBack();
        return false;
    }
    out.close();
    return true;
}

bool UpdateRun::InstallRawFile(const UpdateEntry& entry) {
    Log(QStringLiteral("Downloading update for ") + entry.fileName + QStringLiteral("..."));
    QTemporaryFile download(TempTemplate());
    if (!download.open()) {
        Log(QStringLiteral("Could not create a download file in [") + policy_.tempDir +
            QStringLiteral("]!"));
        Log(kUpdateAborted);
        return false;
    }
    if (!Download(entry, download)) return false;
    if (!entry.sha256.isEmpty() && FileSha256(download) != entry.sha256) {
        Log(QStringLiteral("The update file for ") + entry.fileName +
            QStringLiteral(" does not match its checksum!"));
        Log(kUpdateAborted);
        return false;
    }

    const QString target = installFolder_ + entry.fileName;
    Log(QStringLiteral("Updating [") + target + QStringLiteral("]..."));
    // The complete download replaces the target in one rename; a failure leaves it as it was.
    QSaveFile out(target);
    bool written = out.open(QIODevice::WriteOnly) && download.seek(0);
    QByteArray chunk;
    qint64 copied = 0;
    while (written && !(chunk = download.read(1 << 16)).isEmpty()) {
        written = out.write(chunk) == chunk.size();
        copied += chunk.size();
    }
    written = written && copied == download.size();
    if (!written || !out.commit()) {
        out.cancelWriting();
        Log(QStringLiteral("Error updating file!"));
        Log(kUpdateAborted);
        return false;
    }
    return true;
}

}  // namespace corvanta::updater
