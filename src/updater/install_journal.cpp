#include "install_journal.h"

#include "platform_qt.h"
#include "save_target.h"
#include "update_description.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

namespace corvanta::updater {

namespace {

const QByteArray kMagic = QByteArrayLiteral("Relaynor install journal 1");
const QByteArray kEnd = QByteArrayLiteral("end");

enum class JournalState { Swapping, Committed, RolledBack };

struct Journal {
    JournalState state = JournalState::Swapping;
    std::vector<StagedFile> files;
};

QByteArray StateWord(JournalState state) {
    switch (state) {
        case JournalState::Swapping:
            return QByteArrayLiteral("swapping");
        case JournalState::Committed:
            return QByteArrayLiteral("committed");
        case JournalState::RolledBack:
            return QByteArrayLiteral("rolledback");
    }
    return {};
}

// Present even as a link that leads nowhere: such a link is still a name to move or delete.
bool Present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

Status IoError(QString reason) { return Status(StatusCode::kIo, std::move(reason)); }

// Renames `from` to `to`, replacing whatever is at `to` in the same step. On failure (kIo) the
// message is the system's reason.
Status Replace(const QString& from, const QString& to) {
    return platform::ToStatus(platform::RenameOver(platform::NativePath(QDir::toNativeSeparators(from)),
                                                   platform::NativePath(QDir::toNativeSeparators(to))),
                              StatusCode::kIo);
}

// Deletes `path`; a missing file is no error.
Status Remove(const QString& path) {
    if (!Present(path)) return Status::Ok();
    QFile file(path);
    if (file.remove()) return Status::Ok();
    return IoError(file.errorString());
}

// Makes the renames in `folder` durable (a no-op where the system offers no way).
void SyncFolder(const QString& folder) { platform::FlushFolder(platform::NativePath(folder)); }

Status WriteJournal(const QString& folder, const Journal& journal) {
    QByteArray text = kMagic + '\n' + StateWord(journal.state) + '\n';
    for (const StagedFile& file : journal.files) {
        text += (file.keepOld ? "archive" : "raw") + QByteArray("\t") + (file.hadTarget ? "1" : "0") + '\t' +
                file.staged.toUtf8() + '\t' + file.waiting.toUtf8() + '\t' + file.fileName.toUtf8() + '\n';
    }
    text += kEnd + '\n';
    QSaveFile out(folder + kJournalName);
    if (!out.open(QIODevice::WriteOnly)) return Status(StatusCode::kCannotOpen, out.errorString());
    Status written = WriteAndCommit(out, text);
    if (written.ok()) SyncFolder(folder);
    return written;
}

bool IsTemporaryName(const QString& name) {
    return name.startsWith(kTemporaryPrefix + u'-') && CheckFileName(name).ok();
}

// Reads the journal; fails when it cannot be read (kCannotOpen) or is not one this program wrote
// whole (kInvalid). Every name in it must stay inside the folder, so a damaged journal can never
// move anything else.
StatusOr<Journal> ReadJournal(const QString& folder) {
    QFile in(folder + kJournalName);
    if (!in.open(QIODevice::ReadOnly)) return Status(StatusCode::kCannotOpen, in.errorString());
    Journal journal;
    auto damaged = [](QString why) { return Status(StatusCode::kInvalid, std::move(why)); };
    const QByteArray text = in.read(qint64{1024} * 1024);
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 4 || lines[0] != kMagic || !lines.last().isEmpty() || lines[lines.size() - 2] != kEnd)
        return damaged(QStringLiteral("it is not complete"));
    const QByteArray& state = lines[1];
    if (state == StateWord(JournalState::Swapping)) {
        journal.state = JournalState::Swapping;
    } else if (state == StateWord(JournalState::Committed)) {
        journal.state = JournalState::Committed;
    } else if (state == StateWord(JournalState::RolledBack)) {
        journal.state = JournalState::RolledBack;
    } else {
        return damaged(QStringLiteral("its state is unknown"));
    }
    for (qsizetype i = 2; i < lines.size() - 2; ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        StagedFile file;
        if (fields.size() == 5) {
            file.keepOld = fields[0] == "archive";
            file.hadTarget = fields[1] == "1";
            file.staged = QString::fromUtf8(fields[2]);
            file.waiting = QString::fromUtf8(fields[3]);
            file.fileName = QString::fromUtf8(fields[4]);
        }
        if (fields.size() != 5 || (fields[0] != "archive" && fields[0] != "raw") ||
            (fields[1] != "0" && fields[1] != "1") || !IsTemporaryName(file.staged) || !IsTemporaryName(file.waiting) ||
            !CheckFileName(file.fileName).ok() || file.fileName.startsWith(kTemporaryPrefix, Qt::CaseInsensitive))
            return damaged(QStringLiteral("line %1 is damaged").arg(i + 1));
        journal.files.push_back(file);
    }
    return journal;
}

// Undoes the renames of an install in state "swapping", last file first. Each file's step is
// judged by which temporary names still exist: the new content still under its temporary name
// was not moved in; a waiting file still there was not put back. Nothing temporary is deleted
// until the journal says "rolledback", so a repeated roll-back judges the same way.
Status RollBack(const QString& folder, Journal& journal, const StepHook& hook, QStringList* restored) {
    QStringList errors;
    for (auto it = journal.files.rbegin(); it != journal.files.rend(); ++it) {
        const StagedFile& file = *it;
        const QString target = folder + file.fileName;
        const QString staged = folder + file.staged;
        const QString waiting = folder + file.waiting;
        Status step;
        if (Present(waiting)) {
            // Moved aside, and perhaps replaced by the new content: the installed file goes back.
            if (hook) hook(QStringLiteral("restore ") + file.fileName);
            step = Replace(waiting, target);
            if (step.ok() && restored) restored->append(file.fileName);
        } else if (!file.hadTarget && !Present(staged) && Present(target)) {
            // A file that was new to the folder and had been moved in.
            if (hook) hook(QStringLiteral("remove new ") + file.fileName);
            step = Remove(target);
            if (step.ok() && restored) restored->append(file.fileName);
        }
        if (!step.ok()) errors.append(file.fileName + QStringLiteral(": ") + step.message());
    }
    if (!errors.isEmpty()) return IoError(errors.join(QStringLiteral("; ")));

    if (hook) hook(QStringLiteral("journal rolledback"));
    journal.state = JournalState::RolledBack;
    return WriteJournal(folder, journal);
}

// Deletes the temporary files of a journal that is rolled back, then the journal.
Status ForgetRolledBack(const QString& folder, const Journal& journal, const StepHook& hook) {
    QStringList errors;
    for (const StagedFile& file : journal.files) {
        for (const QString& name : {file.staged, file.waiting}) {
            if (!Present(folder + name)) continue;
            if (hook) hook(QStringLiteral("remove ") + name);
            if (const Status removed = Remove(folder + name); !removed.ok())
                errors.append(name + QStringLiteral(": ") + removed.message());
        }
    }
    if (!errors.isEmpty()) return IoError(errors.join(QStringLiteral("; ")));
    if (hook) hook(QStringLiteral("remove journal"));
    return Remove(folder + kJournalName);
}

// Finishes a committed install: each waiting file becomes the ".OLD" copy (replacing the one
// before only now) or is deleted, then the journal goes.
Status FinishCommitted(const QString& folder, const Journal& journal, const StepHook& hook) {
    QStringList errors;
    for (const StagedFile& file : journal.files) {
        const QString waiting = folder + file.waiting;
        Status step;
        if (Present(waiting)) {
            if (file.keepOld) {
                if (hook) hook(QStringLiteral("keep old ") + file.fileName);
                step = Replace(waiting, folder + file.fileName + kOldSuffix);
            } else {
                if (hook) hook(QStringLiteral("remove old ") + file.fileName);
                step = Remove(waiting);
            }
        }
        // The new content was moved in before the commit; anything under its name is stray.
        if (step.ok() && Present(folder + file.staged)) step = Remove(folder + file.staged);
        if (!step.ok()) errors.append(file.fileName + QStringLiteral(": ") + step.message());
    }
    if (!errors.isEmpty()) return IoError(errors.join(QStringLiteral("; ")));
    SyncFolder(folder);
    if (hook) hook(QStringLiteral("remove journal"));
    return Remove(folder + kJournalName);
}

// Deletes every file whose name the updater keeps for itself; only when no journal is there.
int RemoveLeftovers(const QString& folder, const StepHook& hook) {
    int removed = 0;
    const QStringList names =
        QDir(folder).entryList({kTemporaryPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name == kJournalName || name.startsWith(kLockName)) continue;
        if (hook) hook(QStringLiteral("remove leftover ") + name);
        if (QFile::remove(folder + name)) ++removed;
    }
    return removed;
}

}  // namespace

QString NewRunToken() {
    return QStringLiteral("%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
}

QString TemporaryName(const QString& runToken, int index, const QString& suffix) {
    return kTemporaryPrefix + u'-' + runToken + u'-' + QString::number(index) + suffix;
}

InstallResult InstallStaged(const QString& folder, std::vector<StagedFile>& files,
                            const std::function<void(const QString& fileName)>& updating, const StepHook& hook) {
    InstallResult result;
    if (files.empty()) return result;
    auto dropStaged = [&] {
        // Best effort: whatever stays behind is a leftover the next start removes.
        for (const StagedFile& file : files) static_cast<void>(Remove(folder + file.staged));
    };
    // An earlier install's journal is the only record of how to finish it; never overwrite it.
    if (Present(folder + kJournalName)) {
        result.status = Status(StatusCode::kRefused, QStringLiteral("an earlier update is not finished"));
        dropStaged();
        return result;
    }
    Journal journal;
    for (StagedFile& file : files) file.hadTarget = Present(folder + file.fileName);
    journal.files = files;

    if (hook) hook(QStringLiteral("journal swapping"));
    if (const Status written = WriteJournal(folder, journal); !written.ok()) {
        result.status = Status(StatusCode::kIo, written.message());
        dropStaged();
        return result;
    }

    auto fail = [&](const Status& error, const QString& fileName) {
        result.status = Status(StatusCode::kIo, error.message());
        result.failedFile = fileName;
        result.restored = RollBack(folder, journal, hook, nullptr).ok() && ForgetRolledBack(folder, journal, hook).ok();
        return result;
    };
    for (const StagedFile& file : files) {
        if (updating) updating(file.fileName);
        const QString target = folder + file.fileName;
        if (file.hadTarget) {
            if (hook) hook(QStringLiteral("move aside ") + file.fileName);
            if (const Status moved = Replace(target, folder + file.waiting); !moved.ok())
                return fail(moved, file.fileName);
        }
        if (hook) hook(QStringLiteral("move in ") + file.fileName);
        if (const Status moved = Replace(folder + file.staged, target); !moved.ok()) return fail(moved, file.fileName);
    }
    SyncFolder(folder);

    if (hook) hook(QStringLiteral("journal committed"));
    journal.state = JournalState::Committed;
    if (const Status written = WriteJournal(folder, journal); !written.ok()) {
        journal.state = JournalState::Swapping;  // the journal on disk still says so
        return fail(written, QString());
    }
    result.warning = FinishCommitted(folder, journal, hook).message();
    return result;
}

RecoveryResult RecoverInstallFolder(const QString& folder, const StepHook& hook) {
    RecoveryResult result;
    if (Present(folder + kJournalName)) {
        StatusOr<Journal> read = ReadJournal(folder);
        if (!read.ok()) {
            result.status = Status(StatusCode::kInvalid, read.message());
            return result;
        }
        Journal& journal = *read;
        Status error;
        switch (journal.state) {
            case JournalState::Swapping:
                error = RollBack(folder, journal, hook, &result.filesRestored);
                if (error.ok()) error = ForgetRolledBack(folder, journal, hook);
                result.kind = RecoveryResult::Kind::RolledBack;
                break;
            case JournalState::RolledBack:
                error = ForgetRolledBack(folder, journal, hook);
                result.kind = RecoveryResult::Kind::RolledBack;
                break;
            case JournalState::Committed:
                error = FinishCommitted(folder, journal, hook);
                result.kind = RecoveryResult::Kind::Completed;
                break;
        }
        if (!error.ok()) {
            result.status = Status(StatusCode::kIo, error.message());
            result.kind = RecoveryResult::Kind::Nothing;
            return result;
        }
    }
    result.leftoversRemoved = RemoveLeftovers(folder, hook);
    return result;
}

}  // namespace corvanta::updater
