#include "save_form.h"

#include "study_summary.h"
#include "widget_helpers.h"

#include <QApplication>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace corvanta {

namespace {

constexpr const char* kFolderTitle = "Select the directory where you want to save these files";

QTableWidgetItem* fixedItem(const QString& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

}  // namespace

TSaveForm::TSaveForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      message_(ShowStudyMessageBox),
      chooseFolder_(SystemFileDialogs().chooseFolder) {
    setObjectName(QStringLiteral("SaveForm"));
    setWindowTitle(QStringLiteral("Save As..."));
    setModal(true);

    QLayout* top = buildDirectoryRow();
    QLayout* naming = buildNamingHelpers();
    QWidget* studies = buildStudyGrid();
    QLayout* raw = buildRawDataRow();
    QHBoxLayout* buttons = MakeCancelSaveRow(this, &ButtonCancel, &ButtonSave, false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(4);
    layout->addLayout(naming);
    layout->addSpacing(4);
    layout->addWidget(studies, 1);
    layout->addLayout(raw);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    setFixedSize(sizeHint().expandedTo(QSize(520, 400)));
    AssignMnemonics(this);
}

QLayout* TSaveForm::buildDirectoryRow() {
    // Directory row.
    auto* directoryLabel = new QLabel(QStringLiteral("Directory:"), this);
    EditDirectory = new QLineEdit(this);
    EditDirectory->setObjectName(QStringLiteral("EditDirectory"));
    directoryLabel->setBuddy(EditDirectory);
    ButtonBrowse = new QPushButton(QStringLiteral("Browse"), this);
    ButtonBrowse->setObjectName(QStringLiteral("ButtonBrowse"));
    connect(ButtonBrowse, &QPushButton::clicked, this, &TSaveForm::ButtonBrowseClick);

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(6);
    top->addWidget(directoryLabel, 0, 0);
    top->addWidget(EditDirectory, 0, 1);
    top->addWidget(ButtonBrowse, 0, 2);
    return top;
}

QLayout* TSaveForm::buildNamingHelpers() {
    // Naming helpers.
    CheckBoxAutoIncrement = new QCheckBox(QStringLiteral("Auto-increment filename"), this);
    CheckBoxAutoIncrement->setObjectName(QStringLiteral("CheckBoxAutoIncrement"));
    connect(CheckBoxAutoIncrement, &QCheckBox::clicked, this, &TSaveForm::CheckBoxAutoIncrementClick);
    LabelBaseFilename = new QLabel(QStringLiteral("Base filename:"), this);
    LabelBaseFilename->setObjectName(QStringLiteral("LabelBaseFilename"));
    LabelBaseFilename->setEnabled(false);
    EditBaseFilename = new QLineEdit(this);
    EditBaseFilename->setObjectName(QStringLiteral("EditBaseFilename"));
    LabelBaseFilename->setBuddy(EditBaseFilename);
    // Grey at first, yet it takes typing (and renumbers) before the box is ticked.
    QPalette grey = EditBaseFilename->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    EditBaseFilename->setPalette(grey);
    connect(EditBaseFilename, &QLineEdit::textChanged, this, &TSaveForm::EditBaseFilenameChange);
    ButtonUseLocations = new QPushButton(QStringLiteral("Use locations as filenames"), this);
    ButtonUseLocations->setObjectName(QStringLiteral("ButtonUseLocations"));
    connect(ButtonUseLocations, &QPushButton::clicked, this, &TSaveForm::ButtonUseLocationsClick);

    auto* naming = new QHBoxLayout;
    auto* base = new QVBoxLayout;
    base->setSpacing(2);
    base->addWidget(CheckBoxAutoIncrement);
    auto* baseRow = new QHBoxLayout;
    baseRow->addSpacing(18);
    baseRow->addWidget(LabelBaseFilename);
    baseRow->addWidget(EditBaseFilename, 1);
    base->addLayout(baseRow);
    naming->addLayout(base, 1);
    naming->addSpacing(16);
    naming->addWidget(ButtonUseLocations, 0, Qt::AlignBottom);
    return naming;
}

QWidget* TSaveForm::buildStudyGrid() {
    // The studies.
    GridFiles = new QTableWidget(0, 5, this);
    GridFiles->setObjectName(QStringLiteral("GridFiles"));
    GridFiles->setHorizontalHeaderLabels({QStringLiteral("Study"), QStringLiteral("Save?"), QStringLiteral("Location"),
                                          QStringLiteral("Start"), QStringLiteral("Filename")});
    GridFiles->verticalHeader()->hide();
    GridFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    GridFiles->setSelectionBehavior(QAbstractItemView::SelectItems);
    GridFiles->setEditTriggers(QAbstractItemView::AllEditTriggers);
    GridFiles->setWordWrap(false);
    GridFiles->setTabKeyNavigation(false);  // Tab moves on to the next control
    QHeaderView* header = GridFiles->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(true);
    GridFiles->setColumnWidth(kStudyColumn, 40);
    GridFiles->setColumnWidth(kSaveColumn, 40);
    GridFiles->setColumnWidth(kLocationColumn, 180);
    const int startWidth = GridFiles->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00")) + 16;
    GridFiles->setColumnWidth(kStartColumn, startWidth);
    GridFiles->setColumnWidth(kNameColumn, 153);
    GridFiles->verticalHeader()->setDefaultSectionSize(GridFiles->fontMetrics().height() + 10);
    GridFiles->setMinimumWidth(40 + 40 + 180 + startWidth + 153 + 2 * GridFiles->frameWidth() + 20);
    GridFiles->setMinimumHeight(200);
    connect(GridFiles, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != kNameColumn) return;
        const int row = item->row();
        if (row >= 0 && row < names_.size()) names_[row] = item->text();
    });
    return GridFiles;
}

QLayout* TSaveForm::buildRawDataRow() {
    // The raw data file (its "Browse" stays hidden: the name follows from the settings).
    LabelRawData = new QLabel(QStringLiteral("Raw Data File:"), this);
    LabelRawData->setObjectName(QStringLiteral("LabelRawData"));
    EditRawDataFile = new QLineEdit(this);
    EditRawDataFile->setObjectName(QStringLiteral("EditRawDataFile"));
    LabelRawData->setBuddy(EditRawDataFile);
    ButtonBrowseRawData = new QPushButton(QStringLiteral("Browse"), this);
    ButtonBrowseRawData->setObjectName(QStringLiteral("ButtonBrowseRawData"));
    ButtonBrowseRawData->hide();
    connect(ButtonBrowseRawData, &QPushButton::clicked, this, &TSaveForm::ButtonBrowseClick);

    auto* raw = new QHBoxLayout;
    raw->addWidget(LabelRawData);
    raw->addWidget(EditRawDataFile, 1);
    raw->addWidget(ButtonBrowseRawData);
    return raw;
}

void TSaveForm::Prepare(const StudyList& studies, const UnitData& unit, const Settings& settings) {
    const int rows = static_cast<int>(studies.size());
    while (names_.size() < rows) names_.append(QString());

    QSignalBlocker block(GridFiles);
    GridFiles->clearContents();
    GridFiles->setRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        GridFiles->setItem(i, kStudyColumn, fixedItem(QString::asprintf("%i", i + 1), Qt::AlignCenter));
        GridFiles->item(i, kStudyColumn)->setBackground(palette().color(QPalette::Button));

        auto* cell = new QWidget(GridFiles);
        auto* box = new QCheckBox(cell);
        box->setObjectName(QStringLiteral("CheckBoxSave%1").arg(i + 1));
        auto* centre = new QHBoxLayout(cell);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(box, 0, Qt::AlignCenter);
        GridFiles->setCellWidget(i, kSaveColumn, cell);
        GridFiles->setItem(i, kSaveColumn, fixedItem(QString(), Qt::AlignCenter));

        const STUDY_DATA& study = studies[static_cast<std::size_t>(i)];
        GridFiles->setItem(i, kLocationColumn, fixedItem(HeaderLocation(study.header), Qt::AlignLeft));
        const double start = StudyStartDateTime(study, unit);
        GridFiles->setItem(
            i, kStartColumn,
            fixedItem(SummaryDateText(start, settings.Measure) + QLatin1Char(' ') + SummaryTimeText(start),
                      Qt::AlignLeft));
        auto* name = new QTableWidgetItem(names_[i]);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        GridFiles->setItem(i, kNameColumn, name);
    }

    saveRawData_ = settings.SaveRawData;
    if (saveRawData_) EditRawDataFile->setText(RawDataFileName(settings.RawDataDir, unit.unitInfo));
    LabelRawData->setVisible(saveRawData_);
    EditRawDataFile->setVisible(saveRawData_);
    ButtonBrowseRawData->setVisible(false);

    if (directory_.isEmpty()) directory_ = settings.DataDir;
    EditDirectory->setText(directory_);
}

void TSaveForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // Centred on the main window (or the screen without one).
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
    while (anchor && anchor->parentWidget()) anchor = anchor->parentWidget()->window();
    const QRect area = anchor ? anchor->frameGeometry() : screen()->availableGeometry();
    move(area.center() - rect().center());
    if (GridFiles->rowCount() > 0) GridFiles->setCurrentCell(0, kNameColumn);
    GridFiles->setFocus();
}

SaveRequest TSaveForm::Request() const {
    SaveRequest request;
    request.directory = directory_;
    for (int i = 0; i < RowCount(); ++i) request.rows.push_back({RowTicked(i), RowName(i)});
    request.saveRawData = saveRawData_;
    request.rawDataFileName = EditRawDataFile->text();
    return request;
}

int TSaveForm::RowCount() const { return GridFiles->rowCount(); }

QCheckBox* TSaveForm::rowBox(int row) const {
    QWidget* cell = GridFiles->cellWidget(row, kSaveColumn);
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

bool TSaveForm::RowTicked(int row) const {
    const QCheckBox* box = rowBox(row);
    return box && box->isChecked();
}

void TSaveForm::SetRowTicked(int row, bool ticked) {
    if (QCheckBox* box = rowBox(row)) box->setChecked(ticked);
}

QString TSaveForm::RowName(int row) const {
    const QTableWidgetItem* item = GridFiles->item(row, kNameColumn);
    return item ? item->text() : QString();
}

void TSaveForm::SetRowName(int row, const QString& name) {
    if (QTableWidgetItem* item = GridFiles->item(row, kNameColumn)) item->setText(name);
}

QString TSaveForm::RowLocation(int row) const {
    const QTableWidgetItem* item = GridFiles->item(row, kLocationColumn);
    return item ? item->text() : QString();
}

QString TSaveForm::RowStart(int row) const {
    const QTableWidgetItem* item = GridFiles->item(row, kStartColumn);
    return item ? item->text() : QString();
}

void TSaveForm::setBaseFieldLook(bool enabled) {
    LabelBaseFilename->setEnabled(enabled);
    EditBaseFilename->setEnabled(enabled);
    QPalette look = EditBaseFilename->palette();
    look.setColor(QPalette::Base, enabled ? QApplication::palette().color(QPalette::Base)
                                          : QApplication::palette().color(QPalette::Window));
    EditBaseFilename->setPalette(look);
}

void TSaveForm::CheckBoxAutoIncrementClick() {
    const bool ticked = CheckBoxAutoIncrement->isChecked();
    setBaseFieldLook(ticked);
    if (ticked) renumber();
}

void TSaveForm::EditBaseFilenameChange() { renumber(); }

void TSaveForm::renumber() {
    const QStringList numbered = NumberedFileNames(EditBaseFilename->text(), RowCount());
    for (int i = 0; i < RowCount(); ++i) SetRowName(i, numbered[i]);
}

void TSaveForm::ButtonUseLocationsClick() {
    // Studies of one place get numbered names, so that each keeps a file of its own.
    QStringList names;
    for (int i = 0; i < RowCount(); ++i) names << CleanFileName(RowLocation(i));
    names = UniqueFileNames(names);
    for (int i = 0; i < RowCount(); ++i) SetRowName(i, names[i]);
}

void TSaveForm::ButtonBrowseClick() {
    if (!chooseFolder_) return;
    const QString folder = chooseFolder_(this, QString::fromLatin1(kFolderTitle), directory_);
    if (folder.isEmpty()) return;
    directory_ = folder;
    EditDirectory->setText(directory_);
}

void TSaveForm::done(int result) {
    // A name still being typed counts.
    GridFiles->setCurrentIndex(QModelIndex());
    if (EditDirectory->text() != directory_) directory_ = EditDirectory->text();
    if (result == QDialog::Accepted) {
        // Refused before anything is written; the dialog stays open for the user to mend it.
        const SaveRequest request = Request();
        const bool anyTicked =
            std::any_of(request.rows.begin(), request.rows.end(), [](const SaveRow& row) { return row.save; });
        if (!anyTicked) {
            if (message_) message_(this, NothingChosenMessage());
            return;
        }
        if (const std::optional<StudyMessage> refusal = CheckSaveNames(request)) {
            if (message_) message_(this, *refusal);
            for (int i = 0; i < RowCount(); ++i) {
                if (RowTicked(i) && !IsUsableFileName(RowName(i))) {
                    GridFiles->setCurrentCell(i, kNameColumn);
                    GridFiles->setFocus();
                    break;
                }
            }
            return;
        }
    }
    QDialog::done(result);
}

}  // namespace corvanta
