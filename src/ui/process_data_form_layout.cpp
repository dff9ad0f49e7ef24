// The data summary window's layout: the download's progress and status lines on top, the no-data
// text or the study's two panels in the centre, the actions at the bottom.

#include "process_data_form.h"

#include "screen_fit.h"
#include "study_summary.h"
#include "widget_helpers.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace corvanta {

namespace {

constexpr const char* kNotAvailableHint = "Not available in this version";
const QString kNoDataInitialText = QStringLiteral("There is no tally data.");

// A text field of the study panels: it keeps its row height and fills like an edit box.
QLabel* makeDataField(QWidget* parent, const char* name) {
    QLabel* field = MakeField(parent, name, 60, 2);
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    field->setAutoFillBackground(true);
    field->setBackgroundRole(QPalette::Base);
    return field;
}

}  // namespace

void TProcessDataForm::buildWindow() {
    QLayout* statusLines = buildStatusLines();

    // Centre, no data: a single text.
    StaticTextNoData = new QLabel(kNoDataInitialText, this);
    StaticTextNoData->setObjectName(QStringLiteral("StaticTextNoData"));
    StaticTextNoData->setAlignment(Qt::AlignCenter);
    QFont large = StaticTextNoData->font();
    large.setPointSizeF(large.pointSizeF() * 1.2);
    StaticTextNoData->setFont(large);

    PanelLeft = buildLeftPanel();
    PanelRight = buildRightPanel();
    studyPage_ = new QWidget(this);
    auto* panels = new QHBoxLayout(studyPage_);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->addWidget(PanelLeft, 2);
    panels->addWidget(PanelRight, 5);

    centre_ = new QStackedWidget(this);
    centre_->addWidget(StaticTextNoData);
    centre_->addWidget(studyPage_);
    centre_->setCurrentWidget(StaticTextNoData);

    QLayout* actions = buildActionRow();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(ProgressBarDownload);
    layout->addLayout(statusLines);
    layout->addWidget(centre_, 1);
    layout->addLayout(actions);

    ButtonEditHeader->setEnabled(false);
    for (QPushButton* button :
         {ButtonEditHeader, ButtonPrint, ButtonChart, ButtonExport, ButtonSave, ButtonAddToLibrary})
        button->hide();
    ButtonPreviousStudy->setEnabled(false);
    ButtonNextStudy->setEnabled(false);
    // The progress bar counts in the height: the window keeps its size when the bar goes. It
    // opens with every row of the counts in view where the screen has the room; on a small
    // screen the counts scroll and the buttons stay on it.
    const int fullHeight = sizeHint().height();
    const QHeaderView* header = AdvStringGridButtons->horizontalHeader();
    AdvStringGridButtons->setMinimumHeight(header->sizeHint().height() +
                                           2 * AdvStringGridButtons->verticalHeader()->defaultSectionSize() +
                                           2 * AdvStringGridButtons->frameWidth());
    // The panels are not shown yet, so their layouts would keep the minimum of the full table.
    for (QWidget* w : {static_cast<QWidget*>(PanelRight), studyPage_, static_cast<QWidget*>(centre_)}) {
        w->layout()->invalidate();
        w->updateGeometry();
    }
    layout->invalidate();
    ResizeWithinScreen(this, QSize(760, fullHeight));
}

// The download's progress bar and its three status lines (title, status, blocks).
QLayout* TProcessDataForm::buildStatusLines() {
    ProgressBarDownload = new QProgressBar(this);
    ProgressBarDownload->setObjectName(QStringLiteral("ProgressBarDownload"));
    ProgressBarDownload->setRange(0, 1);
    ProgressBarDownload->setValue(0);
    ProgressBarDownload->setTextVisible(false);
    ProgressBarDownload->setFixedHeight(14);

    StaticTextStatus2 = new QLabel(this);
    StaticTextStatus2->setObjectName(QStringLiteral("StaticTextStatus2"));
    StaticTextStatus2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StaticTextStatus = new QLabel(this);
    StaticTextStatus->setObjectName(QStringLiteral("StaticTextStatus"));
    StaticTextStatus->setAlignment(Qt::AlignCenter);
    StaticTextStatus3 = new QLabel(this);
    StaticTextStatus3->setObjectName(QStringLiteral("StaticTextStatus3"));
    StaticTextStatus3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* line : {StaticTextStatus2, StaticTextStatus, StaticTextStatus3}) {
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->setMinimumHeight(line->fontMetrics().height() + 2);
    }
    auto* statusLines = new QHBoxLayout;
    statusLines->addWidget(StaticTextStatus2, 1);
    statusLines->addWidget(StaticTextStatus, 2);
    statusLines->addWidget(StaticTextStatus3, 1);
    return statusLines;
}

// The study's number, location and comments.
QWidget* TProcessDataForm::buildLeftPanel() {
    auto* left = new QGroupBox(this);
    left->setObjectName(QStringLiteral("PanelLeft"));
    StaticTextStudy = new QLabel(left);
    StaticTextStudy->setObjectName(QStringLiteral("StaticTextStudy"));
    QFont bold = StaticTextStudy->font();
    bold.setBold(true);
    StaticTextStudy->setFont(bold);
    StaticTextLocation = makeDataField(left, "StaticTextLocation");
    StaticTextComments = makeDataField(left, "StaticTextComments");
    for (QLabel* text : {StaticTextLocation, StaticTextComments}) {
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    StaticTextLocation->setFixedHeight(2 * StaticTextLocation->fontMetrics().lineSpacing() + 8);
    StaticTextComments->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // Their heights are set, not taken from the wrapped text: a long comment must not push the
    // window's minimum height past a small screen (it is cut at the box instead).
    for (QLabel* text : {StaticTextLocation, StaticTextComments}) {
        QSizePolicy policy = text->sizePolicy();
        policy.setHeightForWidth(false);
        text->setSizePolicy(policy);
    }
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setSpacing(4);
    leftLayout->addWidget(StaticTextStudy);
    leftLayout->addSpacing(6);
    leftLayout->addWidget(new QLabel(QStringLiteral("Location:"), left));
    leftLayout->addWidget(StaticTextLocation);
    leftLayout->addSpacing(6);
    leftLayout->addWidget(new QLabel(QStringLiteral("Comments:"), left));
    leftLayout->addWidget(StaticTextComments, 1);
    return left;
}

// The unit, the study's start and stop, the counts and the stepping.
QWidget* TProcessDataForm::buildRightPanel() {
    auto* right = new QGroupBox(this);
    right->setObjectName(QStringLiteral("PanelRight"));
    QLayout* identity = buildIdentityGrid(right);
    AdvStringGridButtons = buildButtonGrid(right);

    ButtonPreviousStudy = MakeButton(right, "ButtonPreviousStudy", QStringLiteral("<< Previous Study"));
    ButtonNextStudy = MakeButton(right, "ButtonNextStudy", QStringLiteral("Next Study >>"));
    connect(ButtonPreviousStudy, &QPushButton::clicked, this, &TProcessDataForm::ButtonPreviousStudyClick);
    connect(ButtonNextStudy, &QPushButton::clicked, this, &TProcessDataForm::ButtonNextStudyClick);
    auto* stepping = new QHBoxLayout;
    stepping->addStretch(1);
    stepping->addWidget(ButtonPreviousStudy);
    stepping->addWidget(ButtonNextStudy);
    stepping->addStretch(1);

    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setSpacing(8);
    rightLayout->addLayout(identity);
    rightLayout->addWidget(AdvStringGridButtons, 1);
    rightLayout->addLayout(stepping);
    return right;
}

// Model, firmware version, unit ID and serial number, then the start and stop time and date.
QLayout* TProcessDataForm::buildIdentityGrid(QWidget* panel) {
    StaticTextModel = makeDataField(panel, "StaticTextModel");
    StaticTextFirmwareVersion = makeDataField(panel, "StaticTextFirmwareVersion");
    StaticTextUnitID = makeDataField(panel, "StaticTextUnitID");
    StaticTextSerialNumber = makeDataField(panel, "StaticTextSerialNumber");
    StaticTextStartTime = makeDataField(panel, "StaticTextStartTime");
    StaticTextStartDate = makeDataField(panel, "StaticTextStartDate");
    StaticTextStopTime = makeDataField(panel, "StaticTextStopTime");
    StaticTextStopDate = makeDataField(panel, "StaticTextStopDate");
    const int timeWidth = StaticTextStartTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 12;
    for (QLabel* field : {StaticTextStartTime, StaticTextStopTime}) {
        field->setFixedWidth(timeWidth);
        field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        field->setAlignment(Qt::AlignCenter);
    }
    // A narrow window gives up room elsewhere before it cuts a date short.
    const int dateWidth = StaticTextStartDate->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 12;
    for (QLabel* field : {StaticTextStartDate, StaticTextStopDate}) {
        field->setAlignment(Qt::AlignCenter);
        field->setMinimumWidth(dateWidth);
    }

    auto* identity = new QGridLayout;
    identity->setHorizontalSpacing(6);
    identity->setVerticalSpacing(4);
    auto label = [panel](const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), panel);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto timePair = [](QLabel* time, QLabel* date) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(time);
        pair->addWidget(date, 1);
        return pair;
    };
    identity->addWidget(label("Model:"), 0, 0);
    identity->addWidget(StaticTextModel, 0, 1);
    identity->addWidget(label("Firmware Version:"), 0, 2);
    identity->addWidget(StaticTextFirmwareVersion, 0, 3);
    identity->addWidget(label("Unit ID:"), 1, 0);
    identity->addWidget(StaticTextUnitID, 1, 1);
    identity->addWidget(label("Serial #:"), 1, 2);
    identity->addWidget(StaticTextSerialNumber, 1, 3);
    identity->addWidget(label("Start Time:"), 2, 0);
    identity->addLayout(timePair(StaticTextStartTime, StaticTextStartDate), 2, 1);
    identity->addWidget(label("Stop Time:"), 2, 2);
    identity->addLayout(timePair(StaticTextStopTime, StaticTextStopDate), 2, 3);
    identity->setColumnStretch(1, 1);
    identity->setColumnStretch(3, 1);
    return identity;
}

// The counts: "Button", "Count", "Button", "Count" over the summary's rows, read-only. The Count
// columns fit their numbers, the Button columns share the rest, and the grid grows with the
// window. Cells can be selected; Ctrl+C copies "Button<TAB>Count" lines.
QTableWidget* TProcessDataForm::buildButtonGrid(QWidget* panel) {
    auto* grid = new QTableWidget(kSummaryRows, kSummaryColumns, panel);
    grid->setObjectName(QStringLiteral("AdvStringGridButtons"));
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Button"), QStringLiteral("Count"), QStringLiteral("Button"), QStringLiteral("Count")});
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setTabKeyNavigation(false);  // Tab moves on to the next control
    grid->setWordWrap(false);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(40);
    const int widths[kSummaryColumns] = {122, 40, 122, 40};
    for (int c = 0; c < kSummaryColumns; ++c) {
        grid->setColumnWidth(c, widths[c]);
        header->setSectionResizeMode(c, c % 2 == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    const int rowHeight = grid->fontMetrics().height() + 6;
    grid->verticalHeader()->setMinimumSectionSize(rowHeight);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < kSummaryRows; ++r)
        for (int c = 0; c < kSummaryColumns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment((c % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
    grid->setMinimumHeight(header->sizeHint().height() + kSummaryRows * rowHeight + 2 * grid->frameWidth());
    grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->setMinimumWidth(122 + 40 + 122 + 40 + 2 * grid->frameWidth());

    auto* copy = new QAction(grid);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TProcessDataForm::CopyCounts);
    grid->addAction(copy);
    return grid;
}

// The actions on the data; header editing is shown but not yet available.
QLayout* TProcessDataForm::buildActionRow() {
    ButtonEditHeader = MakeButton(this, "ButtonEditHeader", QStringLiteral("Edit Header"));
    ButtonPrint = MakeButton(this, "ButtonPrint", QStringLiteral("Print"));
    ButtonChart = MakeButton(this, "ButtonChart", QStringLiteral("Chart"));
    ButtonExport = MakeButton(this, "ButtonExport", QStringLiteral("Export"));
    ButtonSave = MakeButton(this, "ButtonSave", QStringLiteral("Save"));
    ButtonAddToLibrary = MakeButton(this, "ButtonAddToLibrary", QStringLiteral("Add to Library"));
    ButtonAddToLibrary->setToolTip(QStringLiteral("Add the studies shown here to the count library"));
    ButtonClose = MakeButton(this, "ButtonClose", QStringLiteral("&Close"));
    ButtonEditHeader->setToolTip(QString::fromLatin1(kNotAvailableHint));
    for (QPushButton* button :
         {ButtonEditHeader, ButtonPrint, ButtonChart, ButtonExport, ButtonSave, ButtonAddToLibrary, ButtonClose})
        button->setMinimumWidth(76);
    connect(ButtonPrint, &QPushButton::clicked, this, &TProcessDataForm::ButtonPrintClick);
    connect(ButtonChart, &QPushButton::clicked, this, &TProcessDataForm::ButtonChartClick);
    connect(ButtonEditHeader, &QPushButton::clicked, this, &TProcessDataForm::ButtonEditHeaderClick);
    connect(ButtonExport, &QPushButton::clicked, this, &TProcessDataForm::ButtonExportClick);
    connect(ButtonSave, &QPushButton::clicked, this, &TProcessDataForm::ButtonSaveClick);
    connect(ButtonAddToLibrary, &QPushButton::clicked, this, &TProcessDataForm::ButtonAddToLibraryClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TProcessDataForm::ButtonCloseClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonEditHeader);
    buttons->addWidget(ButtonPrint);
    buttons->addWidget(ButtonChart);
    buttons->addWidget(ButtonExport);
    buttons->addWidget(ButtonSave);
    buttons->addWidget(ButtonAddToLibrary);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    return buttons;
}

}  // namespace corvanta
