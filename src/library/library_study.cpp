#include "library_study.h"

#include "binning.h"
#include "columns.h"
#include "count_checks.h"
#include "export.h"
#include "peak_periods.h"
#include "study_document.h"
#include "study_file.h"
#include "study_file_open.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>

namespace corvanta {

namespace {

QString FieldText(const char* field, std::size_t size) {
    return QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, size))).trimmed();
}

// "YYYY-MM-DD HH:MM:SS" of a date-time.
QString SecondText(double dateTime) {
    const CalendarTime t = DecodeDateTime(dateTime);
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'));
}

int64_t MinuteOf(const SelectionPoint& point) {
    const int64_t days = QDate(1899, 12, 30).daysTo(point.date);
    return days * 1440 + int64_t{point.hour} * 60 + point.minute;
}

// Every field that a header edit or a layout change can touch; the video times only where they
// count (a video study), since headers without them take the reading time.
QString Fingerprint(const LibraryStudy& s, const StudyHeader& header) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto addBytes = [&hash](const QByteArray& bytes) {
        const qint64 size = bytes.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(bytes);
    };
    auto add = [&addBytes](const QString& text) { addBytes(text.toUtf8()); };
    // The location without its blanks at either end, as libraries stored it before they kept
    // it as typed: a file added again must not look re-labelled for them.
    add(s.location.trimmed());
    add(s.comments);
    add(s.unitId);
    add(QString::number(header.videoMode));
    if (header.videoMode == 1) {
        add(QString::number(header.videoInterval));
        add(s.start);
        add(s.stop);
    }
    add(QString::number(header.buttonCount));
    // "set/button/type/dataType/approach/exportOrder/enabled/name", built without a format
    // string: a file has hundreds of button records.
    QByteArray record;
    for (const LibraryButton& b : s.buttons) {
        record.clear();
        for (const int value : {b.set, b.button, b.type, b.dataType, b.approach, b.exportOrder, b.enabled ? 1 : 0}) {
            record += QByteArray::number(value);
            record += '/';
        }
        record += b.name.toUtf8();
        addBytes(record);
    }
    for (const LibraryApproach& a : s.approaches) add(QString::number(a.enabled ? 1 : 0) + a.name);
    return QString::fromLatin1(hash.result().toHex());
}

// The intersection peak hour on the vehicle total, by the engineer's pages' own definition: the
// busiest run of four whole 15-minute intervals of the day (an interval cut short by the study's
// start or stop is none); empty when the study holds no such hour or no vehicle.
Status FindStudyPeakHour(const StudySource& source, ExportRequest request, LibraryStudy& s) {
    s.peakHour.clear();
    request.intervalMinutes = kPeakIntervalMinutes;
    const StatusOr<PeakPeriodSummary> summary =
        PeakPeriodsOfSelection(source, request, {{QStringLiteral("Day"), 0, 24 * 60}});
    if (!summary.ok()) return summary.status();
    const PeriodResult& day = summary->periods.at(0);
    if (!day.covered || day.volume <= 0) return Status::Ok();
    const QTime start = day.peakStart.time();
    s.peakHour = PeakHourText(start.hour() * 60 + start.minute());
    return Status::Ok();
}

// Days in words: whole days, or tenths where whole days would hide the difference from `other`.
QString DaysText(double days, double other) {
    const bool tenths = std::floor(days) == std::floor(other);
    return QStringLiteral("%1 days").arg(tenths ? std::floor(days * 10.0) / 10.0 : std::floor(days), 0, 'f',
                                         tenths ? 1 : 0);
}

// Why study number `index` cannot be kept, found before it is binned; empty when it can. A study
// whose stop comes before its start has damaged time stamps; one longer than a chain of one-minute
// intervals holds cannot be binned (a flipped bit in a time stamp stretches a study over months).
QString RefusalOf(const StudySource& source, int index) {
    const double start = StudyStartDateTime(source.study, source.unit);
    const double stop = StudyStopDateTime(source.study, source.unit);
    if (stop < start)
        return QStringLiteral("study %1 stops (%2) before it starts (%3): its time stamps are damaged")
            .arg(index)
            .arg(SecondText(stop), SecondText(start));
    const ExportRequest request = ProposeExportRequest(source, ExportOptions{}, 0);
    const int64_t minutes = MinuteOf(request.to) - MinuteOf(request.from);
    // The binning may need an interval more than the minutes between the two ends.
    const std::size_t most = MaxChainIntervals(source.study.header.buttonCount);
    if (minutes < 0 || static_cast<std::size_t>(minutes) + 2 <= most) return {};
    const double spanDays = static_cast<double>(minutes) / 1440.0;
    const double mostDays = static_cast<double>(most - 2) / 1440.0;
    return QStringLiteral("study %1 spans %2, more than the library keeps (at most %3)")
        .arg(index)
        .arg(DaysText(spanDays, mostDays), QStringLiteral("%1 days").arg(std::floor(mostDays), 0, 'f', 0));
}

Status DescribeStudy(const UnitData& unit, const EventList& events, const STUDY_DATA& study, int index,
                     LibraryStudy& s) {
    const StudyHeader& header = study.header;
    s.indexInFile = index;
    s.unitSerial = FieldText(unit.unitInfo.serialNumber, sizeof unit.unitInfo.serialNumber);
    s.unitId = FieldText(unit.unitInfo.unitId, sizeof unit.unitInfo.unitId);
    s.unitModel = FieldText(unit.unitInfo.model, sizeof unit.unitInfo.model);
    s.firmware = FieldText(unit.unitInfo.firmwareVersion, sizeof unit.unitInfo.firmwareVersion);
    s.recordedStart = SecondText(StampDateTime(study.startStamp, unit));
    s.start = SecondText(StudyStartDateTime(study, unit));
    s.stop = SecondText(StudyStopDateTime(study, unit));
    // As typed, blanks at either end too: as the file shows it everywhere else.
    s.location = HeaderLocation(header);
    s.comments = HeaderComments(header).trimmed();
    s.videoMode = header.videoMode;
    s.videoInterval = header.videoInterval;
    s.buttonCount = header.buttonCount;

    const int n = header.buttonCount;
    for (std::size_t set = 0; set < header.sets.size(); ++set)
        for (std::size_t b = 0; b < header.sets[set].size(); ++b) {
            const ButtonRecord& r = header.sets[set][b];
            s.buttons.push_back({static_cast<int>(set), static_cast<int>(b) + 1, ButtonName(r), r.type, r.dataType,
                                 r.approach, r.exportOrder, r.enabled != 0});
        }
    for (std::size_t a = 0; a < header.approaches.size(); ++a)
        s.approaches.push_back(
            {static_cast<int>(a) + 1, ApproachName(header.approaches[a]), header.approaches[a].enabled != 0});

    const ColumnCandidates candidates = ListColumnCandidates(header);
    for (const ColumnItem& item : candidates.items) {
        if (n < 1) break;
        const int set = item.slot / n;
        const int button = item.slot % n + 1;
        if (set >= static_cast<int>(header.sets.size())) continue;
        const ButtonRecord& r = header.sets[static_cast<std::size_t>(set)][static_cast<std::size_t>(button - 1)];
        LibraryColumn c;
        c.number = static_cast<int>(s.columns.size());
        c.slot = item.slot;
        c.label = item.label;
        c.movement = ButtonName(r).trimmed();
        c.approachNumber = r.approach >= 1 && r.approach <= 8 ? r.approach : 0;
        if (c.approachNumber > 0 && static_cast<std::size_t>(c.approachNumber) <= header.approaches.size())
            c.approach = ApproachName(header.approaches[static_cast<std::size_t>(c.approachNumber - 1)]).trimmed();
        if (set > 0)
            if (const ButtonRecord* shift = BaseRecord(header, set)) c.vehicleClass = ButtonName(*shift).trimmed();
        c.dataType = DataTypeCode(RecordDataType(r.dataType).value_or(DataType::Vehicles));
        s.columns.push_back(std::move(c));
    }

    // The exports' own selection for the study (its start and stop to the minute), binned at one
    // minute by the exports' binning: shift, shift lock and undo as the CSV counts them.
    const StudySource source{unit, events, study};
    const ExportRequest request = ProposeExportRequest(source, ExportOptions{}, 0);
    s.firstMinute = MinuteOf(request.from);
    s.lastMinute = MinuteOf(request.to);
    IntervalChain chain;
    if (const Status binned = BinStudy(source, SelectionOf(request), 1, chain); !binned.ok())
        return Status(binned.code(), QStringLiteral("study %1: %2").arg(index).arg(binned.message()));
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const int64_t minute = std::llround(chain.startTime(k) * 1440.0);
        for (const LibraryColumn& c : s.columns) {
            const int32_t volume = chain.count(k, c.slot);
            if (volume == 0) continue;
            s.volumes.push_back({minute, c.number, volume});
            s.volumeTotal += volume;
            if (DataTypeFromCode(c.dataType) == DataType::Vehicles) s.vehicles += volume;
        }
    }
    if (Status st = FindStudyPeakHour(source, request, s); !st.ok())
        return Status::Error(QStringLiteral("study %1: %2").arg(index).arg(st.message()));
    s.headerSha256 = Fingerprint(s, header);
    s.layoutSha256 = LayoutSha256(s.buttons);
    return Status::Ok();
}

}  // namespace

Status ReadLibraryFile(const QString& path, LibraryFile& file) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return Status::Error(info.isDir() ? QStringLiteral("is a folder") : QStringLiteral("not a regular file"));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (Status reason = UnreadableFileReason(path); !reason.ok()) return Status::Error(reason.message());
        return Status::Error(in.errorString());
    }
    if (in.size() > kMaxStudyFileBytes)
        return Status::Error(QStringLiteral("not a study data file (far larger than any study data file)"));
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) return Status::Error(in.errorString());
    return DecodeLibraryBytes(bytes, info.fileName(), file);
}

namespace {

// Opens the bytes into `document` and gives the file's warnings, one line each (and as the
// reader gave them, into `messages` when asked).
Status OpenLibraryBytes(const QByteArray& bytes, const QString& name, StudyDocument& document, QStringList& warnings,
                        StudyMessages* messages = nullptr) {
    StudyFileContext context;
    context.now = CurrentDateTime();
    const OpenedStudyFile opened = OpenStudyFileBytes(bytes, name, context, document);
    if (!opened.status.ok()) return opened.status;
    for (const StudyMessage& message : opened.warnings) warnings << MessageLine(message);
    if (messages != nullptr) *messages = opened.warnings;
    if (document.Data().studies.empty()) return Status::Error(QStringLiteral("holds no study"));
    return Status::Ok();
}

// What a file none of whose studies can be kept fails with.
Status NoStudyKept(const std::vector<RefusedStudy>& refused) {
    QStringList reasons;
    for (const RefusedStudy& r : refused) reasons << r.reason;
    return Status::Error(reasons.join(QStringLiteral("; ")));
}

}  // namespace

LibraryCheckSettings LoadLibraryCheckSettings() {
    const SettingsStore store(SettingsLocation::System());
    ReportOptions report;
    store.LoadReportOptions(report);
    return {PeakPeriodsOrDefault(report.PeakPeriods), store.LoadCheckSettings()};
}

QString FlagsJson(const std::vector<CountFinding>& findings) {
    auto iso = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); };
    QJsonArray flags;
    for (const CountFinding& f : findings) {
        QJsonObject flag;
        flag[QStringLiteral("code")] = f.code;
        flag[QStringLiteral("severity")] = SeverityText(f.severity);
        flag[QStringLiteral("start")] = iso(f.start);
        flag[QStringLiteral("end")] = f.end.isValid() ? QJsonValue(iso(f.end)) : QJsonValue();
        flag[QStringLiteral("message")] = f.message;
        flags.append(flag);
    }
    return QString::fromUtf8(QJsonDocument(flags).toJson(QJsonDocument::Compact));
}

QString NotAddedWarning(const RefusedStudy& refused) { return QStringLiteral("Study not added: ") + refused.reason; }

Status DecodeLibraryBytes(const QByteArray& bytes, const QString& name, LibraryFile& file) {
    file = LibraryFile{};
    file.name = name;
    file.bytes = bytes;
    file.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());

    StudyDocument document;
    StudyMessages messages;
    if (Status opened = OpenLibraryBytes(bytes, name, document, file.warnings, &messages); !opened.ok()) return opened;
    const ProcessedData& data = document.Data();
    const LibraryCheckSettings checks = LoadLibraryCheckSettings();
    for (std::size_t i = 0; i < data.studies.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const StudySource source{document.Unit(), data.events, data.studies[i]};
        if (const QString refusal = RefusalOf(source, index); !refusal.isEmpty()) {
            file.refused.push_back({index, refusal});
            continue;
        }
        LibraryStudy s;
        if (Status st = DescribeStudy(document.Unit(), data.events, data.studies[i], index, s); !st.ok()) {
            file.refused.push_back({index, st.message()});
            continue;
        }
        StatusOr<std::vector<CountFinding>> findings = CheckCount(source, checks.periods, checks.thresholds, messages);
        if (!findings.ok()) {
            file.refused.push_back({index, QStringLiteral("study %1: %2").arg(index).arg(findings.message())});
            continue;
        }
        s.flags = FlagsJson(*findings);
        file.studies.push_back(std::move(s));
    }
    if (file.studies.empty()) return NoStudyKept(file.refused);
    QStringList warnings = file.warnings;
    for (const RefusedStudy& r : file.refused) warnings << NotAddedWarning(r);
    for (LibraryStudy& s : file.studies) s.warnings = warnings;
    return Status::Ok();
}

Status LibraryFileWarnings(const QByteArray& bytes, const QString& name, QStringList& warnings) {
    warnings.clear();
    StudyDocument document;
    if (Status opened = OpenLibraryBytes(bytes, name, document, warnings); !opened.ok()) return opened;
    const ProcessedData& data = document.Data();
    for (std::size_t i = 0; i < data.studies.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const QString refusal = RefusalOf({document.Unit(), data.events, data.studies[i]}, index);
        if (!refusal.isEmpty()) warnings << NotAddedWarning({index, refusal});
    }
    return Status::Ok();
}

QString LayoutSha256(const std::vector<LibraryButton>& buttons) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray record;
    for (const LibraryButton& b : buttons) {
        // "set/button/type/dataType/approach/exportOrder/enabled/" and the name's length and bytes.
        record.clear();
        for (const int value : {b.set, b.button, b.type, b.dataType, b.approach, b.exportOrder, b.enabled ? 1 : 0}) {
            record += QByteArray::number(value);
            record += '/';
        }
        const QByteArray name = b.name.toUtf8();
        record += QByteArray::number(name.size());
        record += ':';
        record += name;
        hash.addData(record);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString MinuteText(int64_t minute) {
    const int64_t day = minute >= 0 ? minute / 1440 : -((-minute + 1439) / 1440);
    const int64_t inDay = minute - day * 1440;
    const QDate date = QDate(1899, 12, 30).addDays(day);
    return date.toString(Qt::ISODate) +
           QStringLiteral(" %1:%2").arg(inDay / 60, 2, 10, QLatin1Char('0')).arg(inDay % 60, 2, 10, QLatin1Char('0'));
}

QString MinuteDateText(int64_t minute) { return MinuteText(minute).left(10); }

QString PeakHourText(int64_t startMinute) {
    auto clock = [](int64_t minute) {
        const int64_t inDay = ((minute % 1440) + 1440) % 1440;
        return QStringLiteral("%1:%2")
            .arg(inDay / 60, 2, 10, QLatin1Char('0'))
            .arg(inDay % 60, 2, 10, QLatin1Char('0'));
    };
    return clock(startMinute) + u'-' + clock(startMinute + 60);
}

}  // namespace corvanta
