#pragma once
// The unit ID dialog: one line for the unit's ID, "Cancel" and "Save". The main window fills
// EditUnitID, shows the dialog modally and reads the field after "Save" (QDialog::Accepted).

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace corvanta {

class TUnitSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TUnitSettingsForm(QWidget* parent = nullptr);

    QLineEdit* EditUnitID = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonSave = nullptr;
};

}  // namespace corvanta
