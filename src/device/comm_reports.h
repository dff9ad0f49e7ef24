#pragma once
// What the communication thread tells the windows. Each call runs on the GUI thread while the
// worker waits for it to return (TCommThread::Synchronize), so an implementation may touch
// widgets. Every report carries its data; nothing in it points into the worker's state. A test
// implements it without any window.

#include "unit_info.h"

#include <QString>

namespace corvanta {

// The unit as the communication thread last read it: a copy, handed over with each panel report.
struct UnitSnapshot {
    bool connected = false;  // the unit answered and its information was read
    UnitInfo info;
    UnitHealth health;
    int timeoutMinutes = 4;  // the power-off timeout (255 read as 4)
};

class CommReports {
public:
    virtual ~CommReports() = default;

    // Main window: status bar, second panel := text.
    virtual void PostStatus(const QString& text) = 0;
    // Main window: redraw the unit panel from `unit` when it is connected, else show the
    // not-connected panel (and drop pending requests).
    virtual void RefreshUnitPanel(const UnitSnapshot& unit) = 0;

    // Data summary window: the three status lines and the progress bar of a download.
    virtual void ShowDownloadStatus(const QString& text) { (void)text; }
    virtual void ShowDownloadTitle(const QString& text) { (void)text; }
    virtual void ShowDownloadBlocks(const QString& text) { (void)text; }
    virtual void SetDownloadProgressMaximum(int maximum) { (void)maximum; }
    virtual void StepDownloadProgress() {}

    // Firmware programming window. `blocksTotal`/`bytesTotal` are the parsed image's blocksUsed
    // and dataBytes; progress reports carry blocksWritten and bytesWritten.
    virtual void ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) {
        (void)caption;
        (void)blocksTotal;
        (void)bytesTotal;
    }
    virtual void ShowUpgradeStatus(const QString& text) { (void)text; }
    virtual void ShowUpgradeProgress(int blocksWritten, int bytesWritten) {
        (void)blocksWritten;
        (void)bytesWritten;
    }
    virtual void ShowUpgradeFailed() {}
    virtual void ShowUpgradeDone() {}
};

}  // namespace corvanta
