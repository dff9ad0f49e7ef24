#include "cli_batch.h"

#include "cli_output.h"
#include "cli_selection.h"
#include "ordered_pool.h"
#include "unshared.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

namespace corvanta::cli {

QString BatchPlan::OutputFor(const QString& input) const {
    return QDir(outputDir).filePath(QFileInfo(input).completeBaseName() + u'.' + extension);
}

Status ReadBatchPlan(const Options& options, const QString& command, const QString& extension, BatchPlan& plan) {
    plan = BatchPlan{};
    plan.inputs = options.positional;
    plan.extension = extension;
    const bool dirGiven = options.Has(QStringLiteral("--output-dir"));
    if (options.Has(QStringLiteral("--jobs"))) {
        const std::optional<int> n = WholeNumber(options.Value(QStringLiteral("--jobs")));
        if (!n || *n < 1 || *n > 256)
            return BadInput(QStringLiteral("--jobs \"%1\" is not a whole number from 1 to 256")
                                .arg(options.Value(QStringLiteral("--jobs"))));
        plan.jobs = *n;
    } else {
        plan.jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 256u));
    }
    if (plan.inputs.size() == 1 && !dirGiven) return Status::Ok();
    if (plan.inputs.size() > 1 && !dirGiven)
        return UsageFailure(QStringLiteral("%1 of several files needs --output-dir DIR").arg(command));
    if (options.Has(QStringLiteral("--output")))
        return UsageFailure(QStringLiteral("%1 takes -o OUT or --output-dir DIR, not both").arg(command));
    plan.outputDir = options.Value(QStringLiteral("--output-dir"));
    if (plan.outputDir.isEmpty()) return UsageFailure(QStringLiteral("--output-dir needs a folder"));
    const QFileInfo dir(plan.outputDir);
    if (dir.exists() && !dir.isDir())
        return BadInput(QStringLiteral("--output-dir %1 is not a folder").arg(plan.outputDir));
    if (!dir.exists() && !QDir().mkpath(plan.outputDir))
        return BadInput(QStringLiteral("cannot create the folder %1").arg(plan.outputDir));
    for (const QString& input : plan.inputs) {
        const QString canonical = QFileInfo(input).canonicalFilePath();
        if (!canonical.isEmpty()) plan.inputPaths.insert(canonical);
    }
    plan.batch = true;
    return Status::Ok();
}

Status OutputIsAnInputReason(const BatchPlan& plan, const QString& output) {
    const QString canonical = QFileInfo(output).canonicalFilePath();
    if (!canonical.isEmpty() && plan.inputPaths.contains(canonical))
        return Status(StatusCode::kRefused, QStringLiteral("it is one of the files being read"));
    return Status::Ok();
}

namespace {

struct FileResult {
    OutputCapture capture;
    Status status;
    std::function<Status()> onMain;
};

// Sends this thread's output to `into` while it lives.
class CapturedOutput {
public:
    explicit CapturedOutput(OutputCapture& into) { CaptureOutput(&into); }
    ~CapturedOutput() { CaptureOutput(nullptr); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
};

}  // namespace

Status RunBatch(const BatchPlan& plan, const BatchTask& task) {
    const std::size_t n = static_cast<std::size_t>(plan.inputs.size());

    // One output per name: a later input of the same name would replace an earlier one's output.
    QHash<QString, QString> firstOfName;
    std::vector<QString> refusal(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QString& input = plan.inputs[static_cast<qsizetype>(i)];
        const QString output = plan.OutputFor(input);
        const auto it = firstOfName.constFind(output);
        if (it == firstOfName.cend()) {
            firstOfName.insert(output, input);
            continue;
        }
        refusal[i] =
            QStringLiteral("its output %1 is already the output of %2; nothing was written").arg(output, it.value());
    }

    OrderedPool<FileResult> files(n, plan.jobs, [&](std::size_t i) {
        FileResult r;
        if (!refusal[i].isEmpty()) {
            r.status = BadInput(Unshared(refusal[i]), StatusCode::kRefused);
            return r;
        }
        const CapturedOutput captured(r.capture);
        r.status = Unshared(task(Unshared(plan.inputs[static_cast<qsizetype>(i)]), r.onMain));
        return r;
    });

    int failed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        FileResult r = std::move(*files.Next());
        if (r.status.ok() && r.onMain) {
            const CapturedOutput captured(r.capture);
            r.status = r.onMain();
        }
        for (const OutputCapture::Line& line : r.capture.lines) (line.error ? Err : Out)(line.text);
        if (r.status.ok()) continue;
        ++failed;
        // Each failed file is named once, whatever failed in it, and the others go on.
        const QString& input = plan.inputs[static_cast<qsizetype>(i)];
        QString reason = r.status.message();
        if (reason.startsWith(input + QStringLiteral(": "))) reason = reason.mid(input.size() + 2);
        ReportFailure(BadInput(reason, r.status.code()).InFile(input));
    }
    if (failed > 0) return BadInput(QStringLiteral("%1 of %2 files failed").arg(failed).arg(n));
    return Status::Ok();
}

}  // namespace corvanta::cli
