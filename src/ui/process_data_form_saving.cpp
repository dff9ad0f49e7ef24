// The data summary window's saving: one study or several, and adding the saved files to the
// count library.

#include "process_data_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "download.h"
#include "file_naming.h"
#include "library_form.h"
#include "library_worker.h"
#include "report_flow.h"
#include "save_form.h"
#include "study_file.h"
#include "widget_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>

#include <optional>

namespace corvanta {

// Writes the shown data to files and passes files on to the count library. saveData chooses
// between saving one study and several, and both ways report through showSavedFiles, which may
// start an add to the library. The library button takes another way: it writes a temporary copy
// and adds that. Both meet in addToLibrary, which hands the files to the worker, and the worker's
// signal leads to libraryAdded. libraryAddRunning_ is set between the two.
void TProcessDataForm::ButtonSaveClick() { saveData(); }

// Returns true only when something was saved. With no study shown, an incomplete raw image, a
// cancelled dialog or a failed write it returns false, so a caller must not take false for an
// error alone.
bool TProcessDataForm::saveData() {
    if (data_.displayed < 0 || !raw_.Complete()) return false;
    return data_.studyCount() >= 2 ? saveSeveralStudies() : saveOneStudy();
}

bool TProcessDataForm::saveOneStudy() {
    // The name is proposed from the location.
    if (!dialogs_.saveStudyFile) return false;
    const QString name =
        dialogs_.saveStudyFile(this, settings_.DataDir, CleanFileName(HeaderLocation(unit_.mainHeader)));
    // An empty name means that no file was chosen.
    if (name.isEmpty()) return false;
    // An existing file is overwritten only when the user says so.
    if (QFileInfo::exists(name) && ShowMessage(OverwriteQuestion(name)) != QMessageBox::Yes) return false;
    Status written;
    {
        // The inner block ends the busy cursor before any message box opens.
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
    // The status line has little room, so the tooltip carries the full paths, one to a line.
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
        if (!file.open(QIODevice::WriteOnly))
            error = file.errorString();
        else
            error = document_.WriteWholeDownload(file, data_.studyCount() >= 2).message();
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
                [this](quint64, const Status& status, const AddSummary& summary) {
                    // Only an add the user agreed to makes a library: a mistyped place makes nothing.
                    if (status.code() == StatusCode::kNotFound) {
                        if (ShowMessage(NewLibraryQuestion(status.message())) == QMessageBox::Yes) {
                            libraryWorker_->Add(libraryFiles_, 1, LibraryOpenMode::kCreate);
                            return;
                        }
                        libraryAdded(Status::Ok(), AddSummary{}, lastAddAfterSave_, status.message());
                        return;
                    }
                    libraryAdded(status, summary, lastAddAfterSave_);
                });
    }
    libraryAddRunning_ = true;
    lastAddAfterSave_ = afterSave;
    ButtonAddToLibrary->setEnabled(false);
    // After a save the saved files stay named in the status line.
    libraryStatusPrefix_ = afterSave ? StaticTextStatus->text() + QStringLiteral("  ") : QString();
    StaticTextStatus->setText(libraryStatusPrefix_ + QStringLiteral("Adding to the library..."));
    libraryWorker_->SetUrl(url);
    libraryFiles_ = files;
    libraryWorker_->Add(files, 1, LibraryOpenMode::kExisting);
}

void TProcessDataForm::libraryAdded(const Status& status, const AddSummary& summary, bool afterSave,
                                    const QString& declined) {
    libraryAddRunning_ = false;
    // The connection ends with the add, so that the library file alone holds what was added.
    libraryWorker_->Close();
    setActionButtons(ButtonSave->isEnabled());
    if (!declined.isEmpty()) {
        // The user chose not to make a library there: said in the status line, not asked again.
        StaticTextStatus->setText(libraryStatusPrefix_ + QStringLiteral("Not added to the library: %1.").arg(declined));
        return;
    }
    QString problem = status.message();
    if (status.ok() && summary.failed > 0)
        for (const FileAddReport& file : summary.files)
            if (!file.status.ok()) problem = file.status.message();
    if (!problem.isEmpty()) {
        StaticTextStatus->setText(libraryStatusPrefix_ + QStringLiteral("Not added to the library."));
        ShowMessage({afterSave
                         ? QStringLiteral("The data was saved, but could not be added to the library:\n%1").arg(problem)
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
            if (busy)
                hourglass.emplace();
            else
                hourglass.reset();
        });
    if (!outcome.writtenFiles.isEmpty()) showSavedFiles(outcome.writtenFiles);
    if (outcome.studiesSaved == 0) return false;
    setWindowTitle(QStringLiteral("Unit Data"));
    ButtonEditHeader->setEnabled(true);
    return true;
}

}  // namespace corvanta
