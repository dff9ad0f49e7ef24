#pragma once
// TSaveForm: the "Save As..." dialog of a download with two or more studies. The user picks the
// folder, ticks the studies to save and names their files, helped by numbered names from a base
// name or by names taken from the study locations. The data summary window prepares it, shows it
// modally and, after "Save", writes the files with SaveStudies (file_naming.h) from Request().
//
// The folder and the typed names are kept for the whole program run; the boxes start unticked on
// every use.

#include "file_dialogs.h"
#include "file_naming.h"
#include "message_presenter.h"
#include "settings.h"
#include "study_data.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace corvanta {

class TSaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveForm(QWidget* parent = nullptr);

    // The columns of the grid; the file names are in kNameColumn. The start date and time beside
    // the location tell studies of one place apart.
    enum Column { kStudyColumn = 0, kSaveColumn = 1, kLocationColumn = 2, kStartColumn = 3, kNameColumn = 4 };

    // Fills the grid for `studies` (row i: "%i" of i, an unticked box, the study's location, its
    // start date and time, the name the row held before), and the raw data file name from
    // `settings` and `unit` when SaveRawData is on (else hides that row). The directory becomes
    // DataDir while it is empty.
    void Prepare(const StudyList& studies, const UnitData& unit, const Settings& settings);

    // How the refusals of "Save" are shown (a message box unless replaced). "Save" with no study
    // ticked, or with a ticked study whose name is empty or unusable, says so and keeps the
    // dialog open.
    void SetMessageFunction(MessageFunction function) { message_ = std::move(function); }

    // What "Save" asks for: the directory, each row's box and name, and the raw data file.
    SaveRequest Request() const;

    // The folder the study files go to (kept for the program run).
    const QString& Directory() const { return directory_; }
    // The folder chooser behind both "Browse" buttons.
    void SetFolderChooser(std::function<QString(QWidget*, const QString&, const QString&)> chooser) {
        chooseFolder_ = std::move(chooser);
    }

    // Row helpers for the window and tests (rows are 0-based here; study i is row i).
    int RowCount() const;
    bool RowTicked(int row) const;
    void SetRowTicked(int row, bool ticked);
    QString RowName(int row) const;
    void SetRowName(int row, const QString& name);
    QString RowLocation(int row) const;
    QString RowStart(int row) const;

public slots:
    void CheckBoxAutoIncrementClick();
    void EditBaseFilenameChange();
    void ButtonUseLocationsClick();
    void ButtonBrowseClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The dialog's parts, each with its controls and their layout.
    QLayout* buildDirectoryRow();
    QLayout* buildNamingHelpers();
    QWidget* buildStudyGrid();
    QLayout* buildRawDataRow();

    void renumber();
    void setBaseFieldLook(bool enabled);
    QCheckBox* rowBox(int row) const;

    QString directory_;
    QStringList names_;  // the name column, row by row, kept between uses
    bool saveRawData_ = false;
    MessageFunction message_;
    std::function<QString(QWidget*, const QString&, const QString&)> chooseFolder_;

    // Controls; tests find them by object name.
    QLineEdit* EditDirectory = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QCheckBox* CheckBoxAutoIncrement = nullptr;
    QLabel* LabelBaseFilename = nullptr;
    QLineEdit* EditBaseFilename = nullptr;
    QPushButton* ButtonUseLocations = nullptr;
    QTableWidget* GridFiles = nullptr;
    QLabel* LabelRawData = nullptr;
    QLineEdit* EditRawDataFile = nullptr;
    QPushButton* ButtonBrowseRawData = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonSave = nullptr;
};

}  // namespace corvanta
