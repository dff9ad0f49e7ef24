#pragma once
// The export of one study: what the data selection dialog collects (ExportRequest), the
// proposal it starts from, and ExportStudy, the one entry that the data summary window's Export
// button and `corvanta-cli export` both call, so that the same choices give the same bytes.

#include "binning.h"
#include "columns.h"
#include "settings.h"
#include "status.h"
#include "study_message.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

namespace corvanta {

// The export types, by their place in the dialog's export type list.
enum class ExportType : int {
    CsvStandard = 0,    // "CSV, Standard"
    CsvVariation1 = 1,  // "CSV, Standard (Variation #1)"
    CsvTimestamps = 2,  // "CSV, Timestamps"
    Pdf = 3,            // "PDF": made by the report, not here
    Utdf = 4,           // "UTDF (TMC#.vol)"
    PeakPeriods = 5,    // "CSV, Peak periods": one row per period and movement
    UtdfLanes = 6,      // "UTDF Lanes (peak hour)": one period's peak-hour volumes, PHF and HV%
};
// The list text of a type ("CSV, Standard" ...); empty for a value outside the list.
QString ExportTypeText(ExportType type);

// A date with a typed hour and minute, as the dialog's start and stop selection holds them.
// Hours and minutes outside their range roll over (minute 75 is 1:15 past the hour).
struct SelectionPoint {
    QDate date;
    int hour = 0;
    int minute = 0;

    bool operator==(const SelectionPoint&) const = default;
};

// Everything an export reads from the dialog (or from the command line).
struct ExportRequest {
    ExportType type = ExportType::CsvStandard;
    QString fileName;              // the file chosen in the save dialog
    int intervalMinutes = 15;      // standard layouts: the interval of each data line
    SelectionPoint from;           // first minute of the selection
    SelectionPoint to;             // last minute of the selection, included up to its second 59
    int adjustmentMinutes = 0;     // shifts the study's times (and the selection) by whole minutes
    bool includeTotals = false;    // "Include totals"
    bool splitShifted = true;      // "Split shifted data into seperate files"
    int nodeNumber = 0;            // UTDF "Synchro Node #"
    int utdfIntervalMinutes = 15;  // UTDF: 15, any other value gives 60
    // UTDF: a movement's volume holds its shifted classes too (trucks, buses), as signal timing
    // needs every vehicle; off, the base set alone.
    bool utdfAllClasses = false;
    // Peak periods CSV: the periods, as NAME=HH:MM-HH:MM items (the report options' setting).
    QString peakPeriods = QStringLiteral("AM=06:00-10:00,Midday=10:00-15:00,PM=15:00-19:00");
    // UTDF lanes: the name of the period (one of peakPeriods) whose peak hour is written.
    QString peakPeriodName;
    int measure = 0;                  // the Measure setting: 0 English (month first), else Metric
    std::vector<ColumnItem> columns;  // the column list with its ticks (standard layouts)
    // Decimal separator of the time stamps and weekday name of the variation #1 header. The
    // proposal takes the system's; tests and scripts may fix it.
    QLocale locale = QLocale::c();

    bool operator==(const ExportRequest&) const = default;
};

// The request the dialog starts from for `source`'s study: type, split, totals and interval from
// the export options, node number from the study's comments read as a decimal integer (0 when
// they are no number), from and to the study's own start and stop to the minute (video start
// and stop for a video study), every column ticked, `measure`, and the system's locale. The
// file name is left empty.
ExportRequest ProposeExportRequest(const StudySource& source, const ExportOptions& options, int measure);

// The selection of a request: from at its hour and minute, to at the last tick (1/128 s) of its
// minute, so that the named last minute counts whole; both moved by the adjustment, which goes
// along. The command line and the dialog both select through this.
BinSelection SelectionOf(const ExportRequest& request);

// The node number the dialog proposes: the comments read as a decimal integer, else 0. Both UTDF
// files take their INTID from here; a site's node number from the count library belongs here too,
// ahead of the comments, once the library keeps one per site.
int ProposedNodeNumber(const StudyHeader& header);

// The name the save dialog proposes: the study's location with : / \ > < | " * ? replaced by "_".
QString ProposedExportFileName(const StudyHeader& header);

// What an export did. `status` fails with one line for the command line: kInvalid for a refused
// request or file name, the writer's code (kCannotOpen, kIo) for a file that could not be written.
struct [[nodiscard]] ExportOutcome {
    Status status = Status::Ok();
    QStringList writtenFiles;  // files written completely, in order
    StudyMessages messages;    // to be shown by the window, in order
};

// The message of a file that cannot be written.
StudyMessage ExportFileErrorMessage();

// The message of an output refused by CheckOutputTarget (`reason`), for `path`.
StudyMessage OutputRefusedMessage(const QString& path, const QString& reason);

// Writes the export of `request` for `source`'s study. The request is checked first (a type this
// entry does not write, an interval below 1 for the standard layouts, a missing date, a stop
// before the start, splitting with no column ticked), then every file's name: none may be the
// file the study was read from (source.unit.fileName) or any other study data file
// (CheckOutputTarget). Nothing is written when either fails. Each file is
// written whole through QSaveFile, so a failure leaves an earlier file of that name intact; the
// export stops at the first file that fails, keeping the files already written, and reports it
// ("Error opening file for writing!"). Asking before an existing file is overwritten is the
// caller's part.
ExportOutcome ExportStudy(const StudySource& source, const ExportRequest& request);

}  // namespace corvanta
