#include "message_presenter.h"

#include <QApplication>

namespace corvanta {

QMessageBox::StandardButton ShowStudyMessageBox(QWidget* parent, const StudyMessage& message) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (message.icon) {
    case MessageIcon::None: icon = QMessageBox::NoIcon; break;
    case MessageIcon::Information: icon = QMessageBox::Information; break;
    case MessageIcon::Warning: icon = QMessageBox::Warning; break;
    case MessageIcon::Error: icon = QMessageBox::Critical; break;
    }
    const bool question = message.buttons == MessageButtons::YesNo;
    // The texts keep the CR LF line ends of their origin; the box shows plain line breaks.
    QString text = message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, message.title, text, question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    if (question) box.setDefaultButton(QMessageBox::No);

    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    if (busy) QApplication::restoreOverrideCursor();
    return answer;
}

}  // namespace corvanta
