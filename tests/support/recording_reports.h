#pragma once
// CommReports that writes down every report as one line ("status: Unit connected.") so a test can
// compare the sequence, and lets a test react to a report (which runs on the GUI thread while the
// communication thread waits).

#include "comm_reports.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <functional>

namespace corvanta::test {

class RecordingReports : public CommReports {
public:
    // Called after each report is recorded, with its line.
    std::function<void(const QString& line)> onReport;
    int refreshes = 0;
    // The unit of the last panel report.
    UnitSnapshot lastUnit;

    QStringList Lines() const {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    // Only the lines starting with `prefix` (e.g. "status: "), without the prefix.
    QStringList With(const QString& prefix) const {
        QStringList out;
        for (const QString& line : Lines())
            if (line.startsWith(prefix)) out.append(line.mid(prefix.size()));
        return out;
    }
    void Clear() {
        QMutexLocker lock(&mutex_);
        lines_.clear();
    }

    void PostStatus(const QString& text) override { add(QStringLiteral("status: ") + text); }
    void RefreshUnitPanel(const UnitSnapshot& unit) override {
        ++refreshes;
        lastUnit = unit;
        add(QStringLiteral("panel"));
    }
    void ShowDownloadStatus(const QString& text) override { add(QStringLiteral("line1: ") + text); }
    void ShowDownloadTitle(const QString& text) override { add(QStringLiteral("line2: ") + text); }
    void ShowDownloadBlocks(const QString& text) override { add(QStringLiteral("line3: ") + text); }
    void SetDownloadProgressMaximum(int maximum) override { add(QStringLiteral("max: %1").arg(maximum)); }
    void StepDownloadProgress() override { add(QStringLiteral("step")); }
    void ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) override {
        add(QStringLiteral("upgrade start: %1 %2 %3").arg(caption).arg(blocksTotal).arg(bytesTotal));
    }
    void ShowUpgradeStatus(const QString& text) override { add(QStringLiteral("upgrade: ") + text); }
    void ShowUpgradeProgress(int blocksWritten, int bytesWritten) override {
        add(QStringLiteral("progress: %1 %2").arg(blocksWritten).arg(bytesWritten));
    }
    void ShowUpgradeFailed() override { add(QStringLiteral("upgrade failed")); }
    void ShowUpgradeDone() override { add(QStringLiteral("upgrade done")); }

private:
    void add(const QString& line) {
        {
            QMutexLocker lock(&mutex_);
            lines_.append(line);
        }
        if (onReport) onReport(line);
    }

    mutable QMutex mutex_;
    QStringList lines_;
};

}  // namespace corvanta::test
