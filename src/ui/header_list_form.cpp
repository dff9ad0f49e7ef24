#include "header_list_form.h"

#include "header_editing.h"
#include "quadrelite_graphic_form.h"
#include "screen_fit.h"
#include "study_header_editor.h"
#include "study_summary.h"
#include "widget_helpers.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corvanta {

namespace {

enum HeaderColumn { kColumnStudy = 0, kColumnStart = 1, kColumnLocation = 2, kColumnComments = 3, kColumnButtons = 4 };
constexpr int kMaxHeaderText = 127;

// A dialog with a title and no title-bar buttons; it can be resized by its frame and grip.
constexpr Qt::WindowFlags kListDialog = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// The least a grid of these dialogs keeps: a row or two, and scroll bars for the rest.
constexpr int kGridMinimumWidth = 220;
constexpr int kGridMinimumHeight = 90;

QTableWidgetItem* ReadOnlyItem(const QString& text, bool selectable) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(selectable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMergeForm

TMergeForm::TMergeForm(QWidget* parent) : QDialog(parent, kListDialog) {
    setObjectName(QStringLiteral("MergeForm"));
    setWindowTitle(QStringLiteral("Select Studies to Merge..."));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    AdvStringGridMerge = new QTableWidget(0, 3, this);
    AdvStringGridMerge->setObjectName(QStringLiteral("AdvStringGridMerge"));
    AdvStringGridMerge->setHorizontalHeaderLabels(
        {QStringLiteral("Merge?"), QStringLiteral("Study"), QStringLiteral("Start Date/Time")});
    AdvStringGridMerge->verticalHeader()->hide();
    AdvStringGridMerge->horizontalHeader()->resizeSection(0, 50);
    AdvStringGridMerge->horizontalHeader()->resizeSection(1, 40);
    const int startWidth = std::max(
        139, QFontMetrics(AdvStringGridMerge->font()).horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 16);
    AdvStringGridMerge->horizontalHeader()->resizeSection(2, startWidth);
    AdvStringGridMerge->horizontalHeader()->setStretchLastSection(true);
    const int gridWidth = 50 + 40 + startWidth + 2 * AdvStringGridMerge->frameWidth() + 20;
    AdvStringGridMerge->setMinimumSize(std::min(gridWidth, kGridMinimumWidth), kGridMinimumHeight);
    AdvStringGridMerge->setSelectionMode(QAbstractItemView::SingleSelection);
    // Space ticks the current row's box; Tab moves on to the buttons.
    AdvStringGridMerge->setTabKeyNavigation(false);
    root->addWidget(AdvStringGridMerge, 1);
    auto* note =
        new QLabel(QStringLiteral("NOTE: You will need to make sure your comments, location, and button names are "
                                  "all set how you would like after merging."));
    note->setObjectName(QStringLiteral("StaticTextNote"));
    note->setWordWrap(true);
    note->setMinimumWidth(kGridMinimumWidth);
    root->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonCancel = MakeButton(this, "ButtonCancel", QStringLiteral("&Cancel"));
    ButtonMergeNow = MakeButton(this, "ButtonMergeNow", QStringLiteral("&Merge Now"));
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonMergeNow);
    root->addLayout(buttons);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonMergeNow, &QPushButton::clicked, this, &QDialog::accept);
    ButtonMergeNow->setDefault(true);
    setSizeGripEnabled(true);
    ResizeWithinScreen(this, QSize(gridWidth + root->contentsMargins().left() + root->contentsMargins().right(), 320));
}

void TMergeForm::Fill(const QStringList& startTexts) {
    AdvStringGridMerge->setRowCount(static_cast<int>(startTexts.size()));
    for (int r = 0; r < startTexts.size(); ++r) {
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Unchecked);
        AdvStringGridMerge->setItem(r, 0, tick);
        AdvStringGridMerge->setItem(r, 1, ReadOnlyItem(QString::asprintf("%i", r + 1), false));
        AdvStringGridMerge->setItem(r, 2, ReadOnlyItem(startTexts[r], false));
    }
    if (!startTexts.isEmpty()) AdvStringGridMerge->setCurrentCell(0, 0);
}

void TMergeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Space ticks the current row straight away.
    AdvStringGridMerge->setFocus(Qt::OtherFocusReason);
}

std::vector<bool> TMergeForm::Ticked() const {
    std::vector<bool> ticked;
    ticked.reserve(static_cast<std::size_t>(AdvStringGridMerge->rowCount()));
    for (int r = 0; r < AdvStringGridMerge->rowCount(); ++r)
        ticked.push_back(AdvStringGridMerge->item(r, 0)->checkState() == Qt::Checked);
    return ticked;
}

// ---------------------------------------------------------------------------------------------
// TMultiHeaderForm

TMultiHeaderForm::TMultiHeaderForm(StudyDocument& document, const Settings& settings, TQuadreliteGraphicForm& editor,
                                   std::function<bool()> dataPointerOverride, ShowMessageFunction showMessage,
                                   QWidget* parent)
    : QDialog(parent, kListDialog),
      document_(document),
      settings_(settings),
      editor_(editor),
      dataPointerOverride_(std::move(dataPointerOverride)),
      showMessage_(std::move(showMessage)) {
    setObjectName(QStringLiteral("MultiHeaderForm"));
    setWindowTitle(QStringLiteral("Edit Headers"));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    LabelListing = new QLabel(QStringLiteral("Listing of studies in unit:"));
    LabelListing->setObjectName(QStringLiteral("LabelListing"));
    QFont bold = LabelListing->font();
    bold.setBold(true);
    LabelListing->setFont(bold);
    ButtonEditForAll = MakeButton(this, "ButtonEditForAll", QStringLiteral("Edit for &All Studies"));
    top->addWidget(LabelListing);
    top->addStretch(1);
    top->addWidget(ButtonEditForAll);
    root->addLayout(top);

    AdvStringGridHeaders = new QTableWidget(0, 5, this);
    AdvStringGridHeaders->setObjectName(QStringLiteral("AdvStringGridHeaders"));
    AdvStringGridHeaders->setHorizontalHeaderLabels({QStringLiteral("Study"), QStringLiteral("Start Date/Time"),
                                                     QStringLiteral("Location"), QStringLiteral("Comments"),
                                                     QStringLiteral("Buttons")});
    AdvStringGridHeaders->verticalHeader()->hide();
    AdvStringGridHeaders->verticalHeader()->setDefaultSectionSize(24);
    QHeaderView* header = AdvStringGridHeaders->horizontalHeader();
    // The start and the button columns fit their contents in the font in use, so that neither a
    // date nor the button's caption is cut off.
    const QFontMetrics metrics(AdvStringGridHeaders->font());
    const int startWidth = std::max(110, metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 16);
    const int buttonsWidth = std::max(75, QPushButton(QStringLiteral("Edit Buttons")).sizeHint().width() + 8);
    const int widths[] = {40, startWidth, 185, 185, buttonsWidth};
    for (int c = 0; c < 5; ++c) header->resizeSection(c, widths[c]);
    header->setSectionResizeMode(kColumnComments, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    AdvStringGridHeaders->setSelectionMode(QAbstractItemView::SingleSelection);
    AdvStringGridHeaders->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Tab moves on to the next control; the arrows move within the grid.
    AdvStringGridHeaders->setTabKeyNavigation(false);
    const int gridWidth = 40 + startWidth + 185 + 185 + buttonsWidth + 24;
    AdvStringGridHeaders->setMinimumSize(kGridMinimumWidth, kGridMinimumHeight);
    root->addWidget(AdvStringGridHeaders, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonCancel = MakeButton(this, "ButtonCancel", QStringLiteral("&Cancel"));
    ButtonMerge = MakeButton(this, "ButtonMerge", QStringLiteral("&Merge Studies"));
    ButtonContinue = MakeButton(this, "ButtonContinue", QStringLiteral("Continue >>"));
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonMerge);
    buttons->addWidget(ButtonContinue);
    root->addLayout(buttons);
    // Enter confirms the list unless a focused button takes it; none of the others is pressed by
    // Enter pressed in the grid.
    ButtonEditForAll->setAutoDefault(false);
    ButtonContinue->setDefault(true);
    SetConfirmText(QStringLiteral("Continue >>"));

    mergeForm_ = new TMergeForm(this);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonContinue, &QPushButton::clicked, this, &TMultiHeaderForm::accept);
    connect(ButtonMerge, &QPushButton::clicked, this, &TMultiHeaderForm::ButtonMergeClick);
    connect(ButtonEditForAll, &QPushButton::clicked, this, &TMultiHeaderForm::ButtonEditForAllClick);
    setSizeGripEnabled(true);
    ResizeWithinScreen(this, QSize(gridWidth + root->contentsMargins().left() + root->contentsMargins().right(), 380));
}

void TMultiHeaderForm::SetConfirmText(const QString& text) {
    // Alt and a letter presses it, as the other buttons: the first letter the others leave free.
    QString shown = text;
    if (!shown.contains(u'&')) {
        const QString taken = QStringLiteral("cma");  // &Cancel, &Merge Studies, Edit for &All Studies
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown[i].isLetter() && !taken.contains(shown[i].toLower())) {
                shown.insert(i, u'&');
                break;
            }
        }
    }
    ButtonContinue->setText(shown);
}

QString TMultiHeaderForm::startText(int study) const {
    const STUDY_DATA& s = document_.Data().studies[static_cast<std::size_t>(study)];
    const double start = StudyStartDateTime(s, document_.Unit());
    return SummaryDateText(start, settings_.Measure) + u' ' + SummaryTimeText(start);
}

void TMultiHeaderForm::Fill() {
    const StudyList& studies = document_.Data().studies;
    // The buttons of the rows there were go at once: a row a merge removed keeps none.
    for (int r = 0; r < AdvStringGridHeaders->rowCount(); ++r) {
        if (QWidget* old = AdvStringGridHeaders->cellWidget(r, kColumnButtons)) {
            AdvStringGridHeaders->removeCellWidget(r, kColumnButtons);
            old->hide();
            old->deleteLater();
        }
    }
    AdvStringGridHeaders->setRowCount(static_cast<int>(studies.size()));
    QWidget* previous = AdvStringGridHeaders;
    for (int r = 0; r < static_cast<int>(studies.size()); ++r) {
        const StudyHeader& header = studies[static_cast<std::size_t>(r)].header;
        AdvStringGridHeaders->setItem(r, kColumnStudy, ReadOnlyItem(QString::asprintf("%i", r + 1), true));
        AdvStringGridHeaders->setItem(r, kColumnStart, ReadOnlyItem(startText(r), false));
        AdvStringGridHeaders->setItem(r, kColumnLocation, new QTableWidgetItem(HeaderLocation(header)));
        AdvStringGridHeaders->setItem(r, kColumnComments, new QTableWidgetItem(HeaderComments(header)));
        AdvStringGridHeaders->setItem(r, kColumnButtons, ReadOnlyItem({}, false));
        auto* edit = new QPushButton(QStringLiteral("Edit Buttons"));
        edit->setObjectName(QStringLiteral("ButtonEditButtons%1").arg(r + 1));
        edit->setAutoDefault(false);
        connect(edit, &QPushButton::clicked, this, [this, r] { ButtonEditButtonsClick(r); });
        auto* cell = new QWidget;
        auto* centre = new QHBoxLayout(cell);
        centre->setContentsMargins(2, 0, 2, 0);
        centre->addWidget(edit, 0, Qt::AlignCenter);
        AdvStringGridHeaders->setCellWidget(r, kColumnButtons, cell);
        // Tab goes from the grid through the rows' buttons to the buttons below.
        setTabOrder(previous, edit);
        previous = edit;
    }
    setTabOrder(previous, ButtonCancel);
    setTabOrder(ButtonCancel, ButtonMerge);
    setTabOrder(ButtonMerge, ButtonContinue);
    // Typing goes into the first study's location.
    if (!studies.empty()) AdvStringGridHeaders->setCurrentCell(0, kColumnLocation);
    editor_.SetConfirmText(QStringLiteral("OK"));
}

void TMultiHeaderForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Typing goes into the current cell, not to a button that would open another dialog.
    AdvStringGridHeaders->setFocus(Qt::OtherFocusReason);
}

void TMultiHeaderForm::markEdited() {
    headersEdited_ = true;
    document_.Saved() = false;
}

void TMultiHeaderForm::ButtonEditButtonsClick(int row) {
    StudyList& studies = document_.Data().studies;
    if (row < 0 || row >= static_cast<int>(studies.size())) return;
    if (!EditStudyHeader(editor_, studies[static_cast<std::size_t>(row)].header, false, settings_)) return;
    RetimeVideoStudies(studies, document_.Data().events);
    markEdited();
    AdvStringGridHeaders->item(row, kColumnStart)->setText(startText(row));
}

void TMultiHeaderForm::ButtonEditForAllClick() {
    StudyHeader& main = document_.Unit().mainHeader;
    if (!EditStudyHeader(editor_, main, true, settings_)) return;
    markEdited();
    ApplyHeaderToAllStudies(document_.Data().studies, main);
    RetimeVideoStudies(document_.Data().studies, document_.Data().events);
    Fill();
}

void TMultiHeaderForm::ButtonMergeClick() {
    const int count = document_.Data().studyCount();
    QStringList starts;
    for (int r = 0; r < count; ++r) starts << AdvStringGridHeaders->item(r, kColumnStart)->text();
    mergeForm_->Fill(starts);
    document_.MergeMarks().assign(static_cast<std::size_t>(count), 0);
    if (mergeForm_->exec() != QDialog::Accepted) return;
    document_.MergeMarks() = MergeMarksFromTicks(mergeForm_->Ticked());
    StudyMessages messages;
    {
        BusyCursor hourglass;
        messages = document_.MergeMarkedStudies(dataPointerOverride_ && dataPointerOverride_());
    }
    for (const StudyMessage& message : messages)
        if (showMessage_) showMessage_(message);
    Fill();
}

void TMultiHeaderForm::accept() {
    // A cell still being edited (Enter typed in it confirms the list) counts with what it holds:
    // moving the current cell commits the open editor.
    const QModelIndex current = AdvStringGridHeaders->currentIndex();
    AdvStringGridHeaders->setCurrentIndex(QModelIndex());
    AdvStringGridHeaders->setCurrentIndex(current);
    std::vector<HeaderListRow> rows;
    rows.reserve(static_cast<std::size_t>(AdvStringGridHeaders->rowCount()));
    for (int r = 0; r < AdvStringGridHeaders->rowCount(); ++r)
        rows.push_back({AdvStringGridHeaders->item(r, kColumnLocation)->text().left(kMaxHeaderText),
                        AdvStringGridHeaders->item(r, kColumnComments)->text().left(kMaxHeaderText)});
    ApplyHeaderList(document_.Unit(), document_.Data().studies, rows);
    QDialog::accept();
}

}  // namespace corvanta
