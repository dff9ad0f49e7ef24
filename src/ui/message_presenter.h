#pragma once
// Shows the messages the study library returns as values (StudyMessage) as message boxes. The
// windows call a MessageFunction, so that tests can answer without a real box.

#include "study_message.h"

#include <QMessageBox>

#include <functional>

class QWidget;

namespace corvanta {

// Presents one message and returns the button pressed (Ok for a plain message, Yes or No for a
// question).
using MessageFunction = std::function<QMessageBox::StandardButton(QWidget* parent, const StudyMessage& message)>;

// A real message box: the message's title, text, icon and buttons (No is the default of a
// Yes/No question; Yes the default and Cancel the Escape answer of a Yes/No/Cancel one). While the hourglass cursor is
// shown, the box gets the ordinary arrow.
QMessageBox::StandardButton ShowStudyMessageBox(QWidget* parent, const StudyMessage& message);

}  // namespace corvanta
