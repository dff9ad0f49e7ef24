#include "count_library_impl.h"
#include "library_tables.h"
#include "site_names.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace corvanta {

namespace {

QString NowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// What an add reads of a study it holds already.
constexpr ReadColumn<HeldStudy> kHeldColumns[] = {
    {"id", [](const QVariant& v, HeldStudy& h) { h.id = v.toLongLong(); }},
    {"header_sha256", [](const QVariant& v, HeldStudy& h) { h.headerSha256 = v.toString(); }},
    {"file_id", [](const QVariant& v, HeldStudy& h) { h.fileId = v.toLongLong(); }},
    {"file_study", [](const QVariant& v, HeldStudy& h) { h.fileStudy = v.toInt(); }},
    {"location", [](const QVariant& v, HeldStudy& h) { h.location = v.toString(); }},
    {"warnings", [](const QVariant& v, HeldStudy& h) { h.warnings = v.toString(); }},
};

// A row key as one of the claimed numbers: the first 8 bytes of its SHA-256.
qint64 ClaimNumber(const QByteArray& key) {
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    quint64 n = 0;
    for (int i = 0; i < 8; ++i) n = (n << 8) | static_cast<uchar>(hash[i]);
    return static_cast<qint64>(n);
}

}  // namespace

Status CountLibrary::Impl::ClaimKeys(const std::vector<const LibraryFile*>& files) {
    if (*dialect->claimKeys == '\0') return Status::Ok();
    std::vector<qint64> keys;
    for (const LibraryFile* file : files) {
        keys.push_back(ClaimNumber("file\n" + file->sha256.toUtf8()));
        for (const LibraryStudy& s : file->studies) {
            keys.push_back(ClaimNumber("layout\n" + s.layoutSha256.toUtf8()));
            keys.push_back(ClaimNumber("study\n" + s.unitSerial.toUtf8() + '\n' + s.recordedStart.toUtf8()));
            keys.push_back(ClaimNumber("site\n" + SiteKeyFor(s.location, s.unitSerial).toUtf8()));
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    QByteArray array = "{";
    for (std::size_t i = 0; i < keys.size(); ++i) array += (i == 0 ? "" : ",") + QByteArray::number(keys[i]);
    array += '}';
    const StatusOr<QSqlQuery*> q = Run(QString::fromLatin1(dialect->claimKeys), {QString::fromLatin1(array)});
    if (!q.ok()) return AddStepFailure(q.status());
    (*q)->finish();
    return Status::Ok();
}

bool CountLibrary::ConnectionLost() const { return d_ && d_->Lost(); }

Status CountLibrary::AddFile(const LibraryFile& file, FileAddOutcome& outcome) {
    outcome = FileAddOutcome{};
    if (Status s = CheckWritable(); !s.ok()) return s;
    Impl& d = *d_;
    Status s = d.Exec(QString::fromLatin1(d.dialect->begin));
    if (!s.ok()) return d.GoneAfterFailure() ? d.LostStatus(s) : s;
    s = d.ClaimKeys({&file});
    if (s.ok()) s = AddFileInTransaction(file, outcome);
    bool committing = false;
    if (s.ok()) {
        committing = true;
        s = d.Exec(QStringLiteral("COMMIT"));
    }
    if (!s.ok()) {
        outcome = FileAddOutcome{};
        // A server that goes away may answer the failing statement before the client library
        // has seen the connection close: the rollback then shows it.
        if (!d.Lost()) static_cast<void>(d.Exec(QStringLiteral("ROLLBACK")));
        if (d.GoneAfterFailure()) {
            outcome.inDoubt = committing;
            return d.LostStatus(s);
        }
    }
    return s;
}

std::vector<Status> CountLibrary::AddFiles(const std::vector<const LibraryFile*>& files,
                                           std::vector<FileAddOutcome>& outcomes) {
    outcomes.assign(files.size(), FileAddOutcome{});
    std::vector<Status> statuses(files.size(), Status::Ok());
    if (files.empty()) return statuses;
    if (Status s = CheckWritable(); !s.ok()) {
        statuses.assign(files.size(), s);
        return statuses;
    }
    Impl& d = *d_;
    // Files that did not go in with the others are added alone afterwards, each in its own
    // transaction: what they fail with then is their own doing, not the batch's.
    std::vector<bool> alone(files.size(), files.size() == 1);
    // A connection that went away ends the add at once: nothing of the batch stayed, and no
    // file is tried again on it.
    // Lost at the batch's commit, the files it held are in doubt (a file added alone says so
    // itself).
    auto lostFrom = [&](std::size_t first, const Status& cause, bool onlyAlone, bool atCommit = false) {
        const Status lost = d.LostStatus(cause);
        for (std::size_t i = first; i < files.size(); ++i) {
            if (onlyAlone && !alone[i]) continue;
            statuses[i] = lost;
            const bool inDoubt = (atCommit && !alone[i]) || outcomes[i].inDoubt;
            outcomes[i] = FileAddOutcome{};
            outcomes[i].inDoubt = inDoubt;
        }
        return statuses;
    };
    if (files.size() > 1) {
        Status step = d.Exec(QString::fromLatin1(d.dialect->begin));
        if (step.ok()) step = d.ClaimKeys(files);
        for (std::size_t i = 0; step.ok() && i < files.size(); ++i) {
            if (step = d.Exec(QStringLiteral("SAVEPOINT add_file")); !step.ok()) break;
            const Status added = AddFileInTransaction(*files[i], outcomes[i]);
            if (added.ok()) {
                step = d.Exec(QStringLiteral("RELEASE SAVEPOINT add_file"));
                continue;
            }
            if (d.Lost()) return lostFrom(0, added, false);
            outcomes[i] = FileAddOutcome{};
            alone[i] = true;
            step = d.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT add_file"));
            if (step.ok()) step = d.Exec(QStringLiteral("RELEASE SAVEPOINT add_file"));
        }
        bool committing = false;
        if (step.ok()) {
            committing = true;
            step = d.Exec(QStringLiteral("COMMIT"));
        }
        if (!step.ok()) {
            if (!d.Lost()) static_cast<void>(d.Exec(QStringLiteral("ROLLBACK")));
            // As in AddFile: the rollback, or a plain statement after it, shows a connection gone.
            if (d.GoneAfterFailure()) return lostFrom(0, step, false, committing);
            // Nothing of the batch stayed: every file is tried again on its own.
            alone.assign(files.size(), true);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!alone[i]) continue;
        statuses[i] = AddFile(*files[i], outcomes[i]);
        if (!statuses[i].ok() && d.Lost()) return lostFrom(i, statuses[i], true);
    }
    return statuses;
}

Status CountLibrary::AddFileInTransaction(const LibraryFile& file, FileAddOutcome& outcome) {
    outcome = FileAddOutcome{};
    Impl& d = *d_;
    auto fail = [&outcome](const QString& text) {
        outcome = FileAddOutcome{};
        return Status::Error(text);
    };
    const QString now = NowText();

    std::optional<int64_t> fileId;
    bool fileNew = false;
    bool fileUsed = false;
    auto ensureFile = [&]() -> Status {
        if (fileId) return Status::Ok();
        if (Status st = d.InsertSourceFile(file, now, fileId); !st.ok()) return st;
        if (fileId) {
            fileNew = true;
            return Status::Ok();
        }
        const StatusOr<QSqlQuery*> held =
            d.Run(QStringLiteral("SELECT id FROM source_file WHERE sha256 = ?"), {file.sha256});
        if (!held.ok()) return AddStepFailure(held.status());
        if (!(*held)->next()) return Status::Error(QStringLiteral("the stored file vanished while it was added"));
        fileId = (*held)->value(0).toLongLong();
        (*held)->finish();
        return Status::Ok();
    };

    const QString insertStudy =
        InsertSql(StudyTable()) + QStringLiteral(" ON CONFLICT (unit_serial, recorded_start) DO NOTHING RETURNING id");
    const QString updateStudy = UpdateSql(StudyTable());
    const QString heldStudy = QStringLiteral("SELECT ") + SelectList(StudyTable(), nullptr, kHeldColumns) +
                              QStringLiteral(" FROM study WHERE unit_serial = ? AND recorded_start = ?") +
                              QLatin1String(d.dialect->rowLock);

    for (const LibraryStudy& s : file.studies) {
        if (Status st = ensureFile(); !st.ok()) return fail(st.message());
        int64_t layoutId = 0;
        if (Status st = d.EnsureLayout(s, layoutId); !st.ok()) return fail(st.message());
        int64_t siteId = 0;
        if (Status st = d.EnsureSite(s, siteId); !st.ok()) return fail(st.message());
        RowSource source;
        source.study = &s;
        source.fileId = *fileId;
        source.layoutId = layoutId;
        source.siteId = siteId;
        source.now = now;
        // The key decides: the insert does nothing when another add, here or in another program,
        // holds the study already.
        const StatusOr<QSqlQuery*> inserted = d.Run(insertStudy, RowValues(StudyTable(), source));
        if (!inserted.ok()) return fail(inserted.message());
        QSqlQuery* q = *inserted;
        if (q->next()) {
            const int64_t id = q->value(0).toLongLong();
            q->finish();
            if (Status st = d.InsertStudyParts(id, s); !st.ok()) return fail(st.message());
            outcome.studies.push_back({StudyAddKind::Added, id, s.location});
            fileUsed = true;
            continue;
        }
        q->finish();
        const StatusOr<QSqlQuery*> found = d.Run(heldStudy, {s.unitSerial, s.recordedStart});
        if (!found.ok()) return fail(found.message());
        q = *found;
        if (!q->next()) return fail(QStringLiteral("study %1 could neither be added nor found").arg(s.indexInFile));
        HeldStudy held;
        ReadRow(*q, 0, kHeldColumns, held);
        q->finish();
        const bool replaces = !held.warnings.isEmpty() && s.warnings.isEmpty();  // held damaged, now whole
        const int64_t id = held.id;
        if (held.headerSha256 == s.headerSha256 && !replaces) {
            outcome.studies.push_back({StudyAddKind::Unchanged, id, s.location});
            continue;
        }
        // Re-labelled or replaced: the earlier file stays as a revision of the study.
        source.held = &held;
        if (const StatusOr<QSqlQuery*> kept = d.Run(InsertSql(RevisionTable()), RowValues(RevisionTable(), source));
            !kept.ok())
            return fail(kept.message());
        QVariantList update = RowValues(StudyTable(), source, true);
        update << QVariant::fromValue<qlonglong>(id);
        if (const StatusOr<QSqlQuery*> updated = d.Run(updateStudy, update); !updated.ok())
            return fail(updated.message());
        if (Status st = d.DeleteStudyParts(id); !st.ok()) return fail(st.message());
        if (Status st = d.InsertStudyParts(id, s); !st.ok()) return fail(st.message());
        outcome.studies.push_back(
            {held.headerSha256 == s.headerSha256 ? StudyAddKind::Replaced : StudyAddKind::Updated, id, s.location});
        fileUsed = true;
    }
    if (fileNew && !fileUsed) {
        const QVariantList unused = {QVariant::fromValue<qlonglong>(*fileId)};
        if (const StatusOr<QSqlQuery*> deleted = d.Run(QStringLiteral("DELETE FROM source_file WHERE id = ?"), unused);
            !deleted.ok())
            return fail(deleted.message());
    }
    return Status::Ok();
}

}  // namespace corvanta
