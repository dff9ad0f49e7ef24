#pragma once
// Small pieces that several windows build alike: read-only text fields, named buttons, the
// "Cancel" / "Save" row of a dialog, and the hourglass cursor for the length of a scope.

#include <QIcon>
#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace corvanta {

// A read-only text field named `name`: a sunken panel whose text can be selected with the mouse.
QLabel* MakeField(QWidget* parent, const char* name, int minimumWidth = 70, int margin = 1);

// A push button named `name`. Enter presses it while it has the focus (in a dialog it is the
// default button while focused), as Space does.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text);

// Gives every push button of `window` without a mnemonic one ("&" before a letter): the first
// letter of one of its words not taken yet in the window, else its first letter not taken.
// Buttons that have one already keep it and their letters count as taken. Call it once the
// window's buttons exist.
void AssignMnemonics(QWidget* window);

// The program's own icon (resources/corvanta.svg, built into the program), for every window.
QIcon ApplicationIcon();

// The program's version and the keyboard shortcuts, as F1 shows them.
QString KeyboardHelpText();
// F1 on `window` shows KeyboardHelpText in a message box over it.
void AddHelpKey(QWidget* window);

// "Cancel" (rejects `dialog`) and "Save" (accepts it) at the right of a row, named ButtonCancel and
// ButtonSave and returned through `cancel` and `save`. With `enterSaves` Save is the default
// button; otherwise neither becomes default.
QHBoxLayout* MakeCancelSaveRow(QDialog* dialog, QPushButton** cancel, QPushButton** save, bool enterSaves);

// The hourglass for the length of a scope (GUI thread).
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace corvanta
