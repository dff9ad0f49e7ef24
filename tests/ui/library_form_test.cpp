// The Library window on a SQLite library: the search narrows the list, headers sort it, dropped
// files are added with the summary, the long CSV of the chosen studies is written, Open reaches
// the data summary window, a server that is down is named; "Add to Library" and the adding of
// saved studies in the data summary window; the library's preferences.

#include "library_form.h"
#include "count_library.h"
#include "file_bytes.h"
#include "library_fixtures.h"
#include "library_settings.h"
#include "library_url.h"
#include "main_form.h"
#include "preferences_form.h"
#include "process_data_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <set>

namespace corvanta {
namespace {

using testing_files::ReadAll;

using testing::Child;
using testing::MakeDownload;
using testing::RunPreferences;
using testing::WaitUntil;
using testing::WriteDownload;

// One study on `day` at `location` with `vehicles` presses of a vehicle button.
QString OneStudyFile(const QString& path, const QString& day, const QString& location, int vehicles) {
    const QString script =
        QStringLiteral("start %1 06:00:00\nrun 07:00:00\npress 07:00:05 3 x%2\nstop 08:30:00\n").arg(day).arg(vehicles);
    return WriteDownload(path, MakeDownload(script), {location});
}

void Drop(QWidget* window, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

// A URL of a PostgreSQL server that is not running: a socket folder without a server in it.
QString DownServerUrl(const QTemporaryDir& dir) {
    QDir().mkpath(dir.filePath(QStringLiteral("no-server")));
    return QStringLiteral("postgresql://corvanta@/counts?host=%1").arg(dir.filePath(QStringLiteral("no-server")));
}

class LibraryFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("library.sqlite"));
        {
            // The window reads a library that is there; making one is asked (its own test).
            LibraryUrl parsed;
            CountLibrary made;
            ASSERT_TRUE(ParseLibraryUrl(url, parsed).ok());
            ASSERT_TRUE(made.Open(parsed).ok());
        }
        form = std::make_unique<TLibraryForm>();
        form->SetLibrary(url, dir.path());
        form->SetMessageFunction(messages.Function());
        a = OneStudyFile(dir.filePath(QStringLiteral("a.cvd")), QStringLiteral("2021-05-04"),
                         QStringLiteral("Main St & 1st Ave"), 6);
        b = OneStudyFile(dir.filePath(QStringLiteral("b.cvd")), QStringLiteral("2023-09-12"),
                         QStringLiteral("Oak Rd & Main St"), 20);
        QDir().mkpath(dir.filePath(QStringLiteral("folder/deeper")));
        c = OneStudyFile(dir.filePath(QStringLiteral("folder/deeper/c.cvd")), QStringLiteral("2024-03-01"),
                         QStringLiteral("Elm St"), 2);
    }

    // Every request answered and no search waiting to start.
    bool Settled() const {
        const auto* timer = form->findChild<QTimer*>(QStringLiteral("TimerSearch"));
        return form->Idle() && timer && !timer->isActive();
    }
    void Settle() {
        ASSERT_TRUE(WaitUntil([&] { return Settled(); }, 30000));
    }

    void AddAll() {
        form->AddFiles({a, b, dir.filePath(QStringLiteral("folder"))});
        Settle();
        ASSERT_EQ(form->LastAddSummary().added, 3) << form->StatusText().toStdString();
    }

    QStringList Locations() const {
        QStringList locations;
        for (const StudyRow& row : form->ShownRows()) locations << row.location;
        return locations;
    }

    QTemporaryDir dir;
    QString url;
    QString a, b, c;
    testing::MessageRecorder messages;
    std::unique_ptr<TLibraryForm> form;
};

TEST_F(LibraryFormTest, SearchByPartOfTheLocationAndDatesNarrowsTheList) {
    AddAll();
    form->show();
    Settle();
    EXPECT_EQ(Locations(), QStringList({"Elm St", "Oak Rd & Main St", "Main St & 1st Ave"}));  // newest first
    EXPECT_EQ(form->StatusText(), "3 studies");

    auto* location = Child<QLineEdit>(form.get(), "EditLocation");
    auto* from = Child<QLineEdit>(form.get(), "DateFrom");
    auto* to = Child<QLineEdit>(form.get(), "DateTo");
    // Typing searches once it pauses.
    QTest::keyClicks(location, "main st");
    Settle();
    EXPECT_EQ(Locations(), QStringList({"Oak Rd & Main St", "Main St & 1st Ave"}));

    struct Case {
        const char* name;
        QString text;
        QString from, to;
        QStringList expected;
    };
    const Case cases[] = {
        {"any case, anywhere in the name", "1ST", "", "", {"Main St & 1st Ave"}},
        {"from a date", "main", "2022-01-01", "", {"Oak Rd & Main St"}},
        {"up to a date, its whole day", "", "", "2023-09-12", {"Oak Rd & Main St", "Main St & 1st Ave"}},
        {"between", "", "2021-05-05", "2024-03-01", {"Elm St", "Oak Rd & Main St"}},
        {"half a date keeps the list", "", "2021-05-05", "2024-03", {"Elm St", "Oak Rd & Main St"}},
        {"nothing matches", "Broadway", "", "", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        location->setText(k.text);
        from->setText(k.from);
        to->setText(k.to);
        Settle();
        EXPECT_EQ(Locations(), k.expected);
    }
    EXPECT_EQ(form->StatusText(), "No study matches.");
    // Letters cannot be typed into a date.
    QTest::keyClicks(from, "May 2021");
    EXPECT_EQ(from->text(), "2021");
    Settle();
    EXPECT_TRUE(form->StatusText().startsWith("Type the date as YYYY-MM-DD")) << form->StatusText().toStdString();
    from->clear();

    // Enter searches at once and never closes the window; Clear shows everything again.
    location->setText("Elm");
    QTest::keyClick(location, Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    Settle();
    EXPECT_EQ(Locations(), QStringList({"Elm St"}));
    // Enter on a button presses it.
    auto* clear = Child<QPushButton>(form.get(), "ButtonClear");
    clear->setFocus();
    QTest::keyClick(clear, Qt::Key_Return);
    Settle();
    EXPECT_EQ(Locations().size(), 3);
    EXPECT_TRUE(location->text().isEmpty());
}

TEST_F(LibraryFormTest, ClickingAHeaderSortsByItsColumn) {
    AddAll();
    form->show();
    Settle();
    auto* grid = Child<QTableWidget>(form.get(), "GridStudies");
    QHeaderView* header = grid->horizontalHeader();
    auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    auto vehicles = [&] {
        std::vector<int64_t> v;
        for (const StudyRow& row : form->ShownRows()) v.push_back(row.vehicles);
        return v;
    };
    const int vehiclesColumn = 4;
    ASSERT_EQ(grid->horizontalHeaderItem(vehiclesColumn)->text(), "All vehicles");
    clickHeader(vehiclesColumn);
    const std::vector<int64_t> first = vehicles();
    // As numbers (as text 20 would come between 2 and 6).
    const bool ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
    EXPECT_EQ(first, ascending ? std::vector<int64_t>({2, 6, 20}) : std::vector<int64_t>({20, 6, 2}));
    clickHeader(vehiclesColumn);
    EXPECT_EQ(vehicles(), ascending ? std::vector<int64_t>({20, 6, 2}) : std::vector<int64_t>({2, 6, 20}));

    clickHeader(0);
    QStringList sorted = Locations();
    QStringList expected = {"Elm St", "Main St & 1st Ave", "Oak Rd & Main St"};
    if (header->sortIndicatorOrder() == Qt::DescendingOrder) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    // A new search keeps the order chosen.
    form->Refresh();
    Settle();
    EXPECT_EQ(Locations(), expected);
}

TEST_F(LibraryFormTest, DroppedFilesAndFoldersAreAddedWithTheSummary) {
    form->show();
    Settle();
    const QString broken = dir.filePath(QStringLiteral("broken.cvd"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no count");
    }
    auto* progress = Child<QProgressBar>(form.get(), "ProgressBarAdd");
    Drop(form.get(), {a, broken, dir.filePath(QStringLiteral("folder"))});
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->maximum(), 3);
    Settle();
    EXPECT_FALSE(progress->isVisible());
    const QStringList lines = form->StatusText().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << form->StatusText().toStdString();
    EXPECT_EQ(lines[0], "Added 2 studies, 0 unchanged, 1 failed");
    EXPECT_TRUE(lines[1].startsWith(QDir::toNativeSeparators(broken) + ": ")) << lines[1].toStdString();
    EXPECT_EQ(Locations(), QStringList({"Elm St", "Main St & 1st Ave"}));

    // The same file again adds nothing, and says so.
    Drop(form.get(), {a, b});
    Settle();
    EXPECT_EQ(form->StatusText(), "Added 1 study, 1 unchanged, 0 failed");
    EXPECT_EQ(Locations().size(), 3);

    // A folder without a study data file.
    QDir().mkpath(dir.filePath(QStringLiteral("empty")));
    Drop(form.get(), {dir.filePath(QStringLiteral("empty"))});
    EXPECT_EQ(form->StatusText(), "No study data file (.cvd) was found there.");
}

TEST_F(LibraryFormTest, ExportWritesTheLongCsvOfTheChosenStudies) {
    AddAll();
    form->show();
    Settle();
    const std::vector<StudyRow> rows = form->ShownRows();
    ASSERT_EQ(rows.size(), 3u);
    auto* exportButton = Child<QPushButton>(form.get(), "ButtonExport");
    EXPECT_FALSE(exportButton->isEnabled()) << "nothing chosen yet";
    const std::set<int64_t> chosen = {rows[1].id, rows[2].id};
    form->SelectStudies({rows[1].id, rows[2].id});
    ASSERT_TRUE(exportButton->isEnabled());

    QString answer = dir.filePath(QStringLiteral("out.csv"));
    QStringList asked;
    form->SetSaveCsvFunction([&](QWidget*, const QString& directory, const QString& proposed) {
        asked << directory + u'|' + proposed;
        return answer;
    });
    auto exportAt = [&](int minutes) {
        auto* interval = Child<QComboBox>(form.get(), "ComboBoxInterval");
        interval->setCurrentIndex(interval->findData(minutes));
        exportButton->click();
        Settle();
        return ReadAll(answer);
    };
    const QByteArray quarter = exportAt(15);
    EXPECT_EQ(asked.value(0), dir.path() + "|Library export.csv");
    EXPECT_EQ(form->StatusText(), "Exported 2 studies to " + QDir::toNativeSeparators(answer));
    const QList<QByteArray> lines = quarter.split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines[0].trimmed(), LongCsvHeader());
    // Each chosen study, oldest first, whatever the list's order.
    std::vector<int64_t> order;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int64_t id = lines[i].split(',').value(0).toLongLong();
        if (!lines[i].trimmed().isEmpty() && (order.empty() || order.back() != id)) order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<int64_t>{rows[2].id, rows[1].id}));
    EXPECT_EQ(std::set<int64_t>(order.begin(), order.end()), chosen);
    const QByteArray hourly = exportAt(60);
    EXPECT_LT(hourly.count('\n'), quarter.count('\n'));

    // Never over a study data file: refused in words, the file as it was.
    const QByteArray before = ReadAll(a);
    answer = a;
    exportButton->click();
    Settle();
    EXPECT_EQ(ReadAll(a), before);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Cannot export");
    EXPECT_TRUE(messages.shown[0].text.contains("study data file")) << messages.shown[0].text.toStdString();
}

TEST_F(LibraryFormTest, AServerThatIsDownIsNamedInPlainWordsAndTheWindowGoesOn) {
    form->SetLibrary(DownServerUrl(dir), dir.path());
    form->show();
    Settle();
    EXPECT_TRUE(form->StatusText().startsWith("The library's database server")) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().contains("cannot be reached"));
    EXPECT_TRUE(form->ShownRows().empty());
    form->AddFiles({a});
    Settle();
    EXPECT_TRUE(form->StatusText().contains("cannot be reached")) << form->StatusText().toStdString();
    EXPECT_FALSE(Child<QProgressBar>(form.get(), "ProgressBarAdd")->isVisible());
    EXPECT_TRUE(messages.shown.empty()) << "the status line says it; no box for a search";
    // Back to a library that works: listed at once.
    form->SetLibrary(url, dir.path());
    form->Refresh();
    Settle();
    EXPECT_TRUE(form->StatusText().startsWith("The library holds no study yet")) << form->StatusText().toStdString();
}

// A picture of the window for a look by eye; every control gets at least the room it asks for.
// A file cut short is added, but not in silence: the summary counts it and gives its warnings,
// and its study is marked in the list with the warnings in the mark's tooltip.
TEST_F(LibraryFormTest, AStudyFromADamagedFileIsAddedMarkedAndNamedInTheSummary) {
    form->show();
    Settle();
    const QByteArray whole = ReadAll(b);
    const QString cut = dir.filePath(QStringLiteral("cut.cvd"));
    ASSERT_TRUE(testing_files::WriteAll(cut, whole.left(whole.size() - 20)));
    Drop(form.get(), {a, cut});
    Settle();
    const QStringList lines = form->StatusText().split(u'\n');
    ASSERT_GE(lines.size(), 2) << form->StatusText().toStdString();
    EXPECT_EQ(lines[0], "Added 2 studies, 0 unchanged, 0 failed, 1 with warnings");
    EXPECT_TRUE(lines[1].startsWith(QDir::toNativeSeparators(cut) + ": warning: Data file may be corrupt: "))
        << lines[1].toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_FALSE(lines[i].contains(QFileInfo(a).fileName())) << lines[i].toStdString();

    auto* grid = Child<QTableWidget>(form.get(), "GridStudies");
    const std::vector<StudyRow> rows = form->ShownRows();
    ASSERT_EQ(rows.size(), 2u);
    for (int r = 0; r < grid->rowCount(); ++r) {
        const bool damaged = rows[static_cast<std::size_t>(r)].location == QLatin1String("Oak Rd & Main St");
        SCOPED_TRACE(rows[static_cast<std::size_t>(r)].location.toStdString());
        const QTableWidgetItem* mark = grid->item(r, grid->columnCount() - 1);
        EXPECT_EQ(grid->horizontalHeaderItem(grid->columnCount() - 1)->text(), "Warnings");
        EXPECT_EQ(rows[static_cast<std::size_t>(r)].warnings.isEmpty(), !damaged);
        EXPECT_EQ(mark->text().startsWith(u'!'), damaged);
        if (damaged) {
            EXPECT_TRUE(mark->toolTip().contains("Data file may be corrupt: ")) << mark->toolTip().toStdString();
            EXPECT_TRUE(mark->toolTip().contains("Studies missing: ")) << mark->toolTip().toStdString();
        } else {
            EXPECT_TRUE(mark->toolTip().isEmpty()) << mark->toolTip().toStdString();
        }
    }
}

TEST_F(LibraryFormTest, EverythingFitsAndAPictureIsTaken) {
    AddAll();
    form->show();
    Settle();
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    ASSERT_TRUE(form->grab().save(folder + "/library.png"));
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->objectName().isEmpty()) continue;
        EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << widget->objectName().toStdString();
    }
    // Every column shows its whole text but the location, which stretches.
    auto* grid = Child<QTableWidget>(form.get(), "GridStudies");
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int col = 1; col < grid->columnCount(); ++col)
            EXPECT_LE(grid->fontMetrics().horizontalAdvance(grid->item(r, col)->text()) + 6, grid->columnWidth(col))
                << "row " << r << " column " << col;
}

TEST_F(LibraryFormTest, SummaryInWords) {
    AddSummary summary;
    summary.added = 1;
    summary.unchanged = 3;
    EXPECT_EQ(AddSummaryText(summary), "added 1 study, 3 unchanged, 0 failed");
    summary.updated = 2;
    summary.failed = 10;
    for (int i = 0; i < 10; ++i)
        summary.files.push_back(
            {QStringLiteral("/d/f%1.cvd").arg(i), Status::Error(QStringLiteral("holds no study")), {}});
    const QStringList lines = AddSummaryText(summary).split(u'\n');
    EXPECT_EQ(lines[0], "added 1 study, 3 unchanged, 10 failed (2 re-labelled: updated, earlier file kept)");
    ASSERT_EQ(lines.size(), 10);  // eight files named, then the rest counted
    EXPECT_EQ(lines[1], QDir::toNativeSeparators("/d/f0.cvd") + ": holds no study");
    EXPECT_EQ(lines[9], "... and 2 more failed");

    // Files added with warnings and studies not added are counted and named after the failures.
    AddSummary warned;
    warned.added = 3;
    warned.withWarnings = 2;
    warned.studiesNotAdded = 1;
    warned.files.push_back(
        {QStringLiteral("/d/cut.cvd"), Status::Ok(), {}, {QStringLiteral("Data file may be corrupt: cut")}, {}});
    warned.files.push_back(
        {QStringLiteral("/d/long.cvd"), Status::Ok(), {}, {}, {{1, QStringLiteral("study 1 spans 270 days")}}});
    warned.files.push_back({QStringLiteral("/d/whole.cvd"), Status::Ok(), {}, {}, {}});
    EXPECT_EQ(AddSummaryText(warned).split(u'\n'),
              QStringList({"added 3 studies, 0 unchanged, 0 failed, 2 with warnings, 1 study not added",
                           QDir::toNativeSeparators("/d/cut.cvd") + ": warning: Data file may be corrupt: cut",
                           QDir::toNativeSeparators("/d/long.cvd") + ": study 1 spans 270 days; not added"}));

    EXPECT_EQ(StudySpanText("2026-10-13 07:00:00", "2026-10-13 08:59:30"), "07:00:00 - 08:59:30");
    EXPECT_EQ(StudySpanText("2026-10-13 22:00:00", "2026-10-14 01:00:05"), "22:00:00 - 2026-10-14 01:00:05");
}

// ---------------------------------------------------------------------------------------------
// From the main window

class MainLibraryTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainForm> StartForm() {
        TMainForm::Options options;
        options.programVersion = QStringLiteral("2.8.0.22");
        options.location = testing::TempLocation(dir);
        options.enumeratePorts = [] { return QStringList{}; };
        auto form = std::make_unique<TMainForm>(std::move(options));
        form->SetAskFunction(questions.Function());
        form->SetMessageFunction(messages.Function());
        form->PreferencesForm()->SetMessageFunction(messages.Function());
        form->ProcessDataForm()->SetMessageFunction(messages.Function());
        form->show();
        EXPECT_TRUE(WaitUntil([&] { return !form->StatusPanelText().isEmpty(); }, 5000));
        return form;
    }

    QTemporaryDir dir;
    testing::QuestionRecorder questions;
    testing::MessageRecorder messages;
};

TEST_F(MainLibraryTest, OpenShowsTheChosenStudyInTheDataSummaryWindow) {
    const QTemporaryDir files;
    StoreLibraryUrl(testing::TempLocation(dir), QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("lib.sqlite")));
    auto form = StartForm();
    Child<QPushButton>(form.get(), "ButtonLibrary")->click();
    TLibraryForm* library = form->LibraryForm();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->isVisible());
    const QString path =
        WriteDownload(files.filePath(QStringLiteral("two.cvd")), MakeDownload(testing::TwoStudyScript()),
                      {QStringLiteral("Main St / 5th"), QStringLiteral("Oak Ave")});
    messages.answers.push_back(QMessageBox::Yes);  // make the new library
    library->AddFiles({path});
    ASSERT_TRUE(WaitUntil([&] { return library->Idle(); }, 30000));
    ASSERT_EQ(messages.Count(QStringLiteral("New Library")), 1);
    messages.shown.clear();
    ASSERT_EQ(library->ShownRows().size(), 2u) << library->StatusText().toStdString();
    const StudyRow oak = library->ShownRows()[0];  // the afternoon study, the second of its file
    ASSERT_EQ(oak.location, "Oak Ave");
    library->SelectStudies({oak.id});

    bool shown = false;
    QString location;
    int displayed = -1;
    testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
        ASSERT_TRUE(WaitUntil([&] { return Child<QLabel>(window, "StaticTextStatus2")->text() == "Done."; }, 10000));
        shown = true;
        displayed = window->Data().displayed;
        location = Child<QLabel>(window, "StaticTextLocation")->text();
        window->done(QDialog::Rejected);
    });
    Child<QPushButton>(library, "ButtonOpen")->click();
    ASSERT_TRUE(WaitUntil([&] { return shown; }, 15000)) << library->StatusText().toStdString();
    EXPECT_EQ(displayed, 1);
    EXPECT_EQ(location, "Oak Ave");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainLibraryTest, LibraryPreferencesAreSavedAndShownAgain) {
    const testing::MessageRecorder* recorded = &messages;
    auto form = StartForm();
    const QString defaultUrl =
        DefaultLibraryUrl(form->CurrentSettings().DataDir.isEmpty() ? form->CurrentSettings().DefaultDataDir
                                                                    : form->CurrentSettings().DataDir);
    const QString team = QStringLiteral("postgresql://counts@db.example.org:5433/traffic");
    RunPreferences(*form, [&](TPreferencesForm* dialog) {
        // A first run: the library file in the data folder, saved studies not added.
        EXPECT_EQ(Child<QLineEdit>(dialog, "EditLibraryDatabase")->text(), defaultUrl);
        EXPECT_FALSE(Child<QCheckBox>(dialog, "CheckBoxAddSavedToLibrary")->isChecked());
        // An address that does not read keeps the dialog open.
        Child<QLineEdit>(dialog, "EditLibraryDatabase")->setText("postgresql://counts:secret@db/traffic");
        Child<QPushButton>(dialog, "ButtonSave")->click();
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_EQ(recorded->shown.size(), 1u);
        EXPECT_EQ(recorded->shown[0].title, "Count Library");
        Child<QLineEdit>(dialog, "EditLibraryDatabase")->setText(team);
        Child<QCheckBox>(dialog, "CheckBoxAddSavedToLibrary")->click();
        Child<QPushButton>(dialog, "ButtonSave")->click();
    });
    EXPECT_EQ(ConfiguredLibraryUrl(testing::TempLocation(dir)), team);
    EXPECT_TRUE(AddSavedStudiesToLibrary(testing::TempLocation(dir)));

    form.reset();
    auto again = StartForm();
    RunPreferences(*again, [&](TPreferencesForm* dialog) {
        EXPECT_EQ(Child<QLineEdit>(dialog, "EditLibraryDatabase")->text(), team);
        EXPECT_TRUE(Child<QCheckBox>(dialog, "CheckBoxAddSavedToLibrary")->isChecked());
        // Back to the default: nothing stored, so the default follows the data folder.
        Child<QLineEdit>(dialog, "EditLibraryDatabase")->setText(defaultUrl);
        Child<QCheckBox>(dialog, "CheckBoxAddSavedToLibrary")->click();
        Child<QPushButton>(dialog, "ButtonSave")->click();
    });
    QSettings ini(testing::TempLocation(dir).iniPath, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Library/Database").toString(), "");
    EXPECT_EQ(ini.value("Library/AddSavedStudies").toBool(), false);
}

TEST(PreferencesLibraryTest, TestConnectionReportsSuccessOrTheReason) {
    QTemporaryDir dir;
    TPreferencesForm form;
    struct Case {
        const char* name;
        QString url;
        QString says;
    };
    {
        LibraryUrl parsed;
        CountLibrary made;
        ASSERT_TRUE(ParseLibraryUrl(QStringLiteral("sqlite:") + dir.filePath("team.sqlite"), parsed).ok());
        ASSERT_TRUE(made.Open(parsed).ok());
    }
    const QString damaged = dir.filePath("damaged.sqlite");
    ASSERT_TRUE(testing_library::FillLibrary(QStringLiteral("sqlite:") + damaged, 200).isEmpty());
    ASSERT_EQ(testing_library::DamagePages(damaged, QStringLiteral("study_volume"), QStringLiteral("leaf"), 2), 2);
    const Case cases[] = {
        {"a SQLite library", QStringLiteral("sqlite:") + dir.filePath("team.sqlite"), "Connected to "},
        {"a damaged library", QStringLiteral("sqlite:") + damaged,
         "Cannot use this library: the library file is damaged: "},
        // A mistyped place makes neither a library nor its folders.
        {"no library there", QStringLiteral("sqlite:") + dir.filePath("typo/team.sqlite"),
         QStringLiteral("Cannot use this library: there is no library at ") + dir.filePath("typo/team.sqlite")},
        {"a server that is down", DownServerUrl(dir), "The library's database server"},
        {"an address that does not read", QStringLiteral("mysql://db/traffic"), "Cannot use this library: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.SetLibrary(c.url, false);
        Child<QPushButton>(&form, "ButtonTestLibrary")->click();
        // The answer comes later: the dialog is not held up meanwhile.
        EXPECT_TRUE(form.LibraryTestRunning());
        ASSERT_TRUE(WaitUntil([&] { return !form.LibraryTestRunning(); }, 30000));
        EXPECT_TRUE(form.LibraryTestText().startsWith(c.says)) << form.LibraryTestText().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("typo")));
}

// ---------------------------------------------------------------------------------------------
// The data summary window

class DataSummaryLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = testing::TempSettings(dir);
        url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("library.sqlite"));
        form = std::make_unique<TProcessDataForm>(document, settings);
        form->SetMessageFunction(messages.Function());
        form->SetLibraryLink({[this] { return url; }, [this] { return addSaved; }});
        FileDialogs dialogs;
        dialogs.saveStudyFile = [this](QWidget*, const QString&, const QString&) { return saveAnswer; };
        form->SetFileDialogs(dialogs);
    }
    void TearDown() override {
        if (form->isVisible()) form->done(QDialog::Rejected);
    }

    bool ShowFile(const QString& path) {
        StudyFileContext context;
        context.now = EncodeDateTime(2026, 10, 13, 12, 0);
        ReadResult read = ReadStudyFile(path, context, document.Unit());
        if (read.status.code() != StatusCode::kOk) return false;
        form->SetFileImage(std::move(read.rawImage));
        form->FormShow();
        form->show();
        return WaitUntil([&] { return Child<QLabel>(form.get(), "StaticTextStatus2")->text() == "Done."; }, 5000);
    }

    std::vector<StudyRow> Stored() {
        CountLibrary library;
        LibraryUrl parsed;
        EXPECT_TRUE(ParseLibraryUrl(url, parsed).ok());
        std::vector<StudyRow> rows;
        if (library.Open(parsed).ok()) {
            EXPECT_TRUE(library.List({}, rows).ok());
        }
        return rows;
    }

    QString Status() const { return Child<QLabel>(form.get(), "StaticTextStatus")->text(); }

    QTemporaryDir dir;
    Settings settings;
    StudyDocument document;
    QString url;
    bool addSaved = false;
    QString saveAnswer;
    testing::MessageRecorder messages;
    std::unique_ptr<TProcessDataForm> form;
};

TEST_F(DataSummaryLibraryTest, AddToLibraryAddsTheStudiesAsShownAndSaysWhatHappened) {
    ASSERT_TRUE(ShowFile(
        WriteDownload(dir.filePath("two.cvd"), MakeDownload(testing::TwoStudyScript()), {"Main St / 5th", "Oak Ave"})));
    auto* button = Child<QPushButton>(form.get(), "ButtonAddToLibrary");
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());
    messages.answers.push_back(QMessageBox::Yes);  // make the new library
    button->click();
    EXPECT_FALSE(button->isEnabled()) << "one add at a time";
    ASSERT_TRUE(WaitUntil([&] { return form->LibraryIdle(); }, 30000));
    EXPECT_EQ(Status(), "Library: added 2 studies, 0 unchanged, 0 failed");
    ASSERT_EQ(messages.Count("New Library"), 1);
    messages.shown.clear();
    EXPECT_TRUE(button->isEnabled());
    std::vector<StudyRow> rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].location, "Oak Ave");
    EXPECT_EQ(rows[1].location, "Main St / 5th");

    button->click();
    ASSERT_TRUE(WaitUntil([&] { return form->LibraryIdle(); }, 30000));
    EXPECT_EQ(Status(), "Library: added 0 studies, 2 unchanged, 0 failed");
    EXPECT_TRUE(messages.shown.empty());

    // A library that cannot be reached: said in a message, nothing else changes.
    url = DownServerUrl(dir);
    button->click();
    ASSERT_TRUE(WaitUntil([&] { return form->LibraryIdle(); }, 30000));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Add to Library");
    EXPECT_TRUE(messages.shown[0].text.contains("cannot be reached")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(Status(), "Not added to the library.");
}

TEST_F(DataSummaryLibraryTest, SavedStudiesAreAddedWhenChosenAndAFailureNeverUndoesTheSave) {
    ASSERT_TRUE(ShowFile(OneStudyFile(dir.filePath("in.cvd"), "2026-10-13", "Elm St", 4)));
    auto* save = Child<QPushButton>(form.get(), "ButtonSave");

    // Off: a save adds nothing.
    saveAnswer = dir.filePath("first.cvd");
    save->click();
    ASSERT_TRUE(WaitUntil([&] { return form->LibraryIdle(); }, 30000));
    EXPECT_EQ(Status(), "Saved first.cvd");
    EXPECT_FALSE(QFile::exists(dir.filePath("library.sqlite")));

    addSaved = true;
    saveAnswer = dir.filePath("second.cvd");
    messages.answers.push_back(QMessageBox::Yes);  // make the new library
    save->click();
    ASSERT_TRUE(WaitUntil([&] { return form->LibraryIdle(); }, 30000));
    EXPECT_EQ(Status(), "Saved second.cvd  Library: added 1 study, 0 unchanged, 0 failed");
    ASSERT_EQ(Stored().size(), 1u);
    ASSERT_EQ(messages.Count("New Library"), 1);
    messages.shown.clear();

    url = DownServerUrl(dir);
    saveAnswer = dir.filePath("third.cvd");
    save->click();
    ASSERT_TRUE(WaitUntil([&] { return form->LibraryIdle(); }, 30000));
    EXPECT_TRUE(QFile::exists(saveAnswer));
    EXPECT_TRUE(form->Saved());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith("The data was saved, but could not be added to the library:"))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(Status(), "Saved third.cvd  Not added to the library.");
}

// The window's add, like the Library window's, makes a library only when the user says so.
TEST_F(DataSummaryLibraryTest, AddingWhereThereIsNoLibraryAsksFirstAndNoMakesNothing) {
    url = QStringLiteral("sqlite:") + dir.filePath("typo/library.sqlite");
    ASSERT_TRUE(ShowFile(OneStudyFile(dir.filePath("in.cvd"), "2026-10-13", "Elm St", 4)));
    auto* button = Child<QPushButton>(form.get(), "ButtonAddToLibrary");
    button->click();  // answered No
    ASSERT_TRUE(WaitUntil([&] { return form->LibraryIdle(); }, 30000));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "New Library");
    EXPECT_TRUE(messages.shown[0].text.contains(dir.filePath("typo/library.sqlite")))
        << messages.shown[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("typo")));
    EXPECT_TRUE(Status().startsWith("Not added to the library: there is no library at ")) << Status().toStdString();
    EXPECT_TRUE(button->isEnabled());

    messages.shown.clear();
    messages.answers.push_back(QMessageBox::Yes);
    button->click();
    ASSERT_TRUE(WaitUntil([&] { return form->LibraryIdle(); }, 30000));
    EXPECT_EQ(messages.Count("New Library"), 1);
    EXPECT_EQ(Status(), "Library: added 1 study, 0 unchanged, 0 failed");
    EXPECT_EQ(Stored().size(), 1u);
}

}  // namespace
}  // namespace corvanta
