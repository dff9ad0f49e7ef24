#include "csv_export.h"

#include "csv_writer.h"
#include "number_format.h"
#include "study_file.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace corvanta {

namespace {

// The bytes of a NUL-terminated text field.
QByteArray FieldBytes(const char* field, std::size_t size) {
    return QByteArray(field, static_cast<qsizetype>(strnlen(field, size)));
}

// A header line: quoted label, comma, quoted value (the unit's bytes as it wrote them).
void AddLabelLine(CsvWriter& out, const char* label, const QByteArray& value) {
    out.Encoded(label, CsvQuoting::kAlways).Encoded(value, CsvQuoting::kAlways).EndRow();
}

void AddLabelLine(CsvWriter& out, const char* label, const QString& value) {
    out.Encoded(label, CsvQuoting::kAlways).Text(value, CsvQuoting::kAlways).EndRow();
}

bool IsMetric(const ExportRequest& request) { return request.measure != 0; }

// Header lines 1..6 of the standard layout, shared with the time-stamp layout.
void AddIdentityLines(CsvWriter& out, const StudySource& source, const ExportRequest& request) {
    const UnitInfo& unit = source.unit.unitInfo;
    const StudyHeader& header = source.study.header;
    AddLabelLine(out, "Unit Type:",
                 FieldBytes(unit.model, sizeof unit.model) + ' ' +
                     FieldBytes(unit.firmwareVersion, sizeof unit.firmwareVersion));
    AddLabelLine(out, "Serial Number:", FieldBytes(unit.serialNumber, sizeof unit.serialNumber));
    AddLabelLine(out, "ID:", FieldBytes(unit.unitId, sizeof unit.unitId));
    AddLabelLine(out, "Location:", FieldBytes(header.location, sizeof header.location));
    AddLabelLine(out, "Comments:", FieldBytes(header.comments, sizeof header.comments));
    AddLabelLine(out, "Measurements:", IsMetric(request) ? QByteArray("Metric") : QByteArray("English"));
}

double HeaderStartDateTime(const StudySource& source, const ExportRequest& request) {
    return StudyStartDateTime(source.study, source.unit, request.adjustmentMinutes);
}

void AddStandardHeader(CsvWriter& out, const StudySource& source, const ExportRequest& request) {
    const double start = HeaderStartDateTime(source, request);
    if (request.type == ExportType::CsvVariation1) {
        const DateTimeFields f = DateTimeFieldsOf(start);
        const QDate date(f.year, f.month, f.day);
        out.Empty(6).EndRow();
        out.Empty(5).Text(QStringLiteral("Vehicle and Manual Counts")).EndRow();
        // Month, day and year fall into three cells, as do hour and minute.
        out.Empty(6).Text(QStringLiteral("Date:")).Number(f.month).Number(f.day).Number(f.year).EndRow();
        out.Empty(6).Text(QStringLiteral("Day:")).Text(request.locale.dayName(date.dayOfWeek(), QLocale::LongFormat));
        out.EndRow();
        out.Empty(6).Text(QStringLiteral("Time:")).Number(f.hour).Number(f.minute).EndRow();
        return;
    }
    AddIdentityLines(out, source, request);
    AddLabelLine(out, "Start Date:", DateText(start, IsMetric(request), false));
    AddLabelLine(out, "Start Time:", TimeText(start));
    AddLabelLine(out, "Title:", QByteArray("Standard Export"));
}

QByteArray StandardCsvFile(const StudySource& source, const ExportRequest& request, const IntervalChain& chain,
                           const std::vector<const COLUMN_LLIST*>& columns) {
    const bool variation = request.type == ExportType::CsvVariation1;
    CsvWriter out(kExportCsvFormat);
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): size_t and qsizetype have the same width, nothing is lost
    out.Reserve(static_cast<qsizetype>(1024 + chain.size() * (20 + columns.size() * 4)));
    AddStandardHeader(out, source, request);

    out.Text(QStringLiteral("Time"));
    if (variation) out.Empty();
    for (const COLUMN_LLIST* column : columns) out.Text(column->name);
    if (request.includeTotals) out.Text(QStringLiteral("Total"));
    out.EndRow();

    const bool dayFirst = IsMetric(request);
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const double start = chain.startTime(k);
        out.Text(DateText(start, dayFirst, true) + u' ' + TimeText(start));
        if (variation) out.Empty();
        const std::span<const int32_t> counts = chain.counts(k);
        int64_t sum = 0;
        for (const COLUMN_LLIST* column : columns) {
            const int32_t n = column->slot >= 0 && column->slot < chain.slotsPerInterval()
                                  ? counts[static_cast<std::size_t>(column->slot)]
                                  : 0;
            sum += n;
            out.Number(n);
        }
        if (request.includeTotals) out.Number(sum);
        out.EndRow();
    }
    return out.Take();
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
    CsvWriter out(kExportCsvFormat);
    AddIdentityLines(out, source, request);
    AddLabelLine(out, "Start Date:", DateText(start, IsMetric(request), false));
    AddLabelLine(out, "Start Time:", TimeText(start, true));
    AddLabelLine(out, "Title:", QByteArray("Raw Timestamps"));
    for (const char* title : {"Timestamp (in seconds)", "Key Code", "Description"})
        out.Encoded(title, CsvQuoting::kAlways);
    out.EndRow();

    const double base = header.videoMode == 1 ? 0.0 : StampSeconds(study.startStamp);
    const QString separator = request.locale.decimalPoint();
    const EventList& events = source.events;
    for (std::size_t i = study.firstEvent; i < events.size(); ++i) {
        const TallyEvent& event = events[i];
        out.Text(FormatDecimal(static_cast<long double>(event.seconds) - base, 0, 6, separator));
        if (event.button != 0) {
            const ButtonRecord* record = BaseRecord(header, event.button);
            out.Number(event.button);
            out.Encoded(record != nullptr ? FieldBytes(record->name, sizeof record->name) : QByteArray(),
                        CsvQuoting::kAlways);
        } else {
            out.Number(event.keyCode);
            out.Encoded(KeyCodeDescription(event.keyCode), CsvQuoting::kAlways);
        }
        out.EndRow();
        if (event.button == 0 && (event.keyCode == 16 || event.keyCode == 17 || event.keyCode == 18)) break;
    }
    return out.Take();
}

}  // namespace corvanta
