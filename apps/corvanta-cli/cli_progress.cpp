// corvanta-cli's progress on standard error and its Ctrl-C handling.

#include "cli_progress.h"

#include "cli_output.h"
#include "platform.h"

#include <cstdio>
#include <memory>

namespace corvanta::cli {

namespace {
// Ctrl-C, the terminal closing and a polite kill all stop a download the same way: its file is
// not touched and nothing is left behind.
std::atomic<bool> gInterrupted{false};
std::atomic<std::atomic<bool>*> gExtra{nullptr};
std::unique_ptr<platform::StopHandlerScope> gStopScope;

bool OnStopRequest(platform::StopRequest) {
    // The second one: the request's default action.
    if (gInterrupted.exchange(true)) return false;
    if (std::atomic<bool>* extra = gExtra.load()) extra->store(true);
    return true;
}
}  // namespace

std::atomic<bool>& Interrupted() { return gInterrupted; }

InterruptGuard::InterruptGuard(std::atomic<bool>* extra) {
    gInterrupted.store(false);
    gExtra.store(extra);
    gStopScope = std::make_unique<platform::StopHandlerScope>(OnStopRequest);
}

InterruptGuard::~InterruptGuard() {
    gStopScope.reset();
    gExtra.store(nullptr);
}

StderrReports::StderrReports() : tty_(platform::IsTerminal(platform::StandardStream::kError)) {}

StderrReports::~StderrReports() {
    if (pending_) std::fputc('\n', stderr);
}

void StderrReports::line(const QString& text) {
    if (pending_) {
        std::fputs("\r\033[K", stderr);
        pending_ = false;
    }
    Err(text);
}

void StderrReports::transient(const QString& text) {
    if (!tty_) return;
    const QByteArray bytes = text.toUtf8();
    std::fputs("\r\033[K", stderr);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    pending_ = true;
}

void StderrReports::PostStatus(const QString& text) { line(text); }

void StderrReports::ShowDownloadStatus(const QString& text) {
    if (text.startsWith(QLatin1String("[Block #")) && !text.contains(QLatin1String("Error"))) {
        if (tty_)
            transient(text);
        else if (lineCount_++ % 50 == 0)
            line(text);
        return;
    }
    line(text);
}

void StderrReports::ShowDownloadTitle(const QString& text) { line(text); }
void StderrReports::ShowDownloadBlocks(const QString& text) { line(text); }
void StderrReports::StepDownloadProgress() {}

void StderrReports::ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) {
    blocksTotal_ = blocksTotal;
    bytesTotal_ = bytesTotal;
    line(QStringLiteral("%1 %2 blocks, %3 bytes").arg(caption).arg(blocksTotal).arg(bytesTotal));
}

void StderrReports::ShowUpgradeStatus(const QString& text) { line(text); }

void StderrReports::ShowUpgradeProgress(int blocksWritten, int bytesWritten) {
    const QString text = QStringLiteral("Block: %1 of %2  %3 of %4 Bytes  %5%")
                             .arg(blocksWritten)
                             .arg(blocksTotal_)
                             .arg(bytesWritten)
                             .arg(bytesTotal_)
                             .arg(blocksTotal_ > 0 ? blocksWritten * 100 / blocksTotal_ : 0);
    if (tty_)
        transient(text);
    else if (blocksWritten % 25 == 0 || blocksWritten == blocksTotal_)
        line(text);
}

}  // namespace corvanta::cli
