#pragma once
// The firmware programming window. It is driven only by the communication thread's upgrade
// reports (which run on the GUI thread): start, status line, progress per block written, and the
// two ends (done: closes itself; failed: waits for "Ok"). It does not block the main window.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvanta {

class TUpgradeStatusForm : public QDialog {
    Q_OBJECT
public:
    explicit TUpgradeStatusForm(QWidget* parent = nullptr);

    // The reports of a programming run.
    // Caption := `caption`, counters "0", progress 0 of `blocksTotal`, "0%", totals shown, the
    // button hidden; the window is shown in front and takes the focus.
    void ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal);
    // Status line := `text`. A finished run that leaves the unit to be reset by hand ("Upgrade
    // complete." with a reason) is followed by no other report, so the window then offers "Ok".
    void ShowUpgradeStatus(const QString& text);
    // One more block written: the bar steps once (never past its maximum), the counters show
    // `blocksWritten` and `bytesWritten`, the percentage blocksWritten / maximum.
    void ShowUpgradeProgress(int blocksWritten, int bytesWritten);
    // Programming stopped before every block was written: "Ok" appears; the window stays.
    void ShowUpgradeFailed();
    // Programming ended well: "Done" appears and the window closes.
    void ShowUpgradeDone();
    // The run ended without a final report (the link was given up): offers "Ok" when the button
    // is still hidden, so the window can always be dismissed.
    void RunEnded();

    // Escape closes the window only when its button is offered.
    void reject() override;

    // True while a run is under way (between start and an end that shows the button).
    bool Programming() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void offerButton(const QString& caption);

    // Controls; tests find them by object name.
    QLabel* StatusStaticText = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* CurBlockStaticText = nullptr;
    QLabel* TotalBlocksStaticText = nullptr;
    QLabel* CurByteStaticText = nullptr;
    QLabel* TotalBytesStaticText = nullptr;
    QLabel* PercentStaticText = nullptr;
    QPushButton* CancelButton = nullptr;
};

}  // namespace corvanta
