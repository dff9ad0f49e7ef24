// Reads any bytes as option bytes and a study data file, and exports its first studies in every
// format of `corvanta-cli export` (standard CSV, variation #1, time stamps, UTDF, peak periods)
// with the selection options applied as the command line applies them. An option the command
// line refuses must be refused with a message. An export either succeeds, its files distinct,
// complete and well formed (CSV rows of one width with whole-number counts and totals that add
// up; UTDF lines of fifteen fields), or fails with a message; either way no file but those it
// reports written is left in the output folder, so nothing half-written stands at a target.
//
// Byte 0 of the options: bits 0..2 the format (csv, csv-var1, timestamps, utdf, periods, by the
// value modulo 5), bit 3 --split, bit 4 --totals, bit 5 --utdf-interval 60, bit 6
// --utdf-all-classes. Byte 15: bits 0..1 --periods (the default, two short periods, a period
// past midnight, which is refused, or none given).

#include "cli_selection_input.h"

#include "export.h"
#include "peak_periods.h"
#include "study_document.h"

#include <QRegularExpression>

using namespace corvanta;
using namespace corvanta::fuzz;

namespace {

constexpr int kMaxIntervals = 2000;
constexpr int kMaxStudies = 3;

const ExportType kTypes[] = {ExportType::CsvStandard, ExportType::CsvVariation1, ExportType::CsvTimestamps,
                             ExportType::Utdf, ExportType::PeakPeriods};

const char* const kPeriods[] = {"AM=06:00-10:00,Midday=10:00-15:00,PM=15:00-19:00", "A=07:00-07:30,B=16:45-17:45",
                                "Night=22:00-02:00"};

// `export`'s own options after the selection: --node, --utdf-interval, --utdf-all-classes,
// --periods, read as the command does. False when the command would refuse them.
bool ReadExportOptions(const OptionBytes& o, cli::ExportChoices& c) {
    c.type = kTypes[(o.b[0] & 7) % 5];
    c.options.ExportType = static_cast<int>(c.type);
    c.options.SplitShifted = (o.b[0] & 0x08) != 0;
    c.options.ColumnTotals = (o.b[0] & 0x10) != 0;
    c.options.UtdfAllClasses = (o.b[0] & 0x40) != 0;
    c.utdfInterval = (o.b[0] & 0x20) ? 60 : 15;
    if (o.Given(4)) {
        c.node = cli::WholeNumber(QString::number(o.Signed16(11)));
        if (!c.node || !NodeNumberAllowed(*c.node)) return false;
    }
    const int periods = o.b[15] & 3;
    if (periods < 3) {
        // A list the command refuses ("--periods: ...") must say why.
        const StatusOr<PeakPeriodList> parsed = ParsePeakPeriods(QString::fromLatin1(kPeriods[periods]));
        if (!parsed.ok()) {
            if (parsed.message().trimmed().isEmpty()) __builtin_trap();
            return false;
        }
        c.periods = PeakPeriodsText(*parsed);
    }  // else the request keeps its own periods, the stored setting's default
    return true;
}

// A standard or variation #1 file: the header block, then the "Time" row and one row per
// interval, all as wide as the "Time" row, every count a whole number, the total their sum.
void CheckStandardCsv(const std::vector<std::vector<QByteArray>>& records, const ExportRequest& request) {
    const bool variation = request.type == ExportType::CsvVariation1;
    std::size_t header = 0;
    while (header < records.size() && records[header].front() != "Time") {
        if (!variation && records[header].size() != 2) __builtin_trap();
        ++header;
    }
    if (header == records.size()) __builtin_trap();
    if (header != (variation ? 5u : 9u)) __builtin_trap();
    const std::size_t width = records[header].size();
    const std::size_t first = variation ? 2 : 1;
    if (request.includeTotals && records[header].back() != "Total") __builtin_trap();
    for (std::size_t r = header + 1; r < records.size(); ++r) {
        const std::vector<QByteArray>& row = records[r];
        if (row.size() != width || row.front().isEmpty()) __builtin_trap();
        if (variation && !row[1].isEmpty()) __builtin_trap();
        long long sum = 0;
        const std::size_t counts = request.includeTotals ? width - 1 : width;
        for (std::size_t i = first; i < counts; ++i) {
            if (!IsInteger(row[i])) __builtin_trap();
            sum += row[i].toLongLong();
        }
        if (request.includeTotals && (!IsInteger(row.back()) || row.back().toLongLong() != sum)) __builtin_trap();
    }
}

// The UTDF file: four header lines, one line per interval (date, time, node, twelve volumes) and
// the closing line of fifteen commas, every line ended by LF.
void CheckUtdf(const QByteArray& bytes, const ExportRequest& request) {
    if (!bytes.endsWith('\n')) __builtin_trap();
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.size() < 5) __builtin_trap();
    if (lines[0] != "Turning Movement Count" ||
        lines[3] != "DATE,TIME,INTID,NBL,NBT,NBR,SBL,SBT,SBR,EBL,EBT,EBR,WBL,WBT,WBR")
        __builtin_trap();
    const int interval = request.utdfIntervalMinutes == 15 ? 15 : 60;
    if (lines[2] != QByteArray::number(interval) + " Minute Counts") __builtin_trap();
    if (lines.back() != ",,,,,,,,,,,,,,,") __builtin_trap();
    static const QRegularExpression date(QStringLiteral("^(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])/[0-9]{2}$"));
    static const QRegularExpression time(QStringLiteral("^([01][0-9]|2[0-3])[0-5][0-9]$"));
    const QByteArray node = QByteArray::number(request.nodeNumber);
    for (qsizetype i = 4; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        if (fields.size() != 15) __builtin_trap();
        if (!date.match(QString::fromLatin1(fields[0])).hasMatch()) __builtin_trap();
        if (!time.match(QString::fromLatin1(fields[1])).hasMatch()) __builtin_trap();
        if (fields[2] != node) __builtin_trap();
        for (qsizetype f = 3; f < fields.size(); ++f)
            if (!fields[f].isEmpty() && !IsInteger(fields[f])) __builtin_trap();
    }
}

void CheckFile(const QString& path, const ExportRequest& request) {
    const QByteArray bytes = ReadWhole(path);
    if (bytes.isEmpty()) __builtin_trap();
    if (request.type == ExportType::Utdf) return CheckUtdf(bytes, request);
    const std::optional<std::vector<std::vector<QByteArray>>> records = ParseCsv(bytes);
    if (!records || records->empty() || !bytes.endsWith("\r\n")) __builtin_trap();
    switch (request.type) {
        case ExportType::CsvStandard:
        case ExportType::CsvVariation1:
            CheckStandardCsv(*records, request);
            break;
        case ExportType::PeakPeriods:
            for (const std::vector<QByteArray>& row : *records)
                if (row.size() != records->front().size()) __builtin_trap();
            break;
        default:
            break;
    }
}

void ExportOne(const OptionBytes& o, const StudySource& source, int number) {
    cli::Options options;
    AddSelectionOptions(o, source, options);
    cli::ExportChoices choices;
    const bool nodeAllowed = ReadExportOptions(o, choices);
    // As `export` reads them: the interval up to the format's largest.
    if (const Status s =
            cli::ReadSelectionChoices(options, IntervalRange(SelectionMode::Export, choices.type), choices);
        !s.ok()) {
        if (cli::ExitCodeFor(s) != cli::kExitBadInput) __builtin_trap();
        return;
    }
    if (!nodeAllowed) return;
    const int measure = choices.measure.value_or(0);
    ExportRequest request;
    if (const Status s = cli::RequestFor(source, choices, measure, number, request); !s.ok()) {
        if (cli::ExitCodeFor(s) != cli::kExitBadInput) __builtin_trap();
        return;
    }
    BoundSelection(request, request.type == ExportType::Utdf ? 15 : request.intervalMinutes, kMaxIntervals);

    const QString out = ScratchFolder() + QStringLiteral("/out");
    EmptyFolder(out);
    QDir().mkpath(out);
    request.fileName =
        out + (request.type == ExportType::Utdf ? QStringLiteral("/fuzz.vol") : QStringLiteral("/fuzz.csv"));

    const ExportOutcome outcome = ExportStudy(source, request);
    const QSet<QString> written(outcome.writtenFiles.begin(), outcome.writtenFiles.end());
    if (written.size() != outcome.writtenFiles.size()) __builtin_trap();
    if (outcome.status.ok()) {
        if (outcome.writtenFiles.isEmpty()) __builtin_trap();
        if (FilesIn(out) != written) __builtin_trap();
        for (const QString& file : outcome.writtenFiles) CheckFile(file, request);
    } else {
        if (outcome.status.message().trimmed().isEmpty()) __builtin_trap();
        if (!written.contains(FilesIn(out))) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ForEachInputStudy(data, size, kMaxStudies, ExportOne);
    return 0;
}
