// The layout editor's controls and where they sit: the grids and the layout list on the left, the
// two pictures with their panels on the right, location and comments above, Cancel and Save below.

#include "color_button.h"
#include "quadrelite_graphic_form.h"
#include "unit_picture.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace corvanta {

namespace {

const QString kButtonHint = QStringLiteral(
    "Click on a button on the picture above to view or change the button settings.  Or use the grid on the left.");
const QString kShiftedHint = QStringLiteral(
    "Click on a button on the picture above to view or change the shifted button settings.  Or use the grid on the "
    "left.");
const QString kSameButtonNotice =
    QStringLiteral("The same button used to shift cannot be used for tallying shift data.");

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* WrappedText(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(6);
    return label;
}

// Keeps its place in the layout while hidden, so the window does not jump.
void KeepPlaceWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

TBitmapButton* PlainFaceButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = Named(new TBitmapButton(text, parent), name);
    button->SetNumFaces(2);
    button->setMinimumSize(75, 25);
    return button;
}

}  // namespace

// The grid's Type cells edit through a drop-down list of the type list (quadrelite_graphic_form.cpp).
QStyledItemDelegate* MakeTypeCellDelegate(QObject* parent);

void TQuadreliteGraphicForm::buildWindow() {
    auto* root = new QVBoxLayout(this);
    // Location and comments (header mode only).
    root->addLayout(buildHeaderTexts());

    auto* middle = new QHBoxLayout;
    root->addLayout(middle, 1);
    // Left: layout list, button grid, approach names.
    auto* left = new QVBoxLayout;
    middle->addLayout(left, 1);
    buildLayoutList(left);
    left->addWidget(buildButtonGrid(), 1);
    left->addWidget(buildApproachGrid());
    // Right: the two pictures over their panels, then the video panel.
    buildPicturesAndPanels(middle);

    root->addLayout(buildActions());
    connectControls();
}

QLayout* TQuadreliteGraphicForm::buildHeaderTexts() {
    auto* texts = new QGridLayout;
    LabelLocation = Named(new QLabel(QStringLiteral("&Location:")), "LabelLocation");
    EditLocation = Named(new QLineEdit, "EditLocation");
    EditLocation->setMaxLength(127);
    LabelLocation->setBuddy(EditLocation);
    LabelComments = Named(new QLabel(QStringLiteral("C&omments:")), "LabelComments");
    EditComments = Named(new QLineEdit, "EditComments");
    EditComments->setMaxLength(127);
    LabelComments->setBuddy(EditComments);
    texts->addWidget(LabelLocation, 0, 0);
    texts->addWidget(EditLocation, 0, 1);
    texts->addWidget(LabelComments, 1, 0);
    texts->addWidget(EditComments, 1, 1);
    return texts;
}

void TQuadreliteGraphicForm::buildLayoutList(QBoxLayout* left) {
    auto* layoutRow = new QHBoxLayout;
    auto* layoutLabel = new QLabel(QStringLiteral("La&yout:"));
    ComboBoxLayouts = Named(new QComboBox, "ComboBoxLayouts");
    ComboBoxLayouts->setMinimumWidth(150);
    layoutLabel->setBuddy(ComboBoxLayouts);
    ButtonLayoutMenu = PlainFaceButton(this, "ButtonLayoutMenu", QStringLiteral("+"));
    ButtonLayoutMenu->setMinimumSize(25, 23);
    ButtonLayoutMenu->setMaximumWidth(25);
    ButtonLayoutMenu->setToolTip(QStringLiteral("Save, save as new, delete or rename layouts"));
    PopupMenuLayouts = Named(new QMenu(this), "PopupMenuLayouts");
    MenuSave = PopupMenuLayouts->addAction(QStringLiteral("&Save"));
    MenuSave->setObjectName(QStringLiteral("MenuSave"));
    MenuSaveAsNew = PopupMenuLayouts->addAction(QStringLiteral("Save As &New"));
    MenuSaveAsNew->setObjectName(QStringLiteral("MenuSaveAsNew"));
    MenuDelete = PopupMenuLayouts->addAction(QStringLiteral("&Delete"));
    MenuDelete->setObjectName(QStringLiteral("MenuDelete"));
    MenuRename = PopupMenuLayouts->addAction(QStringLiteral("&Rename"));
    MenuRename->setObjectName(QStringLiteral("MenuRename"));
    layoutRow->addWidget(layoutLabel);
    layoutRow->addWidget(ComboBoxLayouts, 1);
    layoutRow->addWidget(ButtonLayoutMenu);
    left->addLayout(layoutRow);
}

QWidget* TQuadreliteGraphicForm::buildButtonGrid() {
    AdvStringGridButtonNames = Named(new QTableWidget(0, kButtonGridColumns), "AdvStringGridButtonNames");
    AdvStringGridButtonNames->setHorizontalHeaderLabels(
        {QStringLiteral("#"), QString(), QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Order")});
    AdvStringGridButtonNames->verticalHeader()->hide();
    AdvStringGridButtonNames->verticalHeader()->setDefaultSectionSize(20);
    AdvStringGridButtonNames->setSelectionMode(QAbstractItemView::SingleSelection);
    AdvStringGridButtonNames->setMouseTracking(true);
    AdvStringGridButtonNames->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    AdvStringGridButtonNames->setItemDelegate(MakeTypeCellDelegate(AdvStringGridButtonNames));
    QHeaderView* header = AdvStringGridButtonNames->horizontalHeader();
    header->resizeSection(kColumnLabel, 28);
    header->resizeSection(kColumnEnabled, 24);
    header->resizeSection(kColumnType, 110);
    header->resizeSection(kColumnName, 150);
    header->resizeSection(kColumnOrder, 48);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(kColumnName, QHeaderView::Stretch);
    AdvStringGridButtonNames->setMinimumWidth(380);
    return AdvStringGridButtonNames;
}

QWidget* TQuadreliteGraphicForm::buildApproachGrid() {
    AdvStringGridApproachNames = Named(new QTableWidget(4, 1), "AdvStringGridApproachNames");
    AdvStringGridApproachNames->setHorizontalHeaderLabels({QStringLiteral("Approach Names")});
    AdvStringGridApproachNames->horizontalHeader()->setStretchLastSection(true);
    AdvStringGridApproachNames->verticalHeader()->setDefaultSectionSize(20);
    AdvStringGridApproachNames->setFixedHeight(4 * 20 +
                                               AdvStringGridApproachNames->horizontalHeader()->sizeHint().height() + 4);
    return AdvStringGridApproachNames;
}

void TQuadreliteGraphicForm::buildPicturesAndPanels(QBoxLayout* middle) {
    auto* right = new QVBoxLayout;
    middle->addLayout(right);
    auto* pictures = new QHBoxLayout;
    PaintBoxQuadrelite = Named(new TUnitPictureBox, "PaintBoxQuadrelite");
    PaintBoxQuadreliteShifted = Named(new TUnitPictureBox, "PaintBoxQuadreliteShifted");
    KeepPlaceWhenHidden(PaintBoxQuadreliteShifted);
    pictures->addWidget(PaintBoxQuadrelite);
    pictures->addWidget(PaintBoxQuadreliteShifted);
    right->addLayout(pictures);
    auto* panels = new QHBoxLayout;
    panels->addWidget(buildButtonPanel());
    panels->addWidget(buildShiftedPanel());
    right->addLayout(panels);
    right->addWidget(buildVideoPanel());
    right->addStretch(1);
}

// Cancel and Save.
QLayout* TQuadreliteGraphicForm::buildActions() {
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    ButtonCancel = PlainFaceButton(this, "ButtonCancel", QStringLiteral("&Cancel"));
    ButtonSave = PlainFaceButton(this, "ButtonSave", QStringLiteral("&Save"));
    actions->addWidget(ButtonCancel);
    actions->addWidget(ButtonSave);
    return actions;
}

void TQuadreliteGraphicForm::connectControls() {
    connect(PaintBoxQuadrelite, &TUnitPictureBox::clicked, this, &TQuadreliteGraphicForm::PaintBoxQuadreliteClick);
    connect(PaintBoxQuadreliteShifted, &TUnitPictureBox::clicked, this,
            &TQuadreliteGraphicForm::PaintBoxQuadreliteShiftedClick);
    connect(PaintBoxQuadrelite, &TUnitPictureBox::hovered, this,
            [this](QPoint at) { hoverButton(HitTest(spots_, buttonCount_, at.x(), at.y()), false); });
    connect(PaintBoxQuadreliteShifted, &TUnitPictureBox::hovered, this,
            [this](QPoint at) { hoverButton(HitTest(spots_, buttonCount_, at.x(), at.y()), true); });
    connect(PaintBoxQuadrelite, &TUnitPictureBox::left, this, [this] { hoverButton(0, false); });
    connect(PaintBoxQuadreliteShifted, &TUnitPictureBox::left, this, [this] { hoverButton(0, true); });
    connect(AdvStringGridButtonNames, &QTableWidget::itemChanged, this, &TQuadreliteGraphicForm::GridItemChanged);
    connect(AdvStringGridButtonNames, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { GridCurrentCellChanged(row); });
    connect(AdvStringGridButtonNames, &QTableWidget::cellEntered, this, [this](int row, int) { GridCellEntered(row); });
    connect(AdvStringGridApproachNames, &QTableWidget::itemChanged, this, &TQuadreliteGraphicForm::ApproachItemChanged);
    connect(ComboBoxLayouts, &QComboBox::currentIndexChanged, this, &TQuadreliteGraphicForm::ComboBoxLayoutsChange);
    connect(ButtonLayoutMenu, &QPushButton::clicked, this,
            [this] { PopupMenuLayouts->popup(ButtonLayoutMenu->mapToGlobal(QPoint(0, ButtonLayoutMenu->height()))); });
    connect(MenuSave, &QAction::triggered, this, &TQuadreliteGraphicForm::MenuSaveClick);
    connect(MenuSaveAsNew, &QAction::triggered, this, &TQuadreliteGraphicForm::MenuSaveAsNewClick);
    connect(MenuDelete, &QAction::triggered, this, &TQuadreliteGraphicForm::MenuDeleteClick);
    connect(MenuRename, &QAction::triggered, this, &TQuadreliteGraphicForm::MenuRenameClick);
    connect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    ButtonSave->setDefault(false);
    ButtonSave->setAutoDefault(false);
    ButtonCancel->setAutoDefault(false);
    ButtonLayoutMenu->setAutoDefault(false);
}

QWidget* TQuadreliteGraphicForm::buildButtonPanel() {
    PanelButton = Named(new QStackedWidget, "PanelButton");
    PanelButton->setFrameShape(QFrame::StyledPanel);
    PanelButton->setFixedWidth(kUnitPictureSize.width());
    PanelButton->addWidget(Named(WrappedText(kButtonHint), "StaticTextButtonHint"));
    auto* controls = new QWidget;
    auto* form = new QFormLayout(controls);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    ComboBoxButtonType = Named(new QComboBox, "ComboBoxButtonType");
    ComboBoxApproach = Named(new QComboBox, "ComboBoxApproach");
    ComboBoxDataType = Named(new QComboBox, "ComboBoxDataType");
    EditButtonName = Named(new QLineEdit, "EditButtonName");
    EditButtonName->setMaxLength(kButtonNameSize - 1);
    form->addRow(QStringLiteral("Button type:"), ComboBoxButtonType);
    form->addRow(QStringLiteral("Approach:"), ComboBoxApproach);
    form->addRow(QStringLiteral("Data type:"), ComboBoxDataType);
    form->addRow(QStringLiteral("Name:"), EditButtonName);
    PanelButton->addWidget(controls);
    connect(ComboBoxButtonType, &QComboBox::currentIndexChanged, this, &TQuadreliteGraphicForm::ButtonTypeChange);
    connect(ComboBoxApproach, &QComboBox::currentIndexChanged, this, &TQuadreliteGraphicForm::ButtonApproachChange);
    connect(ComboBoxDataType, &QComboBox::currentIndexChanged, this, &TQuadreliteGraphicForm::ButtonDataTypeChange);
    connect(EditButtonName, &QLineEdit::textEdited, this, &TQuadreliteGraphicForm::ButtonNameChange);
    return PanelButton;
}

QWidget* TQuadreliteGraphicForm::buildShiftedPanel() {
    PanelButtonShifted = Named(new QStackedWidget, "PanelButtonShifted");
    PanelButtonShifted->setFrameShape(QFrame::StyledPanel);
    PanelButtonShifted->setFixedWidth(kUnitPictureSize.width());
    KeepPlaceWhenHidden(PanelButtonShifted);
    PanelButtonShifted->addWidget(Named(WrappedText(kShiftedHint), "StaticTextShiftedHint"));
    auto* controls = new QWidget;
    auto* form = new QFormLayout(controls);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    ComboBoxShiftedType = Named(new QComboBox, "ComboBoxShiftedType");
    ComboBoxShiftedApproach = Named(new QComboBox, "ComboBoxShiftedApproach");
    ComboBoxShiftedDataType = Named(new QComboBox, "ComboBoxShiftedDataType");
    EditShiftedName = Named(new QLineEdit, "EditShiftedName");
    EditShiftedName->setMaxLength(kButtonNameSize - 1);
    form->addRow(QStringLiteral("Button type:"), ComboBoxShiftedType);
    form->addRow(QStringLiteral("Approach:"), ComboBoxShiftedApproach);
    form->addRow(QStringLiteral("Data type:"), ComboBoxShiftedDataType);
    form->addRow(QStringLiteral("Name:"), EditShiftedName);
    PanelButtonShifted->addWidget(controls);
    StaticTextSameButton = Named(WrappedText(kSameButtonNotice), "StaticTextSameButton");
    PanelButtonShifted->addWidget(StaticTextSameButton);
    connect(ComboBoxShiftedType, &QComboBox::currentIndexChanged, this, &TQuadreliteGraphicForm::ShiftedTypeChange);
    connect(ComboBoxShiftedApproach, &QComboBox::currentIndexChanged, this,
            &TQuadreliteGraphicForm::ShiftedApproachChange);
    connect(ComboBoxShiftedDataType, &QComboBox::currentIndexChanged, this,
            &TQuadreliteGraphicForm::ShiftedDataTypeChange);
    connect(EditShiftedName, &QLineEdit::textEdited, this, &TQuadreliteGraphicForm::ShiftedNameChange);
    return PanelButtonShifted;
}

QWidget* TQuadreliteGraphicForm::buildVideoPanel() {
    AdvPanelVideo = Named(new QFrame, "AdvPanelVideo");
    static_cast<QFrame*>(AdvPanelVideo)->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(AdvPanelVideo);
    DateTimePickerVideoStart = Named(new QDateTimeEdit, "DateTimePickerVideoStart");
    EditVideoInterval = Named(new QLineEdit, "EditVideoInterval");
    EditVideoInterval->setMaxLength(3);
    EditVideoInterval->setMaximumWidth(50);
    EditVideoInterval->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), EditVideoInterval));
    grid->addWidget(new QLabel(QStringLiteral("Video Start")), 0, 0);
    grid->addWidget(DateTimePickerVideoStart, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Video Interval")), 1, 0);
    grid->addWidget(EditVideoInterval, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("minutes")), 1, 2);
    AdvPanelVideo->hide();
    return AdvPanelVideo;
}

}  // namespace corvanta
