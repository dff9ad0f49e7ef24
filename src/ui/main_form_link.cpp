// The main window's link to the unit: scanning the ports, connecting and disconnecting, and the
// timer that asks the communication thread's questions.

#include "main_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "download.h"
#include "library_form.h"
#include "preferences.h"
#include "preferences_form.h"
#include "process_data_form.h"
#include "serial_link.h"

#include <QApplication>
#include <QTimer>

namespace corvanta {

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
// The questions

QMessageBox::StandardButton TMainForm::ask(const QString& title, const QString& text, QMessageBox::Icon icon) {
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
        const auto answer =
            ask(QStringLiteral("Reset Unit?"),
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
        const auto answer =
            ask(QStringLiteral("Upgrade Unit?"),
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

}  // namespace corvanta
