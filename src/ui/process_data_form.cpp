#include "process_data_form.h"

#include "comm_thread.h"
#include "download.h"
#include "result_code.h"
#include "data_selection_form.h"
#include "debug_form.h"
#include "export_flow.h"
#include "report_flow.h"
#include "file_naming.h"
#include "save_form.h"
#include "study_file.h"
#include "study_summary.h"
#include "unit_panel_text.h"
#include "volume_chart_form.h"
#include "widget_helpers.h"
#include "library_form.h"
#include "library_worker.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace corvanta {

namespace {

constexpr int kTimerIntervalMs = 500;
constexpr char kDebugSequence[] = "debug";
constexpr int kDebugSequenceLength = 5;


const QString kReadingText = QStringLiteral("Reading data, please wait...");
const QString kNoTallyDataText = QStringLiteral("There is no tally data available.");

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
    const QString name = dialogs_.openStudyFile(parentWidget() ? parentWidget() : this, openDirectory_);
    if (!name.isEmpty()) openDirectory_ = QFileInfo(name).absolutePath();
    return name;
}

QMessageBox::StandardButton TProcessDataForm::ShowMessage(const StudyMessage& message) {
    QWidget* parent = isVisible() ? this : parentWidget();
    return message_ ? message_(parent, message) : QMessageBox::Ok;
}

// ---------------------------------------------------------------------------------------------
// Reports of the download

void TProcessDataForm::ShowDownloadStatus(const QString& text) {
    StaticTextStatus->setText(text);
    // While the unit is silent (or its port gone) the centre says that the download waits for it
    // and goes on; the next block puts the reading text back.
    if (!DownloadRunning()) return;
    if (text == QLatin1String(kNotRespondingText))
        showNoData(QString::fromLatin1(kDownloadWaitsText));
    else if (text == QLatin1String(kPortGoneText))
        showNoData(QString::fromLatin1(kDownloadWaitsForPortText));
    else if (StaticTextNoData->text() != kReadingText)
        showNoData(kReadingText);
}
void TProcessDataForm::ShowDownloadTitle(const QString& text) { StaticTextStatus2->setText(text); }
void TProcessDataForm::ShowDownloadBlocks(const QString& text) { StaticTextStatus3->setText(text); }

void TProcessDataForm::SetDownloadProgressMaximum(int maximum) {
    // Reported once the download has reserved its own image (it comes over to raw_ when the
    // download ends): from now on the download has a buffer.
    hasBuffer_ = true;
    // A look at the window between the thread taking the request and this report found no buffer
    // and no pending request, and said that there is no data: the download has begun.
    showNoData(kReadingText);
    ProgressBarDownload->setRange(0, std::max(maximum, 1));
    ProgressBarDownload->setValue(0);
}

void TProcessDataForm::StepDownloadProgress() {
    ProgressBarDownload->setValue(std::min(ProgressBarDownload->value() + 1, ProgressBarDownload->maximum()));
}

bool TProcessDataForm::DownloadRunning() const {
    return downloadThread_ && !downloadThread_->Ended() && !raw_.downloadDone;
}

void TProcessDataForm::requestDownload(TCommThread& thread) {
    if (downloadThread_ != &thread) {
        abandonDownload();
        downloadThread_ = &thread;
        connect(&thread, &TCommThread::downloadEnded, this, &TProcessDataForm::downloadEnded);
    }
    raw_.downloadDone = false;
    thread.RequestDownload(debugForm_->Override(), raw_.memoryLimit);
}

void TProcessDataForm::downloadEnded(int status) {
    if (!downloadThread_) return;
    const std::size_t memoryLimit = raw_.memoryLimit;
    raw_ = downloadThread_->TakeDownloadedImage();
    raw_.memoryLimit = memoryLimit;
    if (status == ResultCode(DownloadResult::kOtherUnit) && !closeAfterDownload_) {
        // Another unit answered part-way: nothing of either is kept, and the user is told why.
        TimerProcess->stop();
        ProgressBarDownload->hide();
        StaticTextStatus2->setText(QStringLiteral("Download stopped."));
        showNoData(QStringLiteral("Nothing was kept from this download."));
        ButtonClose->setText(QStringLiteral("&Close"));
        saved_ = true;
        ShowMessage({StaticTextStatus->text(), QStringLiteral("Another unit answered"), MessageIcon::Warning});
        return;
    }
    if (closeAfterDownload_) {
        closeAfterDownload_ = false;
        QApplication::restoreOverrideCursor();
        QDialog::reject();
    }
}

void TProcessDataForm::abandonDownload() {
    if (!downloadThread_) return;
    if (DownloadRunning()) downloadThread_->AbortDownload();
    disconnect(downloadThread_, &TCommThread::downloadEnded, this, &TProcessDataForm::downloadEnded);
    downloadThread_ = nullptr;
    if (closeAfterDownload_) {
        closeAfterDownload_ = false;
        QApplication::restoreOverrideCursor();
    }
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
    for (QPushButton* button : {ButtonEditHeader, ButtonPrint, ButtonChart, ButtonExport, ButtonSave, ButtonAddToLibrary}) button->hide();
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
    for (QPushButton* button : {ButtonEditHeader, ButtonPrint, ButtonChart, ButtonExport, ButtonSave, ButtonAddToLibrary}) button->show();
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

void TProcessDataForm::placeDebugWindow() {
    const QRect frame = frameGeometry();
    debugForm_->move(frame.x() + frame.width() + 2, frame.y());
}

void TProcessDataForm::callUpDebugWindow() {
    debugCalledUp_ = true;
    debugForm_->ShowDataPointer(unit_.unitInfo);
    placeDebugWindow();
    debugForm_->show();
    debugForm_->raise();
}

// ---------------------------------------------------------------------------------------------
// The timer: waiting for the raw image, then decoding

void TProcessDataForm::TimerProcessTimer() {
    if (!TimerProcess->isActive()) return;

    // No buffer yet: the download has not begun, or ended without data.
    if (!hasBuffer_) {
        // Still waiting while the thread has the request; a request dropped with a lost unit, or a
        // download that ended without data, leaves nothing to wait for.
        TCommThread* thread = commThread();
        const bool waiting = !raw_.downloadDone && thread && thread == downloadThread_ && !thread->Ended() &&
                             thread->RequestPending(CommRequest::Download);
        showNoData(waiting ? kReadingText : kNoTallyDataText);
        return;
    }
    // Receiving.
    if (ButtonClose->text() != QStringLiteral("&Abort")) {
        ButtonClose->setText(QStringLiteral("&Abort"));
        ButtonPrint->setEnabled(false);
        ButtonChart->setEnabled(false);
        ButtonSave->setEnabled(false);
        ButtonExport->setEnabled(false);
        ButtonAddToLibrary->setEnabled(false);
    }
    // Not complete yet (an aborted download never is).
    if (!raw_.Complete()) return;

    // Decode.
    TimerProcess->stop();
    ProgressBarDownload->setRange(0, static_cast<int>(std::min<uint32_t>(raw_.rawImageReceived, 0x7FFFFFFE)) + 1);
    ProgressBarDownload->setValue(0);
    ProgressBarDownload->hide();
    StaticTextStatus2->setText(QStringLiteral("Processing data, please wait..."));
    // Shown before the decoding starts; no other event is served in between, so nothing can
    // close the window under the decoding.
    StaticTextStatus2->repaint();
    decode();

    // The first processing of a download asks for the headers of its studies.
    if (!firstProcessingDone_) {
        firstProcessingDone_ = true;
        if (askHeadersAfterDownload()) return;
    }

    // Done.
    StaticTextStatus2->setText(QStringLiteral("Done."));
    ButtonClose->setText(QStringLiteral("&Close"));
    ButtonSave->setEnabled(true);
    setActionButtons(true);
    showStudy();

    // The header question was left: the window closes as Close does, asking to save first; Cancel
    // there keeps the window and the download.
    if (closeAfterHeadersLeft_) {
        closeAfterHeadersLeft_ = false;
        ButtonCloseClick();
    }
}

void TProcessDataForm::decode() {
    DecodeResult result;
    {
        BusyCursor hourglass;
        result = document_.Decode(debugForm_->Override().active, !firstProcessingDone_);
    }
    for (const StudyMessage& message : result.messages) ShowMessage(message);
    // A study opened from the library is shown first, wherever it lies in its file.
    if (studyToShowFirst_ > 0 && data_.studyCount() > 0)
        data_.displayed = std::min(studyToShowFirst_, data_.studyCount()) - 1;
    studyToShowFirst_ = 0;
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
// Exporting

void TProcessDataForm::ButtonExportClick() {
    if (data_.displayed < 0 || data_.displayed >= data_.studyCount()) return;
    RunExportFlow(exportContext(), {unit_, data_.events, data_.studies[static_cast<std::size_t>(data_.displayed)]});
}

void TProcessDataForm::ButtonPrintClick() {
    if (data_.displayed < 0 || data_.displayed >= data_.studyCount()) return;
    RunPrintFlow({exportContext(), previewRunner_},
                 {unit_, data_.events, data_.studies[static_cast<std::size_t>(data_.displayed)]});
}

void TProcessDataForm::ButtonChartClick() {
    if (data_.displayed < 0 || data_.displayed >= data_.studyCount()) return;
    const StudySource source{unit_, data_.events, data_.studies[static_cast<std::size_t>(data_.displayed)]};
    // The whole study, as the data selection dialog proposes it, with the preferences' periods (the
    // default periods when the stored list no longer reads).
    const ReportRequest request = ProposeReportRequest(source, settings_.Measure, ReportTextsOf(settings_, unit_.fileName));
    ReportOptions stored;
    SettingsStore(SettingsLocation::System()).LoadReportOptions(stored);
    const PeakPeriodParse periods = ParsePeakPeriods(stored.PeakPeriods);
    const PeakPeriodOutcome summary =
        PeakPeriodsOfSelection(source, request.selection, periods.ok ? periods.periods : DefaultPeakPeriods());
    if (!summary.ok) {
        ShowMessage(ReportErrorMessage(summary.error));
        return;
    }
    VolumeChartModel chart = VolumeChartOf(summary.summary);
    const QString location = HeaderLocation(source.study.header).trimmed();
    if (!location.isEmpty()) chart.title = location + QStringLiteral(" \u2013 ") + chart.title;
    auto* window = new TVolumeChartForm(chart, this);
    window->show();
    window->raise();
}

ExportFlowContext TProcessDataForm::exportContext() {
    if (!dataSelectionForm_) dataSelectionForm_ = new TDataSelectionForm(this);
    return {this,     dataSelectionForm_, &settings_, dialogs_,
            [this](const StudyMessage& message) { return ShowMessage(message); }, unit_.fileName, &lastPdfFileName_};
}

// ---------------------------------------------------------------------------------------------
// Saving

void TProcessDataForm::ButtonSaveClick() { saveData(); }

bool TProcessDataForm::saveData() {
    if (data_.displayed < 0 || !raw_.Complete()) return false;
    return data_.studyCount() >= 2 ? saveSeveralStudies() : saveOneStudy();
}

bool TProcessDataForm::saveOneStudy() {
    // The name is proposed from the location.
    if (!dialogs_.saveStudyFile) return false;
    const QString name =
        dialogs_.saveStudyFile(this, settings_.DataDir, CleanFileName(HeaderLocation(unit_.mainHeader)));
    if (name.isEmpty()) return false;
    // An existing file is overwritten only when the user says so.
    if (QFileInfo::exists(name) && ShowMessage(OverwriteQuestion(name)) != QMessageBox::Yes) return false;
    Status written;
    {
        BusyCursor hourglass;
        written = document_.SaveWholeDownload(name);
    }
    if (!written.ok()) {
        // Nothing half-written is left behind, and a failed write is never taken for a save.
        ShowMessage(SaveDataError(name));
        return false;
    }
    updateCaption(false);
    ButtonEditHeader->setEnabled(true);
    showSavedFiles({name});
    return true;
}

void TProcessDataForm::showSavedFiles(const QStringList& files) {
    StaticTextStatus->setText(SavedFilesText(files));
    QStringList paths;
    for (const QString& file : files) paths << QDir::toNativeSeparators(file);
    StaticTextStatus->setToolTip(paths.join(QLatin1Char('\n')));
    // What was saved goes on to the library when the preferences say so; the save stands whatever
    // the library answers.
    if (library_.addSavedStudies && library_.addSavedStudies()) addToLibrary(files, true);
}

// ---------------------------------------------------------------------------------------------
// The count library

void TProcessDataForm::ButtonAddToLibraryClick() {
    if (data_.displayed < 0 || !raw_.Complete() || libraryAddRunning_) return;
    // What the window shows goes in, headers as edited here: the same bytes a save writes, with
    // each study's own header when there are several.
    libraryCopy_ = std::make_unique<QTemporaryDir>();
    QString name = unit_.fromFile && !unit_.fileName.isEmpty() ? QFileInfo(unit_.fileName).fileName()
                                                               : CleanFileName(HeaderLocation(unit_.mainHeader));
    if (name.isEmpty()) name = QStringLiteral("download");
    if (!name.endsWith(QLatin1String(".cvd"), Qt::CaseInsensitive)) name += QStringLiteral(".cvd");
    const QString path = libraryCopy_->isValid() ? libraryCopy_->filePath(name) : QString();
    QString error = path.isEmpty() ? libraryCopy_->errorString() : QString();
    if (error.isEmpty()) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) error = file.errorString();
        else error = document_.WriteWholeDownload(file, data_.studyCount() >= 2).message();
    }
    if (!error.isEmpty()) {
        ShowMessage({QStringLiteral("Could not add the studies to the library:\n%1.").arg(error),
                     QStringLiteral("Add to Library"), MessageIcon::Warning});
        return;
    }
    addToLibrary({path}, false);
}

void TProcessDataForm::addToLibrary(const QStringList& files, bool afterSave) {
    const QString url = library_.url ? library_.url() : QString();
    if (url.isEmpty()) {
        ShowMessage({QStringLiteral("No count library is set up: choose one in Preferences."),
                     QStringLiteral("Add to Library"), MessageIcon::Warning});
        return;
    }
    if (!libraryWorker_) {
        libraryWorker_ = std::make_unique<LibraryWorker>();
        connect(libraryWorker_.get(), &LibraryWorker::added, this,
                [this](quint64, bool ok, const QString& error, const AddSummary& summary) {
                    libraryAdded(ok, error, summary, lastAddAfterSave_);
                });
    }
    libraryAddRunning_ = true;
    lastAddAfterSave_ = afterSave;
    ButtonAddToLibrary->setEnabled(false);
    // After a save the saved files stay named in the status line.
    libraryStatusPrefix_ = afterSave ? StaticTextStatus->text() + QStringLiteral("  ") : QString();
    StaticTextStatus->setText(libraryStatusPrefix_ + QStringLiteral("Adding to the library..."));
    libraryWorker_->SetUrl(url);
    libraryWorker_->Add(files, 1);
}

void TProcessDataForm::libraryAdded(bool ok, const QString& error, const AddSummary& summary, bool afterSave) {
    libraryAddRunning_ = false;
    setActionButtons(ButtonSave->isEnabled());
    QString problem = ok ? QString() : error;
    if (ok && summary.failed > 0)
        for (const FileAddReport& file : summary.files)
            if (!file.ok) problem = file.error;
    if (!problem.isEmpty()) {
        StaticTextStatus->setText(libraryStatusPrefix_ + QStringLiteral("Not added to the library."));
        ShowMessage({afterSave ? QStringLiteral("The data was saved, but could not be added to the library:\n%1").arg(problem)
                               : QStringLiteral("Could not add the studies to the library:\n%1").arg(problem),
                     QStringLiteral("Add to Library"), MessageIcon::Warning});
        return;
    }
    const QString text = AddSummaryText(summary);
    StaticTextStatus->setText(libraryStatusPrefix_ + QStringLiteral("Library: ") + text);
    if (!afterSave) StaticTextStatus->setToolTip(StaticTextStatus->text());
}

bool TProcessDataForm::LibraryIdle() const { return !libraryAddRunning_; }

bool TProcessDataForm::saveSeveralStudies() {
    saveForm_->Prepare(data_.studies, unit_, settings_);
    saveForm_->SetFolderChooser(dialogs_.chooseFolder);
    saveForm_->SetMessageFunction(message_);
    if (saveForm_->exec() != QDialog::Accepted) return false;

    SaveRequest request = saveForm_->Request();
    request.confirmOverwrite = [this](const StudyMessage& question, const QString&) {
        return ShowMessage(question) == QMessageBox::Yes;
    };
    std::optional<BusyCursor> hourglass;
    const SaveOutcome outcome = document_.SaveSeveralStudies(
        request,
        [this](const StudyMessages& messages) {
            for (const StudyMessage& message : messages) ShowMessage(message);
        },
        [&hourglass](bool busy) {
            if (busy) hourglass.emplace();
            else hourglass.reset();
        });
    if (!outcome.writtenFiles.isEmpty()) showSavedFiles(outcome.writtenFiles);
    if (outcome.studiesSaved == 0) return false;
    setWindowTitle(QStringLiteral("Unit Data"));
    ButtonEditHeader->setEnabled(true);
    return true;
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

// ---------------------------------------------------------------------------------------------
// The hidden key sequence: the window sees every typed character first.

void TProcessDataForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    qApp->installEventFilter(this);
    if (!event->spontaneous()) {
        // Centred on the main window (or the screen without one).
        const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
        const QRect area = anchor && anchor->isVisible() ? anchor->frameGeometry() : screen()->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

void TProcessDataForm::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

void TProcessDataForm::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (debugForm_ && debugForm_->isVisible()) placeDebugWindow();
}

bool TProcessDataForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isVisible()) return QDialog::eventFilter(watched, event);
    // A key event travels up to the parents when a widget ignores it: count it once, where it is
    // first delivered (the focus widget, or this window when nothing has the focus).
    QWidget* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != this) return QDialog::eventFilter(watched, event);
    QWidget* focus = QApplication::focusWidget();
    QWidget* firstReceiver = focus && focus->window() == this ? focus : this;
    if (target != firstReceiver) return QDialog::eventFilter(watched, event);

    const QString text = static_cast<QKeyEvent*>(event)->text();
    for (const QChar c : text) {
        if (!c.isPrint()) continue;
        if (c == QLatin1Char(kDebugSequence[debugKeyPosition_])) {
            if (++debugKeyPosition_ == kDebugSequenceLength) {
                debugKeyPosition_ = 0;
                callUpDebugWindow();
            }
        } else {
            // A wrong character starts over; it is not tested again as a first character.
            debugKeyPosition_ = 0;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace corvanta
