#include "quadrelite_graphic_form.h"

#include "color_button.h"
#include "quadrelite_graphic_form_entries.h"
#include "study_file.h"
#include "time_stamp.h"
#include "unit_picture.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace corvanta {

namespace {

const QString kCustomEntry = QStringLiteral("*CUSTOM*");

}  // namespace

// ---------------------------------------------------------------------------------------------
// The form

TQuadreliteGraphicForm::TQuadreliteGraphicForm(const ButtonTable& defaultTable, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      defaultTable_(defaultTable),
      dataTypeNames_{QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"), QStringLiteral("Bicycles"),
                     QStringLiteral("Other")} {
    setObjectName(QStringLiteral("QuadreliteGraphicForm"));
    setModal(true);
    ResetButtonTable(edited_);
    ResetButtonTable(custom_);
    // The picture and the button places on it, once.
    picture_ = WithoutTransparentColour(DrawUnitPicture(kUnitPictureSize));
    spots_ = ComputeHotSpots(picture_.width(), picture_.height());
    askText_ = [](QWidget* owner, const QString& title, const QString& prompt,
                  const QString& offered) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, offered, &ok);
        if (!ok) return std::nullopt;
        return text;
    };
    message_ = ShowStudyMessageBox;
    buildWindow();
    SetLayoutMode();
}

TQuadreliteGraphicForm::~TQuadreliteGraphicForm() = default;

void TQuadreliteGraphicForm::SetLayoutFolder(const QString& buttonsDir, const QString& defaultLayoutName) {
    buttonsDir_ = buttonsDir;
    defaultLayoutName_ = defaultLayoutName;
}

void TQuadreliteGraphicForm::SetLayoutMode() {
    setWindowTitle(QStringLiteral("Button Layouts"));
    for (QWidget* w : {static_cast<QWidget*>(LabelLocation), static_cast<QWidget*>(EditLocation),
                       static_cast<QWidget*>(LabelComments), static_cast<QWidget*>(EditComments)})
        w->hide();
    studyMode_ = false;
    customEntry_ = false;
    buttonCount_ = kMaxButtons;
}

void TQuadreliteGraphicForm::SetStudyMode(const ButtonTable& customTable, int buttonCount, bool headerMode,
                                          const QString& location, const QString& comments,
                                          const QString& videoIntervalText, double videoStart, bool dayFirst) {
    setWindowTitle(headerMode ? QStringLiteral("Edit Header") : QStringLiteral("Edit Buttons"));
    EditLocation->setText(location);
    EditComments->setText(comments);
    for (QWidget* w : {static_cast<QWidget*>(LabelLocation), static_cast<QWidget*>(EditLocation),
                       static_cast<QWidget*>(LabelComments), static_cast<QWidget*>(EditComments)})
        w->setVisible(headerMode);
    EditVideoInterval->setText(videoIntervalText);
    DateTimePickerVideoStart->setDisplayFormat(dayFirst ? QStringLiteral("dd/MM/yyyy HH:mm")
                                                        : QStringLiteral("MM/dd/yyyy HH:mm"));
    DateTimePickerVideoStart->setDateTime(QDateTimeFromDateTime(videoStart));
    studyMode_ = true;
    custom_ = customTable;
    buttonCount_ = std::clamp(buttonCount, 1, kMaxButtons);
    customEntry_ = true;
}

void TQuadreliteGraphicForm::SetConfirmText(const QString& text) { ButtonSave->setText(text); }

QString TQuadreliteGraphicForm::ChosenLayout() const { return ComboBoxLayouts->currentText(); }
QString TQuadreliteGraphicForm::Location() const { return EditLocation->text(); }
QString TQuadreliteGraphicForm::Comments() const { return EditComments->text(); }
QString TQuadreliteGraphicForm::VideoIntervalText() const { return EditVideoInterval->text(); }
double TQuadreliteGraphicForm::VideoStart() const {
    return DateTimeFromQDateTime(DateTimePickerVideoStart->dateTime());
}
bool TQuadreliteGraphicForm::VideoPanelShown() const { return !AdvPanelVideo->isHidden(); }

void TQuadreliteGraphicForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TQuadreliteGraphicForm::accept() {
    if (saveOnConfirm_ && told(saveChosenLayout())) return;
    QDialog::accept();
}

void TQuadreliteGraphicForm::done(int result) {
    selected_ = hovered_ = selectedShifted_ = hoveredShifted_ = 0;
    resetPanels();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// Layout list and menu

QString TQuadreliteGraphicForm::layoutPath(const QString& name) const { return LayoutPath(buttonsDir_, name); }

void TQuadreliteGraphicForm::FormShow() {
    filling_ = true;
    ComboBoxButtonType->clear();
    ComboBoxButtonType->addItem(QString::fromLatin1(kButtonDisabledText), kDisabledEntry);
    for (const ButtonTypeEntry& entry : kButtonTypeList)
        ComboBoxButtonType->addItem(QString::fromLatin1(entry.text), entry.code);
    ComboBoxShiftedType->clear();
    ComboBoxShiftedType->addItem(QString::fromLatin1(kButtonDisabledText), kDisabledEntry);
    ComboBoxShiftedType->addItem(QStringLiteral("Tally"), kButtonTally);
    fillDataTypeList(ComboBoxDataType, 0);
    fillDataTypeList(ComboBoxShiftedDataType, 0);
    filling_ = false;
    refillLayouts(customEntry_ ? kCustomEntry : defaultLayoutName_);
}

void TQuadreliteGraphicForm::refillLayouts(const QString& wanted) {
    filling_ = true;
    ComboBoxLayouts->clear();
    if (customEntry_) ComboBoxLayouts->addItem(kCustomEntry);
    ComboBoxLayouts->addItems(ListLayouts(buttonsDir_));
    const int index = ComboBoxLayouts->findText(wanted);
    ComboBoxLayouts->setCurrentIndex(index >= 0 ? index : (ComboBoxLayouts->count() > 0 ? 0 : -1));
    filling_ = false;
    applyLayoutChoice();
}

void TQuadreliteGraphicForm::ComboBoxLayoutsChange() {
    if (!filling_) applyLayoutChoice();
}

void TQuadreliteGraphicForm::applyLayoutChoice() {
    const QString chosen = ComboBoxLayouts->currentText();
    auto copyDefault = [this] {
        std::copy_n(&defaultTable_.buttons[0][0], kButtonSets * kMaxButtons, &edited_.buttons[0][0]);
        std::copy(defaultTable_.approaches, defaultTable_.approaches + kApproachCount, edited_.approaches);
    };
    if (customEntry_ && chosen == kCustomEntry) {
        edited_ = custom_;
        MenuSave->setEnabled(false);
        MenuDelete->setEnabled(false);
        MenuRename->setEnabled(false);
    } else if (chosen.isEmpty()) {
        // No layout stored yet: the default table is shown, to be saved under a new name.
        copyDefault();
        MenuSave->setEnabled(false);
        MenuDelete->setEnabled(false);
        MenuRename->setEnabled(false);
    } else {
        if (!LoadButtonTable(edited_, layoutPath(chosen)).ok()) copyDefault();
        MenuSave->setEnabled(true);
        MenuRename->setEnabled(true);
        MenuDelete->setEnabled(ComboBoxLayouts->count() > 1);
    }
    selected_ = hovered_ = selectedShifted_ = hoveredShifted_ = 0;
    resetPanels();
    rebuildGrid();
    rebuildApproachGrid();
    redraw();
}

bool TQuadreliteGraphicForm::told(const Status& status) {
    if (status.ok()) return false;
    if (message_)
        message_(this, {status.message(), QStringLiteral("Button Layouts"), MessageIcon::Warning, MessageButtons::Ok});
    return true;
}

Status TQuadreliteGraphicForm::saveChosenLayout() {
    const QString chosen = ComboBoxLayouts->currentText();
    if (chosen.isEmpty() || (customEntry_ && chosen == kCustomEntry)) return Status::Ok();
    return SaveButtonTable(edited_, layoutPath(chosen));
}

void TQuadreliteGraphicForm::MenuSaveClick() {
    // A layout that cannot be saved stays in the editor as it is, to be saved elsewhere.
    static_cast<void>(told(saveChosenLayout()));
}

void TQuadreliteGraphicForm::MenuSaveAsNewClick() {
    const std::optional<QString> answer =
        askText_(this, QStringLiteral("Save as..."), QStringLiteral("Name of layout"), {});
    if (!answer) return;
    const QString name = CleanFileName(*answer);
    if (name.isEmpty()) return;
    // Not saved: the list stays as it is, so that no other layout is loaded over the edits.
    if (told(SaveButtonTable(edited_, layoutPath(name)))) return;
    // The edited table survives the refill: the new layout is the one just saved.
    refillLayouts(name);
}

void TQuadreliteGraphicForm::MenuDeleteClick() {
    const QString chosen = ComboBoxLayouts->currentText();
    if (chosen.isEmpty() || (customEntry_ && chosen == kCustomEntry)) return;
    if (told(DeleteLayout(buttonsDir_, chosen))) return;
    refillLayouts(customEntry_ ? kCustomEntry : defaultLayoutName_);
}

void TQuadreliteGraphicForm::MenuRenameClick() {
    const QString chosen = ComboBoxLayouts->currentText();
    if (chosen.isEmpty() || (customEntry_ && chosen == kCustomEntry)) return;
    const std::optional<QString> answer =
        askText_(this, QStringLiteral("Rename layout"), QStringLiteral("New name"), chosen);
    if (!answer) return;
    const QString name = CleanFileName(*answer);
    if (name.isEmpty()) return;
    // Not renamed (the name is taken): the layout under that name is not loaded over the edits.
    if (told(RenameLayout(buttonsDir_, chosen, name))) return;
    refillLayouts(name);
}

}  // namespace corvanta
