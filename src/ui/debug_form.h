#pragma once
// TDebugForm: a service window beside the data summary window that lets a service user download a
// different amount of data than the unit reports. It holds the data pointer override that the
// download and the main window's memory display use while it is active (inactive at start).
// It has no button to close it: the data summary window shows and hides it.

#include "download.h"
#include "unit_info.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvanta {

class TDebugForm : public QDialog {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent = nullptr);

    // Shows the unit's own data pointer (page size × full pages + last page bytes, whatever the
    // override says) and remembers the unit's page size for the next "Re-Download".
    void ShowDataPointer(const UnitInfo& unit);

    // The override, owned by this window; it lives as long as the window.
    const DataPointerOverride& Override() const { return override_; }

signals:
    // "Re-Download" has set the override: the data summary window runs its showing steps again.
    void reDownloadRequested();

public slots:
    // "Re-Download": a value that differs from the shown pointer switches the override on with
    // that many bytes (pages and remainder of the unit's page size); an equal value switches it
    // off. A value that is not a number above 0 becomes "0" and nothing else happens.
    void ButtonDownloadDataClick();
    // Escape does not close the window.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DataPointerOverride override_;
    int pageSize_ = 264;

    // Controls; tests find them by object name.
    QLabel* StaticTextDataPointer = nullptr;
    QLineEdit* EditNewDataPointer = nullptr;
    QPushButton* ButtonDownloadData = nullptr;
};

}  // namespace corvanta
