#include "quadrelite_graphic_form.h"

#include "color_button.h"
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
constexpr int kDisabledEntry = -1;   // "Button Disabled" in the type lists
constexpr int kPanelHint = 0;        // pages of the two panels
constexpr int kPanelControls = 1;
constexpr int kPanelNotice = 2;

QColor SpotColour(HotSpotColour colour) {
    switch (colour) {
    case HotSpotColour::Red: return QColor(255, 0, 0);
    case HotSpotColour::Blue: return QColor(0, 0, 255);
    case HotSpotColour::Black: break;
    }
    return QColor(0, 0, 0);
}

void PaintCell(QTableWidgetItem* item, CellShade shade) {
    static const QColor silver(192, 192, 192);
    QColor background = Qt::white;
    QColor text = Qt::black;
    switch (shade) {
    case CellShade::White: break;
    case CellShade::Silver: background = silver; break;
    case CellShade::Aqua: background = QColor(0, 255, 255); break;
    case CellShade::Lime: background = QColor(0, 255, 0); break;
    case CellShade::Red: background = QColor(255, 0, 0); text = Qt::white; break;
    case CellShade::Yellow: background = QColor(255, 255, 0); break;
    }
    item->setBackground(background);
    item->setForeground(text);
}

// A drop-down list of the type list for the grid's Type cells.
class TypeCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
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

// ---------------------------------------------------------------------------------------------
// TUnitPictureBox

TUnitPictureBox::TUnitPictureBox(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TUnitPictureBox::SetImage(const QImage& image) {
    image_ = image;
    setFixedSize(image.size());
    update();
}

void TUnitPictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void TUnitPictureBox::mouseMoveEvent(QMouseEvent* event) { emit hovered(event->position().toPoint()); }
void TUnitPictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked(event->position().toPoint());
}
void TUnitPictureBox::leaveEvent(QEvent*) { emit left(); }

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
    askText_ = [](QWidget* owner, const QString& title, const QString& prompt, const QString& offered) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, offered, &ok);
        if (!ok) return std::nullopt;
        return text;
    };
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
double TQuadreliteGraphicForm::VideoStart() const { return DateTimeFromQDateTime(DateTimePickerVideoStart->dateTime()); }
bool TQuadreliteGraphicForm::VideoPanelShown() const { return !AdvPanelVideo->isHidden(); }

void TQuadreliteGraphicForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TQuadreliteGraphicForm::done(int result) {
    selected_ = hovered_ = selectedShifted_ = hoveredShifted_ = 0;
    resetPanels();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// Pictures

QImage TQuadreliteGraphicForm::drawPicture(bool shifted) const {
    QImage work = picture_;
    QPainter painter(&work);
    if (shifted) {
        QFont font(QStringLiteral("Times New Roman"), 12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 10, work.width(), painter.fontMetrics().height()), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("Shifted Buttons"));
    }
    const int selected = shifted ? selectedShifted_ : selected_;
    const int hovered = shifted ? hoveredShifted_ : hovered_;
    const QColor hoverColour = palette().color(QPalette::ToolTipBase);
    for (int b = 1; b <= buttonCount_; ++b) {
        const HotSpot& s = spots_[b - 1];
        const QRect r(s.left, s.top, s.right - s.left, s.bottom - s.top);
        QColor fill = SpotColour(s.colour);
        if (b == selected)
            fill = QColor(255, 255, 0);
        else if (b == hovered)
            fill = hoverColour;
        painter.fillRect(r, fill);
    }
    return work;
}

void TQuadreliteGraphicForm::redraw() {
    PaintBoxQuadrelite->SetImage(drawPicture(false));
    PaintBoxQuadreliteShifted->SetImage(drawPicture(true));
}

void TQuadreliteGraphicForm::setShiftedPictureVisible(bool visible) {
    PaintBoxQuadreliteShifted->setVisible(visible);
    PanelButtonShifted->setVisible(visible);
}

void TQuadreliteGraphicForm::PaintBoxQuadreliteClick(QPoint at) {
    const int button = HitTest(spots_, buttonCount_, at.x(), at.y());
    if (button == 0) return;
    selectButton(button == selected_ ? 0 : button, false);
}

void TQuadreliteGraphicForm::PaintBoxQuadreliteShiftedClick(QPoint at) {
    const int button = HitTest(spots_, buttonCount_, at.x(), at.y());
    if (button == 0 || selected_ == 0) return;
    selectShifted(button == selectedShifted_ ? 0 : button, false);
}

void TQuadreliteGraphicForm::selectButton(int button, bool fromGrid) {
    selected_ = button;
    selectedShifted_ = 0;
    if (button == 0) {
        PanelButton->setCurrentIndex(kPanelHint);
        setShiftedPictureVisible(false);
    } else {
        fillButtonPanel();
        const bool shift = IsEnabledShift(edited_.buttons[0][button - 1]);
        setShiftedPictureVisible(shift);
        PanelButtonShifted->setCurrentIndex(kPanelHint);
        if (!fromGrid) {
            filling_ = true;
            AdvStringGridButtonNames->setCurrentCell(gridRowOf(0, button - 1), kColumnName);
            filling_ = false;
        }
    }
    redraw();
}

void TQuadreliteGraphicForm::selectShifted(int button, bool fromGrid) {
    selectedShifted_ = button;
    fillShiftedPanel();
    if (button != 0 && !fromGrid) {
        const int row = gridRowOf(selected_, button - 1);
        if (row >= 0) {
            filling_ = true;
            AdvStringGridButtonNames->setCurrentCell(row, kColumnName);
            filling_ = false;
        }
    }
    redraw();
}

void TQuadreliteGraphicForm::hoverButton(int button, bool shifted) {
    int& hovered = shifted ? hoveredShifted_ : hovered_;
    int& other = shifted ? hovered_ : hoveredShifted_;
    if (hovered == button && other == 0) return;
    hovered = button;
    other = 0;
    redraw();
}

// ---------------------------------------------------------------------------------------------
// Panels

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
    for (int i = 0; i < 4; ++i) names.emplace_back(dataTypeNames_[static_cast<std::size_t>(i)], i + 1);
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

// ---------------------------------------------------------------------------------------------
// Grids

int TQuadreliteGraphicForm::gridRowOf(int set, int button) const {
    for (std::size_t i = 0; i < gridRows_.size(); ++i)
        if (gridRows_[i].set == set && gridRows_[i].button == button) return static_cast<int>(i);
    return -1;
}

void TQuadreliteGraphicForm::rebuildGrid() {
    filling_ = true;
    const int current = AdvStringGridButtonNames->currentRow();
    const ButtonGridRow keep = current >= 0 && current < static_cast<int>(gridRows_.size()) ? gridRows_[current] : ButtonGridRow{};
    gridRows_ = ButtonGridRows(edited_, buttonCount_);
    AdvStringGridButtonNames->setRowCount(static_cast<int>(gridRows_.size()));
    for (int r = 0; r < static_cast<int>(gridRows_.size()); ++r) refreshGridRow(r);
    const int again = gridRowOf(keep.set, keep.button);
    if (again >= 0) AdvStringGridButtonNames->setCurrentCell(again, std::max(AdvStringGridButtonNames->currentColumn(), 0));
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
            refreshGridRow(row);   // the name cell shows "Undo", "Video Interval" or the stored name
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
    default: break;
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

// ---------------------------------------------------------------------------------------------
// Layout list and menu

QString TQuadreliteGraphicForm::layoutPath(const QString& name) const { return LayoutPath(buttonsDir_, name); }

void TQuadreliteGraphicForm::FormShow() {
    filling_ = true;
    ComboBoxButtonType->clear();
    ComboBoxButtonType->addItem(QString::fromLatin1(kButtonDisabledText), kDisabledEntry);
    for (const ButtonTypeEntry& entry : kButtonTypeList) ComboBoxButtonType->addItem(QString::fromLatin1(entry.text), entry.code);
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
        std::copy(&defaultTable_.buttons[0][0], &defaultTable_.buttons[0][0] + kButtonSets * kMaxButtons, &edited_.buttons[0][0]);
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

void TQuadreliteGraphicForm::MenuSaveClick() {
    const QString chosen = ComboBoxLayouts->currentText();
    if (chosen.isEmpty() || (customEntry_ && chosen == kCustomEntry)) return;
    // A layout that cannot be saved stays in the editor as it is; the menu says nothing more.
    static_cast<void>(SaveButtonTable(edited_, layoutPath(chosen)));
}

void TQuadreliteGraphicForm::MenuSaveAsNewClick() {
    const std::optional<QString> answer = askText_(this, QStringLiteral("Save as..."), QStringLiteral("Name of layout"), {});
    if (!answer) return;
    const QString name = CleanFileName(*answer);
    if (name.isEmpty()) return;
    // The edited table survives the refill: the new layout is the one just saved.
    static_cast<void>(SaveButtonTable(edited_, layoutPath(name)));
    refillLayouts(name);
}

void TQuadreliteGraphicForm::MenuDeleteClick() {
    const QString chosen = ComboBoxLayouts->currentText();
    if (chosen.isEmpty() || (customEntry_ && chosen == kCustomEntry)) return;
    DeleteLayout(buttonsDir_, chosen);
    refillLayouts(customEntry_ ? kCustomEntry : defaultLayoutName_);
}

void TQuadreliteGraphicForm::MenuRenameClick() {
    const QString chosen = ComboBoxLayouts->currentText();
    if (chosen.isEmpty() || (customEntry_ && chosen == kCustomEntry)) return;
    const std::optional<QString> answer = askText_(this, QStringLiteral("Rename layout"), QStringLiteral("New name"), chosen);
    if (!answer) return;
    const QString name = CleanFileName(*answer);
    if (name.isEmpty()) return;
    RenameLayout(buttonsDir_, chosen, name);
    refillLayouts(name);
}

}  // namespace corvanta
