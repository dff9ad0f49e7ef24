#pragma once
// A message the study library wants the user to see. The library never shows anything itself:
// it returns these as values and the window (or the command-line tool) presents them.

#include <QString>

#include <vector>

namespace corvanta {

enum class MessageIcon { None, Information, Warning, Error };
// YesNoCancel: a question whose Cancel (also Escape and the box's close button) leaves things as
// they were.
enum class MessageButtons { Ok, YesNo, YesNoCancel };

struct StudyMessage {
    QString text;   // exact text, line breaks included
    QString title;  // caption of the message box
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;

    bool operator==(const StudyMessage&) const = default;
};

using StudyMessages = std::vector<StudyMessage>;

// The message on one line, for logs and the command-line tool: "<title>: <text>" with its line
// breaks folded into single spaces.
inline QString MessageLine(const StudyMessage& message) {
    QString text = message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    return message.title + QStringLiteral(": ") + text.simplified();
}

}  // namespace corvanta
