// The button layout window's two panels: the chosen button's type, approach, data type and name,
// and the same for its shifted button.

#include "quadrelite_graphic_form.h"

#include "quadrelite_graphic_form_entries.h"
#include "study_file.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>

#include <algorithm>

namespace corvanta {

void TQuadreliteGraphicForm::fillApproachList(QComboBox* list, int approach) {
    list->clear();
    list->addItem(QStringLiteral("None"), 0);
    for (int a = 0; a < kApproachCount; ++a)
        if (edited_.approaches[a].enabled) list->addItem(ApproachName(edited_.approaches[a]), a + 1);
    list->setCurrentIndex(list->findData(approach));
}

void TQuadreliteGraphicForm::fillDataTypeList(QComboBox* list, int dataType) {
    list->clear();
    std::vector<std::pair<QString, int>> names;
    names.reserve(kDataTypes.size());
    for (const DataType type : kDataTypes) names.emplace_back(DataTypeName(dataTypeNames_, type), DataTypeCode(type));
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& [name, number] : names) list->addItem(name, number);
    list->setCurrentIndex(list->findData(dataType));
}

void TQuadreliteGraphicForm::fillButtonPanel() {
    if (selected_ == 0) {
        PanelButton->setCurrentIndex(kPanelHint);
        return;
    }
    filling_ = true;
    const ButtonRecord& record = edited_.buttons[0][selected_ - 1];
    PanelButton->setCurrentIndex(kPanelControls);
    fillApproachList(ComboBoxApproach, record.approach);
    fillDataTypeList(ComboBoxDataType, record.dataType);
    EditButtonName->setText(DisplayedName(record));
    if (!record.enabled) {
        ComboBoxButtonType->setCurrentIndex(ComboBoxButtonType->findData(kDisabledEntry));
        for (QWidget* w : {static_cast<QWidget*>(ComboBoxApproach), static_cast<QWidget*>(ComboBoxDataType),
                           static_cast<QWidget*>(EditButtonName)})
            w->setEnabled(false);
    } else {
        const int code = record.type == kButtonShiftedTally ? int{kButtonTally} : int{record.type};
        const int index = ComboBoxButtonType->findData(code);
        ComboBoxButtonType->setCurrentIndex(index >= 0 ? index : ComboBoxButtonType->findData(kButtonTally));
        const bool tally = !HasFixedName(record.type) && !IsShiftType(record.type);
        ComboBoxApproach->setEnabled(tally);
        ComboBoxDataType->setEnabled(tally);
        EditButtonName->setEnabled(!HasFixedName(record.type));
    }
    filling_ = false;
    updateVideoPanel();
}

void TQuadreliteGraphicForm::fillShiftedPanel() {
    if (selected_ == 0 || selectedShifted_ == 0) {
        PanelButtonShifted->setCurrentIndex(kPanelHint);
        return;
    }
    if (selectedShifted_ == selected_) {
        PanelButtonShifted->setCurrentIndex(kPanelNotice);
        return;
    }
    filling_ = true;
    const ButtonRecord& record = edited_.buttons[selected_][selectedShifted_ - 1];
    PanelButtonShifted->setCurrentIndex(kPanelControls);
    fillApproachList(ComboBoxShiftedApproach, record.approach);
    fillDataTypeList(ComboBoxShiftedDataType, record.dataType);
    EditShiftedName->setText(ButtonName(record));
    ComboBoxShiftedType->setCurrentIndex(ComboBoxShiftedType->findData(record.enabled ? kButtonTally : kDisabledEntry));
    ComboBoxShiftedApproach->setEnabled(record.enabled);
    ComboBoxShiftedDataType->setEnabled(record.enabled);
    filling_ = false;
}

void TQuadreliteGraphicForm::resetPanels() {
    PanelButton->setCurrentIndex(kPanelHint);
    PanelButtonShifted->setCurrentIndex(kPanelHint);
    setShiftedPictureVisible(false);
    updateVideoPanel();
}

void TQuadreliteGraphicForm::updateVideoPanel() {
    bool video = false;
    for (int b = 0; b < buttonCount_; ++b) video = video || edited_.buttons[0][b].type == kButtonVideoInterval;
    AdvPanelVideo->setVisible(studyMode_ && video);
}

void TQuadreliteGraphicForm::ButtonTypeChange() {
    if (filling_ || selected_ == 0) return;
    ButtonRecord& record = edited_.buttons[0][selected_ - 1];
    const bool wasShift = IsEnabledShift(record);
    const int chosen = ComboBoxButtonType->currentData().toInt();
    if (chosen == kDisabledEntry) {
        record.enabled = 0;
    } else {
        record.enabled = 1;
        record.type = static_cast<uint8_t>(chosen);
    }
    const bool isShift = IsEnabledShift(record);
    setShiftedPictureVisible(isShift);
    if (wasShift != isShift)
        rebuildGrid();
    else
        refreshGridRow(gridRowOf(0, selected_ - 1));
    fillButtonPanel();
}

void TQuadreliteGraphicForm::ButtonApproachChange() {
    if (filling_ || selected_ == 0) return;
    edited_.buttons[0][selected_ - 1].approach = static_cast<uint8_t>(ComboBoxApproach->currentData().toInt());
    refreshGridRow(gridRowOf(0, selected_ - 1));
}

void TQuadreliteGraphicForm::ButtonDataTypeChange() {
    if (filling_ || selected_ == 0) return;
    edited_.buttons[0][selected_ - 1].dataType = static_cast<uint8_t>(ComboBoxDataType->currentData().toInt());
}

void TQuadreliteGraphicForm::ButtonNameChange(const QString& text) {
    if (filling_ || selected_ == 0) return;
    ButtonRecord& record = edited_.buttons[0][selected_ - 1];
    if (HasFixedName(record.type)) return;
    SetButtonName(record, text.left(kButtonNameSize - 1));
    refreshGridRow(gridRowOf(0, selected_ - 1));
}

void TQuadreliteGraphicForm::ShiftedTypeChange() {
    if (filling_ || selected_ == 0 || selectedShifted_ == 0 || selectedShifted_ == selected_) return;
    ButtonRecord& record = edited_.buttons[selected_][selectedShifted_ - 1];
    if (ComboBoxShiftedType->currentData().toInt() == kDisabledEntry) {
        record.enabled = 0;
    } else {
        record.enabled = 1;
        record.type = kButtonTally;
    }
    refreshGridRow(gridRowOf(selected_, selectedShifted_ - 1));
    fillShiftedPanel();
}

void TQuadreliteGraphicForm::ShiftedApproachChange() {
    if (filling_ || selected_ == 0 || selectedShifted_ == 0) return;
    edited_.buttons[selected_][selectedShifted_ - 1].approach =
        static_cast<uint8_t>(ComboBoxShiftedApproach->currentData().toInt());
    refreshGridRow(gridRowOf(selected_, selectedShifted_ - 1));
}

void TQuadreliteGraphicForm::ShiftedDataTypeChange() {
    if (filling_ || selected_ == 0 || selectedShifted_ == 0) return;
    edited_.buttons[selected_][selectedShifted_ - 1].dataType =
        static_cast<uint8_t>(ComboBoxShiftedDataType->currentData().toInt());
}

void TQuadreliteGraphicForm::ShiftedNameChange(const QString& text) {
    if (filling_ || selected_ == 0 || selectedShifted_ == 0) return;
    SetButtonName(edited_.buttons[selected_][selectedShifted_ - 1], text.left(kButtonNameSize - 1));
    refreshGridRow(gridRowOf(selected_, selectedShifted_ - 1));
}

}  // namespace corvanta
