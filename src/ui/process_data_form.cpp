#include "process_data_form.h"

#include "comm_thread.h"
#include "data_selection_form.h"
#include "debug_form.h"
#include "decoder.h"
#include "export_flow.h"
#include "file_naming.h"
#include "save_form.h"
#include "study_file.h"
#include "study_summary.h"
#include "unit_panel_text.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

namespace corvanta {

namespace {

constexpr int kTimerIntervalMs = 500;
constexpr char kDebugSequence[] = "debug";
constexpr int kDebugSequenceLength = 5;

// Header editing and the printed report come with their own windows; until then their buttons are
// shown but cannot be pressed.
constexpr bool kHeaderEditingAvailable = false;
constexpr bool kReportsAvailable = false;
constexpr const char* kNotAvailableHint = "Not available in this version";

const QString kNoDataInitialText = QStringLiteral("There is no tally data.");
const QString kReadingText = QStringLiteral("Reading data, please wait...");
const QString kNoTallyDataText = QStringLiteral("There is no tally data available.");

QLabel* makeField(QWidget* parent, const char* name) {
    auto* field = new QLabel(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setMargin(2);
    field->setMinimumWidth(60);
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    field->setAutoFillBackground(true);
    field->setBackgroundRole(QPalette::Base);
    return field;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// The hourglass for the length of a scope.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

TProcessDataForm::TProcessDataForm(UnitData& unit, const Settings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      unit_(unit),
      settings_(settings),
      message_(ShowStudyMessageBox),
      dialogs_(SystemFileDialogs()) {
    setObjectName(QStringLiteral("ProcessDataForm"));
    setWindowTitle(QStringLiteral("Data Summary"));
    setModal(true);
    buildWindow();
    ButtonExport->setToolTip(QString());
    connect(ButtonExport, &QPushButton::clicked, this, &TProcessDataForm::ButtonExportClick);

    TimerProcess = new QTimer(this);
    TimerProcess->setObjectName(QStringLiteral("TimerProcess"));
    TimerProcess->setInterval(kTimerIntervalMs);
    connect(TimerProcess, &QTimer::timeout, this, &TProcessDataForm::TimerProcessTimer);

    debugForm_ = new TDebugForm(this);
    connect(debugForm_, &TDebugForm::reDownloadRequested, this, &TProcessDataForm::FormShow);
    saveForm_ = new TSaveForm(this);
}

// A download still running into this window's raw image is stopped by the main window, which
// ends the communication thread before its windows go.
TProcessDataForm::~TProcessDataForm() = default;

// ---------------------------------------------------------------------------------------------
// Layout

void TProcessDataForm::buildWindow() {
    // Top: the download's progress and its three status lines.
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

    // Centre, no data: a single text.
    StaticTextNoData = new QLabel(kNoDataInitialText, this);
    StaticTextNoData->setObjectName(QStringLiteral("StaticTextNoData"));
    StaticTextNoData->setAlignment(Qt::AlignCenter);
    QFont large = StaticTextNoData->font();
    large.setPointSizeF(large.pointSizeF() * 1.2);
    StaticTextNoData->setFont(large);

    // Centre, left panel: the study's location and comments.
    auto* left = new QGroupBox(this);
    left->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft = left;
    StaticTextStudy = new QLabel(left);
    StaticTextStudy->setObjectName(QStringLiteral("StaticTextStudy"));
    QFont bold = StaticTextStudy->font();
    bold.setBold(true);
    StaticTextStudy->setFont(bold);
    StaticTextLocation = makeField(left, "StaticTextLocation");
    StaticTextComments = makeField(left, "StaticTextComments");
    for (QLabel* text : {StaticTextLocation, StaticTextComments}) {
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    StaticTextLocation->setFixedHeight(2 * StaticTextLocation->fontMetrics().lineSpacing() + 8);
    StaticTextComments->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setSpacing(4);
    leftLayout->addWidget(StaticTextStudy);
    leftLayout->addSpacing(6);
    leftLayout->addWidget(new QLabel(QStringLiteral("Location:"), left));
    leftLayout->addWidget(StaticTextLocation);
    leftLayout->addSpacing(6);
    leftLayout->addWidget(new QLabel(QStringLiteral("Comments:"), left));
    leftLayout->addWidget(StaticTextComments, 1);

    // Centre, right panel: the unit, the study's start and stop, the counts and the stepping.
    auto* right = new QGroupBox(this);
    right->setObjectName(QStringLiteral("PanelRight"));
    PanelRight = right;
    StaticTextModel = makeField(right, "StaticTextModel");
    StaticTextFirmwareVersion = makeField(right, "StaticTextFirmwareVersion");
    StaticTextUnitID = makeField(right, "StaticTextUnitID");
    StaticTextSerialNumber = makeField(right, "StaticTextSerialNumber");
    StaticTextStartTime = makeField(right, "StaticTextStartTime");
    StaticTextStartDate = makeField(right, "StaticTextStartDate");
    StaticTextStopTime = makeField(right, "StaticTextStopTime");
    StaticTextStopDate = makeField(right, "StaticTextStopDate");
    const int timeWidth = StaticTextStartTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 12;
    for (QLabel* field : {StaticTextStartTime, StaticTextStopTime}) {
        field->setFixedWidth(timeWidth);
        field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        field->setAlignment(Qt::AlignCenter);
    }
    for (QLabel* field : {StaticTextStartDate, StaticTextStopDate}) field->setAlignment(Qt::AlignCenter);

    auto* identity = new QGridLayout;
    identity->setHorizontalSpacing(6);
    identity->setVerticalSpacing(4);
    auto label = [right](const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), right);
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

    AdvStringGridButtons = new QTableWidget(kSummaryRows, kSummaryColumns, right);
    AdvStringGridButtons->setObjectName(QStringLiteral("AdvStringGridButtons"));
    AdvStringGridButtons->setHorizontalHeaderLabels(
        {QStringLiteral("Button"), QStringLiteral("Count"), QStringLiteral("Button"), QStringLiteral("Count")});
    AdvStringGridButtons->verticalHeader()->hide();
    AdvStringGridButtons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGridButtons->setSelectionMode(QAbstractItemView::NoSelection);
    AdvStringGridButtons->setFocusPolicy(Qt::NoFocus);
    AdvStringGridButtons->setWordWrap(false);
    AdvStringGridButtons->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AdvStringGridButtons->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = AdvStringGridButtons->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    const int widths[kSummaryColumns] = {122, 40, 122, 40};
    for (int c = 0; c < kSummaryColumns; ++c) {
        AdvStringGridButtons->setColumnWidth(c, widths[c]);
        header->setSectionResizeMode(c, c % 2 == 0 ? QHeaderView::Stretch : QHeaderView::Fixed);
    }
    const int rowHeight = AdvStringGridButtons->fontMetrics().height() + 6;
    AdvStringGridButtons->verticalHeader()->setDefaultSectionSize(rowHeight);
    AdvStringGridButtons->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int r = 0; r < kSummaryRows; ++r)
        for (int c = 0; c < kSummaryColumns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            item->setTextAlignment((c % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            AdvStringGridButtons->setItem(r, c, item);
        }
    AdvStringGridButtons->setFixedHeight(header->sizeHint().height() + kSummaryRows * rowHeight +
                                         2 * AdvStringGridButtons->frameWidth());
    AdvStringGridButtons->setMinimumWidth(122 + 40 + 122 + 40 + 2 * AdvStringGridButtons->frameWidth());

    ButtonPreviousStudy = makeButton(right, "ButtonPreviousStudy", QStringLiteral("<< Previous Study"));
    ButtonNextStudy = makeButton(right, "ButtonNextStudy", QStringLiteral("Next Study >>"));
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
    rightLayout->addWidget(AdvStringGridButtons);
    rightLayout->addLayout(stepping);
    rightLayout->addStretch(1);

    studyPage_ = new QWidget(this);
    auto* panels = new QHBoxLayout(studyPage_);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->addWidget(PanelLeft, 2);
    panels->addWidget(PanelRight, 5);

    centre_ = new QStackedWidget(this);
    centre_->addWidget(StaticTextNoData);
    centre_->addWidget(studyPage_);
    centre_->setCurrentWidget(StaticTextNoData);

    // Bottom: the actions on the data.
    ButtonEditHeader = makeButton(this, "ButtonEditHeader", QStringLiteral("Edit Header"));
    ButtonPrint = makeButton(this, "ButtonPrint", QStringLiteral("Print"));
    ButtonExport = makeButton(this, "ButtonExport", QStringLiteral("Export"));
    ButtonSave = makeButton(this, "ButtonSave", QStringLiteral("Save"));
    ButtonClose = makeButton(this, "ButtonClose", QStringLiteral("Close"));
    for (QPushButton* button : {ButtonEditHeader, ButtonPrint, ButtonExport})
        button->setToolTip(QString::fromLatin1(kNotAvailableHint));
    for (QPushButton* button : {ButtonEditHeader, ButtonPrint, ButtonExport, ButtonSave, ButtonClose})
        button->setMinimumWidth(90);
    connect(ButtonSave, &QPushButton::clicked, this, &TProcessDataForm::ButtonSaveClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TProcessDataForm::ButtonCloseClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonEditHeader);
    buttons->addWidget(ButtonPrint);
    buttons->addWidget(ButtonExport);
    buttons->addWidget(ButtonSave);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(ProgressBarDownload);
    layout->addLayout(statusLines);
    layout->addWidget(centre_, 1);
    layout->addLayout(buttons);

    ButtonEditHeader->setEnabled(false);
    for (QPushButton* button : {ButtonEditHeader, ButtonPrint, ButtonExport, ButtonSave}) button->hide();
    ButtonPreviousStudy->setEnabled(false);
    ButtonNextStudy->setEnabled(false);
    // The progress bar counts in the height: the window keeps its size when the bar goes.
    setMinimumWidth(700);
    resize(760, sizeHint().height());
}

// ---------------------------------------------------------------------------------------------
// What the main window does with the window

void TProcessDataForm::PrepareDownload() {
    abandonDownload();
    data_.clear();
    mergeMarks.clear();
    releaseRawImage();
    firstProcessingDone_ = false;
    // The lines of an earlier download do not belong to this one.
    StaticTextStatus->clear();
    StaticTextStatus2->clear();
    StaticTextStatus3->clear();
}

void TProcessDataForm::SetFileImage(std::vector<uint8_t> rawImage) {
    abandonDownload();
    data_.clear();
    mergeMarks.clear();
    raw_.rawImage = std::move(rawImage);
    raw_.rawImageExpected = static_cast<uint32_t>(raw_.rawImage.size());
    raw_.rawImageReceived = static_cast<uint32_t>(raw_.rawImage.size());
    raw_.downloadDone = true;
    hasBuffer_ = true;
}

void TProcessDataForm::ShowModalLoop() {
    do {
        FormShow();
        exec();
    } while (unit_.showAgain);
}

QString TProcessDataForm::ChooseFileToOpen(const QString& dataDir) {
    if (openDirectory_.isEmpty() || openDirectory_ == openDataDir_) openDirectory_ = dataDir;
    openDataDir_ = dataDir;
    if (!dialogs_.openStudyFile) return {};
    const QString name = dialogs_.openStudyFile(parentWidget() ? parentWidget() : this, openDirectory_);
    if (!name.isEmpty()) openDirectory_ = QFileInfo(name).absolutePath();
    return name;
}

QMessageBox::StandardButton TProcessDataForm::ShowMessage(const StudyMessage& message) {
    QWidget* parent = isVisible() ? this : parentWidget();
    return message_ ? message_(parent, message) : QMessageBox::Ok;
}

// ---------------------------------------------------------------------------------------------
// Reports of the download

void TProcessDataForm::ShowDownloadStatus(const QString& text) { StaticTextStatus->setText(text); }
void TProcessDataForm::ShowDownloadTitle(const QString& text) { StaticTextStatus2->setText(text); }
void TProcessDataForm::ShowDownloadBlocks(const QString& text) { StaticTextStatus3->setText(text); }

void TProcessDataForm::SetDownloadProgressMaximum(int maximum) {
    // Reported once the download has reserved the raw image: from now on it has a buffer.
    hasBuffer_ = true;
    ProgressBarDownload->setRange(0, std::max(maximum, 1));
    ProgressBarDownload->setValue(0);
}

void TProcessDataForm::StepDownloadProgress() {
    ProgressBarDownload->setValue(std::min(ProgressBarDownload->value() + 1, ProgressBarDownload->maximum()));
}

bool TProcessDataForm::DownloadRunning() const {
    return downloadThread_ && !downloadThread_->Ended() && !raw_.downloadDone;
}

void TProcessDataForm::requestDownload(TCommThread& thread) {
    if (downloadThread_ != &thread) {
        abandonDownload();
        downloadThread_ = &thread;
        connect(&thread, &TCommThread::downloadEnded, this, &TProcessDataForm::downloadEnded);
    }
    raw_.downloadDone = false;
    thread.RequestDownload(debugForm_->Override(), raw_.memoryLimit);
}

void TProcessDataForm::downloadEnded() {
    if (!downloadThread_) return;
    const std::size_t memoryLimit = raw_.memoryLimit;
    raw_ = downloadThread_->TakeDownloadedImage();
    raw_.memoryLimit = memoryLimit;
    if (closeAfterDownload_) {
        closeAfterDownload_ = false;
        QApplication::restoreOverrideCursor();
        QDialog::reject();
    }
}

void TProcessDataForm::abandonDownload() {
    if (!downloadThread_) return;
    if (DownloadRunning()) downloadThread_->AbortDownload();
    disconnect(downloadThread_, &TCommThread::downloadEnded, this, &TProcessDataForm::downloadEnded);
    downloadThread_ = nullptr;
    if (closeAfterDownload_) {
        closeAfterDownload_ = false;
        QApplication::restoreOverrideCursor();
    }
}

// ---------------------------------------------------------------------------------------------
// Showing

void TProcessDataForm::FormShow() {
    // 1. Nothing on display yet.
    adjustmentMinutes = 0;
    headersEdited_ = false;
    data_.displayed = -1;
    showNoData(kReadingText);
    ProgressBarDownload->setValue(0);
    ProgressBarDownload->show();

    TCommThread* thread = commThread();
    const bool threadRunning = thread && !thread->Ended();
    if (!unit_.fromFile && !firstProcessingDone_) {
        // 2. A download shown for the first time: ask the thread for it.
        if (!threadRunning) {
            StaticTextStatus->setText(QStringLiteral("Unit not connected! (Connection timed out?)"));
            if (!DownloadRunning()) raw_.downloadDone = true;
            saved_ = true;
        }
        unit_.fileName.clear();
        updateCaption(false);
        TimerProcess->start();
        if (threadRunning && !DownloadRunning()) requestDownload(*thread);
    } else {
        // 3. A file, or data shown again: decode what is held.
        StaticTextStatus->clear();
        StaticTextStatus2->clear();
        StaticTextStatus3->clear();
        raw_.downloadDone = true;
        updateCaption(unit_.showAgain);
        ButtonEditHeader->setEnabled(kHeaderEditingAvailable);
        firstProcessingDone_ = true;
        TimerProcess->start();
    }
    // 4.
    saved_ = !unit_.showAgain;
    // The first look at the data need not wait for the first tick.
    QTimer::singleShot(0, this, &TProcessDataForm::TimerProcessTimer);
}

void TProcessDataForm::updateCaption(bool modified) {
    if (!unit_.fromFile && !firstProcessingDone_ && unit_.fileName.isEmpty()) {
        setWindowTitle(QStringLiteral("Unit Data *not saved*"));
        return;
    }
    QString caption = QStringLiteral("Unit Data");
    if (!unit_.fileName.isEmpty()) caption += QStringLiteral(" (") + QFileInfo(unit_.fileName).fileName() + u')';
    if (modified) caption += QStringLiteral(" *modified*");
    setWindowTitle(caption);
}

void TProcessDataForm::showNoData(const QString& centreText) {
    for (QPushButton* button : {ButtonEditHeader, ButtonPrint, ButtonExport, ButtonSave}) button->hide();
    StaticTextNoData->setText(centreText);
    centre_->setCurrentWidget(StaticTextNoData);
    ButtonPreviousStudy->setEnabled(false);
    ButtonNextStudy->setEnabled(false);
}

void TProcessDataForm::setActionButtons(bool enabled) {
    ButtonSave->setEnabled(enabled);
    const bool reports = enabled && data_.displayed >= 0 &&
                         HasEnabledBaseRecord(data_.studies[static_cast<std::size_t>(data_.displayed)].header);
    ButtonPrint->setEnabled(reports && kReportsAvailable);
    ButtonExport->setEnabled(reports);
}

void TProcessDataForm::showStudy() {
    if (data_.displayed < 0 || data_.displayed >= data_.studyCount()) {
        showNoData(kNoTallyDataText);
        return;
    }
    const STUDY_DATA& study = data_.studies[static_cast<std::size_t>(data_.displayed)];

    // 1. The actions and both panels.
    for (QPushButton* button : {ButtonEditHeader, ButtonPrint, ButtonExport, ButtonSave}) button->show();
    centre_->setCurrentWidget(studyPage_);
    ButtonPreviousStudy->setEnabled(data_.displayed > 0);
    ButtonNextStudy->setEnabled(data_.displayed + 1 < data_.studyCount());
    StaticTextStudy->setText(QStringLiteral("Study %1 of %2").arg(data_.displayed + 1).arg(data_.studyCount()));

    // 2. Reports need an enabled button in the study's base set.
    setActionButtons(ButtonSave->isEnabled());

    // 3, 4. The counts.
    const SummaryGrid grid = MakeSummaryGrid(study, unit_.mainHeader.buttonCount);
    for (int r = 0; r < kSummaryRows; ++r)
        for (int c = 0; c < kSummaryColumns; ++c) AdvStringGridButtons->item(r, c)->setText(grid[r][c]);

    // 5. The texts.
    const QString location = HeaderLocation(study.header);
    const QString comments = HeaderComments(study.header);
    StaticTextLocation->setText(location);
    StaticTextLocation->setToolTip(location);
    StaticTextComments->setText(comments);
    StaticTextComments->setToolTip(comments);
    StaticTextModel->setText(SummaryModelText(unit_.unitInfo, unit_.mainHeader.buttonCount));
    StaticTextFirmwareVersion->setText(FirmwareText(unit_.unitInfo));
    StaticTextSerialNumber->setText(SerialNumberText(unit_.unitInfo));
    StaticTextUnitID->setText(UnitIdText(unit_.unitInfo));

    // 6. Start and stop.
    const double start = StudyStartDateTime(study, unit_, adjustmentMinutes);
    const double stop = StudyStopDateTime(study, unit_, adjustmentMinutes);
    StaticTextStartTime->setText(SummaryTimeText(start));
    StaticTextStartDate->setText(SummaryDateText(start, settings_.Measure));
    StaticTextStopTime->setText(SummaryTimeText(stop));
    StaticTextStopDate->setText(SummaryDateText(stop, settings_.Measure));

    // 7. The debug window follows this window once it has been called up.
    if (debugCalledUp_) {
        debugForm_->ShowDataPointer(unit_.unitInfo);
        placeDebugWindow();
        debugForm_->show();
    } else {
        debugForm_->hide();
    }
}

void TProcessDataForm::placeDebugWindow() {
    const QRect frame = frameGeometry();
    debugForm_->move(frame.x() + frame.width() + 2, frame.y());
}

void TProcessDataForm::callUpDebugWindow() {
    debugCalledUp_ = true;
    debugForm_->ShowDataPointer(unit_.unitInfo);
    placeDebugWindow();
    debugForm_->show();
    debugForm_->raise();
}

// ---------------------------------------------------------------------------------------------
// The timer: waiting for the raw image, then decoding

void TProcessDataForm::TimerProcessTimer() {
    if (!TimerProcess->isActive()) return;

    // 1. No buffer yet: the download has not begun, or ended without data.
    if (!hasBuffer_) {
        // Still waiting while the thread has the request; a request dropped with a lost unit, or a
        // download that ended without data, leaves nothing to wait for.
        TCommThread* thread = commThread();
        const bool waiting = !raw_.downloadDone && thread && thread == downloadThread_ && !thread->Ended() &&
                             thread->RequestPending(CommRequest::Download);
        showNoData(waiting ? kReadingText : kNoTallyDataText);
        return;
    }
    // 2. Receiving.
    if (ButtonClose->text() != QStringLiteral("Abort")) {
        ButtonClose->setText(QStringLiteral("Abort"));
        ButtonPrint->setEnabled(false);
        ButtonSave->setEnabled(false);
        ButtonExport->setEnabled(false);
    }
    // 3. Not complete yet (an aborted download never is).
    if (!raw_.Complete()) return;

    // 4. Decode.
    TimerProcess->stop();
    ProgressBarDownload->setRange(0, static_cast<int>(std::min<uint32_t>(raw_.rawImageReceived, 0x7FFFFFFE)) + 1);
    ProgressBarDownload->setValue(0);
    ProgressBarDownload->hide();
    StaticTextStatus2->setText(QStringLiteral("Processing data, please wait..."));
    // Shown before the decoding starts; no other event is served in between, so nothing can
    // close the window under the decoding.
    StaticTextStatus2->repaint();
    decode();

    // 5. The first processing of a download (its header question comes with header editing).
    if (!firstProcessingDone_) firstProcessingDone_ = true;

    // 6. Done.
    StaticTextStatus2->setText(QStringLiteral("Done."));
    ButtonClose->setText(QStringLiteral("Close"));
    ButtonSave->setEnabled(true);
    setActionButtons(true);
    showStudy();
}

void TProcessDataForm::decode() {
    const std::size_t received = std::min<std::size_t>(raw_.rawImageReceived, raw_.rawImage.size());
    if (!unit_.fromFile && !firstProcessingDone_ && RecordedBytes(unit_.unitInfo) != static_cast<long long>(received)) {
        // The data pointer kept with the data describes the bytes downloaded (they differ from the
        // unit's own when the debug window set another amount), so that a saved file holds them all.
        const std::size_t pageSize = static_cast<std::size_t>(PageSize(unit_.unitInfo.memorySizeCode));
        const std::size_t pages = std::min<std::size_t>(received / pageSize, 0xFFFF);
        unit_.unitInfo.fullPages = static_cast<uint16_t>(pages);
        unit_.unitInfo.lastPageBytes = static_cast<uint16_t>(std::min<std::size_t>(received - pages * pageSize, 0xFFFF));
    }
    DecodeResult result;
    {
        BusyCursor hourglass;
        result = DecodeRawImage(std::span<uint8_t>(raw_.rawImage.data(), received), unit_,
                                debugForm_->Override().active, data_);
        RetimeVideoStudies(data_.studies, data_.events);
    }
    if (result.clearSaved) saved_ = false;
    mergeMarks.assign(data_.studies.size(), 0);
    for (const StudyMessage& message : result.messages) ShowMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Stepping

void TProcessDataForm::ButtonPreviousStudyClick() {
    if (data_.displayed > 0) {
        --data_.displayed;
        showStudy();
    }
}

void TProcessDataForm::ButtonNextStudyClick() {
    if (data_.displayed >= 0 && data_.displayed + 1 < data_.studyCount()) {
        ++data_.displayed;
        showStudy();
    }
}

// ---------------------------------------------------------------------------------------------
// Exporting

void TProcessDataForm::ButtonExportClick() {
    if (data_.displayed < 0 || data_.displayed >= data_.studyCount()) return;
    if (!dataSelectionForm_) dataSelectionForm_ = new TDataSelectionForm(this);
    ExportFlowContext context{this, dataSelectionForm_, &settings_, dialogs_,
                              [this](const StudyMessage& message) { return ShowMessage(message); }};
    RunExportFlow(context, {unit_, data_.events, data_.studies[static_cast<std::size_t>(data_.displayed)]});
}

// ---------------------------------------------------------------------------------------------
// Saving

void TProcessDataForm::ButtonSaveClick() { saveData(); }

bool TProcessDataForm::saveData() {
    if (data_.displayed < 0 || !raw_.Complete()) return false;
    return data_.studyCount() >= 2 ? saveSeveralStudies() : saveOneStudy();
}

bool TProcessDataForm::saveOneStudy() {
    // 1. The name, proposed from the location.
    if (!dialogs_.saveStudyFile) return false;
    const QString name =
        dialogs_.saveStudyFile(this, settings_.DataDir, CleanFileName(HeaderLocation(unit_.mainHeader)));
    if (name.isEmpty()) return false;
    // 2. An existing file is overwritten only when the user says so.
    if (QFileInfo::exists(name) && ShowMessage(OverwriteQuestion()) != QMessageBox::Yes) return false;
    // 3, 4. The file: the whole download without per-study headers.
    WriteResult written;
    {
        BusyCursor hourglass;
        written = WriteDownloadFile(name, unit_, std::span<const uint8_t>(raw_.rawImage), false);
    }
    if (!written.ok) {
        // Nothing half-written is left behind, and a failed write is never taken for a save.
        ShowMessage(SaveDataError(name));
        return false;
    }
    saved_ = true;
    unit_.fileName = name;
    unit_.fromFile = true;
    updateCaption(false);
    ButtonEditHeader->setEnabled(kHeaderEditingAvailable);
    return true;
}

bool TProcessDataForm::saveSeveralStudies() {
    saveForm_->Prepare(data_.studies, unit_.unitInfo, settings_);
    saveForm_->SetFolderChooser(dialogs_.chooseFolder);
    if (saveForm_->exec() != QDialog::Accepted) return false;

    const SaveRequest request = saveForm_->Request();
    auto confirm = [this](const StudyMessage& question, const QString&) {
        return ShowMessage(question) == QMessageBox::Yes;
    };
    // One write at a time, so that every message comes at its step: the raw data file first, then
    // the ticked studies in row order until an overwrite is declined.
    int studiesSaved = 0;
    auto step = [&](const SaveRequest& part) {
        SaveOutcome done;
        {
            BusyCursor hourglass;
            done = SaveStudies(part, unit_, data_.studies, std::span<const uint8_t>(raw_.rawImage));
        }
        for (const StudyMessage& message : done.messages) ShowMessage(message);
        studiesSaved += done.studiesSaved;
        return !done.stoppedAtOverwrite;
    };
    if (request.saveRawData) {
        SaveRequest raw = request;
        raw.rows.clear();
        step(raw);
    }
    for (std::size_t i = 0; i < request.rows.size(); ++i) {
        if (!request.rows[i].save) continue;
        SaveRequest one = request;
        one.saveRawData = false;
        for (std::size_t j = 0; j < one.rows.size(); ++j) one.rows[j].save = j == i;
        one.confirmOverwrite = confirm;
        if (!step(one)) break;
    }
    if (studiesSaved == 0) return false;
    saved_ = true;
    unit_.fileName.clear();
    unit_.fromFile = true;
    setWindowTitle(QStringLiteral("Unit Data"));
    ButtonEditHeader->setEnabled(kHeaderEditingAvailable);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Closing

void TProcessDataForm::ButtonCloseClick() {
    if (closing_ || closeAfterDownload_) return;
    closing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{closing_};

    // 1.
    TimerProcess->stop();
    // 2.
    if (!unit_.fromFile || !saved_) {
        if (DownloadRunning()) {
            // Closed once the download has stopped (after its current block).
            closeAfterDownload_ = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (downloadThread_->AbortDownload()) {
                // Withdrawn before it began: nothing will arrive.
                raw_.downloadDone = true;
                abandonDownload();
                QDialog::reject();
            }
            return;
        } else {
            if (raw_.downloadDone && raw_.rawImageReceived < raw_.rawImageExpected) saved_ = true;
            while (data_.displayed >= 0 && !saved_) {
                const StudyMessage question{
                    QStringLiteral("You have not saved your data yet!  Would you like to save first?"),
                    QStringLiteral("Save data?"), MessageIcon::None, MessageButtons::YesNo};
                if (ShowMessage(question) != QMessageBox::Yes) break;
                saveData();
            }
        }
    }
    // 3.
    QDialog::reject();
}

void TProcessDataForm::reject() { ButtonCloseClick(); }

void TProcessDataForm::done(int result) {
    TimerProcess->stop();
    abandonDownload();
    data_.clear();
    if (!headersEdited_) {
        releaseRawImage();
        unit_.showAgain = false;
    }
    mergeMarks.clear();
    debugForm_->hide();
    ButtonClose->setText(QStringLiteral("Close"));
    QDialog::done(result);
}

void TProcessDataForm::releaseRawImage() {
    if (DownloadRunning()) return;
    const std::size_t memoryLimit = raw_.memoryLimit;
    raw_ = RawImage{};
    raw_.memoryLimit = memoryLimit;
    hasBuffer_ = false;
}

// ---------------------------------------------------------------------------------------------
// The hidden key sequence: the window sees every typed character first.

void TProcessDataForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    qApp->installEventFilter(this);
    if (!event->spontaneous()) {
        // Centred on the main window (or the screen without one).
        const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
        const QRect area = anchor && anchor->isVisible() ? anchor->frameGeometry() : screen()->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

void TProcessDataForm::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

void TProcessDataForm::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (debugForm_ && debugForm_->isVisible()) placeDebugWindow();
}

bool TProcessDataForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isVisible()) return QDialog::eventFilter(watched, event);
    // A key event travels up to the parents when a widget ignores it: count it once, where it is
    // first delivered (the focus widget, or this window when nothing has the focus).
    QWidget* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != this) return QDialog::eventFilter(watched, event);
    QWidget* focus = QApplication::focusWidget();
    QWidget* firstReceiver = focus && focus->window() == this ? focus : this;
    if (target != firstReceiver) return QDialog::eventFilter(watched, event);

    const QString text = static_cast<QKeyEvent*>(event)->text();
    for (const QChar c : text) {
        if (!c.isPrint()) continue;
        if (c == QLatin1Char(kDebugSequence[debugKeyPosition_])) {
            if (++debugKeyPosition_ == kDebugSequenceLength) {
                debugKeyPosition_ = 0;
                callUpDebugWindow();
            }
        } else {
            // A wrong character starts over; it is not tested again as a first character.
            debugKeyPosition_ = 0;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace corvanta
