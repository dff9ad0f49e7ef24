// The data summary window's debug window, called up by a hidden key sequence: the window sees
// every typed character first.

#include "process_data_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "debug_form.h"
#include "download.h"
#include "export_flow.h"
#include "file_naming.h"
#include "library_form.h"
#include "library_worker.h"
#include "report_flow.h"
#include "save_form.h"
#include "screen_fit.h"
#include "study_file.h"
#include "widget_helpers.h"

#include <QApplication>
#include <QKeyEvent>

namespace corvanta {

namespace {

constexpr char kDebugSequence[] = "debug";
constexpr int kDebugSequenceLength = 5;

}  // namespace

void TProcessDataForm::placeDebugWindow() {
    const QRect frame = frameGeometry();
    debugForm_->move(frame.x() + frame.width() + 2, frame.y());
}

void TProcessDataForm::callUpDebugWindow() {
    debugCalledUp_ = true;
    debugForm_->ShowDataPointer(unit_.unitInfo);
    placeDebugWindow();
    debugForm_->show();
    debugForm_->raise();
}

void TProcessDataForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    qApp->installEventFilter(this);
    if (!event->spontaneous()) {
        // Centred on the main window (or the screen without one), and kept on the screen.
        const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
        const QRect area = anchor && anchor->isVisible() ? anchor->frameGeometry() : screen()->availableGeometry();
        MoveWithinScreen(this, area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

void TProcessDataForm::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

void TProcessDataForm::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (debugForm_ && debugForm_->isVisible()) placeDebugWindow();
}

bool TProcessDataForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isVisible()) return QDialog::eventFilter(watched, event);
    // A key event travels up to the parents when a widget ignores it: count it once, where it is
    // first delivered (the focus widget, or this window when nothing has the focus).
    QWidget* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != this) return QDialog::eventFilter(watched, event);
    QWidget* focus = QApplication::focusWidget();
    QWidget* firstReceiver = focus && focus->window() == this ? focus : this;
    if (target != firstReceiver) return QDialog::eventFilter(watched, event);

    const QString text = static_cast<QKeyEvent*>(event)->text();
    for (const QChar c : text) {
        if (!c.isPrint()) continue;
        if (c == QLatin1Char(kDebugSequence[debugKeyPosition_])) {
            if (++debugKeyPosition_ == kDebugSequenceLength) {
                debugKeyPosition_ = 0;
                callUpDebugWindow();
            }
        } else {
            // A wrong character starts over; it is not tested again as a first character.
            debugKeyPosition_ = 0;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace corvanta
