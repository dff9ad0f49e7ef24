// The main window's files: opening a file or a library study, a file sent by another copy, and
// dropped files.

#include "main_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "download.h"
#include "layout_editor_launch.h"
#include "library_form.h"
#include "library_settings.h"
#include "preferences.h"
#include "preferences_form.h"
#include "process_data_form.h"
#include "study_file.h"
#include "update_checks.h"
#include "widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace corvanta {

void TMainForm::ButtonOpenFileClick() {
    if (operationRunning_) return;
    // A file named on the command line or dropped skips the open dialog.
    QString path = fileToOpen_;
    fileToOpen_.clear();
    document_.Unit().showAgain = false;
    if (path.isEmpty()) path = processDataForm_->ChooseFileToOpen(settings_.DataDir);
    if (path.isEmpty()) return;
    // A file that cannot be opened is named, with the reason, over this window.
    if (const Status problem = UnreadableFileReason(path); !problem.ok()) {
        message_(this,
                 {QStringLiteral("Could not open %1:\n%2.").arg(QDir::toNativeSeparators(path), problem.message()),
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
        message_(
            over,
            {QStringLiteral(
                 "Could not open the study now:\nclose the window of the running operation first, then open it again."),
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
