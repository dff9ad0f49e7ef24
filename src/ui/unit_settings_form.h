#pragma once
// The unit ID dialog: one line for the unit's ID, "Cancel" and "Save". The main window fills
// the line (SetUnitId), shows the dialog modally and reads it after "Save" (QDialog::Accepted).

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace corvanta {

class TUnitSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TUnitSettingsForm(QWidget* parent = nullptr);

    // Puts `text` in the line, selected and with the focus, ready to be typed over.
    void SetUnitId(const QString& text);
    // The line's text as typed.
    QString UnitId() const;

private:
    QLineEdit* EditUnitID = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonSave = nullptr;
};

}  // namespace corvanta
