#pragma once
// TMainForm: Corvanta's main window. It shows the not-connected panel with "Scan for unit..." or
// the connected unit's panel, runs port discovery, starts and stops the communication thread,
// carries out the unit operations (reset, unit ID, timeout) through the unit session's requests,
// asks the two questions the unit's state raises (reset after programming, newer firmware), shows
// the programming window, accepts dropped study data files, and closes the link when it closes.
//
// It implements CommReports: the thread's reports run here on the GUI thread.

#include "comm_reports.h"
#include "comm_thread.h"
#include "device_clock.h"
#include "message_presenter.h"
#include "port_discovery.h"
#include "settings.h"
#include "study_data.h"
#include "study_document.h"
#include "time_stamp.h"
#include "unit_info.h"
#include "unit_panel_text.h"
#include "unit_session.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;

namespace corvanta {

// The headline of the not-connected panel, and its text while a unit that answered is being read.
inline const QString kNotConnectedHeadline = QStringLiteral("No unit connected or unit timed out.");
inline const QString kReadingUnitHeadline = QStringLiteral("A unit answered.  Reading its device info...");

class SerialLink;
struct DataPointerOverride;
class TDataSelectionForm;
class TLibraryForm;
class TOverrideForm;
class TPreferencesForm;
class TProcessDataForm;
class TUnitSettingsForm;
class TUnitTimeoutForm;
class TUpgradeStatusForm;

class TMainForm : public QMainWindow, public CommReports {
    Q_OBJECT
public:
    // What the program's entry hands the window.
    struct Options {
        QString programVersion;              // shown in the caption; may be empty
        QString fileToOpen;                  // the one file named on the command line, else empty
        QStringList extraPorts;              // --port and CORVANTA_PORTS: tried before any list
        SettingsLocation location;           // where the settings live
        const DeviceClock* clock = nullptr;  // null: the real clock
        // Lists the machine's ports at start and for "Scan for unit..."; empty: EnumeratePorts.
        std::function<QStringList()> enumeratePorts;
    };

    // The question a message box asks: title, text, icon; returns the button pressed.
    // Replaceable so that tests answer without a real box.
    using AskFunction = std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title,
                                                                  const QString& text, QMessageBox::Icon icon)>;

    explicit TMainForm(Options options, QWidget* parent = nullptr);
    ~TMainForm() override;

    void SetAskFunction(AskFunction ask) { ask_ = std::move(ask); }

    // The debug window's data pointer override (owned by that window; null when there is none).
    // While active it replaces the unit's pointer in the memory display.
    void SetDataPointerOverride(const DataPointerOverride* dataPointerOverride) {
        dataPointerOverride_ = dataPointerOverride;
    }

    // CommReports (GUI thread, called by the communication thread through Synchronize).
    void PostStatus(const QString& text) override;
    void RefreshUnitPanel(const UnitSnapshot& unit) override;
    void ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) override;
    void ShowUpgradeStatus(const QString& text) override;
    void ShowUpgradeProgress(int blocksWritten, int bytesWritten) override;
    void ShowUpgradeFailed() override;
    void ShowUpgradeDone() override;
    // The download's lines and progress go to the data summary window.
    void ShowDownloadStatus(const QString& text) override;
    void ShowDownloadTitle(const QString& text) override;
    void ShowDownloadBlocks(const QString& text) override;
    void SetDownloadProgressMaximum(int maximum) override;
    void StepDownloadProgress() override;

    // The panels drawn from given values (RefreshUnitPanel picks one by the unit's state).
    void ShowUnitPanel(const UnitInfo& info, int timeoutMinutes, const UnitHealth& health);
    void ShowNotConnectedPanel();

    // Port discovery. ScanForUnit: tries the ports without blocking the window (the hourglass
    // shows meanwhile) and hands `done` the result: 0 a unit answered and the thread runs; -1 none
    // (or the thread did not start); 1 a scan or a thread is already running. Disconnect: asks
    // the thread (or a scan) to stop and, once it has ended, frees it, closes the link and runs
    // `then`.
    void ScanForUnit(std::function<void(const Status&)> done = {});
    void Disconnect(std::function<void()> then = {});
    // A unit operation (or the disconnect and scan that follow one) is under way.
    bool OperationRunning() const { return operationRunning_; }

    // First show: caption, port list, settings, first scan, then the file named at start.
    // Runs once; showEvent schedules it.
    void FormShow();

    // Accessors for the program's entry and for tests.
    TCommThread* CommThread() const { return session_->Thread(); }
    // The unit as last shown (a copy of the thread's last report).
    const UnitInfo& CurrentUnitInfo() const { return shownUnit_.info; }
    const Settings& CurrentSettings() const { return settings_; }
    const ButtonTable& DefaultButtonTable() const { return *defaultTable_; }
    const QStringList& PortList() const { return portList_; }
    void SetPortList(const QStringList& ports) { portList_ = ports; }
    const QString& FileToOpen() const { return fileToOpen_; }
    const UnitPromptState& Prompts() const { return prompts_; }
    const StartTimeOverride& CurrentStartTimeOverride() const { return startTimeOverride_; }
    bool DropsEnabled() const { return acceptDrops(); }
    bool UnitPanelShown() const;
    TUpgradeStatusForm* UpgradeStatusForm() const { return upgradeForm_; }
    // The unit data of the current download or file, and the windows that show and save it.
    const UnitData& CurrentUnitData() const { return document_.Unit(); }
    TProcessDataForm* ProcessDataForm() const { return processDataForm_; }
    TDataSelectionForm* DataSelectionForm() const { return dataSelectionForm_; }
    TOverrideForm* OverrideForm() const { return overrideForm_; }
    // The preferences dialog; its layout editor callback is set through it.
    TPreferencesForm* PreferencesForm() const { return preferencesForm_; }
    TUnitSettingsForm* UnitSettingsForm() const { return unitSettingsForm_; }
    TUnitTimeoutForm* UnitTimeoutForm() const { return unitTimeoutForm_; }
    // The "Library" window (made on first use; null before).
    TLibraryForm* LibraryForm() const { return libraryForm_; }
    QString PortPanelText() const;
    QString StatusPanelText() const;

    // Brings the window to the front (a second copy of the program asked for it).
    void BringToFront();
    // A second copy was started with `path`: opened as a dropped file is, once the window is free
    // (a window of an operation still open is closed first by the user, who is told so).
    void OpenFileFromAnotherCopy(const QString& path);
    // How the main window's own messages are shown (a message box unless replaced).
    void SetMessageFunction(MessageFunction function) { message_ = std::move(function); }

public slots:
    void ButtonConnectClick();
    void ButtonDownloadDataClick();
    void ButtonResetUnitClick();
    void ButtonEditUnitIDClick();
    void ButtonChangeTimeoutClick();
    void ButtonPreferencesClick();
    void ButtonOpenFileClick();
    // Shows the "Library" window (not modal: the main window stays usable beside it).
    void ButtonLibraryClick();
    void ButtonExitClick();
    void TimerTryConnectTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWindow();
    QWidget* buildNotConnectedPanel();
    QWidget* buildUnitPanel();
    QWidget* buildButtonPanel();

    // The reset itself: clock and reset requested, then a re-scan. `confirm` asks first;
    // `resetAgain` asks the freshly connected unit for one further reset.
    void resetUnit(bool confirm, bool resetAgain = false);
    // A failed unit operation in words, over this window; nothing for a success.
    void showOperationOutcome(const UnitOperationOutcome& outcome);
    // When the unit went away before an operation's request could be made (while its dialog was
    // open): says so, scans the ports again, ends the operation and returns true.
    bool unitGoneBeforeRequest();
    // A unit operation begins (drops are refused meanwhile) and ends.
    void beginOperation();
    void endOperation();
    // The data summary window for a download, once the thread that downloads runs.
    void showDownload();
    // Reads a study data file and shows it in the data summary window.
    void openFile(const QString& path);
    // A study the Library window fetched: its file copy at `path`, shown from study `number`.
    void openLibraryStudy(const QString& path, int number);
    // The library's URL as configured now.
    QString libraryUrl() const;
    // Disconnect and ScanForUnit with the current list, then `then` (after every unit operation).
    void rescan(std::function<void()> then = {});
    // "Check for Updates": starts the updater and ends, or tells why it could not be started.
    void startUpdateNow();
    QString captionText() const;
    QMessageBox::StandardButton ask(const QString& title, const QString& text, QMessageBox::Icon icon);
    void rememberPort(const QString& portName);
    QStringList enumeratePorts() const;

    Options options_;
    std::unique_ptr<SettingsStore> store_;
    Settings settings_;
    ReportOptions reportOptions_;
    ExportOptions exportOptions_;
    std::unique_ptr<ButtonTable> defaultTable_;
    std::unique_ptr<UnitSession> session_;
    UnitSnapshot shownUnit_;
    QStringList portList_;
    QString fileToOpen_;
    UnitPromptState prompts_;
    StartTimeOverride startTimeOverride_;  // cleared by every new connection
    bool operationRunning_ = false;
    int scanCursors_ = 0;  // hourglasses shown by scans that have not reported back
    bool formShown_ = false;
    bool settingsLoaded_ = false;
    AskFunction ask_;
    MessageFunction message_;
    const DataPointerOverride* dataPointerOverride_ = nullptr;

    QStackedWidget* panels_ = nullptr;
    QLabel* portPanel_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    TUnitSettingsForm* unitSettingsForm_ = nullptr;
    TUnitTimeoutForm* unitTimeoutForm_ = nullptr;
    TUpgradeStatusForm* upgradeForm_ = nullptr;
    StudyDocument document_;  // the data of the current download or file
    TProcessDataForm* processDataForm_ = nullptr;
    TDataSelectionForm* dataSelectionForm_ = nullptr;
    TOverrideForm* overrideForm_ = nullptr;
    TPreferencesForm* preferencesForm_ = nullptr;
    TLibraryForm* libraryForm_ = nullptr;

    // Controls; tests find them by object name.
    QWidget* PanelNotConnected = nullptr;
    QLabel* StaticTextNotConnected = nullptr;  // the not-connected panel's headline
    QWidget* PanelUnitInfo = nullptr;
    QWidget* PanelButtons = nullptr;
    QPushButton* ButtonConnect = nullptr;
    QLabel* StaticTextModel = nullptr;
    QLabel* StaticTextFirmwareVersion = nullptr;
    QLabel* StaticTextUnitID = nullptr;
    QLabel* StaticTextSerialNumber = nullptr;
    QProgressBar* ProgressBarMemory = nullptr;
    QLabel* StaticTextMemoryUsage = nullptr;
    QLabel* StaticTextUnitTime = nullptr;
    QLabel* StaticTextUnitDate = nullptr;
    QLabel* StaticTextPCTime = nullptr;
    QLabel* StaticTextPCDate = nullptr;
    QLabel* StaticTextTimeout = nullptr;
    QPushButton* ButtonDownloadData = nullptr;
    QPushButton* ButtonResetUnit = nullptr;
    QPushButton* ButtonEditUnitID = nullptr;
    QPushButton* ButtonChangeTimeout = nullptr;
    QPushButton* ButtonPreferences = nullptr;
    QPushButton* ButtonOpenFile = nullptr;
    QPushButton* ButtonLibrary = nullptr;
    QPushButton* ButtonExit = nullptr;
    QTimer* TimerTryConnect = nullptr;
};

}  // namespace corvanta
