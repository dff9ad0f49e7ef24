// The main window's side of the communication thread's reports: the status line, the unit panel,
// and the upgrade and download progress passed on to their windows.

#include "main_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "download.h"
#include "library_form.h"
#include "preferences_form.h"
#include "process_data_form.h"
#include "upgrade_status_form.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

namespace corvanta {

// Puts reports about the unit on the screen. RefreshUnitPanel keeps the snapshot and chooses the
// page, and both page methods also tell prompts_, which holds the questions that
// TimerTryConnectTimer asks. Upgrade and download reports are passed on unchanged to their own
// windows. The methods touch widgets directly, so they must run on the GUI thread, after
// buildWindow.
void TMainForm::PostStatus(const QString& text) {
    statusPanel_->setText(text);
    // While a unit that answered is being read, the panel says so too instead of "No unit
    // connected": the window shows one state.
    StaticTextNotConnected->setText(text == QLatin1String(kReadingInfoText) ? kReadingUnitHeadline
                                                                            : kNotConnectedHeadline);
}

void TMainForm::RefreshUnitPanel(const UnitSnapshot& unit) {
    // Stored before the branch, so a report of a lost unit also replaces the previous snapshot.
    shownUnit_ = unit;
    if (unit.connected)
        ShowUnitPanel(unit.info, unit.timeoutMinutes, unit.health);
    else
        ShowNotConnectedPanel();
}

void TMainForm::ShowUnitPanel(const UnitInfo& info, int timeoutMinutes, const UnitHealth& health) {
    if (windowTitle() != captionText()) setWindowTitle(captionText());
    const int measure = settings_.Measure;

    // The PC date and time are those of the moment the unit was read, not of this call, so they
    // pair with the unit's clock below.
    StaticTextPCDate->setText(PcDateText(info.infoReadTime, measure));
    StaticTextPCTime->setText(PcTimeText(info.infoReadTime));
    StaticTextModel->setText(ModelText(info));
    StaticTextFirmwareVersion->setText(FirmwareText(info));
    StaticTextSerialNumber->setText(SerialNumberText(info));
    StaticTextUnitID->setText(UnitIdText(info));
    StaticTextUnitTime->setText(UnitTimeText(info));
    StaticTextUnitDate->setText(UnitDateText(info, measure));

    long long used = RecordedBytes(info);
    // An active override replaces the recorded size. With 3 pages of 256 bytes and a remainder of
    // 10, used becomes 778. The cast comes before the multiplication, so the product is formed in
    // 64 bits.
    if (dataPointerOverride_ && dataPointerOverride_->active)
        used = static_cast<long long>(dataPointerOverride_->pages) * PageSize(info.memorySizeCode) +
               dataPointerOverride_->remainder;
    // The figure and the bar come from one percentage, so they cannot disagree about the source.
    const int percent = MemoryUsagePercent(used, info.memorySizeCode);
    StaticTextMemoryUsage->setText(MemoryPercentText(percent));
    ProgressBarMemory->setValue(MemoryBarValue(percent));

    StaticTextTimeout->setText(TimeoutText(timeoutMinutes));
    prompts_.UnitShown(info);
    StaticTextFirmwareVersion->setToolTip(HealthText(info, health));

    // The page is switched last, when its fields already hold this unit's values.
    panels_->setCurrentWidget(PanelUnitInfo);
}

void TMainForm::ShowNotConnectedPanel() {
    if (windowTitle() != captionText()) setWindowTitle(captionText());
    session_->UnitLost();
    prompts_.NotConnectedShown();
    panels_->setCurrentWidget(PanelNotConnected);
    // Focus follows the page switch, when the button's page is the current one; Space then starts
    // a scan.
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

// Downloads report to the same window that openFile uses for files from disk.
void TMainForm::ShowDownloadStatus(const QString& text) { processDataForm_->ShowDownloadStatus(text); }
void TMainForm::ShowDownloadTitle(const QString& text) { processDataForm_->ShowDownloadTitle(text); }
void TMainForm::ShowDownloadBlocks(const QString& text) { processDataForm_->ShowDownloadBlocks(text); }
void TMainForm::SetDownloadProgressMaximum(int maximum) { processDataForm_->SetDownloadProgressMaximum(maximum); }
void TMainForm::StepDownloadProgress() { processDataForm_->StepDownloadProgress(); }

}  // namespace corvanta
