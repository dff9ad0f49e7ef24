#pragma once
// TLibraryForm: the "Library" window. It searches the count library by a part of the location and
// a range of dates, lists the studies found (sortable by any column), opens the chosen study in
// the data summary window, writes the long CSV of the chosen studies, and adds study data files
// dropped onto it (or chosen with "Add Files...") with a progress bar and the add summary.
//
// Every database call goes through a LibraryWorker on a thread of its own: the window only makes
// requests and shows their answers, so a slow or absent server never freezes it, and one that is
// down is named in the status line in plain words. GUI thread only.

#include "count_library.h"
#include "library_add.h"
#include "library_add_flow.h"  // AddSummaryText, which the data summary window shows too
#include "message_presenter.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTemporaryDir;
class QTimer;

namespace corvanta {

class LibraryWorker;

// The question asked before an add makes a new library where `why` says there is none (Yes/No).
StudyMessage NewLibraryQuestion(const QString& why);

// The list's start-stop text: "07:00:00 - 09:00:00", the stop's date included when it is another day.
QString StudySpanText(const QString& start, const QString& stop);

class TLibraryForm : public QDialog {
    Q_OBJECT
public:
    // Shows the stored file of a study: `path` is a copy written for it, `studyInFile` the study's
    // 1-based number in it.
    using OpenStudyFunction = std::function<void(const QString& path, int studyInFile)>;
    // The CSV save dialog, starting in `directory` with `proposedName`; empty when cancelled.
    using SaveCsvFunction =
        std::function<QString(QWidget* parent, const QString& directory, const QString& proposedName)>;
    // The chooser of study data files to add, starting in `directory`; empty when cancelled.
    using ChooseFilesFunction = std::function<QStringList(QWidget* parent, const QString& directory)>;

    explicit TLibraryForm(QWidget* parent = nullptr);
    ~TLibraryForm() override;

    // The library to use (a URL as library_url.h reads it) and the folder the dialogs start in;
    // a changed URL lists afresh when the window is next shown.
    void SetLibrary(const QString& url, const QString& dataDir);
    // Names of data types 1..4 for the long CSV.
    void SetDataTypeNames(const std::array<QString, 4>& names) { dataTypeNames_ = names; }
    void SetOpenStudyFunction(OpenStudyFunction open) { openStudy_ = std::move(open); }
    void SetSaveCsvFunction(SaveCsvFunction save) { saveCsv_ = std::move(save); }
    void SetChooseFilesFunction(ChooseFilesFunction choose) { chooseFiles_ = std::move(choose); }
    // How failures of the user's own actions (export, open) are shown (a message box unless replaced).
    void SetMessageFunction(MessageFunction function) { message_ = std::move(function); }

    // Adds `paths` as a drop does.
    void AddFiles(const QStringList& paths);
    // Lists afresh with the search as it stands.
    void Refresh();

    // --- State, for tests ----------------------------------------------------------------------
    // The rows as listed now, in the table's order.
    std::vector<StudyRow> ShownRows() const;
    // Selects the rows of `ids` (the others unselected).
    void SelectStudies(const std::vector<int64_t>& ids);
    QString StatusText() const;
    // No request is waiting for its answer.
    bool Idle() const;
    const AddSummary& LastAddSummary() const { return lastSummary_; }

public slots:
    void ButtonOpenClick();
    void ButtonExportClick();
    void ButtonAddFilesClick();
    void ButtonClearClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The connection ends with the window, so that the library file alone holds what was added.
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWindow();
    QHBoxLayout* buildSearchRow();
    void buildStudyList();
    void buildStatusLine();
    QHBoxLayout* buildActionRow();
    void connectControls();
    void showRows(const std::vector<StudyRow>& rows);
    void setStatus(const QString& text, bool problem);
    std::vector<int64_t> selectedIds() const;
    void updateButtons();
    void showProblem(const QString& title, const QString& text);
    // Asks whether to make the library that `why` says is missing; true when the add goes on.
    bool askToCreate(const QString& why);

    std::unique_ptr<LibraryWorker> worker_;
    QString url_;
    QString listedUrl_;  // the URL the list was last made from
    QString dataDir_;
    std::array<QString, 4> dataTypeNames_ = LongCsvOptions{}.dataTypeNames;
    uint64_t listRequest_ = 0;  // the newest search: older answers are dropped
    uint64_t addRequest_ = 0;
    uint64_t exportRequest_ = 0;
    int64_t exportCount_ = 0;
    uint64_t openRequest_ = 0;
    bool adding_ = false;
    bool searchStatus_ = false;
    bool searchEmpty_ = true;  // the newest search restricts nothing   // the status line waits for the search's count
    AddSummary lastSummary_;
    QStringList addFiles_;  // the files of the add under way, added again once a new library is agreed
    std::unique_ptr<QTemporaryDir> openedFiles_;  // copies of stored files shown in the data summary window
    OpenStudyFunction openStudy_;
    SaveCsvFunction saveCsv_;
    ChooseFilesFunction chooseFiles_;
    MessageFunction message_;
    QString lastExportDir_;

    // Controls; tests find them by object name.
    QLineEdit* EditLocation = nullptr;
    QLineEdit* DateFrom = nullptr;
    QLineEdit* DateTo = nullptr;
    QPushButton* ButtonClear = nullptr;
    QTableWidget* GridStudies = nullptr;
    QLabel* StaticTextStatus = nullptr;
    QProgressBar* ProgressBarAdd = nullptr;
    QComboBox* ComboBoxInterval = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonExport = nullptr;
    QPushButton* ButtonAddFiles = nullptr;
    QPushButton* ButtonClose = nullptr;
    QTimer* TimerSearch = nullptr;
};

}  // namespace corvanta
