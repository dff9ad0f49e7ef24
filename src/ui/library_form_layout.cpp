// The library window's layout: the search row, the list of studies, the status line and the
// actions, and what each control does.

#include "library_form.h"

#include "file_dialogs.h"
#include "library_form_columns.h"
#include "library_worker.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace corvanta {

void TLibraryForm::buildWindow() {
    QHBoxLayout* search = buildSearchRow();
    buildStudyList();
    buildStatusLine();
    QHBoxLayout* actions = buildActionRow();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addLayout(search);
    layout->addWidget(GridStudies, 1);
    layout->addWidget(ProgressBarAdd);
    layout->addWidget(StaticTextStatus);
    layout->addLayout(actions);

    setTabOrder(EditLocation, DateFrom);
    setTabOrder(DateFrom, DateTo);
    setTabOrder(DateTo, ButtonClear);
    setTabOrder(ButtonClear, GridStudies);
    setTabOrder(GridStudies, ButtonOpen);
    setTabOrder(ButtonOpen, ComboBoxInterval);
    setTabOrder(ComboBoxInterval, ButtonExport);
    setTabOrder(ButtonExport, ButtonAddFiles);
    setTabOrder(ButtonAddFiles, ButtonClose);

    connectControls();
    updateButtons();

    resize(900, 520);
}

QHBoxLayout* TLibraryForm::buildSearchRow() {
    EditLocation = new QLineEdit(this);
    EditLocation->setObjectName(QStringLiteral("EditLocation"));
    EditLocation->setPlaceholderText(QStringLiteral("part of the location, e.g. Main St"));
    EditLocation->setClearButtonEnabled(true);
    EditLocation->setMinimumWidth(240);

    // Dates are typed (a calendar's "no date" is awkward to type over); empty is any date.
    auto makeDate = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d{0,4}(-\\d{0,2}(-\\d{0,2})?)?")), edit));
        edit->setClearButtonEnabled(true);
        edit->setToolTip(QStringLiteral("A date as YYYY-MM-DD; empty for any date"));
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 44);
        return edit;
    };
    DateFrom = makeDate("DateFrom");
    DateTo = makeDate("DateTo");
    ButtonClear = MakeButton(this, "ButtonClear", QStringLiteral("Clear"));
    ButtonClear->setToolTip(QStringLiteral("Show every study: clears the location and the dates"));

    auto* labelLocation = new QLabel(QStringLiteral("&Location:"), this);
    labelLocation->setBuddy(EditLocation);
    auto* labelFrom = new QLabel(QStringLiteral("&From:"), this);
    labelFrom->setBuddy(DateFrom);
    auto* labelTo = new QLabel(QStringLiteral("&To:"), this);
    labelTo->setBuddy(DateTo);
    auto* search = new QHBoxLayout;
    search->addWidget(labelLocation);
    search->addWidget(EditLocation, 1);
    search->addSpacing(12);
    search->addWidget(labelFrom);
    search->addWidget(DateFrom);
    search->addWidget(labelTo);
    search->addWidget(DateTo);
    search->addWidget(ButtonClear);
    return search;
}

void TLibraryForm::buildStudyList() {
    GridStudies = new QTableWidget(0, ColumnCount, this);
    GridStudies->setObjectName(QStringLiteral("GridStudies"));
    GridStudies->setHorizontalHeaderLabels(
        {QStringLiteral("Location"), QStringLiteral("Date"), QStringLiteral("Start - Stop"), QStringLiteral("Unit"),
         QStringLiteral("All vehicles"), QStringLiteral("Peak Hour"), QStringLiteral("Warnings")});
    GridStudies->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridStudies->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridStudies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridStudies->setAlternatingRowColors(true);
    GridStudies->setWordWrap(false);
    GridStudies->verticalHeader()->hide();
    GridStudies->verticalHeader()->setDefaultSectionSize(GridStudies->fontMetrics().height() + 6);
    GridStudies->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    GridStudies->horizontalHeader()->setStretchLastSection(false);
    GridStudies->horizontalHeader()->setSectionResizeMode(ColLocation, QHeaderView::Stretch);
    GridStudies->horizontalHeader()->setSortIndicatorShown(true);
    GridStudies->setSortingEnabled(true);
    GridStudies->sortByColumn(ColDate, Qt::DescendingOrder);
    const QFontMetrics metrics = GridStudies->fontMetrics();
    GridStudies->setColumnWidth(ColDate, metrics.horizontalAdvance(QStringLiteral("2026-10-13")) + 30);
    GridStudies->setColumnWidth(ColSpan,
                                metrics.horizontalAdvance(QStringLiteral("00:00:00 - 2026-10-14 00:00:00")) + 16);
    GridStudies->setColumnWidth(ColUnit, metrics.horizontalAdvance(QStringLiteral("QL24-01873")) + 24);
    GridStudies->setColumnWidth(ColVehicles, metrics.horizontalAdvance(QStringLiteral("All vehicles")) + 30);
    GridStudies->setColumnWidth(ColPeakHour, metrics.horizontalAdvance(QStringLiteral("Peak Hour00")) + 24);
    GridStudies->setColumnWidth(ColWarnings, metrics.horizontalAdvance(QStringLiteral("Warnings")) + 30);
    GridStudies->setMinimumHeight(260);
}

void TLibraryForm::buildStatusLine() {
    StaticTextStatus = new QLabel(this);
    StaticTextStatus->setObjectName(QStringLiteral("StaticTextStatus"));
    StaticTextStatus->setWordWrap(true);
    StaticTextStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StaticTextStatus->setMinimumHeight(StaticTextStatus->fontMetrics().height() + 4);
    ProgressBarAdd = new QProgressBar(this);
    ProgressBarAdd->setObjectName(QStringLiteral("ProgressBarAdd"));
    ProgressBarAdd->setFixedHeight(14);
    ProgressBarAdd->setTextVisible(false);
    ProgressBarAdd->hide();
}

QHBoxLayout* TLibraryForm::buildActionRow() {
    ComboBoxInterval = new QComboBox(this);
    ComboBoxInterval->setObjectName(QStringLiteral("ComboBoxInterval"));
    for (int minutes : {1, 5, 10, 15, 30, 60})
        ComboBoxInterval->addItem(QStringLiteral("%1 min").arg(minutes), minutes);
    ComboBoxInterval->setCurrentIndex(ComboBoxInterval->findData(15));
    auto* labelInterval = new QLabel(QStringLiteral("&Interval:"), this);
    labelInterval->setBuddy(ComboBoxInterval);
    ButtonOpen = MakeButton(this, "ButtonOpen", QStringLiteral("&Open"));
    ButtonExport = MakeButton(this, "ButtonExport", QStringLiteral("&Export CSV..."));
    ButtonAddFiles = MakeButton(this, "ButtonAddFiles", QStringLiteral("&Add Files..."));
    ButtonClose = MakeButton(this, "ButtonClose", QStringLiteral("Close"));
    ButtonOpen->setToolTip(QStringLiteral("Show the chosen study in the data summary window"));
    ButtonExport->setToolTip(QStringLiteral("Write the long CSV of the chosen studies"));
    ButtonAddFiles->setToolTip(
        QStringLiteral("Add study data files (.cvd) to the library; files and folders may also be dropped here"));
    for (QPushButton* button : {ButtonOpen, ButtonExport, ButtonAddFiles, ButtonClose}) button->setMinimumWidth(100);
    auto* actions = new QHBoxLayout;
    actions->addWidget(ButtonOpen);
    actions->addSpacing(12);
    actions->addWidget(labelInterval);
    actions->addWidget(ComboBoxInterval);
    actions->addWidget(ButtonExport);
    actions->addSpacing(12);
    actions->addWidget(ButtonAddFiles);
    actions->addStretch(1);
    actions->addWidget(ButtonClose);
    return actions;
}

void TLibraryForm::connectControls() {
    // Typing searches once it pauses; Enter searches at once.
    TimerSearch = new QTimer(this);
    TimerSearch->setObjectName(QStringLiteral("TimerSearch"));
    TimerSearch->setSingleShot(true);
    TimerSearch->setInterval(250);
    connect(TimerSearch, &QTimer::timeout, this, &TLibraryForm::Refresh);
    connect(EditLocation, &QLineEdit::textChanged, TimerSearch, qOverload<>(&QTimer::start));
    connect(EditLocation, &QLineEdit::returnPressed, this, &TLibraryForm::Refresh);
    for (QLineEdit* edit : {DateFrom, DateTo}) {
        connect(edit, &QLineEdit::textChanged, TimerSearch, qOverload<>(&QTimer::start));
        connect(edit, &QLineEdit::returnPressed, this, &TLibraryForm::Refresh);
    }
    connect(ButtonClear, &QPushButton::clicked, this, &TLibraryForm::ButtonClearClick);
    connect(GridStudies, &QTableWidget::itemSelectionChanged, this, &TLibraryForm::updateButtons);
    connect(GridStudies, &QTableWidget::currentCellChanged, this, &TLibraryForm::updateButtons);
    connect(GridStudies, &QTableWidget::cellDoubleClicked, this, [this] { ButtonOpenClick(); });
    connect(ButtonOpen, &QPushButton::clicked, this, &TLibraryForm::ButtonOpenClick);
    connect(ButtonExport, &QPushButton::clicked, this, &TLibraryForm::ButtonExportClick);
    connect(ButtonAddFiles, &QPushButton::clicked, this, &TLibraryForm::ButtonAddFilesClick);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the list opens the study; in the search box it searches (never closes the window).
    GridStudies->installEventFilter(this);
    // No button is the dialog's default (Enter in the search box would press it); Enter still
    // presses the button that has the focus, as Space does.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->installEventFilter(this);
    }
}

}  // namespace corvanta
