#include "csv_export.h"

#include "number_format.h"
#include "study_file.h"
#include "windows1252.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace corvanta {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The bytes of a NUL-terminated text field.
QByteArray FieldBytes(const char* field, std::size_t size) {
    return QByteArray(field, static_cast<qsizetype>(strnlen(field, size)));
}

// A header line: quoted label, comma, quoted value.
void AppendLabelLine(QByteArray& out, const char* label, const QByteArray& value) {
    out += CsvQuoted(label);
    out += ',';
    out += CsvQuoted(value);
    out += kLineEnd;
}

bool IsMetric(const ExportRequest& request) { return request.measure != 0; }

// Header lines 1..6 of the standard layout, shared with the time-stamp layout.
void AppendIdentityLines(QByteArray& out, const StudySource& source, const ExportRequest& request) {
    const UnitInfo& unit = source.unit.unitInfo;
    const StudyHeader& header = source.study.header;
    AppendLabelLine(out, "Unit Type:",
                    FieldBytes(unit.model, sizeof unit.model) + ' ' +
                        FieldBytes(unit.firmwareVersion, sizeof unit.firmwareVersion));
    AppendLabelLine(out, "Serial Number:", FieldBytes(unit.serialNumber, sizeof unit.serialNumber));
    AppendLabelLine(out, "ID:", FieldBytes(unit.unitId, sizeof unit.unitId));
    AppendLabelLine(out, "Location:", FieldBytes(header.location, sizeof header.location));
    AppendLabelLine(out, "Comments:", FieldBytes(header.comments, sizeof header.comments));
    AppendLabelLine(out, "Measurements:", IsMetric(request) ? QByteArray("Metric") : QByteArray("English"));
}

double HeaderStartDateTime(const StudySource& source, const ExportRequest& request) {
    return StudyStartDateTime(source.study, source.unit, request.adjustmentMinutes);
}

void AppendStandardHeader(QByteArray& out, const StudySource& source, const ExportRequest& request) {
    const double start = HeaderStartDateTime(source, request);
    if (request.type == ExportType::CsvVariation1) {
        const DateTimeFields f = DateTimeFieldsOf(start);
        const QDate date(f.year, f.month, f.day);
        out += ",,,,," + kLineEnd;
        out += ",,,,,Vehicle and Manual Counts" + kLineEnd;
        // Month, day and year fall into three cells, as do hour and minute.
        out += ",,,,,,Date:," + QByteArray::number(f.month) + ',' + QByteArray::number(f.day) + ',' +
               QByteArray::number(f.year) + kLineEnd;
        out += ",,,,,,Day:," + CsvField(ToWindows1252(request.locale.dayName(date.dayOfWeek(), QLocale::LongFormat))) +
               kLineEnd;
        out += ",,,,,,Time:," + QByteArray::number(f.hour) + ',' + QByteArray::number(f.minute) + kLineEnd;
        return;
    }
    AppendIdentityLines(out, source, request);
    AppendLabelLine(out, "Start Date:", DateText(start, IsMetric(request), false).toLatin1());
    AppendLabelLine(out, "Start Time:", TimeText(start).toLatin1());
    AppendLabelLine(out, "Title:", "Standard Export");
}

QByteArray StandardCsvFile(const StudySource& source, const ExportRequest& request, const IntervalChain& chain,
                           const std::vector<const COLUMN_LLIST*>& columns) {
    const bool variation = request.type == ExportType::CsvVariation1;
    QByteArray out;
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): size_t and qsizetype have the same width, nothing is lost
    out.reserve(static_cast<qsizetype>(1024 + chain.size() * (20 + columns.size() * 4)));
    AppendStandardHeader(out, source, request);

    out += "Time";
    if (variation) out += ',';
    for (const COLUMN_LLIST* column : columns) {
        out += ',';
        out += CsvField(ToWindows1252(column->name));
    }
    if (request.includeTotals) out += ",Total";
    out += kLineEnd;

    const bool dayFirst = IsMetric(request);
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const double start = chain.startTime(k);
        out += DateText(start, dayFirst, true).toLatin1();
        out += ' ';
        out += TimeText(start).toLatin1();
        if (variation) out += ',';
        const std::span<const int32_t> counts = chain.counts(k);
        int64_t sum = 0;
        for (const COLUMN_LLIST* column : columns) {
            const int32_t n = column->slot >= 0 && column->slot < chain.slotsPerInterval()
                                  ? counts[static_cast<std::size_t>(column->slot)]
                                  : 0;
            sum += n;
            out += ',';
            out += QByteArray::number(n);
        }
        if (request.includeTotals) {
            out += ',';
            out += QByteArray::number(sum);
        }
        out += kLineEnd;
    }
    return out;
}

QByteArray KeyCodeDescription(uint8_t keyCode) {
    switch (keyCode) {
        case 15:
            return "Run";
        case 16:
            return "Stop";
        case 17:
            return "Timed out";
        case 18:
            return "UART activated (unit connected to the PC)";
        case 19:
            return "UART deactivated (unit disconnected from the PC)";
        default:
            return "Unknown";
    }
}

}  // namespace

QByteArray CsvQuoted(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QByteArray CsvField(const QByteArray& text) {
    for (char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return CsvQuoted(text);
    return text;
}

QString SplitFileName(const QString& chosen, const QString& shiftButtonName) {
    const qsizetype separator =
        std::max({chosen.lastIndexOf(u'/'), chosen.lastIndexOf(u'\\'), chosen.lastIndexOf(u':')});
    const qsizetype dot = chosen.lastIndexOf(u'.');
    const QString stem = dot > separator ? chosen.left(dot) : chosen;
    return stem + u'_' + CleanFileName(shiftButtonName) + QStringLiteral(".csv");
}

std::vector<ExportFile> StandardCsvFiles(const StudySource& source, const ExportRequest& request,
                                         const IntervalChain& chain, const ColumnList& columns) {
    std::vector<ExportFile> files;
    const int buttonCount = source.study.header.buttonCount;
    if (!request.splitShifted || buttonCount < 1) {
        std::vector<const COLUMN_LLIST*> all;
        for (const COLUMN_LLIST& column : columns) all.push_back(&column);
        files.push_back({request.fileName, StandardCsvFile(source, request, chain, all)});
        return files;
    }

    QSet<QString> taken;
    for (int set = 0; set <= buttonCount; ++set) {
        std::vector<const COLUMN_LLIST*> ofSet;
        for (const COLUMN_LLIST& column : columns)
            if (column.slot >= 0 && column.slot / buttonCount == set) ofSet.push_back(&column);
        if (ofSet.empty()) continue;
        QString path = request.fileName;
        if (!files.empty()) {
            // Shift buttons are named from the main header of the download or file.
            const ButtonRecord* shift = BaseRecord(source.unit.mainHeader, set);
            const QString shiftName = shift != nullptr ? ButtonName(*shift) : QString();
            path = SplitFileName(request.fileName, shiftName);
            if (taken.contains(path)) path = SplitFileName(request.fileName, shiftName + u'_' + QString::number(set));
        }
        taken.insert(path);
        files.push_back({path, StandardCsvFile(source, request, chain, ofSet)});
    }
    return files;
}

QByteArray TimestampCsvBytes(const StudySource& source, const ExportRequest& request) {
    const STUDY_DATA& study = source.study;
    const StudyHeader& header = study.header;
    const double start = HeaderStartDateTime(source, request);
    QByteArray out;
    AppendIdentityLines(out, source, request);
    AppendLabelLine(out, "Start Date:", DateText(start, IsMetric(request), false).toLatin1());
    AppendLabelLine(out, "Start Time:", TimeText(start, true).toLatin1());
    AppendLabelLine(out, "Title:", "Raw Timestamps");
    out += "\"Timestamp (in seconds)\",\"Key Code\",\"Description\"" + kLineEnd;

    const double base = header.videoMode == 1 ? 0.0 : StampSeconds(study.startStamp);
    const QString separator = request.locale.decimalPoint();
    const EventList& events = source.events;
    for (std::size_t i = study.firstEvent; i < events.size(); ++i) {
        const TallyEvent& event = events[i];
        out += CsvField(ToWindows1252(FormatDecimal(static_cast<long double>(event.seconds) - base, 0, 6, separator)));
        out += ',';
        if (event.button != 0) {
            const ButtonRecord* record = BaseRecord(header, event.button);
            out += QByteArray::number(event.button);
            out += ',';
            out += CsvQuoted(record != nullptr ? FieldBytes(record->name, sizeof record->name) : QByteArray());
        } else {
            out += QByteArray::number(event.keyCode);
            out += ',';
            out += CsvQuoted(KeyCodeDescription(event.keyCode));
        }
        out += kLineEnd;
        if (event.button == 0 && (event.keyCode == 16 || event.keyCode == 17 || event.keyCode == 18)) break;
    }
    return out;
}

}  // namespace corvanta
