#include "cli_batch.h"

#include "cli_output.h"
#include "cli_selection.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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
    bool done = false;
};

}  // namespace

Status RunBatch(const BatchPlan& plan, const BatchTask& task) {
    const std::size_t n = static_cast<std::size_t>(plan.inputs.size());
    std::vector<FileResult> results(n);

    // One output per name: a later input of the same name would replace an earlier one's output.
    QHash<QString, QString> firstOfName;
    std::vector<bool> skip(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const QString& input = plan.inputs[static_cast<qsizetype>(i)];
        const QString output = plan.OutputFor(input);
        const auto it = firstOfName.constFind(output);
        if (it == firstOfName.cend()) {
            firstOfName.insert(output, input);
            continue;
        }
        skip[i] = true;
        results[i].status = BadInput(
            QStringLiteral("its output %1 is already the output of %2; nothing was written").arg(output, it.value()),
            StatusCode::kRefused);
        results[i].done = true;
    }

    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= n) return;
            if (skip[i]) continue;
            FileResult& r = results[i];
            OutputCapture capture;
            std::function<Status()> onMain;
            CaptureOutput(&capture);
            Status status = task(plan.inputs[static_cast<qsizetype>(i)], onMain);
            CaptureOutput(nullptr);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                r.capture = std::move(capture);
                r.status = std::move(status);
                r.onMain = std::move(onMain);
                r.done = true;
            }
            finished.notify_all();
        }
    };
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(plan.jobs, 1)), n);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);

    int failed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        FileResult r;
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return results[i].done; });
            r = std::move(results[i]);
            results[i] = FileResult{};
        }
        if (r.status.ok() && r.onMain) {
            CaptureOutput(&r.capture);
            r.status = r.onMain();
            CaptureOutput(nullptr);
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
    for (std::thread& worker : workers) worker.join();
    if (failed > 0) return BadInput(QStringLiteral("%1 of %2 files failed").arg(failed).arg(n));
    return Status::Ok();
}

}  // namespace corvanta::cli
