#pragma once
// Several study data files in one run of `export` or `report`: FILE.cvd... --output-dir DIR
// [--jobs N]. Each input is worked on by one of N threads with its output captured; the lines of
// each file are printed in the order the files were given, a failed file is named with its
// reason and the others go on.

#include "cli_options.h"
#include "status.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvanta::cli {

struct BatchPlan {
    bool batch = false;  // false: one input and no --output-dir, the command's own -o form
    QStringList inputs;
    QString outputDir;
    int jobs = 1;
    QString extension;         // of the outputs, without its dot
    QSet<QString> inputPaths;  // every input's canonical path: no output may take one's place

    // DIR/<input's name without its extension>.<extension>
    QString OutputFor(const QString& input) const;
};

// Reads the inputs, --output-dir and --jobs (1..256, default the cores) of `command` ("export",
// "report"). Ok with `plan` set, or why not: several inputs without --output-dir, --output-dir
// with -o (both of the command line's form), a bad --jobs, an output folder that cannot be made.
Status ReadBatchPlan(const Options& options, const QString& command, const QString& extension, BatchPlan& plan);

// Works on one input on a worker thread, printing as the one-file command does (captured); returns
// its status. What must happen on the main thread (drawing with Qt's widgets) it leaves in
// `onMain`, which is run there, in order, before the file's lines are printed.
using BatchTask = std::function<Status(const QString& input, std::function<Status()>& onMain)>;

// Runs `task` on every input of `plan`, naming each failed file with its reason as its turn comes
// (ReportFailure). Two inputs of one name would write one output: the later is refused. Returns
// ok, or a bad input counting the files that failed when any did.
Status RunBatch(const BatchPlan& plan, const BatchTask& task);

// Whether `output` may be written in a batch: refused (kRefused) when it is one of the inputs.
Status OutputIsAnInputReason(const BatchPlan& plan, const QString& output);

}  // namespace corvanta::cli
