#include "preferences_form.h"

#include "library_url.h"
#include "library_worker.h"

#include "peak_periods.h"

#include "update_launch.h"
#include "widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace corvanta {

namespace {

const QString kVideoIntervalHint = QStringLiteral("This is only used if you do counts from video.");
const QString kAlternateScanHint = QStringLiteral(
    "This should normally not be used.  However if the software is unable to detect units on your "
    "computer, try this.");
const QString kRawDataText = QStringLiteral(
    "Downloads with multiple studies split the data up into seperate files.  When Save Raw Data is "
    "checked, this data will also be stored in it's original form, this may be needed to assist "
    "technical support in case of a problem.");

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// A group box whose caption carries the blanks around its text, as the dialog's groups do.
QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption) {
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

}  // namespace

TPreferencesForm::TPreferencesForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      chooseFolder_(SystemFileDialogs().chooseFolder),
      message_(ShowStudyMessageBox) {
    setObjectName(QStringLiteral("PreferencesForm"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    columns->addWidget(buildGeneralPage(), 3);
    columns->addWidget(buildOptionsPage(), 2);

    QHBoxLayout* buttons = MakeCancelSaveRow(this, &ButtonCancel, &ButtonSave, true);
    // Save checks the fields before it closes.
    disconnect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonSave, &QPushButton::clicked, this, &TPreferencesForm::ButtonSaveClick);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetEditLayoutsFunction({});
    AssignMnemonics(this);
}

TPreferencesForm::~TPreferencesForm() = default;

QWidget* TPreferencesForm::buildGeneralPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildGeneralGroup(page));
    layout->addWidget(buildRawDataPanel(page));
    layout->addWidget(buildLibraryGroup(page));
    layout->addStretch(1);

    connect(ButtonBrowse, &QPushButton::clicked, this, &TPreferencesForm::ButtonBrowseClick);
    connect(ButtonRawDataDirBrowse, &QPushButton::clicked, this, &TPreferencesForm::ButtonRawDataDirBrowseClick);
    // The raw data folder follows every change of the data folder, typed or set.
    connect(EditDataDir, &QLineEdit::textChanged, this,
            [this](const QString& text) { EditRawDataDir->setText(RawDataDirFollowing(text)); });
    // Runs for a click and whenever the state is set otherwise.
    connect(CheckBoxRawData, &QCheckBox::toggled, this, &TPreferencesForm::CheckBoxRawDataClick);
    connect(ComboBoxButtonLayout, qOverload<int>(&QComboBox::activated), this,
            &TPreferencesForm::ComboBoxButtonLayoutSelect);
    connect(ButtonEditButtonNames, &QPushButton::clicked, this, &TPreferencesForm::ButtonEditButtonNamesClick);
    return page;
}

QWidget* TPreferencesForm::buildGeneralGroup(QWidget* page) {
    auto* general = MakeGroup(page, "GroupBoxGeneral", QStringLiteral(" General "));
    auto* form = new QFormLayout(general);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    EditCompanyName = MakeEdit(general, "EditCompanyName");
    EditCompanyName->setMinimumWidth(300);
    form->addRow(QStringLiteral("Organization Name:"), EditCompanyName);

    EditDataDir = MakeEdit(general, "EditDataDir");
    ButtonBrowse = MakeButton(general, "ButtonBrowse", QStringLiteral("Browse"));
    auto* dataDir = new QHBoxLayout;
    dataDir->addWidget(EditDataDir, 1);
    dataDir->addWidget(ButtonBrowse);
    form->addRow(QStringLiteral("Data Directory:"), dataDir);

    ComboBoxEnglishMetric = new QComboBox(general);
    ComboBoxEnglishMetric->setObjectName(QStringLiteral("ComboBoxEnglishMetric"));
    ComboBoxEnglishMetric->addItems({QStringLiteral("English"), QStringLiteral("Metric")});
    auto* measure = new QHBoxLayout;
    measure->addWidget(ComboBoxEnglishMetric);
    measure->addStretch(1);
    form->addRow(QStringLiteral("Measure:"), measure);

    ComboBoxButtonLayout = new QComboBox(general);
    ComboBoxButtonLayout->setObjectName(QStringLiteral("ComboBoxButtonLayout"));
    ComboBoxButtonLayout->setMinimumWidth(160);
    ComboBoxButtonLayout->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ButtonEditButtonNames = MakeButton(general, "ButtonEditButtonNames", QStringLiteral("Edit Button Configurations"));
    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(ComboBoxButtonLayout, 1);
    layoutRow->addWidget(ButtonEditButtonNames);
    form->addRow(QStringLiteral("Default Button Layout:"), layoutRow);

    EditVideoInterval = MakeEdit(general, "EditVideoInterval");
    EditVideoInterval->setFixedWidth(60);
    EditVideoInterval->setMaxLength(6);
    EditVideoInterval->setToolTip(kVideoIntervalHint);
    auto* videoLabel = new QLabel(QStringLiteral("Default Video Interval"), general);
    videoLabel->setToolTip(kVideoIntervalHint);
    videoLabel->setBuddy(EditVideoInterval);
    auto* video = new QHBoxLayout;
    video->addWidget(EditVideoInterval);
    video->addWidget(new QLabel(QStringLiteral("minutes"), general));
    video->addStretch(1);
    form->addRow(videoLabel, video);
    return general;
}

// The raw data panel.
QWidget* TPreferencesForm::buildRawDataPanel(QWidget* page) {
    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("PanelRawData"));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    PanelRawData = panel;
    auto* raw = new QGridLayout(panel);
    CheckBoxRawData = new QCheckBox(QStringLiteral("Save Raw Data (recommended)"), panel);
    CheckBoxRawData->setObjectName(QStringLiteral("CheckBoxRawData"));
    CheckBoxRawData->setChecked(true);
    auto* rawText = new QLabel(kRawDataText, panel);
    rawText->setObjectName(QStringLiteral("LabelRawDataText"));
    rawText->setWordWrap(true);
    LabelRawDataDir = new QLabel(QStringLiteral("Raw Data Directory:"), panel);
    LabelRawDataDir->setObjectName(QStringLiteral("LabelRawDataDir"));
    EditRawDataDir = MakeEdit(panel, "EditRawDataDir");
    LabelRawDataDir->setBuddy(EditRawDataDir);
    ButtonRawDataDirBrowse = MakeButton(panel, "ButtonRawDataDirBrowse", QStringLiteral("Browse"));
    raw->addWidget(CheckBoxRawData, 0, 0, 1, 3);
    raw->addWidget(rawText, 1, 0, 1, 3);
    raw->addWidget(LabelRawDataDir, 2, 0);
    raw->addWidget(EditRawDataDir, 2, 1);
    raw->addWidget(ButtonRawDataDirBrowse, 2, 2);
    raw->setColumnStretch(1, 1);
    return panel;
}

// The count library.
QWidget* TPreferencesForm::buildLibraryGroup(QWidget* page) {
    auto* library = MakeGroup(page, "GroupBoxLibrary", QStringLiteral(" Count Library "));
    auto* libraryLayout = new QGridLayout(library);
    auto* databaseLabel = new QLabel(QStringLiteral("Database:"), library);
    EditLibraryDatabase = MakeEdit(library, "EditLibraryDatabase");
    EditLibraryDatabase->setPlaceholderText(QStringLiteral("sqlite:FILE or postgresql://user@host/dbname"));
    EditLibraryDatabase->setToolTip(QStringLiteral(
        "sqlite:FILE for a library on this computer, or postgresql://user@host:port/dbname for a team's "
        "server (postgresql://user@/dbname?host=SOCKET_DIR for a Unix socket). Empty: the library file "
        "in the data directory. No password here: it comes from PGPASSWORD or the PostgreSQL password file."));
    databaseLabel->setBuddy(EditLibraryDatabase);
    ButtonTestLibrary = MakeButton(library, "ButtonTestLibrary", QStringLiteral("Test Connection"));
    LabelLibraryTest = new QLabel(library);
    LabelLibraryTest->setObjectName(QStringLiteral("LabelLibraryTest"));
    LabelLibraryTest->setWordWrap(true);
    LabelLibraryTest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelLibraryTest->hide();
    CheckBoxAddSavedToLibrary = new QCheckBox(QStringLiteral("Add every saved study to the library"), library);
    CheckBoxAddSavedToLibrary->setObjectName(QStringLiteral("CheckBoxAddSavedToLibrary"));
    libraryLayout->addWidget(databaseLabel, 0, 0);
    libraryLayout->addWidget(EditLibraryDatabase, 0, 1);
    libraryLayout->addWidget(ButtonTestLibrary, 0, 2);
    libraryLayout->addWidget(LabelLibraryTest, 1, 1, 1, 2);
    libraryLayout->addWidget(CheckBoxAddSavedToLibrary, 2, 0, 1, 3);
    libraryLayout->setColumnStretch(1, 1);
    connect(ButtonTestLibrary, &QPushButton::clicked, this, &TPreferencesForm::ButtonTestLibraryClick);
    connect(EditLibraryDatabase, &QLineEdit::textEdited, LabelLibraryTest, &QLabel::hide);
    return library;
}

QWidget* TPreferencesForm::buildOptionsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* reporting = MakeGroup(page, "GroupBoxReporting", QStringLiteral(" Reporting "));
    auto* reportForm = new QFormLayout(reporting);
    reportForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditReportTitle = MakeEdit(reporting, "EditReportTitle");
    reportForm->addRow(QStringLiteral("Report Title:"), EditReportTitle);
    EditPeakPeriods = MakeEdit(reporting, "EditPeakPeriods");
    EditPeakPeriods->setMinimumWidth(300);
    EditPeakPeriods->setToolTip(
        QStringLiteral("Named periods of the day for the peak period summary, the intersection "
                       "diagram and the volume chart, e.g. AM=06:00-10:00,PM=15:00-19:00"));
    reportForm->addRow(QStringLiteral("Peak Periods:"), EditPeakPeriods);
    layout->addWidget(reporting);

    auto* types = MakeGroup(page, "GroupBoxDataTypeNames", QStringLiteral(" Data Type Names "));
    auto* typeForm = new QFormLayout(types);
    typeForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditDataType1 = MakeEdit(types, "EditDataType1");
    EditDataType2 = MakeEdit(types, "EditDataType2");
    EditDataType3 = MakeEdit(types, "EditDataType3");
    EditDataType4 = MakeEdit(types, "EditDataType4");
    typeForm->addRow(QStringLiteral("Main Type:"), EditDataType1);
    typeForm->addRow(QStringLiteral("Type 2:"), EditDataType2);
    typeForm->addRow(QStringLiteral("Type 3:"), EditDataType3);
    typeForm->addRow(QStringLiteral("Type 4:"), EditDataType4);
    layout->addWidget(types);

    GroupBoxUpdates = MakeGroup(page, "GroupBoxUpdates", QStringLiteral(" Corvanta Updates "));
    auto* updates = new QVBoxLayout(GroupBoxUpdates);
    CheckBoxAutoUpdate = new QCheckBox(QStringLiteral("Auto-update (checks for updates weekly)"), GroupBoxUpdates);
    CheckBoxAutoUpdate->setObjectName(QStringLiteral("CheckBoxAutoUpdate"));
    ButtonUpdateCheck = MakeButton(GroupBoxUpdates, "ButtonUpdateCheck", QStringLiteral("Check for Updates"));
    updates->addWidget(CheckBoxAutoUpdate);
    updates->addWidget(ButtonUpdateCheck, 0, Qt::AlignLeft);
    layout->addWidget(GroupBoxUpdates);
    connect(ButtonUpdateCheck, &QPushButton::clicked, this, &TPreferencesForm::ButtonUpdateCheckClick);

    auto* advanced = MakeGroup(page, "GroupBoxAdvanced", QStringLiteral(" Advanced Options "));
    auto* advancedLayout = new QVBoxLayout(advanced);
    CheckBoxAlternatePortScanning =
        new QCheckBox(QStringLiteral("Use alternate port scanning (may be slightly slower)"), advanced);
    CheckBoxAlternatePortScanning->setObjectName(QStringLiteral("CheckBoxAlternatePortScanning"));
    CheckBoxAlternatePortScanning->setToolTip(kAlternateScanHint);
    advancedLayout->addWidget(CheckBoxAlternatePortScanning);
    layout->addWidget(advanced);
    layout->addStretch(1);
    return page;
}

void TPreferencesForm::SetEditLayoutsFunction(EditLayoutsFunction editLayouts) {
    editLayouts_ = std::move(editLayouts);
    ButtonEditButtonNames->setEnabled(static_cast<bool>(editLayouts_));
    ButtonEditButtonNames->setToolTip(editLayouts_ ? QString() : QStringLiteral("Not available in this version"));
}

void TPreferencesForm::Prepare(const Settings& settings, const QString& programFile) {
    const PreferencesFields fields = PreferencesFromSettings(settings);
    buttonsDir_ = settings.ButtonsDir;
    programFile_ = programFile;
    updateRequested_ = false;

    ComboBoxEnglishMetric->setCurrentIndex(fields.measureIndex);
    // Setting the data folder proposes its raw data folder; the check box comes before the stored
    // raw data folder, so that checking it cannot replace the stored folder.
    EditDataDir->setText(fields.dataDir);
    CheckBoxRawData->setChecked(fields.saveRawData);
    EditRawDataDir->setText(fields.rawDataDir);
    EditCompanyName->setText(fields.companyName);
    CheckBoxAutoUpdate->setChecked(fields.autoUpdate);
    assocCVD_ = fields.assocCVD;
    EditReportTitle->setText(fields.reportTitle);
    // The periods are the report options' (SetPeakPeriods); until set, the default list.
    EditPeakPeriods->setText(PeakPeriodsText(DefaultPeakPeriods()));
    EditDataType1->setText(fields.dataTypeNames[0]);
    EditDataType2->setText(fields.dataTypeNames[1]);
    EditDataType3->setText(fields.dataTypeNames[2]);
    EditDataType4->setText(fields.dataTypeNames[3]);
    EditVideoInterval->setText(fields.videoInterval);
    CheckBoxAlternatePortScanning->setChecked(fields.alternatePortScanning);
    defaultLayout_ = fields.defaultButtonTable;
}

void TPreferencesForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TPreferencesForm::FormShow() {
    const bool updaterPresent =
        !programFile_.isEmpty() && (QFileInfo(updater::CurrentUpdaterPath(programFile_)).isFile() ||
                                    QFileInfo(updater::OlderUpdaterPath(programFile_)).isFile());
    GroupBoxUpdates->setVisible(updaterPresent);
    fillLayoutList();
}

void TPreferencesForm::fillLayoutList() {
    // The remembered layout is the one shown, also when its file is missing or unreadable (marked
    // so): another entry in its place would be saved as the default without the user choosing it.
    const DefaultLayoutList list = MakeDefaultLayoutList(buttonsDir_, defaultLayout_);
    ComboBoxButtonLayout->clear();
    for (const LayoutListEntry& entry : list.entries) ComboBoxButtonLayout->addItem(entry.text, entry.name);
    ComboBoxButtonLayout->setCurrentIndex(list.defaultIndex);
    ComboBoxButtonLayout->setToolTip(list.defaultProblem);
}

PreferencesFields TPreferencesForm::Fields() const {
    PreferencesFields fields;
    fields.companyName = EditCompanyName->text();
    fields.dataDir = EditDataDir->text();
    fields.rawDataDir = EditRawDataDir->text();
    fields.measureIndex = ComboBoxEnglishMetric->currentIndex();
    fields.defaultButtonTable = defaultLayout_;
    fields.videoInterval = EditVideoInterval->text();
    fields.saveRawData = CheckBoxRawData->isChecked();
    fields.autoUpdate = CheckBoxAutoUpdate->isChecked();
    fields.alternatePortScanning = CheckBoxAlternatePortScanning->isChecked();
    fields.assocCVD = assocCVD_;
    fields.reportTitle = EditReportTitle->text();
    fields.dataTypeNames = {EditDataType1->text(), EditDataType2->text(), EditDataType3->text(), EditDataType4->text()};
    return fields;
}

void TPreferencesForm::ButtonBrowseClick() {
    if (!chooseFolder_) return;
    const QString folder = chooseFolder_(this, QStringLiteral("Select the directory where you want to save data files"),
                                         EditDataDir->text());
    if (folder.isEmpty()) return;
    // The raw data folder follows through the text's change.
    EditDataDir->setText(QDir::toNativeSeparators(folder));
}

void TPreferencesForm::ButtonRawDataDirBrowseClick() {
    if (!chooseFolder_) return;
    const QString folder = chooseFolder_(
        this, QStringLiteral("Select the directory where you want to save raw data files"), EditRawDataDir->text());
    if (!folder.isEmpty()) EditRawDataDir->setText(QDir::toNativeSeparators(folder));
}

void TPreferencesForm::CheckBoxRawDataClick() {
    const bool save = CheckBoxRawData->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(LabelRawDataDir), static_cast<QWidget*>(EditRawDataDir),
                             static_cast<QWidget*>(ButtonRawDataDirBrowse)})
        control->setEnabled(save);
    // An unused folder field takes the colour of the buttons, a used one that of the window.
    QPalette palette = EditRawDataDir->palette();
    palette.setColor(QPalette::Base,
                     save ? this->palette().color(QPalette::Base) : this->palette().color(QPalette::Button));
    EditRawDataDir->setPalette(palette);
    if (save) EditRawDataDir->setText(EditDataDir->text());
}

void TPreferencesForm::ComboBoxButtonLayoutSelect(int index) {
    if (index >= 0) defaultLayout_ = ComboBoxButtonLayout->itemData(index).toString();
}

void TPreferencesForm::ButtonEditButtonNamesClick() {
    if (!editLayouts_) return;
    const PreferencesFields fields = Fields();
    DataTypeNames names;
    for (std::size_t t = 0; t < names.size(); ++t) names[t] = fields.dataTypeNames[t].trimmed();
    editLayouts_(this, names);
    // Layouts may have been saved, renamed or deleted, whichever way the editor closed.
    fillLayoutList();
}

void TPreferencesForm::ButtonUpdateCheckClick() {
    updateRequested_ = true;
    if (!acceptIfValid()) updateRequested_ = false;
}

void TPreferencesForm::ButtonSaveClick() { acceptIfValid(); }

void TPreferencesForm::SetPeakPeriods(const QString& periods) { EditPeakPeriods->setText(periods); }

QString TPreferencesForm::PeakPeriods() const {
    const StatusOr<PeakPeriodList> parsed = ParsePeakPeriods(EditPeakPeriods->text());
    return parsed.ok() ? PeakPeriodsText(*parsed) : EditPeakPeriods->text();
}

void TPreferencesForm::SetLibrary(const QString& url, bool addSavedStudies) {
    EditLibraryDatabase->setText(url);
    CheckBoxAddSavedToLibrary->setChecked(addSavedStudies);
    LabelLibraryTest->clear();
    LabelLibraryTest->hide();
}

QString TPreferencesForm::LibraryUrlText() const { return EditLibraryDatabase->text().trimmed(); }

bool TPreferencesForm::AddSavedStudiesToLibrary() const { return CheckBoxAddSavedToLibrary->isChecked(); }

QString TPreferencesForm::LibraryTestText() const { return LabelLibraryTest->text(); }

bool TPreferencesForm::LibraryTestRunning() const { return libraryTestRequest_ != 0; }

void TPreferencesForm::ButtonTestLibraryClick() {
    if (libraryTestRequest_ != 0) return;
    // The connection is tried off this thread: a server that does not answer keeps the dialog
    // alive, and its answer comes back as a signal.
    if (!libraryWorker_) {
        libraryWorker_ = std::make_unique<LibraryWorker>();
        connect(libraryWorker_.get(), &LibraryWorker::tested, this,
                [this](quint64 request, bool ok, const QString& message) {
                    if (request != libraryTestRequest_) return;
                    libraryTestRequest_ = 0;
                    ButtonTestLibrary->setEnabled(true);
                    // A server that cannot be reached is already said in a sentence of its own.
                    const bool sentence = message.startsWith(QLatin1String("The library's"));
                    LabelLibraryTest->setText(
                        ok || sentence ? message : QStringLiteral("Cannot use this library: %1").arg(message));
                    LabelLibraryTest->setStyleSheet(ok ? QStringLiteral("color: #006000;")
                                                       : QStringLiteral("color: #b00000;"));
                    LabelLibraryTest->show();
                });
    }
    const QString url =
        LibraryUrlText().isEmpty() ? DefaultLibraryUrl(EditDataDir->text().trimmed()) : LibraryUrlText();
    ButtonTestLibrary->setEnabled(false);
    LabelLibraryTest->setStyleSheet(QString());
    // A password typed into the address is refused by the test; it is never shown meanwhile.
    LabelLibraryTest->setText(QStringLiteral("Connecting to %1 ...").arg(MaskLibraryUrlPassword(url).shown));
    LabelLibraryTest->show();
    libraryTestRequest_ = libraryWorker_->Test(url);
}

bool TPreferencesForm::acceptIfValid() {
    if (const Status checked = CheckPreferences(Fields()); !checked.ok()) {
        if (message_)
            message_(this, {checked.message(), kVideoIntervalRefusedTitle, MessageIcon::Warning, MessageButtons::Ok});
        EditVideoInterval->setFocus();
        EditVideoInterval->selectAll();
        return false;
    }
    if (const Status periods = ParsePeakPeriods(EditPeakPeriods->text()).status(); !periods.ok()) {
        if (message_)
            message_(this,
                     {periods.message(), QStringLiteral("Peak Periods"), MessageIcon::Warning, MessageButtons::Ok});
        EditPeakPeriods->setFocus();
        EditPeakPeriods->selectAll();
        return false;
    }
    if (!LibraryUrlText().isEmpty()) {
        LibraryUrl url;
        if (const Status parsed = ParseLibraryUrl(LibraryUrlText(), url); !parsed.ok()) {
            if (message_)
                message_(this,
                         {QStringLiteral("The library's database address cannot be used: %1.").arg(parsed.message()),
                          QStringLiteral("Count Library"), MessageIcon::Warning, MessageButtons::Ok});
            EditLibraryDatabase->setFocus();
            EditLibraryDatabase->selectAll();
            return false;
        }
    }
    accept();
    return true;
}

}  // namespace corvanta
