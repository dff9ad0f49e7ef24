#include "file_association.h"

#include "file_association_texts.h"
#include "platform_qt.h"
#include "save_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

namespace corvanta {

namespace {

// The desktop-entry form of an Exec argument: always quoted, with ", `, $ and \ escaped, and
// every backslash doubled again because the value is itself an escaped string.
QString QuoteExecArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

// Writes `bytes` to `path` unless it already holds them: ok when the file holds them after.
Status WriteIfChanged(const QString& path, const QByteArray& bytes, bool& changed) {
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) return Status::Ok();
    existing.close();
    const QString shown = QDir::toNativeSeparators(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Status(StatusCode::kCannotOpen, QStringLiteral("cannot make the folder of %1").arg(shown));
    if (const Status target = SaveTargetProblem(path); !target.ok())
        return Status(target.code(), QStringLiteral("cannot write %1: %2").arg(shown, target.message()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status(StatusCode::kCannotOpen, QStringLiteral("cannot write %1: %2").arg(shown, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Status(StatusCode::kIo, QStringLiteral("cannot write %1: %2").arg(shown, file.errorString()));
    changed = true;
    return Status::Ok();
}

Status CheckExtension(const QString& extension) {
    if (extension.compare(QLatin1String(".cvd"), Qt::CaseInsensitive) != 0)
        return Status(StatusCode::kInvalid, QStringLiteral("%1 files are not files this program opens").arg(extension));
    return Status::Ok();
}

Status CheckAssociation(const SettingsLocation& location, const QString& extension) {
    if (Status usable = CheckExtension(extension); !usable.ok()) return usable;
    if (location.xdgDataHome.isEmpty())
        return Status(StatusCode::kNotFound, QStringLiteral("there is no folder for the user's desktop data"));
    return Status::Ok();
}

void RunDesktopDatabaseTools(const SettingsLocation& location) {
    struct Tool {
        const char* program;
        QString folder;
    };
    const Tool tools[] = {
        {"update-mime-database", JoinDir(location.xdgDataHome, QStringLiteral("mime"))},
        {"update-desktop-database", JoinDir(location.xdgDataHome, QStringLiteral("applications"))},
    };
    for (const Tool& tool : tools) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool.program));
        if (program.isEmpty()) continue;
        QProcess process;
        process.start(program, {tool.folder});
        if (process.waitForStarted(2000) && !process.waitForFinished(10000)) process.kill();
    }
}

// The program's file type for a system that keeps file types in a registry (Windows): the icon is
// the program's own, and "open" runs it with the file.
constexpr char kProgId[] = "Corvanta.StudyData";

platform::FileTypeRegistration RegistryEntry(const SettingsLocation& location, const QString& extension) {
    const QString program = QDir::toNativeSeparators(location.programFile);
    platform::FileTypeRegistration entry;
    entry.extension = extension.toLower().toStdString();
    entry.progId = kProgId;
    entry.description = "Corvanta study data";
    entry.iconPath = (program + QStringLiteral(",0")).toStdString();
    entry.openCommand = (u'"' + program + QStringLiteral("\" \"%1\"")).toStdString();
    return entry;
}

bool InRegistry(const platform::Outcome& outcome) { return outcome.kind != platform::Outcome::Kind::kUnavailable; }

QString DesktopEntryPath(const SettingsLocation& location) {
    return JoinDir(location.xdgDataHome, QStringLiteral("applications/corvanta.desktop"));
}

QString MimeTypePath(const SettingsLocation& location) {
    return JoinDir(location.xdgDataHome, QStringLiteral("mime/packages/corvanta-cvd.xml"));
}

// Where the icon theme looks for the entry's "Icon=corvanta" in the user's own data folder.
QString IconPath(const SettingsLocation& location) {
    return JoinDir(location.xdgDataHome, QStringLiteral("icons/hicolor/scalable/apps/corvanta.svg"));
}

}  // namespace

QByteArray DesktopEntryText(const QString& programFile) {
    QString text = QString::fromUtf8(generated::kDesktopEntryTemplate);
    static const QRegularExpression exec(QStringLiteral("^Exec=corvanta "), QRegularExpression::MultilineOption);
    if (!programFile.isEmpty()) {
        text.replace(exec, QStringLiteral("Exec=") + QuoteExecArgument(programFile) + u' ');
    }
    return text.toUtf8();
}

QByteArray MimeTypeText() { return QByteArray(generated::kMimeTypeText); }

QByteArray IconText() { return QByteArray(generated::kIconText); }

Status RegisterFileAssociation(const SettingsLocation& location, const QString& extension) {
    if (Status usable = CheckExtension(extension); !usable.ok()) return usable;
    const platform::Outcome registered = platform::RegisterFileType(RegistryEntry(location, extension));
    if (InRegistry(registered)) return platform::ToStatus(registered, StatusCode::kIo);
    if (Status usable = CheckAssociation(location, extension); !usable.ok()) return usable;
    bool changed = false;
    // Each file is tried even when one before it failed; the first failure is the one told.
    const Status written[] = {
        WriteIfChanged(MimeTypePath(location), MimeTypeText(), changed),
        WriteIfChanged(IconPath(location), IconText(), changed),
        WriteIfChanged(DesktopEntryPath(location), DesktopEntryText(location.programFile), changed),
    };
    if (changed && location.runDesktopDatabaseTools) RunDesktopDatabaseTools(location);
    for (const Status& s : written)
        if (!s.ok()) return s;
    return Status::Ok();
}

Status UnregisterFileAssociation(const SettingsLocation& location, const QString& extension) {
    if (Status usable = CheckExtension(extension); !usable.ok()) return usable;
    const platform::Outcome removed = platform::UnregisterFileType(extension.toLower().toStdString(), kProgId);
    if (InRegistry(removed)) return platform::ToStatus(removed, StatusCode::kIo);
    if (Status usable = CheckAssociation(location, extension); !usable.ok()) return usable;
    bool changed = false;
    const QString paths[] = {MimeTypePath(location), DesktopEntryPath(location), IconPath(location)};
    for (const QString& path : paths) {
        if (QFileInfo::exists(path)) {
            QFile::remove(path);
            changed = true;
        }
    }
    if (changed && location.runDesktopDatabaseTools) RunDesktopDatabaseTools(location);
    for (const QString& path : paths)
        if (QFileInfo::exists(path))
            return Status(StatusCode::kIo, QStringLiteral("cannot remove %1").arg(QDir::toNativeSeparators(path)));
    return Status::Ok();
}

}  // namespace corvanta
