#include "widget_helpers.h"

#include "corvanta_version.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QShortcut>

namespace corvanta {

QLabel* MakeField(QWidget* parent, const char* name, int minimumWidth, int margin) {
    auto* field = new QLabel(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setMinimumWidth(minimumWidth);
    field->setMargin(margin);
    return field;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Qt turns this on by itself only for buttons inside a dialog; set here, Enter also works in a
    // plain window.
    button->setAutoDefault(true);
    return button;
}

void AssignMnemonics(QWidget* window) {
    // Only this window's own buttons: dialogs owned by it have letters of their own.
    QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    buttons.removeIf([window](const QPushButton* button) { return button->window() != window; });
    QSet<QChar> taken;
    // Gives the letter after a single "&" in lower case, or a null QChar. "&&" stands for a
    // printed ampersand and is skipped whole: "Save && &Exit" gives 'e'.
    auto mnemonicOf = [](const QString& text) -> QChar {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&') continue;
            if (text[i + 1] == u'&') {
                ++i;
                continue;
            }
            return text[i + 1].toLower();
        }
        return {};
    };
    // Letters already set are gathered before any are given out, so an earlier button cannot take
    // the letter of a later one.
    for (const QPushButton* button : buttons)
        if (const QChar c = mnemonicOf(button->text()); !c.isNull()) taken.insert(c);
    for (QPushButton* button : buttons) {
        const QString text = button->text();
        // A text with an "&" but no mnemonic, such as one with "&&", is left as it is.
        if (!mnemonicOf(text).isNull() || text.contains(u'&')) continue;
        // Letters are compared without case and go out in the order of the list. "Save", "Scan"
        // and "Save as" become "&Save", "S&can" (its only initial is taken, so the second pass
        // finds c) and "Save &as".
        qsizetype chosen = -1;
        // First the initials of the words, then any letter.
        for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const bool initial = i == 0 || !text[i - 1].isLetterOrNumber();
                if (!text[i].isLetter() || (pass == 0 && !initial) || taken.contains(text[i].toLower())) continue;
                chosen = i;
                break;
            }
        }
        // With every letter taken, the button stays without a mnemonic.
        if (chosen < 0) continue;
        taken.insert(text[chosen].toLower());
        button->setText(text.left(chosen) + u'&' + text.mid(chosen));
    }
}

QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/corvanta/corvanta.svg")); }

QString KeyboardHelpText() {
    return QStringLiteral(
               "Corvanta %1\n\n"
               "Keyboard:\n"
               "F1\tthis help\n"
               "Ctrl+O\topen a data file (main window)\n"
               "Ctrl+S\tsave the data (data summary window)\n"
               "Ctrl+C\tcopy the chosen counts (data summary)\n"
               "Enter\tpress the focused or default button\n"
               "Space\tpress the focused button\n"
               "Tab\tnext control (Shift+Tab: previous)\n"
               "Escape\tclose a dialog without its changes")
        .arg(QStringLiteral(CORVANTA_VERSION_TEXT));
}

void AddHelpKey(QWidget* window) {
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), window);
    help->setObjectName(QStringLiteral("ShortcutHelp"));
    // The window is also the connection's context, so the captured pointer is not used after the
    // window is gone.
    QObject::connect(help, &QShortcut::activated, window, [window] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Corvanta Help"), KeyboardHelpText(), QMessageBox::Ok,
                        window);
        box.setObjectName(QStringLiteral("HelpBox"));
        box.exec();
    });
}

// The buttons belong to `dialog`, but the returned row has no parent until the caller adds it to a
// layout.
QHBoxLayout* MakeCancelSaveRow(QDialog* dialog, QPushButton** cancel, QPushButton** save, bool enterSaves) {
    *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    (*cancel)->setObjectName(QStringLiteral("ButtonCancel"));
    *save = new QPushButton(QStringLiteral("Save"), dialog);
    (*save)->setObjectName(QStringLiteral("ButtonSave"));
    // Buttons in a dialog are auto-default, so Enter could press one even without a default set;
    // the other branch turns that off for both.
    if (enterSaves) {
        (*save)->setDefault(true);
    } else {
        (*save)->setAutoDefault(false);
        (*cancel)->setAutoDefault(false);
    }
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(*save, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(*cancel);
    row->addWidget(*save);
    return row;
}

// Qt stacks override cursors, so scopes may nest: each destructor removes one, also on an early
// return or exception.
BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace corvanta
