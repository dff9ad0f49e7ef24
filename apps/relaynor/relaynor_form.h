#pragma once
// Relaynor's window: the log, the progress bar of the current download and the Cancel/Close
// button. Half a second after it is first shown it runs the update once; everything the run
// does is UpdateRun's, the window only shows it.

#include "update_run.h"

#include <QWidget>

class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;

namespace corvanta::relaynor {

class TMainForm : public QWidget {
    Q_OBJECT
public:
    TMainForm(updater::UpdateArguments arguments, updater::UpdatePolicy policy, QWidget* parent = nullptr);

    // Restores the window if minimized and brings it to the front (a second copy asked).
    void BringToFront();

    QTextEdit* RichEdit1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* ButtonClose = nullptr;
    QTimer* TimerUpdateCheck = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* AboutRelaynor1 = nullptr;

public slots:
    void CheckForUpdates();
    void ButtonCloseClick();
    void AboutRelaynor1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void Log(const QString& line);
    void IdHTTP1WorkBegin(qint64 size);
    void IdHTTP1Work(qint64 received);
    void ProgressToMaximum();

    updater::UpdateRun run_;
    bool shown_ = false;
    bool closeWhenRunEnds_ = false;  // Cancel was clicked while a request ran
    qint64 transferSize_ = 0;
};

}  // namespace corvanta::relaynor
