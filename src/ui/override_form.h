#pragma once
// TOverrideForm: asks for the date and time at which the unit's data was last cleared, when the
// unit reports a start time that cannot be a date. "Continue" is the only way out; the fields
// keep their text from one use to the next. The main window reads them with Override().

#include "time_stamp.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace corvanta {

class TOverrideForm : public QDialog {
    Q_OBJECT
public:
    explicit TOverrideForm(QWidget* parent = nullptr);

    // The start time the six fields give, active: a field that holds no number gives 1 for month
    // and day and 0 for the others; numbers are taken as typed (no range check).
    StartTimeOverride Override() const;

public slots:
    // Escape and the window system's close do not leave the dialog.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Controls; tests find them by object name.
    QLineEdit* EditMonth = nullptr;
    QLineEdit* EditDay = nullptr;
    QLineEdit* EditYear = nullptr;
    QLineEdit* EditHour = nullptr;
    QLineEdit* EditMinutes = nullptr;
    QLineEdit* EditSeconds = nullptr;
    QPushButton* ButtonContinue = nullptr;
};

}  // namespace corvanta
