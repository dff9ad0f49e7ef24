#pragma once
// THelpForm: the "What's New" window shown after an update. It lists the entries of the change
// log newer than the version that ran before, each kind of change in its own colour.

#include "change_log.h"

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QTextEdit;

namespace corvanta {

class THelpForm : public QDialog {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);

    // Fills the text box: the bold heading "Changes since version " + `previousVersion`, then
    // every entry in its colour, each followed by an empty line; the caret at the start.
    void ShowChanges(const QString& previousVersion, const std::vector<ChangeLogEntry>& entries);

    QString Text() const;

private:
    QLabel* LabelTitle = nullptr;
    QTextEdit* RichEditHelpText = nullptr;
    QPushButton* ButtonClose = nullptr;
};

// Shows the changes since `previousVersion` from the change log in `programDir` (ending with
// "/") modally over `parent`. Does nothing and returns false when there is no change log.
bool ShowChangesSince(QWidget* parent, const QString& programDir, const QString& previousVersion);

}  // namespace corvanta
