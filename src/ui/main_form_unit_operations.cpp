// The main window's unit operations: each asks the thread, goes on when the thread has done it,
// and ends with a re-scan so that the unit's new state is read afresh.

#include "main_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "debug_form.h"
#include "decoder.h"
#include "download.h"
#include "download_flow.h"
#include "library_form.h"
#include "override_form.h"
#include "preferences.h"
#include "preferences_form.h"
#include "process_data_form.h"
#include "serial_link.h"
#include "study_file.h"
#include "unit_commands.h"
#include "unit_operations.h"
#include "unit_settings_form.h"
#include "unit_timeout_form.h"
#include "widget_helpers.h"

namespace corvanta {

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
    if (unitGoneBeforeRequest()) return;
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

bool TMainForm::unitGoneBeforeRequest() {
    if (session_->ThreadRunning()) return false;
    showOperationOutcome({UnitOperationResult::kUnitGone, 0, {}});
    rescan([this] { endOperation(); });
    return true;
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
    if (unitGoneBeforeRequest()) return;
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
    if (unitGoneBeforeRequest()) return;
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
    // This download's headers from the preferences, with the default layout as it is stored now,
    // for the unit's button count: a layout saved as the default in any editor since the last
    // download takes effect. An unreadable file keeps the table.
    const DownloadPreferences preferences = DownloadPreferencesFrom(settings_, *defaultTable_);
    *defaultTable_ = *preferences.layout;
    if (!BeginDownload(document_, shownUnit_.info, preferences, CurrentDateTime()))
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

}  // namespace corvanta
