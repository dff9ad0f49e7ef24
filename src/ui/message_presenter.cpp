#include "message_presenter.h"

#include <QApplication>

namespace corvanta {

QMessageBox::StandardButton ShowStudyMessageBox(QWidget* parent, const StudyMessage& message) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (message.icon) {
        case MessageIcon::None:
            icon = QMessageBox::NoIcon;
            break;
        case MessageIcon::Information:
            icon = QMessageBox::Information;
            break;
        case MessageIcon::Warning:
            icon = QMessageBox::Warning;
            break;
        case MessageIcon::Error:
            icon = QMessageBox::Critical;
            break;
    }
    // The texts keep the CR LF line ends of their origin; the box shows plain line breaks.
    QString text = message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (message.buttons == MessageButtons::YesNo) buttons = QMessageBox::Yes | QMessageBox::No;
    if (message.buttons == MessageButtons::YesNoCancel)
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    // Centred on the window it belongs to: a hidden window (the data summary window before it is
    // shown) hands the box to its nearest visible ancestor, or to the active window.
    QWidget* anchor = parent;
    while (anchor && !anchor->isVisible()) anchor = anchor->parentWidget();
    if (!anchor) anchor = QApplication::activeWindow();
    QMessageBox box(icon, message.title, text, buttons, anchor);
    box.setTextFormat(Qt::PlainText);
    if (message.buttons == MessageButtons::YesNo) box.setDefaultButton(QMessageBox::No);
    if (message.buttons == MessageButtons::YesNoCancel) {
        // Enter saves, Escape and the close box change nothing: no single key throws data away.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    }

    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    if (busy) QApplication::restoreOverrideCursor();
    return answer;
}

}  // namespace corvanta
