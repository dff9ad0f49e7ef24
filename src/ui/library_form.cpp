#include "library_form.h"

#include "file_dialogs.h"
#include "library_add_flow.h"
#include "library_form_columns.h"
#include "library_worker.h"
#include "study_file.h"
#include "widget_helpers.h"

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace corvanta {

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kWarningsRole = Qt::UserRole + 2;
const QString kEmptyLibraryText =
    QStringLiteral("The library holds no study yet: drop study data files (.cvd) or folders here, or use Add Files...");

// A cell that sorts by its sort key (the full start for the date, the number for the vehicles).
class SortItem : public QTableWidgetItem {
public:
    SortItem(const QString& text, const QVariant& key) : QTableWidgetItem(text) { setData(kSortRole, key); }
    bool operator<(const QTableWidgetItem& other) const override {
        const QVariant a = data(kSortRole);
        const QVariant b = other.data(kSortRole);
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
            return a.toLongLong() < b.toLongLong();
        return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
    }
};

QString Plural(int64_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// The Warnings cell: "!" and how many for a study read from a damaged file, the warnings in its
// tooltip; empty for a whole file. Sorts by the number of warnings.
QTableWidgetItem* WarningsItem(const QStringList& warnings) {
    auto* item = new SortItem(warnings.isEmpty() ? QString() : QStringLiteral("! %1").arg(warnings.size()),
                              QVariant::fromValue<qlonglong>(warnings.size()));
    item->setData(kWarningsRole, warnings);
    item->setTextAlignment(Qt::AlignCenter);
    if (!warnings.isEmpty()) {
        item->setToolTip(QStringLiteral("Read from a damaged file:\n") + warnings.join(u'\n'));
        item->setForeground(QColor(0xb0, 0x00, 0x00));
    }
    return item;
}

// The date typed into `edit`: empty for none; nullopt while it is no whole date yet.
std::optional<QString> DateFilter(const QLineEdit* edit) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) return QString();
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (text.size() != 10 || !date.isValid()) return std::nullopt;
    return text;
}

}  // namespace

QString StudySpanText(const QString& start, const QString& stop) {
    QString startTime = start.mid(11);
    if (stop.isEmpty()) return startTime;
    const QString stopText = stop.left(10) == start.left(10) ? stop.mid(11) : stop;
    return QStringLiteral("%1 - %2").arg(startTime, stopText);
}

TLibraryForm::TLibraryForm(QWidget* parent) : QDialog(parent), worker_(std::make_unique<LibraryWorker>()) {
    setObjectName(QStringLiteral("LibraryForm"));
    setWindowTitle(QStringLiteral("Library"));
    setWindowIcon(ApplicationIcon());
    setAcceptDrops(true);
    buildWindow();
    AddHelpKey(this);

    message_ = ShowStudyMessageBox;
    saveCsv_ = [](QWidget* over, const QString& directory, const QString& proposedName) {
        return QFileDialog::getSaveFileName(over, QStringLiteral("Export long CSV as..."),
                                            QDir(directory).filePath(proposedName),
                                            QStringLiteral("Comma separated values (*.csv)"));
    };
    chooseFiles_ = [](QWidget* over, const QString& directory) {
        return QFileDialog::getOpenFileNames(over, QStringLiteral("Add to the library"), directory,
                                             QString::fromLatin1(kStudyFileFilter));
    };

    connect(
        worker_.get(), &LibraryWorker::listed, this,
        [this](quint64 request, const Status& status, const std::vector<StudyRow>& rows) {
            if (request != listRequest_) return;  // overtaken by a newer search
            if (!status.ok()) {
                showRows({});
                if (status.code() == StatusCode::kNotFound)
                    setStatus(
                        status.message().left(1).toUpper() + status.message().mid(1) +
                            QStringLiteral(
                                ".\nDrop study data files (.cvd) or folders here, or use Add Files..., to make one."),
                        true);
                else
                    setStatus(status.message(), true);
                return;
            }
            showRows(rows);
            if (!searchStatus_) return;
            if (!rows.empty())
                setStatus(Plural(static_cast<int64_t>(rows.size()), "study", "studies"), false);
            else if (searchEmpty_)
                setStatus(kEmptyLibraryText, false);
            else
                setStatus(QStringLiteral("No study matches."), false);
        });
    connect(
        worker_.get(), &LibraryWorker::addProgress, this,
        [this](quint64, int done, int total, const FileAddReport& report) {
            ProgressBarAdd->setRange(0, total);
            ProgressBarAdd->setValue(done);
            setStatus(
                QStringLiteral("Adding file %1 of %2: %3").arg(done).arg(total).arg(QFileInfo(report.path).fileName()),
                false);
        });
    connect(worker_.get(), &LibraryWorker::added, this,
            [this](quint64 request, const Status& status, const AddSummary& summary) {
                if (request != addRequest_) return;
                if (status.code() == StatusCode::kNotFound && !addFiles_.isEmpty() && askToCreate(status.message()))
                    return;
                adding_ = false;
                addFiles_.clear();
                ProgressBarAdd->hide();
                if (!status.ok()) {
                    // A stopped add's one line says what was added before it stopped, and why.
                    if (!summary.stopped.ok()) {
                        const QString text = AddSummaryLine(summary);
                        setStatus(text.left(1).toUpper() + text.mid(1), true);
                    } else {
                        setStatus(QStringLiteral("Nothing was added: %1").arg(status.message()), true);
                    }
                    return;
                }
                lastSummary_ = summary;
                const QString text = AddSummaryText(summary);
                Refresh();
                // The summary stays in the status line while the list catches up.
                searchStatus_ = false;
                setStatus(text.left(1).toUpper() + text.mid(1), summary.failed > 0 || summary.withWarnings > 0);
            });
    connect(worker_.get(), &LibraryWorker::exported, this,
            [this](quint64 request, const Status& status, const QString& path) {
                if (request != exportRequest_) return;
                ButtonExport->setEnabled(true);
                if (!status.ok()) {
                    setStatus(QStringLiteral("Nothing was exported: %1").arg(status.message()), true);
                    showProblem(QStringLiteral("Cannot export"), status.message());
                    return;
                }
                setStatus(QStringLiteral("Exported %1 to %2")
                              .arg(Plural(exportCount_, "study", "studies"), QDir::toNativeSeparators(path)),
                          false);
            });
    connect(worker_.get(), &LibraryWorker::gotFile, this,
            [this](quint64 request, const Status& status, const StoredFile& file) {
                if (request != openRequest_) return;
                ButtonOpen->setEnabled(true);
                if (!status.ok()) {
                    setStatus(status.message(), true);
                    showProblem(QStringLiteral("Cannot open study"), status.message());
                    return;
                }
                // The copy lives as long as the window: the data summary window reads it, and a
                // save from there goes wherever the user chooses.
                if (!openedFiles_ || !openedFiles_->isValid()) openedFiles_ = std::make_unique<QTemporaryDir>();
                QString name = CleanFileName(file.name);
                if (name.isEmpty()) name = QStringLiteral("study.cvd");
                const QString folder = openedFiles_->filePath(QString::number(request));
                const QString path = QDir(folder).filePath(name);
                const Status written = QDir().mkpath(folder)
                                           ? SaveFileBytes(path, file.bytes)
                                           : Status(StatusCode::kCannotOpen, QStringLiteral("no folder"));
                if (!written.ok()) {
                    const QString why = QStringLiteral("cannot write a copy of the stored file to %1: %2")
                                            .arg(QDir::toNativeSeparators(path), written.message());
                    setStatus(why, true);
                    showProblem(QStringLiteral("Cannot open study"), why);
                    return;
                }
                setStatus(QStringLiteral("Opened %1").arg(name), false);
                if (openStudy_) openStudy_(path, file.studyInFile);
            });
}

TLibraryForm::~TLibraryForm() = default;

bool TLibraryForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == GridStudies) {
                ButtonOpenClick();
                return true;
            }
            if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) {
                button->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLibraryForm::SetLibrary(const QString& url, const QString& dataDir) {
    url_ = url.trimmed();
    dataDir_ = dataDir;
    worker_->SetUrl(url_);
}

void TLibraryForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        Refresh();
        EditLocation->setFocus();
    }
}

void TLibraryForm::Refresh() {
    TimerSearch->stop();
    StudyFilter filter;
    filter.location = EditLocation->text().trimmed();
    const std::optional<QString> from = DateFilter(DateFrom);
    const std::optional<QString> to = DateFilter(DateTo);
    if (!from || !to) {
        // Half a date searches nothing yet; the list stays as it was.
        setStatus(QStringLiteral("Type the date as YYYY-MM-DD (for example %1), or leave it empty for any date.")
                      .arg(QDate::currentDate().toString(Qt::ISODate)),
                  true);
        return;
    }
    filter.from = *from;
    filter.to = *to;
    worker_->SetUrl(url_);
    listedUrl_ = url_;
    searchEmpty_ = filter.location.isEmpty() && filter.from.isEmpty() && filter.to.isEmpty();
    listRequest_ = worker_->List(filter);
    searchStatus_ = !adding_;
    if (searchStatus_) setStatus(QStringLiteral("Searching the library..."), false);
}

void TLibraryForm::ButtonClearClick() {
    const QSignalBlocker a(EditLocation), b(DateFrom), c(DateTo);
    EditLocation->clear();
    DateFrom->clear();
    DateTo->clear();
    Refresh();
}

void TLibraryForm::showRows(const std::vector<StudyRow>& rows) {
    const std::vector<int64_t> selected = selectedIds();
    GridStudies->setSortingEnabled(false);
    GridStudies->clearContents();
    GridStudies->setRowCount(static_cast<int>(rows.size()));
    int r = 0;
    for (const StudyRow& row : rows) {
        auto* location = new SortItem(row.location, row.location);
        location->setData(kIdRole, QVariant::fromValue<qlonglong>(row.id));
        location->setToolTip(row.location);
        GridStudies->setItem(r, ColLocation, location);
        GridStudies->setItem(r, ColDate, new SortItem(row.start.left(10), row.start));
        GridStudies->setItem(r, ColSpan, new SortItem(StudySpanText(row.start, row.stop), row.start.mid(11)));
        auto* unit = new SortItem(row.unitSerial, row.unitSerial);
        if (!row.unitId.isEmpty()) unit->setToolTip(QStringLiteral("%1 (%2)").arg(row.unitSerial, row.unitId));
        GridStudies->setItem(r, ColUnit, unit);
        auto* vehicles = new SortItem(QString::number(row.vehicles), QVariant::fromValue<qlonglong>(row.vehicles));
        vehicles->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        GridStudies->setItem(r, ColVehicles, vehicles);
        auto* peak = new SortItem(row.peakHour, row.peakHour);
        peak->setToolTip(row.peakHour.isEmpty() ? QStringLiteral("No peak hour: the study is shorter than an hour")
                                                : QStringLiteral("Peak hour of all vehicles, from 15-minute counts"));
        GridStudies->setItem(r, ColPeakHour, peak);
        GridStudies->setItem(r, ColWarnings, WarningsItem(row.warnings));
        ++r;
    }
    GridStudies->setSortingEnabled(true);
    SelectStudies(selected);
    updateButtons();
}

std::vector<StudyRow> TLibraryForm::ShownRows() const {
    std::vector<StudyRow> rows;
    for (int r = 0; r < GridStudies->rowCount(); ++r) {
        StudyRow row;
        row.id = GridStudies->item(r, ColLocation)->data(kIdRole).toLongLong();
        row.location = GridStudies->item(r, ColLocation)->text();
        row.start = GridStudies->item(r, ColDate)->data(kSortRole).toString();
        row.unitSerial = GridStudies->item(r, ColUnit)->text();
        row.vehicles = GridStudies->item(r, ColVehicles)->data(kSortRole).toLongLong();
        row.peakHour = GridStudies->item(r, ColPeakHour)->text();
        row.warnings = GridStudies->item(r, ColWarnings)->data(kWarningsRole).toStringList();
        rows.push_back(row);
    }
    return rows;
}

void TLibraryForm::SelectStudies(const std::vector<int64_t>& ids) {
    GridStudies->clearSelection();
    bool current = false;
    for (int r = 0; r < GridStudies->rowCount(); ++r) {
        const int64_t id = GridStudies->item(r, ColLocation)->data(kIdRole).toLongLong();
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
        const QModelIndex index = GridStudies->model()->index(r, ColLocation);
        if (!current) {
            GridStudies->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            current = true;
        }
        GridStudies->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

std::vector<int64_t> TLibraryForm::selectedIds() const {
    std::vector<int64_t> ids;
    for (int r = 0; r < GridStudies->rowCount(); ++r) {
        QTableWidgetItem* item = GridStudies->item(r, ColLocation);
        if (item && item->isSelected()) ids.push_back(item->data(kIdRole).toLongLong());
    }
    return ids;
}

void TLibraryForm::updateButtons() {
    const bool chosen = !selectedIds().empty();
    const bool current = GridStudies->currentRow() >= 0 && GridStudies->currentRow() < GridStudies->rowCount();
    ButtonOpen->setEnabled((chosen || current) && openRequest_ == 0);
    ButtonExport->setEnabled(chosen && exportRequest_ == 0);
}

QString TLibraryForm::StatusText() const { return StaticTextStatus->text(); }

bool TLibraryForm::Idle() const { return worker_->Pending() == 0; }

void TLibraryForm::setStatus(const QString& text, bool problem) {
    StaticTextStatus->setText(text);
    StaticTextStatus->setStyleSheet(problem ? QStringLiteral("color: #b00000;") : QString());
}

void TLibraryForm::showProblem(const QString& title, const QString& text) {
    if (message_) message_(this, {text, title, MessageIcon::Warning});
}

void TLibraryForm::ButtonOpenClick() {
    if (openRequest_ != 0) return;
    // The row with the focus when it is chosen or nothing is; else the first chosen.
    const std::vector<int64_t> ids = selectedIds();
    QTableWidgetItem* current = GridStudies->item(GridStudies->currentRow(), ColLocation);
    int64_t id = 0;
    if (current && (current->isSelected() || ids.empty()))
        id = current->data(kIdRole).toLongLong();
    else if (!ids.empty())
        id = ids.front();
    else
        return;
    setStatus(QStringLiteral("Fetching the study..."), false);
    openRequest_ = worker_->GetFile(id);
    updateButtons();
    // Cleared once answered (the answer's handler has run by then).
    const uint64_t request = openRequest_;
    connect(
        worker_.get(), &LibraryWorker::gotFile, this,
        [this, request](quint64 answered) {
            if (answered != request) return;
            openRequest_ = 0;
            updateButtons();
        },
        Qt::SingleShotConnection);
}

void TLibraryForm::ButtonExportClick() {
    // Oldest first whatever the list's order: the long form reads in time order.
    std::vector<std::pair<QString, int64_t>> chosen;
    for (int r = 0; r < GridStudies->rowCount(); ++r) {
        QTableWidgetItem* item = GridStudies->item(r, ColLocation);
        if (item && item->isSelected())
            chosen.emplace_back(GridStudies->item(r, ColDate)->data(kSortRole).toString(),
                                item->data(kIdRole).toLongLong());
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<int64_t> ids;
    ids.reserve(chosen.size());
    for (const auto& c : chosen) ids.push_back(c.second);
    if (ids.empty() || exportRequest_ != 0) return;
    const QString directory = lastExportDir_.isEmpty() ? dataDir_ : lastExportDir_;
    QString path = saveCsv_ ? saveCsv_(this, directory, QStringLiteral("Library export.csv")) : QString();
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    lastExportDir_ = QFileInfo(path).absolutePath();
    LongCsvOptions options;
    options.intervalMinutes = ComboBoxInterval->currentData().toInt();
    options.dataTypeNames = dataTypeNames_;
    setStatus(QStringLiteral("Exporting %1...").arg(Plural(static_cast<int64_t>(ids.size()), "study", "studies")),
              false);
    exportRequest_ = worker_->ExportLongCsv(ids, options, path);
    exportCount_ = static_cast<int64_t>(ids.size());
    updateButtons();
    const uint64_t request = exportRequest_;
    connect(
        worker_.get(), &LibraryWorker::exported, this,
        [this, request](quint64 answered) {
            if (answered != request) return;
            exportRequest_ = 0;
            updateButtons();
        },
        Qt::SingleShotConnection);
}

void TLibraryForm::ButtonAddFilesClick() {
    const QStringList files = chooseFiles_ ? chooseFiles_(this, dataDir_) : QStringList();
    if (!files.isEmpty()) AddFiles(files);
}

void TLibraryForm::AddFiles(const QStringList& paths) {
    const QStringList files = StudyFilesToAdd(paths);
    if (files.isEmpty()) {
        const QString text = NoStudyFileFoundText();
        setStatus(text.left(1).toUpper() + text.mid(1) + u'.', true);
        return;
    }
    adding_ = true;
    ProgressBarAdd->setRange(0, static_cast<int>(files.size()));
    ProgressBarAdd->setValue(0);
    ProgressBarAdd->show();
    setStatus(QStringLiteral("Adding %1...").arg(Plural(files.size(), "file", "files")), false);
    worker_->SetUrl(url_);
    // A library is only made once the user agreed (askToCreate): a mistyped place makes nothing.
    addFiles_ = files;
    addRequest_ = worker_->Add(files, 0, LibraryOpenMode::kExisting);
}

StudyMessage NewLibraryQuestion(const QString& why) {
    const QString text = QStringLiteral("%1.\n\nMake a new library there and add the files to it?")
                             .arg(why.left(1).toUpper() + why.mid(1));
    return {text, QStringLiteral("New Library"), MessageIcon::Warning, MessageButtons::YesNo};
}

bool TLibraryForm::askToCreate(const QString& why) {
    const bool yes = message_ && message_(this, NewLibraryQuestion(why)) == QMessageBox::Yes;
    if (!yes) return false;
    addRequest_ = worker_->Add(addFiles_, 0, LibraryOpenMode::kCreate);
    return true;
}

void TLibraryForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) worker_->Close();
}

void TLibraryForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void TLibraryForm::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    AddFiles(paths);
}

}  // namespace corvanta
