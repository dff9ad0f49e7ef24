#pragma once
// TProcessDataForm: the data summary window. It watches a download arrive (the communication
// thread fills the document's raw image and reports into its status lines and progress bar), has
// the document decode the raw image of a download or a study data file once it is complete, shows
// one study at a time (unit identity, start and stop, location, comments and a count per button),
// steps through the studies, and saves them: one study as a study data file, two or more through
// the save dialog. Typing "debug" calls up the debug window beside it.
//
// The data belongs to a StudyDocument (unit data, raw image, decoded studies, saved state) that
// the main window owns; this window shows it and asks the user for the choices its operations
// need. The main window shows it with ShowModalLoop(). GUI thread only.

#include "download.h"
#include "export_flow.h"
#include "file_dialogs.h"
#include "message_presenter.h"
#include "settings.h"
#include "study_data.h"
#include "study_document.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPrintPreviewDialog;
class QLayout;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTemporaryDir;
class QTimer;

namespace corvanta {

class LibraryWorker;
struct AddSummary;

// Where "Add to Library" and the adding of saved studies find the count library.
struct LibraryLink {
    std::function<QString()> url;           // the library's URL as library_url.h reads it
    std::function<bool()> addSavedStudies;  // every save is followed by an add
};

class TCommThread;
class TDataSelectionForm;
class TDebugForm;
class TMultiHeaderForm;
class TQuadreliteGraphicForm;
class TSaveForm;

class TProcessDataForm : public QDialog {
    Q_OBJECT
public:
    // `document` and `settings` belong to the main window and must outlive this window.
    TProcessDataForm(StudyDocument& document, const Settings& settings, QWidget* parent = nullptr);
    ~TProcessDataForm() override;

    // The main window's communication thread (null when there is none).
    void SetCommThreadSource(std::function<TCommThread*()> source) { commThread_ = std::move(source); }
    // How messages and questions are shown (a message box unless replaced).
    void SetMessageFunction(MessageFunction function) { message_ = std::move(function); }
    QMessageBox::StandardButton ShowMessage(const StudyMessage& message);
    // The file and folder dialogs (the platform's unless replaced).
    void SetFileDialogs(FileDialogs dialogs) { dialogs_ = std::move(dialogs); }
    // The data selection dialog of reports and exports (it must outlive this window); without one
    // the window makes its own on the first export.
    void SetDataSelectionForm(TDataSelectionForm* form) { dataSelectionForm_ = form; }
    // How the print preview is run (exec() unless replaced; tests look at it and close it).
    void SetPreviewRunner(std::function<void(QPrintPreviewDialog&)> runner) { previewRunner_ = std::move(runner); }
    // The main window's default button table, which the header editor offers in place of a
    // layout file that cannot be read (it must outlive this window); the built-in one otherwise.
    void SetDefaultButtonTable(const ButtonTable* table) { defaultTable_ = table; }
    // The count library of "Add to Library"; without a URL the button says there is none.
    void SetLibraryLink(LibraryLink link) { library_ = std::move(link); }
    // The next file decoded is shown from its study `number` (1-based) rather than its first.
    void ShowStudyFirst(int number) { studyToShowFirst_ = number; }

    // --- What the main window does with it ---------------------------------------------------
    // A download starts: the data of an earlier download or file is released and the coming data
    // counts as not yet decoded (the next showing requests the download).
    void PrepareDownload();
    // A file was read into the document: its raw image becomes the one to decode.
    void SetFileImage(std::vector<uint8_t> rawImage);
    // Shows the window modally, again and again while the unit data asks to be shown again.
    void ShowModalLoop();
    // The open dialog of a study data file: it starts in `dataDir` while the folder last used is
    // unknown or is still the DataDir it started in before. Empty when cancelled.
    QString ChooseFileToOpen(const QString& dataDir);

    // --- Reports of the download (GUI thread, through the main window) -----------------------
    void ShowDownloadStatus(const QString& text);  // the centre status line
    void ShowDownloadTitle(const QString& text);   // the left status line
    void ShowDownloadBlocks(const QString& text);  // the right status line
    void SetDownloadProgressMaximum(int maximum);
    void StepDownloadProgress();

    // --- State, for the main window and tests ---------------------------------------------------
    const StudyDocument& Document() const { return document_; }
    const ProcessedData& Data() const { return document_.Data(); }
    const RawImage& Raw() const { return document_.Raw(); }
    const UnitData& Unit() const { return document_.Unit(); }
    bool Saved() const { return document_.Saved(); }
    bool FirstProcessingDone() const { return firstProcessingDone_; }
    bool DebugCalledUp() const { return debugCalledUp_; }
    TDebugForm* DebugForm() const { return debugForm_; }
    TSaveForm* SaveForm() const { return saveForm_; }
    // The header editor and the header list (made on first use).
    TQuadreliteGraphicForm* HeaderEditor();
    TMultiHeaderForm* HeaderList();
    // Whether a download is running: a thread exists, has not finished, is connected, and the
    // download has not ended.
    bool DownloadRunning() const;

    // Set by reports and exports for one run (0 otherwise), read by the stamps' date-times.
    int adjustmentMinutes = 0;
    double selectionStart = 0;
    double selectionStop = 0;

public slots:
    // The showing steps: for a download shown for the first time they request the download; for
    // a file, or data shown again, they decode the data already held.
    void FormShow();
    // Every 500 ms: waits for the raw image to be complete, then decodes it and shows the first
    // study.
    void TimerProcessTimer();
    void ButtonPreviousStudyClick();
    void ButtonNextStudyClick();
    // Copies the selected cells of the counts grid (all of it without a selection) to the
    // clipboard as "Button<TAB>Count" lines.
    void CopyCounts();
    // "Edit Header": the header editor on the main header (fewer than two studies) or the header
    // list; when confirmed the window closes to be shown again with the edited headers.
    void ButtonEditHeaderClick();
    // Saves one study (fewer than two) or runs the save dialog (two or more).
    void ButtonSaveClick();
    // Exports the study on display (export_flow.h).
    void ButtonExportClick();
    // Prints the study on display through the print preview (report_flow.h).
    void ButtonPrintClick();
    // Shows the volume chart of the study on display in a window of its own.
    void ButtonChartClick();
    // "Add to Library": adds what the window shows (the studies as now labelled) to the count
    // library off this thread; the result is shown in the status line, a failure in a message.
    void ButtonAddToLibraryClick();
    // No library add is waiting for its answer.
    bool LibraryIdle() const;
    // "Close" ("Abort" while a download runs): stops a running download and waits for it, or
    // asks to save unsaved studies, then closes.
    void ButtonCloseClick();
    // Escape and the window's close box act as "Close".
    void reject() override;
    // However the window closes.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The layout, part by part (process_data_form_layout.cpp).
    void buildWindow();
    QLayout* buildStatusLines();
    QWidget* buildLeftPanel();
    QWidget* buildRightPanel();
    QLayout* buildIdentityGrid(QWidget* panel);
    QTableWidget* buildButtonGrid(QWidget* panel);
    QLayout* buildActionRow();

    // The no-data state with `centreText`.
    void showNoData(const QString& centreText);
    // Shows the study on display (or the no-data state without one).
    void showStudy();
    void placeDebugWindow();
    void callUpDebugWindow();
    void updateCaption(bool modified);
    void setActionButtons(bool enabled);
    void decode();
    // The header question after a download's first decoding (process_data_header_edit.cpp):
    // the header editor for one study, the header list for several. True when it closed the
    // window (confirmed: to be shown again). Left without confirming, the download is shown and
    // the window then closes as Close does, asking to save the data first.
    bool askHeadersAfterDownload();
    // Runs the editor or the header list with `confirmText`; true when confirmed.
    bool editHeaders(const QString& confirmText);
    bool saveData();
    bool saveOneStudy();
    bool saveSeveralStudies();
    // The status line names the files a save wrote (their folders in its hint).
    void showSavedFiles(const QStringList& files);
    // Adds `files` to the count library; `afterSave`: they were just saved (the words say so).
    void addToLibrary(const QStringList& files, bool afterSave);
    // `declined`: why no library was there, when the user chose not to make one.
    void libraryAdded(const Status& status, const AddSummary& summary, bool afterSave, const QString& declined = {});
    // Asks `thread` for the download into this window.
    void requestDownload(TCommThread& thread);
    // The download ended: its image becomes this window's.
    void downloadEnded(int status);
    // Stops listening to a download (aborting it if it runs); what it still sends is ignored.
    void abandonDownload();
    void releaseRawImage();
    TCommThread* commThread() const { return commThread_ ? commThread_() : nullptr; }

    StudyDocument& document_;
    // The document's parts under the names the showing, waiting and closing steps use.
    UnitData& unit_;
    RawImage& raw_;
    ProcessedData& data_;
    bool& saved_;
    const Settings& settings_;
    std::function<TCommThread*()> commThread_;
    QPointer<TCommThread> downloadThread_;  // the thread asked for this window's download
    bool closeAfterDownload_ = false;       // Abort was pressed: close when the download has stopped
    MessageFunction message_;
    FileDialogs dialogs_;

    bool hasBuffer_ = false;  // the raw image has its buffer (a download reserved it, or a file)

    bool headersEdited_ = false;
    bool closeAfterHeadersLeft_ = false;  // the header question was left: close once shown
    bool firstProcessingDone_ = false;
    bool closing_ = false;
    int debugKeyPosition_ = 0;
    bool debugCalledUp_ = false;
    QString openDirectory_;  // the folder of the last file opened
    QString openDataDir_;    // the DataDir the open dialog last started from

    QStackedWidget* centre_ = nullptr;
    QWidget* studyPage_ = nullptr;
    TDebugForm* debugForm_ = nullptr;
    TSaveForm* saveForm_ = nullptr;
    TDataSelectionForm* dataSelectionForm_ = nullptr;
    std::function<void(QPrintPreviewDialog&)> previewRunner_;
    QString lastPdfFileName_;  // what the PDF save dialog held last
    // The context of the export and report commands (makes the data selection dialog on first use).
    ExportFlowContext exportContext();
    const ButtonTable* defaultTable_ = nullptr;
    ButtonTable builtInTable_;
    TQuadreliteGraphicForm* headerEditor_ = nullptr;
    TMultiHeaderForm* headerList_ = nullptr;
    LibraryLink library_;
    std::unique_ptr<LibraryWorker> libraryWorker_;  // made on the first add
    std::unique_ptr<QTemporaryDir> libraryCopy_;    // the file "Add to Library" writes
    bool libraryAddRunning_ = false;
    bool lastAddAfterSave_ = false;
    QStringList libraryFiles_;  // the files of the add running, asked again when it may make the library
    QString libraryStatusPrefix_;
    int studyToShowFirst_ = 0;

    // Controls; tests find them by object name.
    QProgressBar* ProgressBarDownload = nullptr;
    QLabel* StaticTextStatus = nullptr;
    QLabel* StaticTextStatus2 = nullptr;
    QLabel* StaticTextStatus3 = nullptr;
    QWidget* PanelLeft = nullptr;
    QWidget* PanelRight = nullptr;
    QLabel* StaticTextNoData = nullptr;
    QLabel* StaticTextStudy = nullptr;
    QLabel* StaticTextLocation = nullptr;
    QLabel* StaticTextComments = nullptr;
    QLabel* StaticTextModel = nullptr;
    QLabel* StaticTextFirmwareVersion = nullptr;
    QLabel* StaticTextUnitID = nullptr;
    QLabel* StaticTextSerialNumber = nullptr;
    QLabel* StaticTextStartTime = nullptr;
    QLabel* StaticTextStartDate = nullptr;
    QLabel* StaticTextStopTime = nullptr;
    QLabel* StaticTextStopDate = nullptr;
    QTableWidget* AdvStringGridButtons = nullptr;
    QPushButton* ButtonPreviousStudy = nullptr;
    QPushButton* ButtonNextStudy = nullptr;
    QPushButton* ButtonEditHeader = nullptr;
    QPushButton* ButtonPrint = nullptr;
    QPushButton* ButtonChart = nullptr;
    QPushButton* ButtonExport = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonAddToLibrary = nullptr;
    QPushButton* ButtonClose = nullptr;
    QTimer* TimerProcess = nullptr;
};

}  // namespace corvanta
