// corvanta-cli library add FILE.cvd|FOLDER... [--jobs N]
//               library list [--location TEXT] [--from DATE] [--to DATE] [--unit SERIAL] [--json]
//               library export (--id N... | --location TEXT [--from DATE] [--to DATE]) [--interval MIN] -o OUT.csv
//               library get ID -o FILE.cvd
//               library report ID -o OUT --format pdf|text [options of report]
//               library check
//               library backup FILE
//               library sites [--json] | site set ID [...] | site merge ID ID | assign STUDY_ID SITE_ID
//                 (cli_library_sites.cpp)
// each with [--db URL].
//
// The commands call the count library (src/library) as the Library window does, an add through
// the same flow (src/flows: the files it takes, its summary line); this file only reads options and
// prints results.

#include "cli_library.h"

#include "cli_common.h"
#include "cli_selection.h"

#include "count_library.h"
#include "library_add.h"
#include "library_add_flow.h"
#include "library_settings.h"
#include "output_guard.h"
#include "settings.h"
#include "study_file.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>

namespace corvanta::cli {

Status OpenLibrary(const Options& options, CountLibrary& library, LibraryOpenMode mode) {
    const QString text = options.Has(QStringLiteral("--db")) ? options.Value(QStringLiteral("--db"))
                                                             : ConfiguredLibraryUrl(SettingsLocation::System());
    LibraryUrl url;
    if (Status s = ParseLibraryUrl(text, url); !s.ok()) return BadInput(s.message(), s.code());
    if (Status s = library.Open(url, mode); !s.ok()) return LibraryUnavailable(s);
    return Status::Ok();
}

namespace {

// The warnings stored with a study, one line each on standard error.
void WarnOfStoredStudy(const StudyRow& row) {
    for (const QString& warning : row.warnings)
        Err(QStringLiteral("corvanta-cli: warning: study %1 (%2, %3): %4")
                .arg(row.id)
                .arg(row.location, row.start, warning));
}

// A text on one line of the tab-separated list: line breaks, tabs and backslashes escaped as
// \r, \n, \t and \\ (the JSON list keeps the text as it is).
QString ListCell(const QString& text) {
    QString cell;
    cell.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'\\':
                cell += QLatin1String("\\\\");
                break;
            case u'\t':
                cell += QLatin1String("\\t");
                break;
            case u'\n':
                cell += QLatin1String("\\n");
                break;
            case u'\r':
                cell += QLatin1String("\\r");
                break;
            default:
                cell += c;
        }
    }
    return cell;
}

}  // namespace

std::optional<int64_t> StudyId(const QString& text) {
    bool ok = false;
    const qlonglong id = text.trimmed().toLongLong(&ok);
    return ok && id > 0 ? std::optional<int64_t>(id) : std::nullopt;
}

namespace {

// What the add did with one file, as it comes: its failure, its warnings and studies not added
// (standard error), the studies it updated or replaced, or that it was held already.
void PrintAddReport(const FileAddReport& report) {
    if (!report.status.ok()) {
        ReportFailure(BadInput(report.status.message(), report.status.code()).InFile(report.path));
        return;
    }
    // Stored, but not in silence: what the file's damage means is said as `export` says it.
    for (const QString& warning : report.warnings)
        Err(QStringLiteral("corvanta-cli: warning: %1: %2").arg(report.path, warning));
    for (const RefusedStudy& refused : report.refused)
        Err(QStringLiteral("corvanta-cli: %1: %2; not added, the file's other studies were")
                .arg(report.path, refused.reason));
    const FileAddOutcome& o = report.outcome;
    for (const StudyAddOutcome& s : o.studies) {
        if (s.kind == StudyAddKind::Updated)
            Out(QStringLiteral("%1: study %2 (%3) was re-labelled: updated, its earlier file kept as a revision")
                    .arg(report.path)
                    .arg(s.studyId)
                    .arg(s.location));
        else if (s.kind == StudyAddKind::Replaced)
            Out(QStringLiteral("%1: study %2 (%3) was held from a damaged file: replaced by this one, the earlier file "
                               "kept as a revision")
                    .arg(report.path)
                    .arg(s.studyId)
                    .arg(s.location));
    }
    if (!o.studies.empty() && o.Count(StudyAddKind::Unchanged) == static_cast<int>(o.studies.size()))
        Out(QStringLiteral("%1: already in the library (%2 unchanged)")
                .arg(report.path)
                .arg(o.studies.size() == 1 ? QStringLiteral("1 study")
                                           : QStringLiteral("%1 studies").arg(o.studies.size())));
}

CommandResult RunAdd(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {QStringLiteral("--db"), QStringLiteral("--jobs")}, {});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (options.positional.isEmpty())
        return UsageFailure(QStringLiteral("library add needs at least one FILE.cvd or FOLDER"));
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (options.Has(QStringLiteral("--jobs"))) {
        const std::optional<int> n = WholeNumber(options.Value(QStringLiteral("--jobs")));
        if (!n || *n < 1 || *n > 256)
            return BadInput(QStringLiteral("--jobs \"%1\" is not a whole number from 1 to 256")
                                .arg(options.Value(QStringLiteral("--jobs"))));
        jobs = *n;
    }
    // Folders are searched through as the Library window searches a dropped one; when nothing at
    // all is found, no library is opened (nor made).
    const QStringList files = StudyFilesToAdd(options.positional);
    if (files.isEmpty())
        return BadInput(NoStudyFileFoundText() + QStringLiteral("; nothing was added"), StatusCode::kNotFound)
            .InFile(options.positional.join(QStringLiteral(", ")));
    CountLibrary library;
    if (Status s = OpenLibrary(options, library, LibraryOpenMode::kCreate); !s.ok()) return s;
    // A library that may not be written, or is damaged, is said once and nothing is tried.
    if (Status s = library.CheckWritable(); !s.ok()) return LibraryUnavailable(s);

    const AddSummary summary =
        AddFilesToLibrary(library, files, jobs, [](const FileAddReport& report, int, int) { PrintAddReport(report); });
    if (!summary.stopped.ok()) return LibraryUnavailable(Status::Error(AddSummaryLine(summary)), StatusCode::kIo);
    // What was added is said whatever failed; a study that could not be kept is input that was not
    // added, as a file that failed is (each named above).
    CommandResult result(summary.failed > 0 || summary.studiesNotAdded > 0 ? BadInput(AddSummaryLine(summary))
                                                                           : Status::Ok());
    result.summary = AddSummaryLine(summary);
    return result;
}

Status RunList(const QStringList& args) {
    const QStringList valued = {QStringLiteral("--db"), QStringLiteral("--location"), QStringLiteral("--from"),
                                QStringLiteral("--to"), QStringLiteral("--unit"),     QStringLiteral("--site")};
    const StatusOr<Options> parsed = ParseOptions(args, valued, {QStringLiteral("--json")});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (!options.positional.isEmpty()) return UsageFailure(QStringLiteral("library list takes no file"));
    StudyFilter filter;
    filter.location = options.Value(QStringLiteral("--location"));
    filter.from = options.Value(QStringLiteral("--from"));
    filter.to = options.Value(QStringLiteral("--to"));
    filter.unitSerial = options.Value(QStringLiteral("--unit"));
    if (options.Has(QStringLiteral("--site"))) {
        const std::optional<int64_t> site = StudyId(options.Value(QStringLiteral("--site")));
        if (!site)
            return BadInput(
                QStringLiteral("--site \"%1\" is not a site ID").arg(options.Value(QStringLiteral("--site"))));
        filter.siteId = *site;
    }
    if (Status s = CheckStudyFilter(filter); !s.ok()) return BadInput(QStringLiteral("--location: ") + s.message());
    CountLibrary library;
    if (Status s = OpenLibrary(options, library); !s.ok()) return s;
    std::vector<StudyRow> rows;
    if (Status s = library.List(filter, rows); !s.ok()) return LibraryFailure(s);
    if (options.Has(QStringLiteral("--json"))) {
        QJsonArray array;
        for (const StudyRow& r : rows)
            array.append(QJsonObject{{QStringLiteral("id"), static_cast<qint64>(r.id)},
                                     {QStringLiteral("location"), r.location},
                                     {QStringLiteral("start"), r.start},
                                     {QStringLiteral("stop"), r.stop},
                                     {QStringLiteral("unitSerial"), r.unitSerial},
                                     {QStringLiteral("vehicles"), static_cast<qint64>(r.vehicles)},
                                     {QStringLiteral("peakHour"), r.peakHour},
                                     {QStringLiteral("warnings"), QJsonArray::fromStringList(r.warnings)},
                                     {QStringLiteral("siteId"), static_cast<qint64>(r.siteId)},
                                     {QStringLiteral("site"), r.site},
                                     {QStringLiteral("flags"), QJsonDocument::fromJson(r.flags.toUtf8()).array()}});
        Out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        return Status::Ok();
    }
    // "!" marks a study read from a damaged file; --json gives its warnings in words.
    Out(QStringLiteral("ID\tSTART\tSTOP\tUNIT\tALL VEHICLES\tPEAK HOUR\tWARNINGS\tLOCATION"));
    for (const StudyRow& r : rows)
        Out(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8")
                .arg(r.id)
                .arg(r.start, r.stop, ListCell(r.unitSerial))
                .arg(r.vehicles)
                .arg(r.peakHour.isEmpty() ? QStringLiteral("-") : r.peakHour,
                     r.warnings.isEmpty() ? QStringLiteral("-") : QStringLiteral("!"), ListCell(r.location)));
    return Status::Ok();
}

// "--id 3 5 7", "--id 3,5" and "--id 3 --id 5" all name studies 3, 5 and 7: the numbers after
// --id are taken out of `args` before the other options are read.
bool TakeIds(QStringList& args, std::vector<int64_t>& ids, bool& given, QString& bad) {
    given = false;
    for (qsizetype i = 0; i < args.size();) {
        QStringList values;
        if (args[i] == QLatin1String("--id")) {
            args.removeAt(i);
            given = true;
            while (i < args.size() && !args[i].startsWith(QLatin1String("-"))) values << args.takeAt(i);
            if (values.isEmpty()) {
                bad = QStringLiteral("--id needs a study ID");
                return false;
            }
        } else if (args[i].startsWith(QLatin1String("--id="))) {
            values << args.takeAt(i).mid(5);
            given = true;
        } else {
            ++i;
            continue;
        }
        for (const QString& value : values)
            for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
                const std::optional<int64_t> id = StudyId(part);
                if (!id) {
                    bad = QStringLiteral("--id \"%1\" is not a study ID").arg(part);
                    return false;
                }
                ids.push_back(*id);
            }
    }
    return true;
}

Status RunLibraryExport(const QStringList& rawArgs) {
    QStringList args = rawArgs;
    std::vector<int64_t> ids;
    bool idsGiven = false;
    QString bad;
    if (!TakeIds(args, ids, idsGiven, bad))
        return idsGiven && bad.startsWith(QLatin1String("--id needs")) ? UsageFailure(bad) : BadInput(bad);
    const QStringList valued = {QStringLiteral("--db"), QStringLiteral("--location"), QStringLiteral("--from"),
                                QStringLiteral("--to"), QStringLiteral("--interval"), QStringLiteral("--output")};
    const StatusOr<Options> parsed = ParseOptions(args, valued, {});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (!options.positional.isEmpty())
        return UsageFailure(QStringLiteral("library export takes no file (\"%1\")").arg(options.positional.first()));
    const bool byLocation = options.Has(QStringLiteral("--location"));
    if (idsGiven == byLocation)
        return UsageFailure(QStringLiteral("library export needs either --id N... or --location TEXT"));
    if (idsGiven && (options.Has(QStringLiteral("--from")) || options.Has(QStringLiteral("--to"))))
        return UsageFailure(QStringLiteral("--from and --to go with --location, not with --id"));
    const QString out = options.Value(QStringLiteral("--output"));
    if (out.isEmpty()) return UsageFailure(QStringLiteral("library export needs -o OUT.csv"));
    LongCsvOptions csvOptions;
    if (options.Has(QStringLiteral("--interval"))) {
        const std::optional<int> interval = WholeNumber(options.Value(QStringLiteral("--interval")));
        if (!interval || *interval < 1 || *interval > 1440)
            return BadInput(QStringLiteral("--interval \"%1\" is not a whole number of minutes from 1 to 1440")
                                .arg(options.Value(QStringLiteral("--interval"))));
        csvOptions.intervalMinutes = *interval;
    }
    Settings settings;
    SettingsStore(SettingsLocation::System()).LoadMain(settings);
    for (std::size_t i = 0; i < csvOptions.dataTypeNames.size(); ++i)
        csvOptions.dataTypeNames[i] = settings.DataTypeName[i];

    StudyFilter filter;
    filter.location = options.Value(QStringLiteral("--location"));
    filter.from = options.Value(QStringLiteral("--from"));
    filter.to = options.Value(QStringLiteral("--to"));
    if (Status s = CheckStudyFilter(filter); !s.ok()) return BadInput(QStringLiteral("--location: ") + s.message());
    CountLibrary library;
    if (Status s = OpenLibrary(options, library); !s.ok()) return s;
    std::vector<StudyRow> rows;
    if (byLocation) {
        if (Status s = library.List(filter, rows); !s.ok()) return LibraryFailure(s);
        if (rows.empty()) return BadInput(QStringLiteral("no study in the library matches"));
        // Oldest first: the long form reads in time order.
        std::reverse(rows.begin(), rows.end());
        for (const StudyRow& row : rows) ids.push_back(row.id);
    } else if (Status s = library.Rows(ids, rows); !s.ok()) {
        return LibraryFailure(s);
    }
    if (IsStudyDataFile(out))
        return BadInput(QStringLiteral("cannot write %1: it is a study data file, which an export never "
                                       "replaces; nothing was written")
                            .arg(out));
    QByteArray csv;
    if (Status s = library.LongCsv(ids, csvOptions, csv); !s.ok()) return LibraryFailure(s);
    // A count from a damaged file must not look like any other, here as in `export`.
    for (const StudyRow& row : rows) WarnOfStoredStudy(row);
    const Status written = SaveFileBytes(out, csv);
    if (!written.ok()) return BadInput(written.message(), written.code()).InFile(out);
    Out(out);
    return Status::Ok();
}

Status RunGet(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {QStringLiteral("--db"), QStringLiteral("--output")}, {});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (options.positional.size() != 1) return UsageFailure(QStringLiteral("library get needs one study ID"));
    const QString out = options.Value(QStringLiteral("--output"));
    if (out.isEmpty()) return UsageFailure(QStringLiteral("library get needs -o FILE.cvd"));
    const std::optional<int64_t> id = StudyId(options.positional.first());
    if (!id) return BadInput(QStringLiteral("\"%1\" is not a study ID").arg(options.positional.first()));
    CountLibrary library;
    if (Status s = OpenLibrary(options, library); !s.ok()) return s;
    if (IsStudyDataFile(out))
        return BadInput(QStringLiteral("cannot write %1: a study data file is already there, and the "
                                       "library never replaces one; nothing was written")
                            .arg(out));
    StoredFile file;
    if (Status s = library.GetFile(*id, file); !s.ok()) return LibraryFailure(s);
    const Status written = SaveFileBytes(out, file.bytes);
    if (!written.ok()) return BadInput(written.message(), written.code()).InFile(out);
    Out(out);
    return Status::Ok();
}

// The stored file goes to a temporary folder under its own name and `report` makes the report of
// its study there, with every option of `report`.
Status RunLibraryReport(const QStringList& args) {
    QStringList rest;
    QString db;
    bool dbGiven = false;
    QString idText;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size()) {
            db = args[++i];
            dbGiven = true;
        } else if (args[i].startsWith(QLatin1String("--db="))) {
            db = args[i].mid(5);
            dbGiven = true;
        } else if (args[i] == QLatin1String("--study") || args[i].startsWith(QLatin1String("--study="))) {
            return UsageFailure(QStringLiteral("library report takes its study by ID, not --study"));
        } else if (idText.isEmpty() && !args[i].startsWith(QLatin1String("-")) &&
                   (i == 0 || !args[i - 1].startsWith(QLatin1String("-")))) {
            idText = args[i];
        } else {
            rest << args[i];
        }
    }
    if (idText.isEmpty()) return UsageFailure(QStringLiteral("library report needs a study ID"));
    const std::optional<int64_t> id = StudyId(idText);
    if (!id) return BadInput(QStringLiteral("\"%1\" is not a study ID").arg(idText));
    Options dbOptions;
    if (dbGiven) dbOptions.values.insert(QStringLiteral("--db"), db);
    CountLibrary library;
    if (Status s = OpenLibrary(dbOptions, library); !s.ok()) return s;
    StoredFile file;
    if (Status s = library.GetFile(*id, file); !s.ok()) return LibraryFailure(s);
    QTemporaryDir dir;
    if (!dir.isValid()) return BadInput(QStringLiteral("cannot make a temporary folder: %1").arg(dir.errorString()));
    const QString name = CleanFileName(file.name).isEmpty() ? QStringLiteral("study.cvd") : CleanFileName(file.name);
    const QString path = dir.filePath(name);
    const Status written = SaveFileBytes(path, file.bytes);
    if (!written.ok()) return BadInput(written.message(), written.code()).InFile(path);
    QStringList reportArgs{path, QStringLiteral("--study"), QString::number(file.studyInFile)};
    reportArgs += rest;
    // The report names the stored file, not the temporary copy it was read from.
    return RunReportShownAs(reportArgs, file.name);
}

Status RunCheck(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {QStringLiteral("--db")}, {});
    if (!parsed.ok()) return parsed.status();
    if (!parsed->positional.isEmpty()) return UsageFailure(QStringLiteral("library check takes no file"));
    CountLibrary library;
    if (Status s = OpenLibrary(*parsed, library); !s.ok()) return s;
    LibraryCheckResult result;
    if (Status s = library.Check(result); !s.ok()) return LibraryUnavailable(s, StatusCode::kIo);
    QStringList counts;
    for (const auto& [table, rows] : result.tables) counts << QStringLiteral("%1 %2").arg(table).arg(rows);
    Out(QStringLiteral("%1: %2").arg(library.Url().Display(), counts.join(QStringLiteral(", "))));
    if (result.problems.isEmpty()) {
        Out(QStringLiteral("the library is sound"));
        return Status::Ok();
    }
    for (const QString& problem : result.problems) Err(QStringLiteral("corvanta-cli: ") + problem);
    return LibraryUnavailable(
        Status::Error(QStringLiteral("the library file is damaged: %1 %2 found (restore it from a backup)")
                          .arg(result.problems.size())
                          .arg(result.problems.size() == 1 ? QStringLiteral("problem") : QStringLiteral("problems"))),
        StatusCode::kIo);
}

Status RunBackup(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {QStringLiteral("--db")}, {});
    if (!parsed.ok()) return parsed.status();
    if (parsed->positional.size() != 1) return UsageFailure(QStringLiteral("library backup needs one FILE to write"));
    const QString out = parsed->positional.first();
    if (IsStudyDataFile(out))
        return BadInput(QStringLiteral("cannot write %1: it is a study data file, which a backup never "
                                       "replaces; nothing was written")
                            .arg(out));
    CountLibrary library;
    if (Status s = OpenLibrary(*parsed, library); !s.ok()) return s;
    if (Status s = library.Backup(out); !s.ok()) return LibraryFailure(s);
    Out(out);
    return Status::Ok();
}

}  // namespace

CommandResult RunLibrary(const QStringList& args) {
    if (args.isEmpty())
        return UsageFailure(
            QStringLiteral("library needs add, list, export, get, report, check, backup, sites, site or assign"));
    const QString word = args.first();
    QStringList rest = args.mid(1);
    if (word != QLatin1String("list") && word != QLatin1String("sites")) {
        // --json only changes how failures are printed there.
        const qsizetype end = rest.contains(QStringLiteral("--")) ? rest.indexOf(QStringLiteral("--")) : rest.size();
        for (qsizetype i = end - 1; i >= 0; --i)
            if (rest[i] == QLatin1String("--json")) rest.removeAt(i);
    }
    if (word == QLatin1String("add")) return RunAdd(rest);
    if (word == QLatin1String("list")) return RunList(rest);
    if (word == QLatin1String("export")) return RunLibraryExport(rest);
    if (word == QLatin1String("get")) return RunGet(rest);
    if (word == QLatin1String("report")) return RunLibraryReport(rest);
    if (word == QLatin1String("check")) return RunCheck(rest);
    if (word == QLatin1String("backup")) return RunBackup(rest);
    if (word == QLatin1String("sites")) return RunSites(rest);
    if (word == QLatin1String("site")) return RunSite(rest);
    if (word == QLatin1String("assign")) return RunAssign(rest);
    return UsageFailure(
        QStringLiteral("unknown library command \"%1\" (add, list, export, get, report, check, backup, sites, site, "
                       "assign)")
            .arg(word));
}

}  // namespace corvanta::cli
