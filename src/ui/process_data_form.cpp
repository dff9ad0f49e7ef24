#include "process_data_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "debug_form.h"
#include "download.h"
#include "export_flow.h"
#include "file_naming.h"
#include "library_form.h"
#include "library_worker.h"
#include "process_data_form_texts.h"
#include "report_flow.h"
#include "save_form.h"
#include "study_file.h"
#include "study_summary.h"
#include "unit_panel_text.h"
#include "widget_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace corvanta {

namespace {

constexpr int kTimerIntervalMs = 500;

}  // namespace

TProcessDataForm::TProcessDataForm(StudyDocument& document, const Settings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      document_(document),
      unit_(document.Unit()),
      raw_(document.Raw()),
      data_(document.Data()),
      saved_(document.Saved()),
      settings_(settings),
      message_(ShowStudyMessageBox),
      dialogs_(SystemFileDialogs()) {
    setObjectName(QStringLiteral("ProcessDataForm"));
    setWindowTitle(QStringLiteral("Data Summary"));
    setModal(true);
    buildWindow();

    TimerProcess = new QTimer(this);
    TimerProcess->setObjectName(QStringLiteral("TimerProcess"));
    TimerProcess->setInterval(kTimerIntervalMs);
    connect(TimerProcess, &QTimer::timeout, this, &TProcessDataForm::TimerProcessTimer);

    debugForm_ = new TDebugForm(this);
    connect(debugForm_, &TDebugForm::reDownloadRequested, this, &TProcessDataForm::FormShow);
    saveForm_ = new TSaveForm(this);

    // Ctrl+S saves as the Save button does; F1 shows the version and the keys.
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (ButtonSave->isVisible() && ButtonSave->isEnabled()) ButtonSaveClick();
    });
    AddHelpKey(this);
    AssignMnemonics(this);
}

// A download still running into this window's raw image is stopped by the main window, which
// ends the communication thread before its windows go.
TProcessDataForm::~TProcessDataForm() = default;

// ---------------------------------------------------------------------------------------------
// What the main window does with the window

void TProcessDataForm::PrepareDownload() {
    abandonDownload();
    document_.ClearDecoded();
    releaseRawImage();
    firstProcessingDone_ = false;
    // The lines of an earlier download do not belong to this one.
    StaticTextStatus->clear();
    StaticTextStatus2->clear();
    StaticTextStatus3->clear();
}

void TProcessDataForm::SetFileImage(std::vector<uint8_t> rawImage) {
    abandonDownload();
    document_.SetRawImage(std::move(rawImage));
    hasBuffer_ = true;
}

void TProcessDataForm::ShowModalLoop() {
    do {
        FormShow();
        exec();
    } while (unit_.showAgain);
}

QString TProcessDataForm::ChooseFileToOpen(const QString& dataDir) {
    if (openDirectory_.isEmpty() || openDirectory_ == openDataDir_) openDirectory_ = dataDir;
    openDataDir_ = dataDir;
    if (!dialogs_.openStudyFile) return {};
    QString name = dialogs_.openStudyFile(parentWidget() ? parentWidget() : this, openDirectory_);
    if (!name.isEmpty()) openDirectory_ = QFileInfo(name).absolutePath();
    return name;
}

QMessageBox::StandardButton TProcessDataForm::ShowMessage(const StudyMessage& message) {
    QWidget* parent = isVisible() ? this : parentWidget();
    return message_ ? message_(parent, message) : QMessageBox::Ok;
}

// ---------------------------------------------------------------------------------------------
// Showing

void TProcessDataForm::FormShow() {
    // Nothing on display yet.
    adjustmentMinutes = 0;
    headersEdited_ = false;
    closeAfterHeadersLeft_ = false;
    data_.displayed = -1;
    showNoData(kReadingText);
    ProgressBarDownload->setValue(0);
    ProgressBarDownload->show();

    TCommThread* thread = commThread();
    const bool threadRunning = thread && !thread->Ended();
    if (!unit_.fromFile && !firstProcessingDone_) {
        // A download shown for the first time: ask the thread for it.
        if (!threadRunning) {
            StaticTextStatus->setText(QStringLiteral("Unit not connected! (Connection timed out?)"));
            if (!DownloadRunning()) raw_.downloadDone = true;
            saved_ = true;
        }
        unit_.fileName.clear();
        updateCaption(false);
        TimerProcess->start();
        if (threadRunning && !DownloadRunning()) requestDownload(*thread);
    } else {
        // A file, or data shown again: decode what is held.
        StaticTextStatus->clear();
        StaticTextStatus2->clear();
        StaticTextStatus3->clear();
        raw_.downloadDone = true;
        updateCaption(unit_.showAgain);
        ButtonEditHeader->setEnabled(true);
        firstProcessingDone_ = true;
        TimerProcess->start();
    }
    // Data shown again was changed (its headers were edited) and is not saved yet.
    saved_ = !unit_.showAgain;
    // The first look at the data need not wait for the first tick.
    QTimer::singleShot(0, this, &TProcessDataForm::TimerProcessTimer);
}

void TProcessDataForm::updateCaption(bool modified) {
    if (!unit_.fromFile && !firstProcessingDone_ && unit_.fileName.isEmpty()) {
        setWindowTitle(QStringLiteral("Unit Data *not saved*"));
        return;
    }
    QString caption = QStringLiteral("Unit Data");
    if (!unit_.fileName.isEmpty()) caption += QStringLiteral(" (") + QFileInfo(unit_.fileName).fileName() + u')';
    if (modified) caption += QStringLiteral(" *modified*");
    setWindowTitle(caption);
}

void TProcessDataForm::showNoData(const QString& centreText) {
    for (QPushButton* button :
         {ButtonEditHeader, ButtonPrint, ButtonChart, ButtonExport, ButtonSave, ButtonAddToLibrary})
        button->hide();
    StaticTextNoData->setText(centreText);
    centre_->setCurrentWidget(StaticTextNoData);
    ButtonPreviousStudy->setEnabled(false);
    ButtonNextStudy->setEnabled(false);
}

void TProcessDataForm::setActionButtons(bool enabled) {
    ButtonSave->setEnabled(enabled);
    ButtonAddToLibrary->setEnabled(enabled && !libraryAddRunning_);
    const bool reports = enabled && data_.displayed >= 0 &&
                         HasEnabledBaseRecord(data_.studies[static_cast<std::size_t>(data_.displayed)].header);
    ButtonPrint->setEnabled(reports);
    ButtonChart->setEnabled(reports);
    ButtonExport->setEnabled(reports);
}

void TProcessDataForm::showStudy() {
    if (data_.displayed < 0 || data_.displayed >= data_.studyCount()) {
        showNoData(kNoTallyDataText);
        return;
    }
    const STUDY_DATA& study = data_.studies[static_cast<std::size_t>(data_.displayed)];

    // The actions and both panels.
    for (QPushButton* button :
         {ButtonEditHeader, ButtonPrint, ButtonChart, ButtonExport, ButtonSave, ButtonAddToLibrary})
        button->show();
    centre_->setCurrentWidget(studyPage_);
    ButtonPreviousStudy->setEnabled(data_.displayed > 0);
    ButtonNextStudy->setEnabled(data_.displayed + 1 < data_.studyCount());
    StaticTextStudy->setText(QStringLiteral("Study %1 of %2").arg(data_.displayed + 1).arg(data_.studyCount()));

    // Reports need an enabled button in the study's base set.
    setActionButtons(ButtonSave->isEnabled());

    // The counts.
    const SummaryGrid grid = MakeSummaryGrid(study, unit_.mainHeader.buttonCount);
    for (int r = 0; r < kSummaryRows; ++r)
        for (int c = 0; c < kSummaryColumns; ++c) AdvStringGridButtons->item(r, c)->setText(grid[r][c]);

    // The texts.
    const QString location = HeaderLocation(study.header);
    const QString comments = HeaderComments(study.header);
    StaticTextLocation->setText(location);
    StaticTextLocation->setToolTip(location);
    StaticTextComments->setText(comments);
    StaticTextComments->setToolTip(comments);
    StaticTextModel->setText(SummaryModelText(unit_.unitInfo, unit_.mainHeader.buttonCount));
    StaticTextFirmwareVersion->setText(FirmwareText(unit_.unitInfo));
    StaticTextSerialNumber->setText(SerialNumberText(unit_.unitInfo));
    StaticTextUnitID->setText(UnitIdText(unit_.unitInfo));

    // Start and stop.
    const double start = StudyStartDateTime(study, unit_, adjustmentMinutes);
    const double stop = StudyStopDateTime(study, unit_, adjustmentMinutes);
    StaticTextStartTime->setText(SummaryTimeText(start));
    StaticTextStartDate->setText(SummaryDateText(start, settings_.Measure));
    StaticTextStopTime->setText(SummaryTimeText(stop));
    StaticTextStopDate->setText(SummaryDateText(stop, settings_.Measure));

    // The debug window follows this window once it has been called up.
    if (debugCalledUp_) {
        debugForm_->ShowDataPointer(unit_.unitInfo);
        placeDebugWindow();
        debugForm_->show();
    } else {
        debugForm_->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// Stepping

void TProcessDataForm::ButtonPreviousStudyClick() {
    if (data_.displayed > 0) {
        --data_.displayed;
        showStudy();
    }
}

void TProcessDataForm::ButtonNextStudyClick() {
    if (data_.displayed >= 0 && data_.displayed + 1 < data_.studyCount()) {
        ++data_.displayed;
        showStudy();
    }
}

void TProcessDataForm::CopyCounts() {
    SummaryGrid grid;
    for (int r = 0; r < kSummaryRows; ++r)
        for (int c = 0; c < kSummaryColumns; ++c) grid[r][c] = AdvStringGridButtons->item(r, c)->text();
    std::vector<std::pair<int, int>> cells;
    for (const QModelIndex& index : AdvStringGridButtons->selectionModel()->selectedIndexes())
        cells.emplace_back(index.row(), index.column());
    QGuiApplication::clipboard()->setText(SummaryCopyText(grid, cells));
}

// ---------------------------------------------------------------------------------------------
// Closing

void TProcessDataForm::ButtonCloseClick() {
    if (closing_ || closeAfterDownload_) return;
    closing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{closing_};

    TimerProcess->stop();
    // A download still running is stopped; data not saved yet is offered for saving.
    if (!unit_.fromFile || !saved_) {
        if (DownloadRunning()) {
            // Closed once the download has stopped (after its current block).
            closeAfterDownload_ = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (downloadThread_->AbortDownload()) {
                // Withdrawn before it began: nothing will arrive.
                raw_.downloadDone = true;
                abandonDownload();
                QDialog::reject();
            }
            return;
        }
        if (raw_.downloadDone && raw_.rawImageReceived < raw_.rawImageExpected) saved_ = true;
        while (data_.displayed >= 0 && !saved_) {
            // Cancel (and Escape or the box's close button) keeps the window and its data.
            const StudyMessage question{
                QStringLiteral("You have not saved your data yet!  Would you like to save first?"),
                QStringLiteral("Save data?"), MessageIcon::None, MessageButtons::YesNoCancel};
            const QMessageBox::StandardButton answer = ShowMessage(question);
            if (answer == QMessageBox::No) break;
            if (answer != QMessageBox::Yes) return;
            saveData();
        }
    }
    QDialog::reject();
}

void TProcessDataForm::reject() { ButtonCloseClick(); }

void TProcessDataForm::done(int result) {
    TimerProcess->stop();
    abandonDownload();
    document_.ClearDecoded();
    if (!headersEdited_) {
        releaseRawImage();
        unit_.showAgain = false;
    }
    debugForm_->hide();
    ButtonClose->setText(QStringLiteral("&Close"));
    QDialog::done(result);
}

void TProcessDataForm::releaseRawImage() {
    if (DownloadRunning()) return;
    document_.ReleaseRawImage();
    hasBuffer_ = false;
}

}  // namespace corvanta
