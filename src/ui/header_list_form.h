#pragma once
// TMultiHeaderForm, the header list of a download or file of several studies: locations and
// comments in a grid, the button editor for any one study, one header for all studies, and the
// merge of neighbouring studies (TMergeForm). GUI thread only.

#include "settings.h"
#include "study_document.h"
#include "study_message.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace corvanta {

class TQuadreliteGraphicForm;

// The merge dialog: one row per study, a check box in "Merge?".
class TMergeForm : public QDialog {
    Q_OBJECT
public:
    explicit TMergeForm(QWidget* parent = nullptr);
    // One unticked row per start text, numbered from 1.
    void Fill(const QStringList& startTexts);
    // The ticks, row by row.
    std::vector<bool> Ticked() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTableWidget* AdvStringGridMerge = nullptr;
    QPushButton* ButtonMergeNow = nullptr;
    QPushButton* ButtonCancel = nullptr;
};

class TMultiHeaderForm : public QDialog {
    Q_OBJECT
public:
    using ShowMessageFunction = std::function<void(const StudyMessage&)>;

    // `document` and `settings` must outlive the form; `editor` is the layout editor used for the
    // buttons; `dataPointerOverride` tells whether the debug window's data pointer override is on.
    TMultiHeaderForm(StudyDocument& document, const Settings& settings, TQuadreliteGraphicForm& editor,
                     std::function<bool()> dataPointerOverride, ShowMessageFunction showMessage,
                     QWidget* parent = nullptr);

    // "Continue >>" after a download, "OK" from "Edit Header".
    void SetConfirmText(const QString& text);
    // Fills the grid from the studies of the document.
    void Fill();
    // An edit of buttons, of all studies or a merge has changed the data.
    bool HeadersEdited() const { return headersEdited_; }
    void ClearHeadersEdited() { headersEdited_ = false; }

public slots:
    void ButtonEditButtonsClick(int row);
    void ButtonEditForAllClick();
    void ButtonMergeClick();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString startText(int study) const;
    void markEdited();

    StudyDocument& document_;
    const Settings& settings_;
    TQuadreliteGraphicForm& editor_;
    std::function<bool()> dataPointerOverride_;
    ShowMessageFunction showMessage_;
    bool headersEdited_ = false;
    TMergeForm* mergeForm_ = nullptr;

    QLabel* LabelListing = nullptr;
    QPushButton* ButtonEditForAll = nullptr;
    QTableWidget* AdvStringGridHeaders = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonMerge = nullptr;
    QPushButton* ButtonContinue = nullptr;
};

}  // namespace corvanta
