#include "library_fixtures.h"

#include "count_library.h"
#include "library_study.h"
#include "study_document.h"
#include "study_file.h"
#include "virtual_unit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

#include <cstdio>

namespace corvanta::testing_library {

namespace {

struct Recording {
    UnitInfo info;
    QByteArray raw;
};

// The virtual unit's recording of a script, made once per script.
Recording RecordingOf(const QString& script) {
    static QMutex mutex;
    static QHash<QString, Recording> made;
    QMutexLocker lock(&mutex);
    if (auto it = made.find(script); it != made.end()) return it.value();
    sim::VirtualUnit unit{sim::UnitOptions{}};
    if (script.isEmpty()) {
        unit.LoadSampleStudies();
    } else {
        if (const Status loaded = unit.LoadScript(script); !loaded.ok())
            std::fprintf(stderr, "tally script: %s\n", qPrintable(loaded.message()));
    }
    const sim::UnitStatus status = unit.CurrentStatus();
    Recording r;
    std::snprintf(r.info.model, sizeof r.info.model, "%-16s", status.model.c_str());
    std::snprintf(r.info.firmwareVersion, sizeof r.info.firmwareVersion, "%s", status.firmwareVersion.c_str());
    std::snprintf(r.info.unitId, sizeof r.info.unitId, "%s", "Counter 7");
    r.info.startSecond = static_cast<uint8_t>(status.startTime.time().second());
    r.info.startMinute = static_cast<uint8_t>(status.startTime.time().minute());
    r.info.startHour = static_cast<uint8_t>(status.startTime.time().hour());
    r.info.startDay = static_cast<uint8_t>(status.startTime.date().day());
    r.info.startMonth = static_cast<uint8_t>(status.startTime.date().month());
    r.info.startYear = static_cast<uint8_t>(status.startTime.date().year() % 100);
    r.info.fullPages = static_cast<uint16_t>(status.fullPages);
    r.info.lastPageBytes = static_cast<uint16_t>(status.lastPageBytes);
    r.info.memorySizeCode = static_cast<uint8_t>(status.memorySizeCode);
    r.info.buttonCount = static_cast<uint8_t>(status.buttonCount);
    r.raw = unit.ExpectedRawImage();
    made.insert(script, r);
    return r;
}

}  // namespace

QByteArray CountFileBytes(const CountFileSpec& spec) {
    const Recording recording = RecordingOf(spec.script);
    UnitData unit;
    unit.unitInfo = recording.info;
    std::snprintf(unit.unitInfo.serialNumber, sizeof unit.unitInfo.serialNumber, "%s", qPrintable(spec.serial));
    unit.unitInfo.startDay = static_cast<uint8_t>(spec.day.day());
    unit.unitInfo.startMonth = static_cast<uint8_t>(spec.day.month());
    unit.unitInfo.startYear = static_cast<uint8_t>(spec.day.year() % 100);
    PrepareDownloadHeaders(unit, BuiltInButtonTable(), 15, EncodeDateTime(2026, 10, 13, 12, 0));
    SetHeaderComments(unit.mainHeader, spec.comments);
    const bool perStudy = spec.locations.size() >= 2;
    if (perStudy) {
        for (const QString& location : spec.locations) {
            StudyHeader header;
            CopyHeaderForStudy(unit.mainHeader, header);
            SetHeaderLocation(header, location);
            unit.studyHeaders.push_back(std::move(header));
        }
        unit.mainHeader.headerCount = static_cast<int32_t>(spec.locations.size());
    } else if (spec.locations.size() == 1) {
        SetHeaderLocation(unit.mainHeader, spec.locations.first());
    }
    const std::vector<uint8_t> raw(recording.raw.begin(), recording.raw.end());
    return DownloadFileBytes(unit, raw, perStudy);
}

QString WriteCountFile(const QString& path, const CountFileSpec& spec) {
    return WriteBytes(path, CountFileBytes(spec));
}

QString WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    if (file.write(bytes) != bytes.size()) return {};
    return path;
}

QByteArray CutInLastStudy(const QByteArray& bytes) {
    UnitData unit;
    ReadResult read = ReadStudyFileBytes(bytes, QStringLiteral("x.cvd"), StudyFileContext{}, unit);
    if (!read.status.ok()) return {};
    ProcessedData data;
    static_cast<void>(DecodeRawImage(read.rawImage, unit, false, data));
    if (data.studies.empty()) return {};
    const STUDY_DATA& last = data.studies.back();
    const qsizetype rawStart = bytes.size() - static_cast<qsizetype>(read.rawImage.size());
    return bytes.left(rawStart + last.rawOffset + last.rawLength / 2);
}

std::optional<QByteArray> FlippedCopy(const QByteArray& bytes, const DecodedDamage& wanted) {
    UnitData unit;
    const ReadResult read = ReadStudyFileBytes(bytes, QStringLiteral("x.cvd"), StudyFileContext{}, unit);
    if (!read.status.ok()) return std::nullopt;
    const qsizetype rawStart = bytes.size() - static_cast<qsizetype>(read.rawImage.size());
    for (qsizetype at = rawStart; at < bytes.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            UnitData u;
            ReadResult r = ReadStudyFileBytes(damaged, QStringLiteral("x.cvd"), StudyFileContext{}, u);
            if (!r.status.ok()) continue;
            ProcessedData data;
            const DecodeResult decoded = DecodeRawImage(r.rawImage, u, false, data);
            if (wanted(decoded, u, data)) return damaged;
        }
    }
    return std::nullopt;
}

QVariant SideSql(const LibraryUrl& url, const QStringList& statements) {
    QVariant result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            url.engine == LibraryEngine::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
            QStringLiteral("side"));
        if (url.engine == LibraryEngine::Sqlite) {
            db.setDatabaseName(url.sqlitePath);
        } else {
            db.setHostName(url.host);
            db.setUserName(url.user);
            db.setDatabaseName(url.database);
        }
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& sql : statements) {
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            result = q.next() ? q.value(0) : QVariant();
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    return result;
}

QString FillLibrary(const QString& url, int files) {
    LibraryUrl parsed;
    if (Status s = ParseLibraryUrl(url, parsed); !s.ok()) return s.message();
    CountLibrary library;
    if (Status s = library.Open(parsed); !s.ok()) return s.message();
    std::vector<std::unique_ptr<LibraryFile>> decoded;
    std::vector<const LibraryFile*> batch;
    for (int i = 0; i < files; ++i) {
        CountFileSpec spec;
        spec.serial = QStringLiteral("QL-D%1").arg(i, 3, 10, QLatin1Char('0'));
        spec.day = QDate(2024, 1, 1).addDays(i);
        auto file = std::make_unique<LibraryFile>();
        if (Status s = DecodeLibraryBytes(CountFileBytes(spec), spec.serial + QStringLiteral(".cvd"), *file); !s.ok())
            return s.message();
        batch.push_back(file.get());
        decoded.push_back(std::move(file));
    }
    std::vector<FileAddOutcome> outcomes;
    for (const Status& s : library.AddFiles(batch, outcomes))
        if (!s.ok()) return s.message();
    return {};
}

int DamagePages(const QString& path, const QString& table, const QString& pageType, int count) {
    static std::atomic<int> connections{0};
    const QString name = QStringLiteral("damage-%1").arg(connections.fetch_add(1));
    std::vector<qlonglong> pages;
    qlonglong pageSize = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA page_size")) && q.next()) pageSize = q.value(0).toLongLong();
            q.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY pageno"));
            q.addBindValue(table);
            q.addBindValue(pageType);
            if (q.exec())
                while (q.next()) pages.push_back(q.value(0).toLongLong());
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (pageSize <= 0 || pages.size() < static_cast<std::size_t>(count) + 2) return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return 0;
    QByteArray garbage;
    while (garbage.size() < pageSize) garbage += QByteArrayLiteral("\xde\xad\xbe\xef damaged ");
    garbage.truncate(pageSize);
    const std::size_t first = pages.size() / 2 - static_cast<std::size_t>(count) / 2;
    for (int i = 0; i < count; ++i) {
        file.seek((pages[first + static_cast<std::size_t>(i)] - 1) * pageSize);
        if (file.write(garbage) != garbage.size()) return i;
    }
    return count;
}

QStringList WithoutVersionFive() {
    return {QStringLiteral("DROP INDEX study_site"), QStringLiteral("ALTER TABLE study DROP COLUMN flags"),
            QStringLiteral("ALTER TABLE study DROP COLUMN site_id"), QStringLiteral("DROP TABLE site_name"),
            QStringLiteral("DROP TABLE site")};
}

}  // namespace corvanta::testing_library
