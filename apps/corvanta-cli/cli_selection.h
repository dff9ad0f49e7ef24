#pragma once
// What `export` and `report` share (cli_export.cpp): the study data file read and decoded as the
// window does, the selection options (--interval, --from, --to, --adjust, --measure, --columns),
// the request of one study built from the dialog's proposal, and numbered output names.

#include "cli_options.h"
#include "status.h"

#include "data_selection.h"
#include "export.h"
#include "settings.h"
#include "study_document.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvanta::cli {

// What the options set, before the studies are known.
struct ExportChoices {
    ExportType type = ExportType::CsvStandard;
    SelectionMode mode = SelectionMode::Export;  // Print for `report` and `chart`
    ExportOptions options;
    std::optional<SelectionPoint> from;
    std::optional<SelectionPoint> to;
    int adjustment = 0;
    std::optional<int> node;
    int utdfInterval = 15;
    std::optional<int> measure;
    std::optional<QStringList> columns;
    QString periods;     // export --format periods and utdf-lanes: the periods as NAME=HH:MM-HH:MM items
    QString periodName;  // export --format utdf-lanes: the period whose peak hour is written
};

// Reads and decodes `path` into `document` as `info` and the window do, printing every warning
// about the file to standard error under `shownName` (empty: `path`). Ok, or why the file cannot
// be read, naming it (Status::file()).
Status LoadStudyFile(const QString& path, StudyDocument& document, const QString& shownName = {});

// A whole decimal number, none for anything else.
std::optional<int> WholeNumber(const QString& text);

// The studies that `--study N|all` (default 1) picks, after loading `path` into `document`.
struct ChosenStudies {
    bool all = false;
    int first = 0;  // 1-based, inclusive
    int last = 0;
};
// Ok with `chosen` set, or why not (a bad --study, a file that cannot be read or holds no study, a
// study number beyond the file's studies). The file's messages name `shownName` (empty: `path`).
Status LoadChosenStudies(const Options& options, const QString& path, StudyDocument& document, ChosenStudies& chosen,
                         const QString& shownName = {});

// Reads --interval (within `intervalRange`), --from, --to, --adjust (within a year either way),
// --measure and --columns into `c`. Ok, or the bad value named (a bad input).
Status ReadSelectionChoices(const Options& options, const OptionRange& intervalRange, ExportChoices& c);

// The request of one study: the dialog's proposal changed by the options. A bad input when an
// option does not fit the study, or the selection breaks the span rule (CheckSelectionSpan): the
// message names the option at fault, or the file's own times when no option set them.
Status RequestFor(const StudySource& source, const ExportChoices& c, int measure, int studyNumber,
                  ExportRequest& request);

// OUT of study `number` for --study all: "-NN" and `extension` (without its dot) in place of
// OUT's own extension, so that the parts of one format never take another format's name.
QString NumberedOutput(const QString& out, int number, const QString& extension);

struct BatchPlan;
// Ok when none of `outputs` is the study data file `input`, any other study data file, or (with
// `plan`) another of the inputs; otherwise the first refused, named. Called before anything is
// written.
Status RefuseOutputsThatReplaceInput(const QStringList& outputs, const QString& input, const BatchPlan* plan = nullptr);

// `report FILE.cvd -o OUT --format pdf|text [options]` (cli_report.cpp); `export --format pdf`
// runs it with its own arguments.
Status RunReport(const QStringList& args);
// The same, with the report naming its file `shownName` (a stored file's own name) in place of the
// path it was read from.
Status RunReportShownAs(const QStringList& args, const QString& shownName);

// `chart FILE.cvd -o OUT.png|OUT.svg [--study N] [options]` (cli_chart.cpp): the volume chart of one
// study alone. Needs a QApplication (Qt Charts).
Status RunChart(const QStringList& args);

}  // namespace corvanta::cli
