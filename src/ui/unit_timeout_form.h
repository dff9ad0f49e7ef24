#pragma once
// The power-off timeout dialog: a pick-only list of the timeouts the unit knows, "Cancel" and
// "Save". The main window selects the entry of the unit's value (SetMinutes), shows the dialog
// modally and reads the chosen timeout after "Save" (Minutes).

#include <QDialog>

class QComboBox;
class QPushButton;

namespace corvanta {

class TUnitTimeoutForm : public QDialog {
    Q_OBJECT
public:
    explicit TUnitTimeoutForm(QWidget* parent = nullptr);

    // Selects the entry of `minutes` (TimeoutListIndex: a value not listed selects "4 Minutes").
    void SetMinutes(int minutes);
    // The minutes of the selected entry (TimeoutListMinutes).
    int Minutes() const;

private:
    QComboBox* ComboBoxTimeout = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonSave = nullptr;
};

}  // namespace corvanta
