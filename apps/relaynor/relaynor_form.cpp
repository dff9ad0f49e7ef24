#include "relaynor_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace corvanta::relaynor {

namespace {
const QString kCancel = QStringLiteral("Cancel");
const QString kClose = QStringLiteral("Close");
constexpr int kProgressSteps = 1000;  // the bar counts thousandths of the announced size
}  // namespace

TMainForm::TMainForm(updater::UpdateArguments arguments, updater::UpdatePolicy policy, QWidget* parent)
    : QWidget(parent), run_(std::move(arguments), std::move(policy)) {
    setWindowTitle(QStringLiteral("Mornith Internet Updater"));
    resize(587, 233);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setStyleSheet(QStringLiteral("QTextEdit { background-color: black; color: white; font-weight: bold; }"));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, kProgressSteps);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    ButtonClose = new QPushButton(kCancel, this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    connect(ButtonClose, &QPushButton::clicked, this, &TMainForm::ButtonCloseClick);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RichEdit1, 1);
    layout->addLayout(bottom);

    TimerUpdateCheck = new QTimer(this);
    TimerUpdateCheck->setObjectName(QStringLiteral("TimerUpdateCheck"));
    TimerUpdateCheck->setInterval(500);
    connect(TimerUpdateCheck, &QTimer::timeout, this, &TMainForm::CheckForUpdates);

    PopupMenu1 = new QMenu(this);
    AboutRelaynor1 = PopupMenu1->addAction(QStringLiteral("About Mornith Internet Updater"));
    connect(AboutRelaynor1, &QAction::triggered, this, &TMainForm::AboutRelaynor1Click);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(RichEdit1)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { PopupMenu1->popup(w->mapToGlobal(at)); });
    }

    connect(&run_, &updater::UpdateRun::logLine, this, &TMainForm::Log);
    connect(&run_, &updater::UpdateRun::captionChanged, this, &QWidget::setWindowTitle);
    connect(&run_, &updater::UpdateRun::workBegin, this, &TMainForm::IdHTTP1WorkBegin);
    connect(&run_, &updater::UpdateRun::work, this, &TMainForm::IdHTTP1Work);
    connect(&run_, &updater::UpdateRun::progressComplete, this, &TMainForm::ProgressToMaximum);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainForm::FormShow() { TimerUpdateCheck->start(); }

void TMainForm::CheckForUpdates() {
    TimerUpdateCheck->stop();  // one run only
    if (run_.CheckForUpdates().ok()) ButtonClose->setText(kClose);
    if (closeWhenRunEnds_) {
        // Cancel ended a request: its failure is logged by now, then the abort.
        Log(QStringLiteral("Connection aborted!"));
        close();
    }
}

void TMainForm::ButtonCloseClick() {
    if (ButtonClose->text() == kCancel) {
        run_.Cancel();
        if (run_.running()) {
            closeWhenRunEnds_ = true;
            return;
        }
        Log(QStringLiteral("Connection aborted!"));
    }
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (run_.running()) {
        // The run is waiting for a request further up this thread's stack: end the request and
        // close once the run has returned.
        run_.Cancel();
        closeWhenRunEnds_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TMainForm::Log(const QString& line) {
    RichEdit1->append(line.toHtmlEscaped());
    RichEdit1->verticalScrollBar()->setValue(RichEdit1->verticalScrollBar()->maximum());
    RichEdit1->repaint();
}

void TMainForm::IdHTTP1WorkBegin(qint64 size) {
    transferSize_ = size;
    if (size > 0) {
        ProgressBar1->setRange(0, kProgressSteps);
    } else {
        ProgressBar1->setRange(0, 0);  // size unknown: a busy bar
    }
    ProgressBar1->setValue(0);
}

void TMainForm::IdHTTP1Work(qint64 received) {
    if (transferSize_ > 0)
        ProgressBar1->setValue(
            static_cast<int>(std::min<qint64>(received, transferSize_) * kProgressSteps / transferSize_));
}

void TMainForm::ProgressToMaximum() {
    ProgressBar1->setRange(0, kProgressSteps);
    ProgressBar1->setValue(kProgressSteps);
}

void TMainForm::AboutRelaynor1Click() {
    QMessageBox::information(
        this, QStringLiteral("About Mornith Relaynor"),
        QStringLiteral("Relaynor is a generic internet updating utility for use by other applications.\n\n"
                       "An application starts it with its name, its installed version, its program "
                       "file and the address of an update description; Relaynor fetches the "
                       "description, installs newer files into the program's folder and starts the "
                       "application again when its window is closed."));
}

void TMainForm::BringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

}  // namespace corvanta::relaynor
