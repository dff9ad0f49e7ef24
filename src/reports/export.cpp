#include "export.h"

#include "csv_export.h"
#include "number_format.h"
#include "output_guard.h"
#include "peak_period_export.h"
#include "study_file.h"
#include "utdf_export.h"
#include "utdf_lanes_export.h"

namespace corvanta {

namespace {

SelectionPoint PointOf(double dateTime) {
    const DateTimeFields f = DateTimeFieldsOf(dateTime);
    return {QDate(f.year, f.month, f.day), f.hour, f.minute};
}

double DateTimeOf(const SelectionPoint& point, double second) {
    return EncodeDateTime(point.date.year(), point.date.month(), point.date.day(), point.hour, point.minute, second);
}

QString SelectionText(const SelectionPoint& point) {
    return QStringLiteral("%1 %2:%3")
        .arg(point.date.toString(Qt::ISODate))
        .arg(point.hour, 2, 10, QLatin1Char('0'))
        .arg(point.minute, 2, 10, QLatin1Char('0'));
}

// Writes one file whole; false (with the message and the reason) when it cannot be written.
bool WriteExportFile(const ExportFile& file, ExportOutcome& outcome) {
    const Status written = SaveFileBytes(file.path, file.bytes);
    if (!written.ok()) {
        outcome.messages.push_back(ExportFileErrorMessage());
        outcome.status =
            Status(written.code(), QStringLiteral("Cannot write %1: %2").arg(file.path, written.message()));
        return false;
    }
    outcome.writtenFiles << file.path;
    return true;
}

}  // namespace

QString ExportTypeText(ExportType type) {
    switch (type) {
        case ExportType::CsvStandard:
            return QStringLiteral("CSV, Standard");
        case ExportType::CsvVariation1:
            return QStringLiteral("CSV, Standard (Variation #1)");
        case ExportType::CsvTimestamps:
            return QStringLiteral("CSV, Timestamps");
        case ExportType::Pdf:
            return QStringLiteral("PDF");
        case ExportType::Utdf:
            return QStringLiteral("UTDF (TMC#.vol)");
        case ExportType::PeakPeriods:
            return QStringLiteral("CSV, Peak periods");
        case ExportType::UtdfLanes:
            return QStringLiteral("UTDF Lanes (peak hour)");
    }
    return {};
}

int ProposedNodeNumber(const StudyHeader& header) {
    bool ok = false;
    const int node = HeaderComments(header).toInt(&ok, 10);
    return ok ? node : 0;
}

QString ProposedExportFileName(const StudyHeader& header) { return CleanFileName(HeaderLocation(header)); }

ExportRequest ProposeExportRequest(const StudySource& source, const ExportOptions& options, int measure) {
    ExportRequest request;
    if (options.ExportType >= 0 && options.ExportType < kExportTypeCount)
        request.type = static_cast<ExportType>(options.ExportType);
    request.intervalMinutes = options.ReportInterval;
    request.splitShifted = options.SplitShifted;
    request.utdfAllClasses = options.UtdfAllClasses;
    request.includeTotals = options.ColumnTotals;
    request.from = PointOf(StudyStartDateTime(source.study, source.unit));
    request.to = PointOf(StudyStopDateTime(source.study, source.unit));
    request.nodeNumber = ProposedNodeNumber(source.study.header);
    request.measure = measure;
    request.columns = ListColumnCandidates(source.study.header).items;
    request.locale = QLocale();
    return request;
}

BinSelection SelectionOf(const ExportRequest& request) {
    const double adjustment = request.adjustmentMinutes / kMinutesPerDay;
    // The stop names the last minute, counted whole: up to its last tick, 1/128 s before the next.
    return {DateTimeOf(request.from, 0) + adjustment, DateTimeOf(request.to, 60.0 - kSecondsPerTick) + adjustment,
            request.adjustmentMinutes};
}

StudyMessage ExportFileErrorMessage() {
    return {QStringLiteral("Error opening file for writing!"), QStringLiteral("Export error!"), MessageIcon::Error,
            MessageButtons::Ok};
}

StudyMessage OutputRefusedMessage(const QString& path, const QString& reason) {
    return {QStringLiteral("Cannot write %1: %2.  Nothing was written; choose another file name.").arg(path, reason),
            QStringLiteral("Export error!"), MessageIcon::Error, MessageButtons::Ok};
}

ExportOutcome ExportStudy(const StudySource& source, const ExportRequest& request) {
    ExportOutcome outcome;
    auto refuse = [&outcome](const QString& reason) {
        outcome.status = Status(StatusCode::kInvalid, reason);
        outcome.messages.push_back({reason, QStringLiteral("Export error!"), MessageIcon::Error, MessageButtons::Ok});
        return outcome;
    };
    if (request.type == ExportType::Pdf) return refuse(QStringLiteral("The PDF export is made by the report."));
    if (ExportTypeText(request.type).isEmpty())
        return refuse(QStringLiteral("Unknown export type %1.").arg(static_cast<int>(request.type)));
    if (request.fileName.isEmpty()) return refuse(QStringLiteral("No file name was given for the export."));

    // Every file is made before any is written, so that a refused name writes none of them.
    std::vector<ExportFile> files;
    if (request.type == ExportType::CsvTimestamps) {
        files.push_back({request.fileName, TimestampCsvBytes(source, request)});
    } else {
        if (!request.from.date.isValid()) return refuse(QStringLiteral("The selection has no valid start date."));
        if (!request.to.date.isValid()) return refuse(QStringLiteral("The selection has no valid stop date."));
        const BinSelection selection = SelectionOf(request);
        if (selection.stop < selection.start)
            return refuse(QStringLiteral("The selection stops (%1) before it starts (%2).")
                              .arg(SelectionText(request.to), SelectionText(request.from)));

        IntervalChain chain;
        if (request.type == ExportType::PeakPeriods) {
            const StatusOr<PeakPeriodList> periods = ParsePeakPeriods(request.peakPeriods);
            if (!periods.ok()) return refuse(periods.message());
            const StatusOr<PeakPeriodSummary> summary = PeakPeriodsOfSelection(source, request, *periods);
            if (!summary.ok()) return refuse(summary.message());
            files.push_back({request.fileName, PeakPeriodCsvBytes(*summary)});
        } else if (request.type == ExportType::UtdfLanes) {
            const StatusOr<QByteArray> lanes = UtdfLanesOfSelection(source, request);
            if (!lanes.ok()) return refuse(lanes.message());
            files.push_back({request.fileName, *lanes});
        } else if (request.type == ExportType::Utdf) {
            const int interval = request.utdfIntervalMinutes == 15 ? 15 : 60;
            if (const Status binned = BinStudy(source, selection, interval, chain); !binned.ok())
                return refuse(binned.message());
            files.push_back({request.fileName,
                             UtdfVolumeBytes(chain,
                                             UtdfSlotsOf(source.study.header, AssignUtdfFields(source.study.header),
                                                         request.utdfAllClasses),
                                             request.nodeNumber)});
        } else {
            if (request.intervalMinutes < 1)
                return refuse(QStringLiteral("The interval must be a whole number of minutes, at least 1 (it is %1).")
                                  .arg(request.intervalMinutes));
            const ColumnList columns = BuildExportColumns(request.columns);
            if (request.splitShifted && columns.empty())
                return refuse(QStringLiteral("No column is chosen for the export."));
            if (const Status binned = BinStudy(source, selection, request.intervalMinutes, chain); !binned.ok())
                return refuse(binned.message());
            files = StandardCsvFiles(source, request, chain, columns);
        }
    }

    // The file the study was read from, and any other study data file, stay as they are.
    for (const ExportFile& file : files)
        if (const Status allowed = CheckOutputTarget(file.path, source.unit.fileName); !allowed.ok())
            return refuse(OutputRefusedMessage(file.path, allowed.message()).text);
    for (const ExportFile& file : files)
        if (!WriteExportFile(file, outcome)) return outcome;
    return outcome;
}

}  // namespace corvanta
