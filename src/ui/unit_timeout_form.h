#pragma once
// The power-off timeout dialog: a pick-only list of the timeouts the unit knows, "Cancel" and
// "Save". The main window selects the entry of the unit's value (TimeoutListIndex), shows the
// dialog modally and maps the chosen entry back with TimeoutListMinutes after "Save".

#include <QDialog>

class QComboBox;
class QPushButton;

namespace corvanta {

class TUnitTimeoutForm : public QDialog {
    Q_OBJECT
public:
    explicit TUnitTimeoutForm(QWidget* parent = nullptr);

    QComboBox* ComboBoxTimeout = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonSave = nullptr;
};

}  // namespace corvanta
