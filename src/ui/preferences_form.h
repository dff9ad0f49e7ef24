#pragma once
// TPreferencesForm: the "Preferences" dialog. It edits the general settings, chooses the default
// button layout, opens the button layout editor on the stored layouts and offers the update check.
// It only collects the fields: the main window takes them into its settings and stores them when
// the dialog closes with Save (preferences.h holds those steps).
//
// The form is created once and reused; its controls keep their state between showings.

#include "file_dialogs.h"
#include "message_presenter.h"
#include "preferences.h"
#include "settings.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace corvanta {

class LibraryWorker;

class TPreferencesForm : public QDialog {
    Q_OBJECT
public:
    // Opens the button layout editor on the stored layouts, over `parent`, offering
    // `dataTypeNames` (the four names as typed in the dialog, trimmed), and returns when the
    // editor has closed. The editor saves, renames and deletes layout files itself; the dialog
    // lists the layouts again afterwards in every case.
    using EditLayoutsFunction = std::function<void(QWidget* parent, const DataTypeNames& dataTypeNames)>;

    explicit TPreferencesForm(QWidget* parent = nullptr);
    ~TPreferencesForm() override;

    // The layout editor behind "Edit Button Configurations"; the button is disabled while none
    // is set.
    void SetEditLayoutsFunction(EditLayoutsFunction editLayouts);
    // The folder chooser of the two "Browse" buttons (tests answer it); QFileDialog by default.
    void SetFolderChooser(decltype(FileDialogs::chooseFolder) chooseFolder) { chooseFolder_ = std::move(chooseFolder); }
    // How a refusal is shown (a message box unless replaced).
    void SetMessageFunction(MessageFunction function) { message_ = std::move(function); }

    // Fills the controls from `settings` before the dialog is shown. `programFile` is the running
    // program (the updaters are looked for beside it); the layouts are those in
    // settings.ButtonsDir. Clears an earlier update request.
    void Prepare(const Settings& settings, const QString& programFile);

    // What showing the dialog does (run by showEvent; callable by tests without showing): the
    // update group only when an updater is beside the program, and the list of layouts with the
    // remembered one chosen (listed and marked when its file is missing or cannot be read,
    // MakeDefaultLayoutList).
    void FormShow();

    // The fields as they stand.
    PreferencesFields Fields() const;
    // The peak periods of the engineer's pages ("AM=06:00-10:00,..."), kept with the report
    // options rather than the general settings: set before the dialog is shown, read after Save
    // (a list that does not read keeps the dialog open).
    void SetPeakPeriods(const QString& periods);
    QString PeakPeriods() const;
    // "Check for Updates" closed the dialog: the main window starts the updater after saving.
    bool UpdateRequested() const { return updateRequested_; }
    // The default layout's name the dialog remembers (changed only by picking a list entry).
    const QString& RememberedLayout() const { return defaultLayout_; }
    // The count library's settings ("[Library]"), kept apart from the general settings: set before
    // the dialog is shown, read after Save. An address that does not read keeps the dialog open;
    // an empty one stands for the library file in the data directory.
    void SetLibrary(const QString& url, bool addSavedStudies);
    QString LibraryUrlText() const;
    bool AddSavedStudiesToLibrary() const;
    // What "Test Connection" last reported, and whether its answer is still awaited.
    QString LibraryTestText() const;
    bool LibraryTestRunning() const;

public slots:
    void ButtonBrowseClick();
    void ButtonRawDataDirBrowseClick();
    void CheckBoxRawDataClick();
    void ComboBoxButtonLayoutSelect(int index);
    void ButtonEditButtonNamesClick();
    void ButtonUpdateCheckClick();
    void ButtonSaveClick();
    // Tries the library's address off the GUI thread and reports success or the reason below it.
    void ButtonTestLibraryClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildGeneralPage();
    QWidget* buildGeneralGroup(QWidget* page);
    QWidget* buildRawDataPanel(QWidget* page);
    QWidget* buildLibraryGroup(QWidget* page);
    QWidget* buildOptionsPage();
    void fillLayoutList();
    // Closes with OK when the fields can be saved; otherwise says why and stays open.
    bool acceptIfValid();

    QString buttonsDir_;
    QString programFile_;
    QString defaultLayout_;
    bool updateRequested_ = false;
    bool assocCVD_ = true;
    EditLayoutsFunction editLayouts_;
    decltype(FileDialogs::chooseFolder) chooseFolder_;
    MessageFunction message_;
    std::unique_ptr<LibraryWorker> libraryWorker_;  // made on the first test
    uint64_t libraryTestRequest_ = 0;

    // Controls; tests find them by object name.
    QLineEdit* EditCompanyName = nullptr;
    QLineEdit* EditDataDir = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QComboBox* ComboBoxEnglishMetric = nullptr;
    QComboBox* ComboBoxButtonLayout = nullptr;
    QLineEdit* EditVideoInterval = nullptr;
    QPushButton* ButtonEditButtonNames = nullptr;
    QWidget* PanelRawData = nullptr;
    QCheckBox* CheckBoxRawData = nullptr;
    QLabel* LabelRawDataDir = nullptr;
    QLineEdit* EditRawDataDir = nullptr;
    QPushButton* ButtonRawDataDirBrowse = nullptr;
    QGroupBox* GroupBoxUpdates = nullptr;
    QCheckBox* CheckBoxAutoUpdate = nullptr;
    QPushButton* ButtonUpdateCheck = nullptr;
    QLineEdit* EditReportTitle = nullptr;
    QLineEdit* EditPeakPeriods = nullptr;
    QLineEdit* EditDataType1 = nullptr;
    QLineEdit* EditDataType2 = nullptr;
    QLineEdit* EditDataType3 = nullptr;
    QLineEdit* EditDataType4 = nullptr;
    QCheckBox* CheckBoxAlternatePortScanning = nullptr;
    QLineEdit* EditLibraryDatabase = nullptr;
    QPushButton* ButtonTestLibrary = nullptr;
    QLabel* LabelLibraryTest = nullptr;
    QCheckBox* CheckBoxAddSavedToLibrary = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonCancel = nullptr;
};

}  // namespace corvanta
