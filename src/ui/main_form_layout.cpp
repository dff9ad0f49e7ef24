// The main window's layout: the not-connected panel, the unit panel, the buttons and the status
// bar.

#include "main_form.h"

#include "widget_helpers.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace corvanta {

// Builds the widget tree of the main window and wires its buttons to their click handlers.
// buildWindow puts the not-connected panel and the unit panel on two pages of one stack, so just
// one of them shows at a time, with the button row and the status bar below. The builders also
// fill the member pointers through which other methods later write texts and switch pages, so the
// window has to be built before a status or a unit is shown. The accessors at the end read the
// state back from the widgets, with no separate flag to keep in step.
void TMainForm::buildWindow() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(6);

    panels_ = new QStackedWidget(central);
    PanelNotConnected = buildNotConnectedPanel();
    PanelUnitInfo = buildUnitPanel();
    panels_->addWidget(PanelNotConnected);
    panels_->addWidget(PanelUnitInfo);
    // ShowUnitPanel and ShowNotConnectedPanel switch the page later; until the first report the
    // window says that no unit is connected.
    panels_->setCurrentWidget(PanelNotConnected);
    // Stretch 1 gives the panels all spare height when the window grows; the button row, added
    // without stretch, keeps its own.
    layout->addWidget(panels_, 1);

    PanelButtons = buildButtonPanel();
    layout->addWidget(PanelButtons);
    setCentralWidget(central);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("Main_StatusBar"));
    bar->setSizeGripEnabled(false);
    portPanel_ = new QLabel(bar);
    portPanel_->setObjectName(QStringLiteral("StatusPanelPort"));
    // 100 pixels hold "COM4 Opened."; a device path widens the panel instead of being cut.
    portPanel_->setMinimumWidth(100);
    statusPanel_ = new QLabel(bar);
    statusPanel_->setObjectName(QStringLiteral("StatusPanelText"));
    auto* divider = new QFrame(bar);
    divider->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    bar->addWidget(portPanel_);
    bar->addWidget(divider);
    // The text panel takes the width left by the port and the divider. Widgets added with
    // addWidget are hidden while QStatusBar::showMessage shows a temporary message, so status text
    // goes into this label instead.
    bar->addWidget(statusPanel_, 1);
    setStatusBar(bar);

    resize(520, 310);
    setMinimumSize(480, 290);
}

// Builds the page shown without a unit: headline, hint and scan button, one above the other.
QWidget* TMainForm::buildNotConnectedPanel() {
    auto* panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("PanelNotConnected"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 16, 24, 16);

    auto* headline = new QLabel(kNotConnectedHeadline, panel);
    headline->setObjectName(QStringLiteral("StaticTextNotConnected"));
    // The headline is kept as a member because PostStatus swaps its text while a unit is being
    // read.
    StaticTextNotConnected = headline;
    QFont bold = headline->font();
    bold.setBold(true);
    // The size is relative to the inherited font, so it follows the desktop setting: 10 points
    // become 11.5. The floating-point calls keep the fraction.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    headline->setFont(bold);
    headline->setAlignment(Qt::AlignCenter);

    auto* hint = new QLabel(QStringLiteral("To connect to a unit, turn the unit on and then off again.  "
                                           "Then click the 'Scan for unit...' button below."),
                            panel);
    // Without wrapping, the hint's longest line would set the least width of the panel.
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);

    ButtonConnect = MakeButton(panel, "ButtonConnect", QStringLiteral("Scan for unit..."));
    ButtonConnect->setMinimumWidth(150);
    connect(ButtonConnect, &QPushButton::clicked, this, &TMainForm::ButtonConnectClick);

    // Equal stretches above and below keep the group centred vertically at any window height.
    layout->addStretch(1);
    layout->addWidget(headline);
    layout->addSpacing(10);
    layout->addWidget(hint);
    layout->addSpacing(16);
    layout->addWidget(ButtonConnect, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return panel;
}

// Builds the page for a connected unit: the values on the left, the unit's actions on the right.
// The value fields get their texts from ShowUnitPanel each time a unit is reported.
QWidget* TMainForm::buildUnitPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelUnitInfo"));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* info = new QGroupBox(QStringLiteral("Unit"), panel);
    auto* form = new QFormLayout(info);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(6);

    StaticTextModel = MakeField(info, "StaticTextModel");
    StaticTextFirmwareVersion = MakeField(info, "StaticTextFirmwareVersion");
    StaticTextUnitID = MakeField(info, "StaticTextUnitID");
    StaticTextSerialNumber = MakeField(info, "StaticTextSerialNumber");

    ProgressBarMemory = new QProgressBar(info);
    ProgressBarMemory->setObjectName(QStringLiteral("ProgressBarMemory"));
    // The bar works in percent, so ShowUnitPanel has to pass it values from 0 to 100. Its own text
    // is off because the figure stands in the field beside it.
    ProgressBarMemory->setRange(0, 100);
    ProgressBarMemory->setTextVisible(false);
    // The height is taken from a text field to keep this row as tall as the others, so
    // StaticTextModel must be created first.
    ProgressBarMemory->setFixedHeight(StaticTextModel->sizeHint().height());
    StaticTextMemoryUsage = MakeField(info, "StaticTextMemoryUsage");
    StaticTextMemoryUsage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the bar from changing length as the figure goes from one digit to three.
    StaticTextMemoryUsage->setFixedWidth(48);
    auto* memory = new QHBoxLayout;
    memory->addWidget(ProgressBarMemory, 1);
    memory->addWidget(StaticTextMemoryUsage);

    StaticTextUnitTime = MakeField(info, "StaticTextUnitTime");
    StaticTextUnitDate = MakeField(info, "StaticTextUnitDate");
    StaticTextPCTime = MakeField(info, "StaticTextPCTime");
    StaticTextPCDate = MakeField(info, "StaticTextPCDate");
    // Both times get the same width, so the two dates start at the same column and the unit's
    // clock is easily compared with the PC's.
    for (QLabel* field : {StaticTextUnitTime, StaticTextPCTime}) field->setFixedWidth(56);
    auto* unitClock = new QHBoxLayout;
    unitClock->addWidget(StaticTextUnitTime);
    unitClock->addWidget(StaticTextUnitDate, 1);
    auto* pcClock = new QHBoxLayout;
    pcClock->addWidget(StaticTextPCTime);
    pcClock->addWidget(StaticTextPCDate, 1);

    StaticTextTimeout = MakeField(info, "StaticTextTimeout");

    form->addRow(QStringLiteral("Model:"), StaticTextModel);
    form->addRow(QStringLiteral("Firmware Version:"), StaticTextFirmwareVersion);
    form->addRow(QStringLiteral("Unit ID:"), StaticTextUnitID);
    form->addRow(QStringLiteral("Serial #:"), StaticTextSerialNumber);
    // A row can hold a layout as its field. The memory and clock layouts are created without a
    // parent, and addRow hands them over to the form.
    form->addRow(QStringLiteral("Memory Usage:"), memory);
    form->addRow(QStringLiteral("Unit Date/Time:"), unitClock);
    form->addRow(QStringLiteral("PC Date/Time:"), pcClock);
    form->addRow(QStringLiteral("Timeout:"), StaticTextTimeout);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    ButtonDownloadData = MakeButton(panel, "ButtonDownloadData", QStringLiteral("Download Data"));
    ButtonResetUnit = MakeButton(panel, "ButtonResetUnit", QStringLiteral("Reset Unit"));
    ButtonEditUnitID = MakeButton(panel, "ButtonEditUnitID", QStringLiteral("Edit Unit ID"));
    ButtonChangeTimeout = MakeButton(panel, "ButtonChangeTimeout", QStringLiteral("Change Timeout"));
    for (QPushButton* button : {ButtonDownloadData, ButtonResetUnit, ButtonEditUnitID, ButtonChangeTimeout}) {
        button->setMinimumWidth(120);
        actions->addWidget(button);
    }
    // The stretch takes the height left over, which keeps the buttons together at the top.
    actions->addStretch(1);

    connect(ButtonDownloadData, &QPushButton::clicked, this, &TMainForm::ButtonDownloadDataClick);
    connect(ButtonResetUnit, &QPushButton::clicked, this, &TMainForm::ButtonResetUnitClick);
    connect(ButtonEditUnitID, &QPushButton::clicked, this, &TMainForm::ButtonEditUnitIDClick);
    connect(ButtonChangeTimeout, &QPushButton::clicked, this, &TMainForm::ButtonChangeTimeoutClick);

    layout->addWidget(info, 1);
    layout->addLayout(actions);
    return panel;
}

// Builds the bottom row, which stays visible whichever page the stack shows because it lies
// outside it.
QWidget* TMainForm::buildButtonPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelButtons"));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    ButtonPreferences = MakeButton(panel, "ButtonPreferences", QStringLiteral("Preferences"));
    ButtonOpenFile = MakeButton(panel, "ButtonOpenFile", QStringLiteral("Open Data File"));
    ButtonLibrary = MakeButton(panel, "ButtonLibrary", QStringLiteral("Library"));
    ButtonLibrary->setToolTip(QStringLiteral("Search, open and export the counts kept in the count library"));
    ButtonExit = MakeButton(panel, "ButtonExit", QStringLiteral("Exit"));
    for (QPushButton* button : {ButtonPreferences, ButtonOpenFile, ButtonLibrary, ButtonExit})
        button->setMinimumWidth(110);

    connect(ButtonPreferences, &QPushButton::clicked, this, &TMainForm::ButtonPreferencesClick);
    // The same handler also serves dropped files and library studies, which set fileToOpen_ first;
    // with that empty, a click leads to the open dialog.
    connect(ButtonOpenFile, &QPushButton::clicked, this, &TMainForm::ButtonOpenFileClick);
    connect(ButtonLibrary, &QPushButton::clicked, this, &TMainForm::ButtonLibraryClick);
    connect(ButtonExit, &QPushButton::clicked, this, &TMainForm::ButtonExitClick);

    layout->addWidget(ButtonPreferences);
    layout->addWidget(ButtonOpenFile);
    layout->addWidget(ButtonLibrary);
    // The stretch sets Exit apart at the right edge.
    layout->addStretch(1);
    layout->addWidget(ButtonExit);
    return panel;
}

// The current page itself is the answer, so it holds for whichever method switched the stack last.
bool TMainForm::UnitPanelShown() const { return panels_->currentWidget() == PanelUnitInfo; }
QString TMainForm::PortPanelText() const { return portPanel_->text(); }
QString TMainForm::StatusPanelText() const { return statusPanel_->text(); }

}  // namespace corvanta
