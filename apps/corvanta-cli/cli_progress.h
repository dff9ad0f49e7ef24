#pragma once
// corvanta-cli's progress of a download or upgrade on standard error, and Ctrl-C (or SIGTERM,
// SIGHUP) while one runs.

#include "comm_reports.h"

#include <QString>

#include <atomic>

namespace corvanta::cli {

// Set by SIGINT, SIGTERM or SIGHUP while a handler is installed (InterruptGuard).
std::atomic<bool>& Interrupted();
// While alive, Ctrl-C (SIGINT), SIGTERM and SIGHUP set Interrupted() and, when given, `extra`
// instead of ending the program; a second such signal ends it at once.
class InterruptGuard {
public:
    explicit InterruptGuard(std::atomic<bool>* extra = nullptr);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Progress on standard error: on a terminal one line rewritten in place, otherwise the texts that
// matter (every 50th block line, titles, results).
class StderrReports : public CommReports {
public:
    StderrReports();
    ~StderrReports() override;
    void PostStatus(const QString& text) override;
    void RefreshUnitPanel(const UnitSnapshot&) override {}
    void ShowDownloadStatus(const QString& text) override;
    void ShowDownloadTitle(const QString& text) override;
    void ShowDownloadBlocks(const QString& text) override;
    void StepDownloadProgress() override;
    void ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) override;
    void ShowUpgradeStatus(const QString& text) override;
    void ShowUpgradeProgress(int blocksWritten, int bytesWritten) override;

private:
    void line(const QString& text);       // a line that stays
    void transient(const QString& text);  // a line that the next one replaces (terminal only)
    bool tty_;
    bool pending_ = false;  // a transient line is on screen
    int blocksTotal_ = 0;
    int bytesTotal_ = 0;
    int lineCount_ = 0;
};

}  // namespace corvanta::cli
