#include "main_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "debug_form.h"
#include "decoder.h"
#include "download.h"
#include "help_form.h"
#include "layout_editor_launch.h"
#include "library_form.h"
#include "library_settings.h"
#include "library_url.h"
#include "override_form.h"
#include "preferences.h"
#include "preferences_form.h"
#include "process_data_form.h"
#include "serial_link.h"
#include "startup_load.h"
#include "study_file.h"
#include "unit_commands.h"
#include "unit_operations.h"
#include "unit_settings_form.h"
#include "unit_timeout_form.h"
#include "update_checks.h"
#include "upgrade_status_form.h"
#include "widget_helpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace corvanta {

namespace {

constexpr int kTimerIntervalMs = 250;

QMessageBox::StandardButton askWithMessageBox(QWidget* parent, const QString& title,
                                              const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

TMainForm::TMainForm(Options options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      store_(std::make_unique<SettingsStore>(options_.location)),
      defaultTable_(std::make_unique<ButtonTable>()),
      fileToOpen_(options_.fileToOpen),
      ask_(askWithMessageBox),
      message_(ShowStudyMessageBox) {
    setObjectName(QStringLiteral("MainForm"));
    buildWindow();
    setWindowTitle(captionText());
    // Ctrl+O opens a data file as its button does; F1 shows the version and the keys.
    auto* openKey = new QShortcut(QKeySequence::Open, this);
    connect(openKey, &QShortcut::activated, this, [this] {
        if (ButtonOpenFile->isVisible() && ButtonOpenFile->isEnabled()) ButtonOpenFileClick();
    });
    AddHelpKey(this);

    unitSettingsForm_ = new TUnitSettingsForm(this);
    unitTimeoutForm_ = new TUnitTimeoutForm(this);
    upgradeForm_ = new TUpgradeStatusForm(this);

    UnitSession::Hooks hooks;
    hooks.showPort = [this](const QString& text) { portPanel_->setText(text); };
    hooks.showStatus = [this](const QString& text) { statusPanel_->setText(text); };
    hooks.rememberPort = [this](const QString& name) { rememberPort(name); };
    hooks.threadStarting = [this] { startTimeOverride_ = StartTimeOverride{}; };
    hooks.linkClosed = [this] { upgradeForm_->RunEnded(); };
    session_ = std::make_unique<UnitSession>(*this, options_.clock ? *options_.clock : DeviceClock::system(),
                                             std::move(hooks));
    session_->SetExtraPorts(options_.extraPorts);

    processDataForm_ = new TProcessDataForm(document_, settings_, this);
    processDataForm_->SetCommThreadSource([this] { return session_->Thread(); });
    dataSelectionForm_ = new TDataSelectionForm(this);
    processDataForm_->SetDataSelectionForm(dataSelectionForm_);
    processDataForm_->SetDefaultButtonTable(defaultTable_.get());
    processDataForm_->SetLibraryLink({[this] { return libraryUrl(); },
                                      [this] { return AddSavedStudiesToLibrary(options_.location); }});
    overrideForm_ = new TOverrideForm(this);
    preferencesForm_ = new TPreferencesForm(this);
    preferencesForm_->SetEditLayoutsFunction([this](QWidget* dialog, const DataTypeNames& dataTypeNames) {
        // The dialog lists the layouts afresh after the editor, whatever it did.
        (void)EditButtonLayouts(dialog, settings_.ButtonsDir, settings_.DefaultButtonTable, *defaultTable_,
                                dataTypeNames);
    });
    SetDataPointerOverride(&processDataForm_->DebugForm()->Override());

    // Drops are accepted unless a file was named on the command line.
    setAcceptDrops(fileToOpen_.isEmpty());

    TimerTryConnect = new QTimer(this);
    TimerTryConnect->setObjectName(QStringLiteral("TimerTryConnect"));
    TimerTryConnect->setInterval(kTimerIntervalMs);
    connect(TimerTryConnect, &QTimer::timeout, this, &TMainForm::TimerTryConnectTimer);
    TimerTryConnect->start();
    AssignMnemonics(this);
}

TMainForm::~TMainForm() {
    TimerTryConnect->stop();
    // Stops a scan or a thread that still runs, waiting for the rest of its port or cycle.
    session_.reset();
    // A scan stopped so has not reported back.
    for (; scanCursors_ > 0; --scanCursors_) QApplication::restoreOverrideCursor();
}

QString TMainForm::captionText() const {
    return QStringLiteral("Corvanta v") + options_.programVersion + QStringLiteral("  -  by Stelvora");
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!formShown_) {
        formShown_ = true;
        // After the window has painted, so that the user sees it while the first scan runs.
        QTimer::singleShot(0, this, &TMainForm::FormShow);
    }
}

void TMainForm::FormShow() {
    if (settingsLoaded_) return;
    settingsLoaded_ = true;
    setWindowTitle(captionText());
    portList_ = enumeratePorts();

    const StartupLoad load = LoadAllSettings(*store_, options_.programVersion, settings_, reportOptions_,
                                             exportOptions_, *defaultTable_);
    // After an update: what changed since the version that ran before.
    if (load.showWhatsNew) ShowChangesSince(this, settings_.ProgramDir, load.previousVersion);
    dataSelectionForm_->LoadOptions(reportOptions_, exportOptions_);
    session_->Link().wakeByCharacters = settings_.BelkinAdapter;

    Disconnect([this] {
        ScanForUnit([this](const Status&) {
            if (!fileToOpen_.isEmpty()) ButtonOpenFileClick();
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Port discovery and the link

void TMainForm::ScanForUnit(std::function<void(const Status&)> done) {
    // Opening and probing a port without a unit takes seconds: show the hourglass meanwhile. The
    // ports are tried off this thread, so the window keeps painting and answering.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString remembered =
        settings_.portPreferred ? RememberedPort(settings_.PortName, settings_.ComPort) : QString();
    ++scanCursors_;
    session_->ScanForUnit(portList_, remembered, [this, done = std::move(done)](const Status& result) {
        --scanCursors_;
        QApplication::restoreOverrideCursor();
        if (done) done(result);
    });
}

QStringList TMainForm::enumeratePorts() const {
    return options_.enumeratePorts ? options_.enumeratePorts() : EnumeratePorts();
}

void TMainForm::rememberPort(const QString& portName) {
    store_->SavePort(portName);
    settings_.PortName = portName;
    if (const int number = ComPortNumber(portName); number > 0) settings_.ComPort = number;
    settings_.portPreferred = true;
}

void TMainForm::Disconnect(std::function<void()> then) { session_->Disconnect(std::move(then)); }

void TMainForm::ButtonConnectClick() {
    if (operationRunning_) return;
    beginOperation();
    Disconnect([this] {
        portList_ = settings_.AlternatePortScanning ? AlternatePortList() : enumeratePorts();
        ScanForUnit([this](const Status&) { endOperation(); });
    });
}

void TMainForm::rescan(std::function<void()> then) {
    Disconnect([this, then = std::move(then)] {
        ScanForUnit([then](const Status&) {
            if (then) then();
        });
    });
}

void TMainForm::beginOperation() {
    operationRunning_ = true;
    setAcceptDrops(false);
}

void TMainForm::endOperation() {
    operationRunning_ = false;
    setAcceptDrops(true);
}

// ---------------------------------------------------------------------------------------------
// Reports of the communication thread

void TMainForm::PostStatus(const QString& text) {
    statusPanel_->setText(text);
    // While a unit that answered is being read, the panel says so too instead of "No unit
    // connected": the window shows one state.
    StaticTextNotConnected->setText(text == QLatin1String(kReadingInfoText) ? kReadingUnitHeadline
                                                                            : kNotConnectedHeadline);
}

void TMainForm::RefreshUnitPanel(const UnitSnapshot& unit) {
    shownUnit_ = unit;
    if (unit.connected)
        ShowUnitPanel(unit.info, unit.timeoutMinutes, unit.health);
    else
        ShowNotConnectedPanel();
}

void TMainForm::ShowUnitPanel(const UnitInfo& info, int timeoutMinutes, const UnitHealth& health) {
    if (windowTitle() != captionText()) setWindowTitle(captionText());
    const int measure = settings_.Measure;

    StaticTextPCDate->setText(PcDateText(info.infoReadTime, measure));
    StaticTextPCTime->setText(PcTimeText(info.infoReadTime));
    StaticTextModel->setText(ModelText(info));
    StaticTextFirmwareVersion->setText(FirmwareText(info));
    StaticTextSerialNumber->setText(SerialNumberText(info));
    StaticTextUnitID->setText(UnitIdText(info));
    StaticTextUnitTime->setText(UnitTimeText(info));
    StaticTextUnitDate->setText(UnitDateText(info, measure));

    long long used = RecordedBytes(info);
    if (dataPointerOverride_ && dataPointerOverride_->active)
        used = static_cast<long long>(dataPointerOverride_->pages) * PageSize(info.memorySizeCode) +
               dataPointerOverride_->remainder;
    const int percent = MemoryUsagePercent(used, info.memorySizeCode);
    StaticTextMemoryUsage->setText(MemoryPercentText(percent));
    ProgressBarMemory->setValue(MemoryBarValue(percent));

    StaticTextTimeout->setText(TimeoutText(timeoutMinutes));
    prompts_.UnitShown(info);
    StaticTextFirmwareVersion->setToolTip(HealthText(info, health));

    panels_->setCurrentWidget(PanelUnitInfo);
}

void TMainForm::ShowNotConnectedPanel() {
    if (windowTitle() != captionText()) setWindowTitle(captionText());
    session_->UnitLost();
    prompts_.NotConnectedShown();
    panels_->setCurrentWidget(PanelNotConnected);
    ButtonConnect->setFocus();
}

void TMainForm::ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) {
    upgradeForm_->ShowUpgradeStart(caption, blocksTotal, bytesTotal);
}
void TMainForm::ShowUpgradeStatus(const QString& text) { upgradeForm_->ShowUpgradeStatus(text); }
void TMainForm::ShowUpgradeProgress(int blocksWritten, int bytesWritten) {
    upgradeForm_->ShowUpgradeProgress(blocksWritten, bytesWritten);
}
void TMainForm::ShowUpgradeFailed() { upgradeForm_->ShowUpgradeFailed(); }
void TMainForm::ShowUpgradeDone() { upgradeForm_->ShowUpgradeDone(); }

void TMainForm::ShowDownloadStatus(const QString& text) { processDataForm_->ShowDownloadStatus(text); }
void TMainForm::ShowDownloadTitle(const QString& text) { processDataForm_->ShowDownloadTitle(text); }
void TMainForm::ShowDownloadBlocks(const QString& text) { processDataForm_->ShowDownloadBlocks(text); }
void TMainForm::SetDownloadProgressMaximum(int maximum) { processDataForm_->SetDownloadProgressMaximum(maximum); }
void TMainForm::StepDownloadProgress() { processDataForm_->StepDownloadProgress(); }

// ---------------------------------------------------------------------------------------------
// The questions

QMessageBox::StandardButton TMainForm::ask(const QString& title, const QString& text,
                                           QMessageBox::Icon icon) {
    return ask_(this, title, text, icon);
}

void TMainForm::TimerTryConnectTimer() {
    // While a unit operation runs the questions wait: the unit is about to be read afresh, and
    // answering Yes could not start a second operation anyway.
    if (operationRunning_) return;
    // The questions are modal: the timer rests while one is open.
    TimerTryConnect->stop();
    if (prompts_.resetPromptPending) {
        prompts_.resetPromptPending = false;
        const auto answer = ask(
            QStringLiteral("Reset Unit?"),
            QStringLiteral("It does not appear that this unit was reset after programming.\r\n\r\n"
                           "All units should be reset before first use.\r\n\r\n"
                           "Resetting will erase all unit data, would you like to reset the unit now?"),
            QMessageBox::Warning);
        if (answer == QMessageBox::Yes)
            resetUnit(false, true);
        else
            prompts_.resetDeclined = true;
    } else if (prompts_.upgradeOfferPending && !prompts_.upgradePromptShowing) {
        prompts_.upgradePromptShowing = true;
        const auto answer = ask(
            QStringLiteral("Upgrade Unit?"),
            QStringLiteral("There is a newer version of firmware available for your Quadrelite unit.\r\n\r\n"
                           "Note: If you perform this upgrade now you will\r\n"
                           "LOSE ALL DATA currently stored in the unit.\r\n\r\n"
                           "This upgrade can be performed now and should take about 30 seconds,\r\n"
                           "would you like to upgrade your unit now?"),
            QMessageBox::Warning);
        if (answer != QMessageBox::Yes)
            prompts_.upgradeDeclined = true;
        else if (prompts_.upgradeOfferPending && session_->ThreadRunning())
            session_->Thread()->RequestUpgrade();
        prompts_.upgradeOfferPending = false;
        prompts_.upgradePromptShowing = false;
    }
    TimerTryConnect->start();
}

// ---------------------------------------------------------------------------------------------
// Unit operations: each asks the thread, goes on when the thread has done it, and ends with a
// re-scan so that the unit's new state is read afresh.

void TMainForm::ButtonResetUnitClick() { resetUnit(true); }

void TMainForm::resetUnit(bool confirm, bool resetAgain) {
    if (operationRunning_) return;
    if (confirm) {
        const auto answer = ask(QStringLiteral("Reset Unit?"),
                                QStringLiteral("WARNING:  If you continue, you will lose all data stored "
                                               "in the unit!\r\n\r\nAre you sure you want to reset the "
                                               "unit now?"),
                                QMessageBox::NoIcon);
        if (answer != QMessageBox::Yes) return;
    }
    beginOperation();
    if (!session_->ThreadRunning()) {
        showOperationOutcome({UnitOperationResult::kUnitGone, 0, {}});
        rescan([this] { endOperation(); });
        return;
    }
    const DeviceClock& clock = options_.clock ? *options_.clock : DeviceClock::system();
    std::array<uint8_t, kClockBytes> clockBytes{};
    MakeClockBytes(clock.localNow(), clockBytes.data());
    // The thread sends the reset only when the clock setting succeeded.
    session_->Thread()->RequestSetClock(clockBytes);
    session_->Thread()->RequestReset();
    session_->AfterRequest(CommRequest::Reset, [this, resetAgain](const UnitOperationOutcome& outcome) {
        showOperationOutcome(outcome);
        rescan([this, resetAgain, done = outcome.ok()] {
            // One further reset of the freshly connected unit, after a first one that worked.
            if (!done || !resetAgain || !session_->ThreadRunning()) {
                endOperation();
                return;
            }
            session_->Thread()->RequestReset();
            session_->AfterRequest(CommRequest::Reset, [this](const UnitOperationOutcome& again) {
                showOperationOutcome(again);
                endOperation();
            });
        });
    });
}

void TMainForm::showOperationOutcome(const UnitOperationOutcome& outcome) {
    if (outcome.ok()) return;
    message_(this, {UnitOperationText(outcome), QStringLiteral("Unit operation failed"), MessageIcon::Warning});
}

void TMainForm::ButtonEditUnitIDClick() {
    if (operationRunning_) return;
    beginOperation();
    unitSettingsForm_->SetUnitId(UnitIdText(shownUnit_.info));
    if (unitSettingsForm_->exec() != QDialog::Accepted) {
        endOperation();
        return;
    }
    if (!session_->ThreadRunning()) {
        showOperationOutcome({UnitOperationResult::kUnitGone, 0, {}});
        rescan([this] { endOperation(); });
        return;
    }
    std::array<uint8_t, kUnitIdLength + 1> unitId{};
    UnitIdBytes(unitSettingsForm_->UnitId(), unitId.data());
    session_->Thread()->RequestWriteUnitId(unitId);
    session_->AfterRequest(CommRequest::WriteUnitId, [this](const UnitOperationOutcome& outcome) {
        showOperationOutcome(outcome);
        rescan([this] { endOperation(); });
    });
}

void TMainForm::ButtonChangeTimeoutClick() {
    if (operationRunning_) return;
    if (!session_->ThreadRunning() || !session_->Thread()->Connected()) return;
    beginOperation();
    unitTimeoutForm_->SetMinutes(shownUnit_.timeoutMinutes);
    if (unitTimeoutForm_->exec() != QDialog::Accepted) {
        endOperation();
        return;
    }
    if (!session_->ThreadRunning()) {
        showOperationOutcome({UnitOperationResult::kUnitGone, 0, {}});
        rescan([this] { endOperation(); });
        return;
    }
    session_->Thread()->RequestWriteTimeout(static_cast<uint8_t>(unitTimeoutForm_->Minutes()));
    session_->AfterRequest(CommRequest::WriteTimeout, [this](const UnitOperationOutcome& outcome) {
        showOperationOutcome(outcome);
        rescan([this] { endOperation(); });
    });
}

void TMainForm::ButtonDownloadDataClick() {
    if (operationRunning_) return;
    beginOperation();
    // The coming data is read from the unit: the data of an earlier download or file goes.
    processDataForm_->PrepareDownload();
    // The thread that will download, first, so that the headers are made for the unit read.
    if (session_->ThreadRunning())
        showDownload();
    else
        rescan([this] { showDownload(); });
}

void TMainForm::showDownload() {
    // This download's headers from the default layout as it is stored now, for the unit's button
    // count: a layout saved as the default in any editor since the last download takes effect.
    // An unreadable file keeps the table.
    ReloadDefaultTable(settings_, *defaultTable_);
    if (!document_.BeginDownload(shownUnit_.info, *defaultTable_, settings_.VideoInterval, CurrentDateTime()))
        processDataForm_->ShowMessage(SetsAllocationMessage());
    // A start time that is no date is replaced by the one the user enters.
    if (StartTimeIsCorrupt(shownUnit_.info)) {
        overrideForm_->exec();
        startTimeOverride_ = overrideForm_->Override();
    }
    document_.Unit().startTimeOverride = startTimeOverride_;
    // The data summary window requests the download when it is shown.
    processDataForm_->ShowModalLoop();
    // The thread ends after a download: read the unit afresh.
    rescan([this] { endOperation(); });
}

void TMainForm::ButtonPreferencesClick() {
    if (operationRunning_) return;
    beginOperation();
    preferencesForm_->Prepare(settings_, options_.location.programFile);
    preferencesForm_->SetPeakPeriods(dataSelectionForm_->CurrentReportOptions().PeakPeriods);
    preferencesForm_->SetLibrary(libraryUrl(), AddSavedStudiesToLibrary(options_.location));
    const bool saved = preferencesForm_->exec() == QDialog::Accepted;
    // The data summary window, the save and export dialogs read these settings: they follow at once.
    if (saved && TakePreferences(preferencesForm_->Fields(), settings_)) SavePreferences(*store_, settings_);
    if (saved) {
        // The peak periods live with the report options, stored at once for the command line too.
        dataSelectionForm_->SetPeakPeriods(preferencesForm_->PeakPeriods());
        reportOptions_ = dataSelectionForm_->CurrentReportOptions();
        exportOptions_ = dataSelectionForm_->CurrentExportOptions();
        store_->SaveReportAndExportOptions(reportOptions_, exportOptions_);
        // An address left as the default one is not stored: the default follows the data folder.
        const QString url = preferencesForm_->LibraryUrlText();
        const QString defaultUrl = DefaultLibraryUrl(settings_.DataDir.isEmpty() ? settings_.DefaultDataDir : settings_.DataDir);
        if (url != libraryUrl() || url.isEmpty()) StoreLibraryUrl(options_.location, url == defaultUrl ? QString() : url);
        StoreAddSavedStudiesToLibrary(options_.location, preferencesForm_->AddSavedStudiesToLibrary());
        if (libraryForm_) {
            libraryForm_->SetLibrary(libraryUrl(), settings_.DataDir);
            if (libraryForm_->isVisible()) libraryForm_->Refresh();
        }
    }
    // Whichever way the dialog closed: layouts may have been edited. An unreadable file keeps the table.
    ReloadDefaultTable(settings_, *defaultTable_);
    endOperation();
    // The updater takes over: the program ends once back in its event loop.
    if (saved && preferencesForm_->UpdateRequested() && StartUpdateNow(options_.location, options_.programVersion))
        QTimer::singleShot(0, this, &QWidget::close);
}

void TMainForm::ButtonOpenFileClick() {
    if (operationRunning_) return;
    // A file named on the command line or dropped skips the open dialog.
    QString path = fileToOpen_;
    fileToOpen_.clear();
    document_.Unit().showAgain = false;
    if (path.isEmpty()) path = processDataForm_->ChooseFileToOpen(settings_.DataDir);
    if (path.isEmpty()) return;
    // A file that cannot be opened is named, with the reason, over this window.
    if (const QString problem = UnreadableFileReason(path); !problem.isEmpty()) {
        message_(this, {QStringLiteral("Could not open %1:\n%2.").arg(QDir::toNativeSeparators(path), problem),
                        QStringLiteral("Cannot open file"), MessageIcon::Warning});
        return;
    }
    beginOperation();
    Disconnect([this, path] {
        openFile(path);
        endOperation();
    });
}

void TMainForm::openFile(const QString& path) {
    StudyFileContext context;
    context.videoIntervalSetting = settings_.VideoInterval;
    context.now = CurrentDateTime();
    context.confirmNewerVersion = [this](const StudyMessage& question) {
        return processDataForm_->ShowMessage(question) == QMessageBox::Yes;
    };
    ReadResult read;
    {
        BusyCursor hourglass;
        read = document_.ReadFile(path, context);
    }
    for (const StudyMessage& message : read.messages) processDataForm_->ShowMessage(message);
    if (!read.status.ok()) return;
    processDataForm_->SetFileImage(std::move(read.rawImage));
    processDataForm_->ShowModalLoop();
}

QString TMainForm::libraryUrl() const { return ConfiguredLibraryUrl(options_.location); }

void TMainForm::ButtonLibraryClick() {
    if (!libraryForm_) {
        libraryForm_ = new TLibraryForm(this);
        libraryForm_->SetMessageFunction([this](QWidget* over, const StudyMessage& m) { return message_(over, m); });
        libraryForm_->SetOpenStudyFunction([this](const QString& path, int number) { openLibraryStudy(path, number); });
    }
    libraryForm_->SetLibrary(libraryUrl(), settings_.DataDir);
    libraryForm_->SetDataTypeNames(settings_.DataTypeName);
    libraryForm_->show();
    libraryForm_->raise();
    libraryForm_->activateWindow();
}

void TMainForm::openLibraryStudy(const QString& path, int number) {
    if (operationRunning_) {
        QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : libraryForm_;
        message_(over, {QStringLiteral("Could not open the study now:\nclose the window of the running operation first, then open it again."),
                        QStringLiteral("Cannot open file"), MessageIcon::Information});
        return;
    }
    // The same way as a file from disk: the data summary window, from the chosen study.
    fileToOpen_ = path;
    processDataForm_->ShowStudyFirst(number);
    QTimer::singleShot(0, this, [this] {
        if (!fileToOpen_.isEmpty()) ButtonOpenFileClick();
    });
}

void TMainForm::ButtonExitClick() {
    setAcceptDrops(false);
    reportOptions_ = dataSelectionForm_->CurrentReportOptions();
    exportOptions_ = dataSelectionForm_->CurrentExportOptions();
    store_->SaveReportAndExportOptions(reportOptions_, exportOptions_);
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // However the window is closed.
    if (upgradeForm_->Programming()) {
        // Closing now would cut the unit's programming short and leave it in its loader.
        event->ignore();
        return;
    }
    TimerTryConnect->stop();
    if (session_->Thread() || session_->Scanning()) {
        // Closed again once the thread or the scan has ended (at most the rest of its cycle or
        // of the port being tried).
        event->ignore();
        Disconnect([this] { close(); });
        return;
    }
    upgradeForm_->hide();
    QMainWindow::closeEvent(event);
}

void TMainForm::BringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void TMainForm::OpenFileFromAnotherCopy(const QString& path) {
    BringToFront();
    if (operationRunning_) {
        QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
        message_(over, {QStringLiteral("Could not open %1 now:\nclose this window first, then open the file again.")
                            .arg(QDir::toNativeSeparators(path)),
                        QStringLiteral("Cannot open file"), MessageIcon::Information});
        return;
    }
    fileToOpen_ = path;
    // Opened after the request has been answered: the data summary window is modal. The first
    // showing of the window may have opened it already.
    QTimer::singleShot(0, this, [this] {
        if (!fileToOpen_.isEmpty()) ButtonOpenFileClick();
    });
}

// ---------------------------------------------------------------------------------------------
// Dropped files

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptDrops() || !event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void TMainForm::dropEvent(QDropEvent* event) {
    if (!acceptDrops() || !event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        fileToOpen_ = url.toLocalFile();
        event->acceptProposedAction();
        // Opened once the drop has ended: the data summary window is modal, and the program the
        // file came from would wait for it.
        QTimer::singleShot(0, this, &TMainForm::ButtonOpenFileClick);
        return;
    }
}

}  // namespace corvanta
