// The data summary window's download: the communication thread's reports, then the timer that
// waits for the raw image and decodes it.

#include "process_data_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "debug_form.h"
#include "download.h"
#include "file_naming.h"
#include "library_form.h"
#include "library_worker.h"
#include "process_data_form_texts.h"
#include "report_flow.h"
#include "result_code.h"
#include "save_form.h"
#include "study_file.h"
#include "widget_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace corvanta {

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

}  // namespace corvanta
