// The button layout window's grids: every button a row, and the approaches' names.

#include "quadrelite_graphic_form.h"

#include "color_button.h"
#include "study_file.h"
#include "time_stamp.h"

#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <algorithm>

namespace corvanta {

namespace {

void PaintCell(QTableWidgetItem* item, CellShade shade) {
    static const QColor silver(192, 192, 192);
    QColor background = Qt::white;
    QColor text = Qt::black;
    switch (shade) {
        case CellShade::White:
            break;
        case CellShade::Silver:
            background = silver;
            break;
        case CellShade::Aqua:
            background = QColor(0, 255, 255);
            break;
        case CellShade::Lime:
            background = QColor(0, 255, 0);
            break;
        case CellShade::Red:
            background = QColor(255, 0, 0);
            text = Qt::white;
            break;
        case CellShade::Yellow:
            background = QColor(255, 255, 0);
            break;
    }
    item->setBackground(background);
    item->setForeground(text);
}

// A drop-down list of the type list for the grid's Type cells.
class TypeCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != kColumnType) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* list = new QComboBox(parent);
        for (const ButtonTypeEntry& entry : kButtonTypeList) list->addItem(QString::fromLatin1(entry.text));
        return list;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* list = qobject_cast<QComboBox*>(editor)) {
            list->setCurrentIndex(std::max(0, list->findText(index.data().toString())));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* list = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, list->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

}  // namespace

QStyledItemDelegate* MakeTypeCellDelegate(QObject* parent) { return new TypeCellDelegate(parent); }

int TQuadreliteGraphicForm::gridRowOf(int set, int button) const {
    for (std::size_t i = 0; i < gridRows_.size(); ++i)
        if (gridRows_[i].set == set && gridRows_[i].button == button) return static_cast<int>(i);
    return -1;
}

void TQuadreliteGraphicForm::rebuildGrid() {
    filling_ = true;
    const int current = AdvStringGridButtonNames->currentRow();
    const ButtonGridRow keep =
        current >= 0 && current < static_cast<int>(gridRows_.size()) ? gridRows_[current] : ButtonGridRow{};
    gridRows_ = ButtonGridRows(edited_, buttonCount_);
    AdvStringGridButtonNames->setRowCount(static_cast<int>(gridRows_.size()));
    for (int r = 0; r < static_cast<int>(gridRows_.size()); ++r) refreshGridRow(r);
    const int again = gridRowOf(keep.set, keep.button);
    if (again >= 0)
        AdvStringGridButtonNames->setCurrentCell(again, std::max(AdvStringGridButtonNames->currentColumn(), 0));
    filling_ = false;
}

void TQuadreliteGraphicForm::refreshGridRow(int row) {
    if (row < 0 || row >= static_cast<int>(gridRows_.size())) return;
    const bool wasFilling = filling_;
    filling_ = true;
    const ButtonGridRow& gridRow = gridRows_[static_cast<std::size_t>(row)];
    const ButtonRecord& record = edited_.buttons[gridRow.set][gridRow.button];
    for (int c = 0; c < kButtonGridColumns; ++c) {
        QTableWidgetItem* item = AdvStringGridButtonNames->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            AdvStringGridButtonNames->setItem(row, c, item);
        }
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (c == kColumnEnabled) {
            flags |= Qt::ItemIsUserCheckable;
            item->setCheckState(record.enabled ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setText(GridCellText(edited_, gridRow, c));
            if (GridCellEditable(edited_, gridRow, c)) flags |= Qt::ItemIsEditable;
        }
        if (c == kColumnLabel) item->setData(Qt::UserRole, gridRow.RecordIndex(buttonCount_));
        item->setFlags(flags);
        PaintCell(item, GridCellShade(edited_, gridRow, c));
    }
    filling_ = wasFilling;
}

void TQuadreliteGraphicForm::GridItemChanged(QTableWidgetItem* item) {
    if (filling_) return;
    const int row = item->row();
    if (row < 0 || row >= static_cast<int>(gridRows_.size())) return;
    const ButtonGridRow gridRow = gridRows_[static_cast<std::size_t>(row)];
    ButtonRecord& record = edited_.buttons[gridRow.set][gridRow.button];
    auto refreshPanels = [&] {
        fillButtonPanel();
        fillShiftedPanel();
        if (selected_ != 0) setShiftedPictureVisible(IsEnabledShift(edited_.buttons[0][selected_ - 1]));
        updateVideoPanel();
        redraw();
    };
    switch (item->column()) {
        case kColumnEnabled: {
            record.enabled = item->checkState() == Qt::Checked ? 1 : 0;
            if (gridRow.set == 0 && IsShiftType(record.type))
                rebuildGrid();
            else
                refreshGridRow(row);
            refreshPanels();
            break;
        }
        case kColumnType: {
            const bool wasShift = IsShiftType(record.type);
            int code = 0;
            for (const ButtonTypeEntry& entry : kButtonTypeList)
                if (item->text() == QLatin1String(entry.text)) code = entry.code;
            record.type = static_cast<uint8_t>(code);
            if (wasShift || IsShiftType(code))
                rebuildGrid();
            else
                refreshGridRow(row);  // the name cell shows "Undo", "Video Interval" or the stored name
            refreshPanels();
            break;
        }
        case kColumnName:
            SetTypedName(record, item->text(), dataTypeNames_);
            refreshGridRow(row);
            refreshPanels();
            break;
        case kColumnOrder:
            record.exportOrder = static_cast<uint16_t>(ParseExportOrder(item->text(), buttonCount_));
            refreshGridRow(row);
            break;
        default:
            break;
    }
}

void TQuadreliteGraphicForm::GridCurrentCellChanged(int row) {
    if (filling_ || row < 0 || row >= static_cast<int>(gridRows_.size())) return;
    const ButtonGridRow gridRow = gridRows_[static_cast<std::size_t>(row)];
    if (gridRow.set == 0) {
        if (selected_ != gridRow.button + 1) selectButton(gridRow.button + 1, true);
    } else {
        if (selected_ != gridRow.set) selectButton(gridRow.set, true);
        selectShifted(gridRow.button + 1, true);
    }
}

void TQuadreliteGraphicForm::GridCellEntered(int row) {
    if (row < 0 || row >= static_cast<int>(gridRows_.size())) return;
    const ButtonGridRow gridRow = gridRows_[static_cast<std::size_t>(row)];
    if (gridRow.set == 0) {
        hoverButton(gridRow.button + 1, false);
    } else {
        PaintBoxQuadreliteShifted->show();
        hoverButton(gridRow.button + 1, true);
    }
}

void TQuadreliteGraphicForm::rebuildApproachGrid() {
    filling_ = true;
    for (int r = 0; r < 4; ++r) {
        QTableWidgetItem* item = AdvStringGridApproachNames->item(r, 0);
        if (!item) {
            item = new QTableWidgetItem;
            AdvStringGridApproachNames->setItem(r, 0, item);
        }
        item->setText(ApproachName(edited_.approaches[r]));
        PaintCell(item, ApproachShade(r + 1));
    }
    filling_ = false;
}

void TQuadreliteGraphicForm::ApproachItemChanged(QTableWidgetItem* item) {
    if (filling_) return;
    const int r = item->row();
    if (r < 0 || r >= 4) return;
    SetApproachName(edited_.approaches[r], item->text().left(kApproachNameSize - 1));
    rebuildApproachGrid();
    fillButtonPanel();
    fillShiftedPanel();
}

}  // namespace corvanta
