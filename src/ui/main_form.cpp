#include "main_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "debug_form.h"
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
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace corvanta {

namespace {

constexpr int kTimerIntervalMs = 250;

QMessageBox::StandardButton askWithMessageBox(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::Icon icon) {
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
    processDataForm_->SetLibraryLink(
        {[this] { return libraryUrl(); }, [this] { return AddSavedStudiesToLibrary(options_.location); }});
    overrideForm_ = new TOverrideForm(this);
    preferencesForm_ = new TPreferencesForm(this);
    preferencesForm_->SetEditLayoutsFunction([this](QWidget* dialog, const DataTypeNames& dataTypeNames) {
        // The dialog lists the layouts afresh after the editor, whatever it did; a layout that
        // could not be saved was told over the editor, which stayed open for it.
        static_cast<void>(EditButtonLayouts(dialog, settings_.ButtonsDir, settings_.DefaultButtonTable, *defaultTable_,
                                            dataTypeNames));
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

    const StartupLoad load =
        LoadAllSettings(*store_, options_.programVersion, settings_, reportOptions_, exportOptions_, *defaultTable_);
    // After an update: what changed since the version that ran before.
    if (load.showWhatsNew) ShowChangesSince(this, settings_.ProgramDir, load.previousVersion);
    dataSelectionForm_->LoadOptions(reportOptions_, exportOptions_);
    session_->Link().wakeByCharacters = settings_.BelkinAdapter;

    // A file named on the command line opens at once, and the unit is looked for once its window
    // is closed: trying ports on which no unit answers takes seconds, and the file is what the
    // user asked for.
    if (!fileToOpen_.isEmpty()) ButtonOpenFileClick();
    Disconnect([this] { ScanForUnit(nullptr); });
}

void TMainForm::ButtonPreferencesClick() {
    if (operationRunning_) return;
    beginOperation();
    preferencesForm_->Prepare(settings_, options_.location.programFile);
    preferencesForm_->SetPeakPeriods(dataSelectionForm_->CurrentReportOptions().PeakPeriods);
    preferencesForm_->SetLibrary(libraryUrl(), AddSavedStudiesToLibrary(options_.location));
    const bool saved = preferencesForm_->exec() == QDialog::Accepted;
    // The data summary window, the save and export dialogs read these settings: they follow at once.
    // The dialog closes only on fields CheckPreferences accepts, so that taking them cannot fail here.
    if (saved && TakePreferences(preferencesForm_->Fields(), settings_).ok()) SavePreferences(*store_, settings_);
    if (saved) {
        // The peak periods live with the report options, stored at once for the command line too.
        dataSelectionForm_->SetPeakPeriods(preferencesForm_->PeakPeriods());
        reportOptions_ = dataSelectionForm_->CurrentReportOptions();
        exportOptions_ = dataSelectionForm_->CurrentExportOptions();
        store_->SaveReportAndExportOptions(reportOptions_, exportOptions_);
        // An address left as the default one is not stored: the default follows the data folder.
        const QString url = preferencesForm_->LibraryUrlText();
        const QString defaultUrl =
            DefaultLibraryUrl(settings_.DataDir.isEmpty() ? settings_.DefaultDataDir : settings_.DataDir);
        if (url != libraryUrl() || url.isEmpty())
            StoreLibraryUrl(options_.location, url == defaultUrl ? QString() : url);
        StoreAddSavedStudiesToLibrary(options_.location, preferencesForm_->AddSavedStudiesToLibrary());
        if (libraryForm_) {
            libraryForm_->SetLibrary(libraryUrl(), settings_.DataDir);
            if (libraryForm_->isVisible()) libraryForm_->Refresh();
        }
    }
    // Whichever way the dialog closed: layouts may have been edited. An unreadable file keeps the
    // table (the preferences name the default layout that cannot be read).
    static_cast<void>(ReloadDefaultTable(settings_, *defaultTable_));
    endOperation();
    if (saved && preferencesForm_->UpdateRequested()) startUpdateNow();
}

void TMainForm::startUpdateNow() {
    const StatusOr<updater::UpdateCheck> checked = StartUpdateNow(options_.location, options_.programVersion);
    if (!checked.ok()) {
        message_(this, UpdateFailureMessage(checked.status()));
        return;
    }
    // The updater takes over: the program ends once back in its event loop.
    if (*checked == updater::UpdateCheck::kUpdaterStarted) QTimer::singleShot(0, this, &QWidget::close);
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

}  // namespace corvanta
