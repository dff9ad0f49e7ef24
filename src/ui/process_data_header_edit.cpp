// The data summary window's header editing: "Edit Header", and the header question after a
// download's first decoding. Every confirmed edit closes the window so that it is shown again and
// the unchanged raw image is decoded with the new headers.

#include "debug_form.h"
#include "header_list_form.h"
#include "process_data_form.h"
#include "quadrelite_graphic_form.h"
#include "study_header_editor.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace corvanta {

TQuadreliteGraphicForm* TProcessDataForm::HeaderEditor() {
    if (!headerEditor_) {
        if (!defaultTable_) {
            builtInTable_ = BuiltInButtonTable();
            defaultTable_ = &builtInTable_;
        }
        headerEditor_ = new TQuadreliteGraphicForm(*defaultTable_, this);
    }
    return headerEditor_;
}

TMultiHeaderForm* TProcessDataForm::HeaderList() {
    if (!headerList_) {
        headerList_ = new TMultiHeaderForm(
            document_, settings_, *HeaderEditor(), [this] { return debugForm_->Override().active; },
            [this](const StudyMessage& message) { ShowMessage(message); }, this);
    }
    return headerList_;
}

bool TProcessDataForm::editHeaders(const QString& confirmText) {
    if (data_.studyCount() < 2) {
        HeaderEditor()->SetConfirmText(confirmText);
        if (!EditStudyHeader(*HeaderEditor(), unit_.mainHeader, true, settings_)) return false;
        RetimeVideoStudies(data_.studies, data_.events);
        if (data_.studyCount() == 1) {
            // The study shows its new location and comments at once.
            StudyHeader& header = data_.studies.front().header;
            SetHeaderLocation(header, HeaderLocation(unit_.mainHeader));
            SetHeaderComments(header, HeaderComments(unit_.mainHeader));
            StaticTextLocation->setText(HeaderLocation(header));
            StaticTextLocation->setToolTip(HeaderLocation(header));
            StaticTextComments->setText(HeaderComments(header));
            StaticTextComments->setToolTip(HeaderComments(header));
        }
        return true;
    }
    TMultiHeaderForm* list = HeaderList();
    list->SetConfirmText(confirmText);
    list->ClearHeadersEdited();
    list->Fill();
    const bool confirmed = list->exec() == QDialog::Accepted;
    // A merge rewrote the image and decoded it again: show what is there now.
    if (!confirmed && data_.displayed >= 0) showStudy();
    return confirmed;
}

void TProcessDataForm::ButtonEditHeaderClick() {
    const bool several = data_.studyCount() >= 2;
    if (!editHeaders(QStringLiteral("OK"))) return;
    headersEdited_ = true;
    unit_.showAgain = true;
    saved_ = false;
    if (unit_.fromFile) {
        setWindowTitle(several || unit_.fileName.isEmpty()
                           ? QStringLiteral("Unit Data *modified*")
                           : QStringLiteral("Unit Data (") + QFileInfo(unit_.fileName).fileName() +
                                 QStringLiteral(") *modified*"));
    }
    debugForm_->hide();
    QDialog::accept();
}

bool TProcessDataForm::askHeadersAfterDownload() {
    if (unit_.fromFile || data_.studyCount() == 0) return false;
    const QString confirm = data_.studyCount() == 1 ? QStringLiteral("&Save") : QStringLiteral("Continue >>");
    if (!editHeaders(confirm)) {
        // Leaving the question keeps the download as it came, with the headers of the default
        // layout: it is shown and, being in no file yet, offered for saving before anything goes.
        unit_.showAgain = false;
        saved_ = false;
        closeAfterHeadersLeft_ = true;
        // Kept (Cancel at "Save data?"), the studies can still be given their headers.
        ButtonEditHeader->setEnabled(true);
        return false;
    }
    headersEdited_ = true;
    unit_.showAgain = true;
    saved_ = false;
    QDialog::accept();
    return true;
}

}  // namespace corvanta
