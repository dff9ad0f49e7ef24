// The data summary window on its own, for study data files: decoding and display, the grid,
// stepping, saving one study and several, the close question, the hidden "debug" sequence, the
// debug window's re-decoding, and a picture of the window.

#include "process_data_form.h"
#include "debug_form.h"
#include "save_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"
#include "volume_chart_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#ifdef CORVANTA_HAVE_SIM

namespace corvanta {
namespace {

using testing::ExpectedStudies;
using testing::MakeDownload;
using testing::WaitUntil;
using testing::WriteDownload;

class ProcessDataFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = testing::TempSettings(dir);
        form = std::make_unique<TProcessDataForm>(document, settings);
        form->SetMessageFunction(messages.Function());
        FileDialogs dialogs;
        dialogs.saveStudyFile = [this](QWidget*, const QString& directory, const QString& proposed) {
            saveDialogs.push_back({directory, proposed});
            return saveAnswers.empty() ? QString() : saveAnswers.takeFirst();
        };
        dialogs.chooseFolder = [this](QWidget*, const QString& title, const QString&) {
            folderTitles << title;
            return folderAnswer;
        };
        form->SetFileDialogs(dialogs);
    }

    void TearDown() override {
        if (form->isVisible()) form->done(QDialog::Rejected);
    }

    // Reads `path` as the main window does and shows it; waits until it is decoded.
    bool ShowFile(const QString& path) {
        StudyFileContext context;
        context.now = EncodeDateTime(2026, 10, 13, 12, 0);
        ReadResult read = ReadStudyFile(path, context, unit);
        if (read.status.code() != StatusCode::kOk) return false;
        form->SetFileImage(std::move(read.rawImage));
        form->FormShow();
        form->show();
        return WaitUntil([&] { return testing::Child<QLabel>(form.get(), "StaticTextStatus2")->text() == "Done."; },
                         5000);
    }

    QString Cell(int row, int column) const {
        return testing::Child<QTableWidget>(form.get(), "AdvStringGridButtons")->item(row, column)->text();
    }

    QTemporaryDir dir;
    Settings settings;
    StudyDocument document;
    UnitData& unit = document.Unit();
    testing::MessageRecorder messages;
    std::unique_ptr<TProcessDataForm> form;
    struct SaveDialog {
        QString directory;
        QString proposed;
    };
    std::vector<SaveDialog> saveDialogs;
    QStringList saveAnswers;
    QStringList folderTitles;
    QString folderAnswer;
};

TEST_F(ProcessDataFormTest, FileShowsItsStudiesWithCountsStartAndStop) {
    const QString script = testing::TwoStudyScript();
    const QString path = WriteDownload(dir.filePath("Main St.cvd"), MakeDownload(script), {"Main St / 5th", "Oak Ave"});
    ASSERT_TRUE(ShowFile(path));
    const auto expected = ExpectedStudies(script);
    ASSERT_EQ(expected.size(), 2u);

    EXPECT_EQ(form->windowTitle(), "Unit Data (Main St.cvd)");
    EXPECT_EQ(testing::Child<QPushButton>(form.get(), "ButtonClose")->text().remove(u'&'), "Close");
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonSave")->isVisible());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonSave")->isEnabled());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonEditHeader")->isVisible());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonEditHeader")->isEnabled());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonPrint")->isVisible());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonPrint")->isEnabled());
    EXPECT_TRUE(testing::Child<QPushButton>(form.get(), "ButtonExport")->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form->Saved());

    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextModel")->text(), "Quadrelite-18");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextFirmwareVersion")->text(), "V3.08");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextSerialNumber")->text(), "QL24-01873");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextUnitID")->text(), "Main St & 5th Ave");

    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        if (s == 1) QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonNextStudy"), Qt::LeftButton);
        EXPECT_EQ(testing::Child<QPushButton>(form.get(), "ButtonPreviousStudy")->isEnabled(), s == 1);
        EXPECT_EQ(testing::Child<QPushButton>(form.get(), "ButtonNextStudy")->isEnabled(), s == 0);
        EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextLocation")->text(),
                  s == 0 ? "Main St / 5th" : "Oak Ave");
        EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextLocation")->toolTip(),
                  testing::Child<QLabel>(form.get(), "StaticTextLocation")->text());
        // Measure 0: month first.
        EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStartTime")->text(),
                  expected[s].start.toString("HH:mm:ss"));
        EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStartDate")->text(),
                  expected[s].start.toString("MM/dd/yyyy"));
        EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStopTime")->text(),
                  expected[s].stop.toString("HH:mm:ss"));
        EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStopDate")->text(),
                  expected[s].stop.toString("MM/dd/yyyy"));
        for (int r = 0; r < 9; ++r) {
            EXPECT_EQ(Cell(r, 1), QString::number(expected[s].counts[r])) << "button " << r + 1;
            EXPECT_EQ(Cell(r, 3), QString::number(expected[s].counts[r + 9])) << "button " << r + 10;
        }
    }
    // Labels: approach name and button name; button 13 has no approach.
    EXPECT_EQ(Cell(0, 0), "Southbound Right");
    EXPECT_EQ(Cell(4, 0), "Westbound Thru");
    EXPECT_EQ(Cell(3, 2), "Peds");
    EXPECT_EQ(Cell(4, 2), "Bicycle");
    EXPECT_EQ(Cell(8, 2), "Eastbound Peds");

    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonPreviousStudy"), Qt::LeftButton);
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextLocation")->text(), "Main St / 5th");
    EXPECT_EQ(form->Data().displayed, 0);
}

TEST_F(ProcessDataFormTest, ChartShowsTheDisplayedStudysVolumeChartInAWindowOfItsOwn) {
    const QString script = testing::TwoStudyScript();
    const QString path = WriteDownload(dir.filePath("Main St.cvd"), MakeDownload(script), {"Main St / 5th", "Oak Ave"});
    ASSERT_TRUE(ShowFile(path));
    auto* chartButton = testing::Child<QPushButton>(form.get(), "ButtonChart");
    ASSERT_TRUE(chartButton->isVisible());
    ASSERT_TRUE(chartButton->isEnabled());

    // The second study: its own chart, titled by its location.
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonNextStudy"), Qt::LeftButton);
    QTest::mouseClick(chartButton, Qt::LeftButton);
    auto* window = form->findChild<TVolumeChartForm*>(QStringLiteral("VolumeChartForm"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    const VolumeChartModel& chart = window->Chart();
    EXPECT_TRUE(chart.title.startsWith(QStringLiteral("Oak Ave")));
    ASSERT_FALSE(chart.series.empty());
    // Every vehicle of the study is on the chart.
    int32_t charted = 0;
    for (const VolumeChartSeries& series : chart.series)
        for (const int32_t v : series.values) charted += v;
    EXPECT_GT(charted, 0);
    // It draws the chart, not an empty window.
    const QImage picture = window->grab().toImage();
    int coloured = 0;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3) {
            const QColor c = picture.pixelColor(x, y);
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
        }
    EXPECT_GT(coloured, 500);
    window->close();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ProcessDataFormTest, CountsGridFitsLargeCountsGrowsWithTheWindowAndCopiesItsCells) {
    // 12,345 and 10,000 presses: five digits in both Count columns.
    const QString script = QStringLiteral(
        "start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:01 1 x12345 every 1s\n"
        "press 10:30:00 11 x10000 every 1s\nstop 14:00:00\n");
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("big.cvd"), MakeDownload(script), {"Ring Road"})));
    QApplication::processEvents();
    auto* grid = testing::Child<QTableWidget>(form.get(), "AdvStringGridButtons");
    ASSERT_EQ(Cell(0, 1), "12345");
    ASSERT_EQ(Cell(1, 3), "10000");
    // Each Count column holds its widest number with room for the cell's margins.
    for (const auto& [row, column] : {std::pair{0, 1}, std::pair{1, 3}}) {
        const QString text = Cell(row, column);
        const QRect cell = grid->visualItemRect(grid->item(row, column));
        EXPECT_GE(cell.width(), grid->fontMetrics().horizontalAdvance(text) + 6) << text.toStdString();
    }
    // A larger window gives the grid more room.
    const QSize before = grid->size();
    form->resize(form->width() + 200, form->height() + 150);
    QApplication::processEvents();
    EXPECT_GT(grid->width(), before.width());
    EXPECT_GT(grid->height(), before.height());
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(form->grab().save(folder + "/data_summary_large_counts.png"));

    // Ctrl+C: one "Button<TAB>Count" line per chosen pair, in button order.
    grid->setFocus();
    grid->clearSelection();
    grid->item(1, 3)->setSelected(true);  // button 11
    grid->item(0, 0)->setSelected(true);  // button 1, by its label
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Cell(0, 0) + "\t12345\n" + Cell(1, 2) + "\t10000\n");
    // Nothing selected: the whole grid, 18 lines.
    grid->clearSelection();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().count('\n'), 18);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(Cell(0, 0) + "\t12345\n"));
}

TEST_F(ProcessDataFormTest, DatesFollowTheMeasureSetting) {
    settings.Measure = 1;
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("a.cvd"), MakeDownload(testing::TwoStudyScript()))));
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStartDate")->text(), "13/10/2026");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStartTime")->text(), "07:00:00");
}

// A study that starts and stops off the full minute shows its seconds, not a rounded-down minute.
TEST_F(ProcessDataFormTest, StartAndStopShowTheirSeconds) {
    const QString script =
        QStringLiteral("start 2026-10-13 06:00:00\nrun 07:00:37\npress 07:00:45 1 x2\nstop 07:30:12\n");
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("s.cvd"), MakeDownload(script))));
    const auto expected = ExpectedStudies(script);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0].start.toString("HH:mm:ss"), "07:00:37");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStartTime")->text(), "07:00:37");
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStopTime")->text(), expected[0].stop.toString("HH:mm:ss"));
    EXPECT_NE(testing::Child<QLabel>(form.get(), "StaticTextStopTime")->text(), "07:30:00");
    // The field is wide enough for all of it.
    QLabel* time = testing::Child<QLabel>(form.get(), "StaticTextStartTime");
    EXPECT_GE(time->contentsRect().width(), time->fontMetrics().horizontalAdvance(time->text()));
}

TEST_F(ProcessDataFormTest, FourteenButtonLayoutLeavesTheLowerRightOfTheGridEmpty) {
    sim::UnitOptions options;
    options.buttonCount = 14;
    options.firmwareVersion = "V3.04";
    const QString script = QStringLiteral(
        "start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 14 x2\npress 07:00:30 9 x1\nstop 07:30:00\n");
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("14.cvd"), MakeDownload(script, options))));
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextModel")->text(), "Quadrelite");
    for (int r = 0; r < 9; ++r) {
        EXPECT_EQ(Cell(r, 2).isEmpty(), r >= 5) << r;
        EXPECT_EQ(Cell(r, 3).isEmpty(), r >= 5) << r;
    }
    EXPECT_EQ(Cell(4, 3), "2");  // button 14
    EXPECT_EQ(Cell(8, 1), "1");  // button 9
}

TEST_F(ProcessDataFormTest, AFileWithoutStudiesShowsTheNoDataState) {
    ASSERT_TRUE(ShowFile(
        WriteDownload(dir.filePath("empty.cvd"), MakeDownload("start 2026-10-13 06:00:00\nrun 07:00\nstop 07:10\n"))));
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextNoData")->text(), "There is no tally data available.");
    EXPECT_TRUE(testing::Child<QLabel>(form.get(), "StaticTextNoData")->isVisible());
    for (QPushButton* hidden : {testing::Child<QPushButton>(form.get(), "ButtonEditHeader"),
                                testing::Child<QPushButton>(form.get(), "ButtonPrint"),
                                testing::Child<QPushButton>(form.get(), "ButtonExport"),
                                testing::Child<QPushButton>(form.get(), "ButtonSave")})
        EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(testing::Child<QPushButton>(form.get(), "ButtonPreviousStudy")->isEnabled());
    EXPECT_FALSE(testing::Child<QPushButton>(form.get(), "ButtonNextStudy")->isEnabled());
    form->ButtonCloseClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ProcessDataFormTest, DecodingMessagesAreShownWithTheirTitles) {
    const QString script = QStringLiteral(
        "start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 1 x3\ncode 27 07:00:30\npress 07:01:00 2\n");
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("bad.cvd"), MakeDownload(script))));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Invalid data!");
    EXPECT_EQ(messages.shown[0].text, "Invalid data encountered!  Not all data was processed!\r\n");
    EXPECT_EQ(Cell(0, 1), "3");  // the study up to the invalid record
    EXPECT_EQ(Cell(1, 1), "0");
}

TEST_F(ProcessDataFormTest, SavingOneStudyWritesAFileThatOpensToTheSameStudy) {
    const QString script = QStringLiteral(
        "start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 3 x6\npress 07:10:00 17 x2\nstop 08:00:00\n");
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("in.cvd"), MakeDownload(script), {"Elm: North/South"})));
    const QString target = dir.filePath("out.cvd");
    saveAnswers = {target};
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
    ASSERT_EQ(saveDialogs.size(), 1u);
    EXPECT_EQ(saveDialogs[0].proposed, "Elm_ North_South");  // cleaned location
    EXPECT_EQ(saveDialogs[0].directory, settings.DataDir);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(form->windowTitle(), "Unit Data (out.cvd)");
    EXPECT_TRUE(form->Saved());
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStatus")->text(), "Saved out.cvd");

    // The saved file decodes to the same study.
    const STUDY_DATA before = form->Data().studies.at(0);
    form->done(QDialog::Rejected);
    ASSERT_TRUE(ShowFile(target));
    ASSERT_EQ(form->Data().studyCount(), 1);
    const STUDY_DATA& after = form->Data().studies[0];
    EXPECT_EQ(after.buttonCounts, before.buttonCounts);
    EXPECT_EQ(after.startStamp, before.startStamp);
    EXPECT_EQ(after.stopStamp, before.stopStamp);
    EXPECT_EQ(HeaderLocation(after.header), "Elm: North/South");
    EXPECT_EQ(Cell(2, 1), "6");
}

TEST_F(ProcessDataFormTest, SavingOverAnExistingFileAsksFirstAndACreateFailureIsReported) {
    ASSERT_TRUE(ShowFile(
        WriteDownload(dir.filePath("in.cvd"),
                      MakeDownload("start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 3 x6\nstop 08:00:00\n"))));
    const QString existing = dir.filePath("existing.cvd");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // No: the file is left alone.
    saveAnswers = {existing};
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Overwrite file?");
    EXPECT_EQ(messages.shown[0].text, "A file already exists with that name:\n" + QDir::toNativeSeparators(existing) +
                                          "\nWould you like to overwrite it?");
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    kept.close();

    // Yes: replaced.
    saveAnswers = {existing};
    messages.answers = {QMessageBox::Yes};
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
    EXPECT_GT(QFileInfo(existing).size(), 1000);

    // A folder that does not exist: the error, nothing else changes.
    const QString nowhere = dir.filePath("no/such/folder/x.cvd");
    saveAnswers = {nowhere};
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[2].title, "Error: Could not save data!");
    EXPECT_EQ(messages.shown[2].text, "Error!  Could not save data to file:\n" + nowhere);
    EXPECT_EQ(messages.shown[2].icon, MessageIcon::Error);
    EXPECT_EQ(form->windowTitle(), "Unit Data (existing.cvd)");
}

TEST_F(ProcessDataFormTest, SavingSeveralStudiesWritesNumberedFilesAndTheRawDataFile) {
    const QString script = testing::ThreeStudyScript();
    const QString path = WriteDownload(dir.filePath("three.cvd"), MakeDownload(script), {"Main/1st", "Oak:2", "Elm"});
    ASSERT_TRUE(ShowFile(path));
    ASSERT_EQ(form->Data().studyCount(), 3);
    std::vector<STUDY_DATA> before(form->Data().studies.begin(), form->Data().studies.end());

    const QString target = dir.filePath("target");
    QDir().mkpath(target);
    folderAnswer = target;
    testing::WhenDialogShown<TSaveForm>([&](TSaveForm* save) {
        EXPECT_EQ(save->windowTitle(), "Save As...");
        EXPECT_EQ(save->RowCount(), 3);
        EXPECT_EQ(save->RowLocation(0), "Main/1st");
        EXPECT_EQ(testing::Child<QLineEdit>(save, "EditDirectory")->text(), settings.DataDir);
        EXPECT_TRUE(testing::Child<QLineEdit>(save, "EditRawDataFile")->isVisible());
        QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonBrowse"), Qt::LeftButton);
        EXPECT_EQ(testing::Child<QLineEdit>(save, "EditDirectory")->text(), target);
        QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonUseLocations"), Qt::LeftButton);
        EXPECT_EQ(save->RowName(0), "Main_1st");
        EXPECT_EQ(save->RowName(1), "Oak_2");
        testing::Child<QCheckBox>(save, "CheckBoxAutoIncrement")->click();
        EXPECT_EQ(save->RowName(2), "file-03");
        for (int i = 0; i < 3; ++i) save->SetRowTicked(i, true);
        QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonSave"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
    ASSERT_EQ(folderTitles.size(), 1);
    EXPECT_EQ(folderTitles[0], "Select the directory where you want to save these files");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(form->windowTitle(), "Unit Data");
    EXPECT_TRUE(form->Saved());
    EXPECT_EQ(QDir(target).entryList(QDir::Files), (QStringList{"file-01.cvd", "file-02.cvd", "file-03.cvd"}));
    // The raw data file: serial number and the unit's start time.
    EXPECT_TRUE(QFile::exists(settings.RawDataDir + "/QL24-01873_261013_0600.cvd"));

    // Each file opens again to its own study.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        form->done(QDialog::Rejected);
        ASSERT_TRUE(ShowFile(target + QString::asprintf("/file-%02d.cvd", i + 1)));
        ASSERT_EQ(form->Data().studyCount(), 1);
        EXPECT_EQ(form->Data().studies[0].buttonCounts, before[static_cast<std::size_t>(i)].buttonCounts);
        EXPECT_EQ(form->Data().studies[0].startStamp, before[static_cast<std::size_t>(i)].startStamp);
        EXPECT_EQ(form->Data().studies[0].stopStamp, before[static_cast<std::size_t>(i)].stopStamp);
        EXPECT_EQ(HeaderLocation(form->Data().studies[0].header), (QStringList{"Main/1st", "Oak:2", "Elm"})[i]);
    }
}

TEST_F(ProcessDataFormTest, TheSaveDialogKeepsFolderAndNamesButNotTheTicks) {
    ASSERT_TRUE(
        ShowFile(WriteDownload(dir.filePath("three.cvd"), MakeDownload(testing::ThreeStudyScript()), {"A", "B", "C"})));
    settings.SaveRawData = false;
    int shown = 0;
    auto untickAllAndSave = [&](TSaveForm* save) {
        ++shown;
        if (shown == 1) {
            EXPECT_FALSE(testing::Child<QLineEdit>(save, "EditRawDataFile")->isVisible());
            testing::Child<QLineEdit>(save, "EditBaseFilename")->setText("site");  // renumbers before the box is ticked
            EXPECT_EQ(save->RowName(1), "site-02");
            testing::Child<QLineEdit>(save, "EditDirectory")->setText(dir.filePath("typed"));
            save->SetRowName(2, "my own");
        } else {
            EXPECT_EQ(testing::Child<QLineEdit>(save, "EditDirectory")->text(), dir.filePath("typed"));
            EXPECT_EQ(save->RowName(2), "my own");
            for (int i = 0; i < 3; ++i) EXPECT_FALSE(save->RowTicked(i));
        }
        // Nothing ticked: the dialog says so and stays open.
        const std::size_t before = messages.shown.size();
        QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonSave"), Qt::LeftButton);
        ASSERT_EQ(messages.shown.size(), before + 1);
        EXPECT_EQ(messages.shown.back(), NothingChosenMessage());
        EXPECT_TRUE(save->isVisible());
        QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonCancel"), Qt::LeftButton);
    };
    testing::WhenDialogShown<TSaveForm>(untickAllAndSave);
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
    testing::WhenDialogShown<TSaveForm>(untickAllAndSave);
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
    EXPECT_EQ(shown, 2);
    // Nothing ticked and no raw data file: nothing written, still the file's own caption.
    EXPECT_FALSE(QDir(dir.filePath("typed")).exists());
    EXPECT_EQ(QDir(settings.RawDataDir).entryList(QDir::Files), QStringList{});
    EXPECT_EQ(form->windowTitle(), "Unit Data (three.cvd)");
}

TEST_F(ProcessDataFormTest, TheSaveDialogRefusesAnEmptyOrUnusableNameAndSavesNothing) {
    ASSERT_TRUE(ShowFile(
        WriteDownload(dir.filePath("three.cvd"), MakeDownload(testing::ThreeStudyScript()), {"Elm", "Elm", "Oak"})));
    const QString target = dir.filePath("target");
    QDir().mkpath(target);
    struct Case {
        const char* name;
        const char* says;  // what the refusal's text holds
    };
    const Case cases[] = {
        {"", "Study 2 has no file name."},
        {"   ", "Study 2 has no file name."},
        {"a/b", "\"a/b\" of study 2 cannot be used"},
        {"x:y", "\"x:y\" of study 2 cannot be used"},
        {"what?", "\"what?\" of study 2 cannot be used"},
        {".cvd", "\".cvd\" of study 2 cannot be used"},  // would be a hidden file
        {".hidden", "\".hidden\" of study 2 cannot be used"},
        {"..", "\"..\" of study 2 cannot be used"},
        {"tab\there", "\"tab\there\" of study 2 cannot be used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        bool stayedOpen = false;
        testing::WhenDialogShown<TSaveForm>([&](TSaveForm* save) {
            testing::Child<QLineEdit>(save, "EditDirectory")->setText(target);
            save->SetRowName(0, "first");
            save->SetRowName(1, QString::fromUtf8(c.name));
            save->SetRowTicked(0, true);
            save->SetRowTicked(1, true);
            QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonSave"), Qt::LeftButton);
            stayedOpen = save->isVisible();
            QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "Invalid file name");
        EXPECT_TRUE(messages.shown[0].text.contains(QString::fromUtf8(c.says))) << messages.shown[0].text.toStdString();
        // Nothing written, not even the first study or the raw data file; the data stays unsaved.
        EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{});
        EXPECT_EQ(QDir(settings.RawDataDir).entryList(QDir::Files), QStringList{});
        EXPECT_EQ(form->windowTitle(), "Unit Data (three.cvd)");
    }

    // The document refuses such a request on its own too (the command-line tool's way in).
    SaveRequest request;
    request.directory = target;
    request.rows = {{true, "fine"}, {true, ""}};
    std::vector<StudyMessage> shownBySave;
    const SaveOutcome outcome = document.SaveSeveralStudies(
        request, [&](const StudyMessages& m) { shownBySave.insert(shownBySave.end(), m.begin(), m.end()); });
    EXPECT_EQ(outcome.studiesSaved, 0);
    ASSERT_EQ(shownBySave.size(), 1u);
    EXPECT_EQ(shownBySave[0].title, "Invalid file name");
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{});

    // Rows show their studies' start beside the location, and a good save names its files.
    const std::vector<testing::ExpectedStudy> expected = ExpectedStudies(testing::ThreeStudyScript());
    settings.SaveRawData = false;
    testing::WhenDialogShown<TSaveForm>([&](TSaveForm* save) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(save->RowStart(i), expected[static_cast<std::size_t>(i)].start.toString("MM/dd/yyyy hh:mm:ss"));
        testing::Child<QLineEdit>(save, "EditDirectory")->setText(target);
        save->SetRowName(0, "elm-am");
        save->SetRowName(2, "oak");
        save->SetRowTicked(0, true);
        save->SetRowTicked(2, true);
        QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonSave"), Qt::LeftButton);
    });
    messages.shown.clear();
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(QDir(target).entryList(QDir::Files), (QStringList{"elm-am.cvd", "oak.cvd"}));
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStatus")->text(), "Saved elm-am.cvd, oak.cvd");
}

TEST_F(ProcessDataFormTest, SeveralStudiesStopAtADeclinedOverwriteAndReportARawDataFileThatCannotBeWritten) {
    ASSERT_TRUE(
        ShowFile(WriteDownload(dir.filePath("three.cvd"), MakeDownload(testing::ThreeStudyScript()), {"A", "B", "C"})));
    // The raw data folder is a file: the raw data file cannot be created.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings.RawDataDir = blocker.fileName();
    const QString target = dir.filePath("target");
    QDir().mkpath(target);
    QFile existing(target + "/file-02.cvd");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier");
    existing.close();

    testing::WhenDialogShown<TSaveForm>([&](TSaveForm* save) {
        testing::Child<QLineEdit>(save, "EditDirectory")->setText(target);
        testing::Child<QCheckBox>(save, "CheckBoxAutoIncrement")->click();
        for (int i = 0; i < 3; ++i) save->SetRowTicked(i, true);
        QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonSave"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"),
                      Qt::LeftButton);  // the overwrite question is answered No
    // Each message at its step: the raw data file comes first.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].title, "Error: Could not save raw data!");
    EXPECT_EQ(messages.shown[0].text,
              "Error!  Could not save raw data to file:\n" + blocker.fileName() + "/QL24-01873_261013_0600.cvd");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages.shown[1].title, "Overwrite file?");
    // file-01 was saved before the question; file-03 never.
    EXPECT_EQ(QDir(target).entryList(QDir::Files), (QStringList{"file-01.cvd", "file-02.cvd"}));
    EXPECT_EQ(QFileInfo(target + "/file-02.cvd").size(), 7);
    EXPECT_EQ(form->windowTitle(), "Unit Data");
}

// Two studies of one place never share a file: names that would give one file (letter case and
// the extension rule taken into account) are numbered by their study within the save, in the grid
// when the locations are taken and again when the files are written; every overwrite question
// names the file it is about.
TEST_F(ProcessDataFormTest, StudiesOfOneLocationAreSavedUnderNamesOfTheirOwn) {
    ASSERT_TRUE(ShowFile(
        WriteDownload(dir.filePath("three.cvd"), MakeDownload(testing::ThreeStudyScript()), {"Elm", "Elm", "Oak"})));
    settings.SaveRawData = false;
    struct Case {
        const char* what;
        QStringList typed;     // names typed into the grid; empty: "Use locations as filenames"
        QStringList grid;      // what the grid shows before Save
        QStringList existing;  // files in the folder before the save
        std::vector<QMessageBox::StandardButton> answers;  // to the overwrite questions
        QStringList asked;                                 // the files the questions name, in order
        QStringList replaced;                              // files written by the save
    };
    const Case cases[] = {
        {"locations", {}, {"Elm-01", "Elm-02", "Oak"}, {}, {}, {}, {"Elm-01.cvd", "Elm-02.cvd", "Oak.cvd"}},
        {"typed alike",
         {"site", "Site", "site.cvd"},
         {"site", "Site", "site.cvd"},
         {},
         {},
         {},
         {"site-01.cvd", "Site-02.cvd", "site-03.cvd"}},
        {"a number taken by another row",
         {"Elm", "Elm", "Elm-02"},
         {"Elm", "Elm", "Elm-02"},
         {},
         {},
         {},
         {"Elm-01.cvd", "Elm-03.cvd", "Elm-02.cvd"}},
        {"over earlier files",
         {},
         {"Elm-01", "Elm-02", "Oak"},
         {"Elm-01.cvd", "Elm-02.cvd"},
         {QMessageBox::Yes, QMessageBox::No},
         {"Elm-01.cvd", "Elm-02.cvd"},
         {"Elm-01.cvd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir target;
        for (const QString& name : c.existing) {
            QFile earlier(target.filePath(name));
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        messages.shown.clear();
        messages.answers.assign(c.answers.begin(), c.answers.end());
        testing::WhenDialogShown<TSaveForm>([&](TSaveForm* save) {
            testing::Child<QLineEdit>(save, "EditDirectory")->setText(target.path());
            if (c.typed.isEmpty()) {
                QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonUseLocations"), Qt::LeftButton);
            } else {
                for (int i = 0; i < 3; ++i) save->SetRowName(i, c.typed[i]);
            }
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(save->RowName(i), c.grid[i]) << i;
                save->SetRowTicked(i, true);
            }
            QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonSave"), Qt::LeftButton);
        });
        QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);

        QStringList asked;
        for (const StudyMessage& m : messages.shown) {
            ASSERT_EQ(m.title, "Overwrite file?");
            asked << QFileInfo(m.text.section(u'\n', 1, 1)).fileName();
            EXPECT_EQ(m.text, "A file already exists with that name:\n" +
                                  QDir::toNativeSeparators(target.filePath(asked.last())) +
                                  "\nWould you like to overwrite it?");
        }
        EXPECT_EQ(asked, c.asked);
        QStringList written;
        for (const QString& name : QDir(target.path()).entryList(QDir::Files))
            if (QFileInfo(target.filePath(name)).size() > 1000) written << name;
        written.sort();
        QStringList expected = c.replaced;
        expected.sort();
        EXPECT_EQ(written, expected);
        // Every file written holds its own study: the first press of each study is another button.
        for (int i = 0; i < 3 && c.existing.isEmpty(); ++i) {
            UnitData reread;
            ReadResult read = ReadStudyFile(target.filePath(c.replaced[i]), StudyFileContext{}, reread);
            ASSERT_EQ(read.status.code(), StatusCode::kOk) << c.replaced[i].toStdString();
            ProcessedData decoded;
            DecodeRawImage(std::span<uint8_t>(read.rawImage), reread, false, decoded);
            ASSERT_EQ(decoded.studyCount(), 1);
            EXPECT_EQ(decoded.studies[0].buttonCounts, form->Data().studies[static_cast<std::size_t>(i)].buttonCounts);
        }
    }
}

TEST_F(ProcessDataFormTest, CancelEscapeAndTheCloseBoxOnTheSaveQuestionKeepTheWindowAndItsData) {
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("two.cvd"), MakeDownload(testing::TwoStudyScript()))));
    document.Saved() = false;  // as after a header edit: the data needs saving
    const auto counts = form->Data().studies[0].buttonCounts;

    // Cancel from the question: nothing closes, nothing is lost.
    messages.answers = {QMessageBox::Cancel};
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonClose"), Qt::LeftButton);
    ASSERT_EQ(messages.Count("Save data?"), 1);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(form->Data().studyCount(), 2);
    EXPECT_EQ(form->Data().studies[0].buttonCounts, counts);

    // The real box: Escape, and its close button, mean Cancel; Enter would save (Yes is the default).
    form->SetMessageFunction(ShowStudyMessageBox);
    struct Way {
        const char* name;
        std::function<void(QMessageBox*)> dismiss;
    };
    const Way ways[] = {
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"close box", [](QMessageBox* box) { box->close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        bool asked = false;
        testing::WhenDialogShown<QMessageBox>([&](QMessageBox* box) {
            asked = true;
            EXPECT_EQ(box->windowTitle(), "Save data?");
            EXPECT_EQ(box->text(), "You have not saved your data yet!  Would you like to save first?");
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
            const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
            QDir().mkpath(folder);
            EXPECT_TRUE(box->grab().save(folder + "/save_question.png"));
            way.dismiss(box);
        });
        // Escape on the window itself asks the same question.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->Data().studyCount(), 2);
        EXPECT_FALSE(document.Saved());
    }

    // No still closes without saving.
    testing::WhenDialogShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonClose"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(saveDialogs.empty());
}

TEST_F(ProcessDataFormTest, TypingDebugCallsUpTheDebugWindowBesideIt) {
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("a.cvd"), MakeDownload(testing::TwoStudyScript()))));
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
            QTest::keyClick(target, *c);
        }
    };
    // The second d breaks the sequence, and e, b, u, g do not complete it.
    type("ddebug");
    EXPECT_FALSE(form->DebugCalledUp());
    EXPECT_FALSE(form->DebugForm()->isVisible());
    type("debug");
    EXPECT_TRUE(form->DebugCalledUp());
    ASSERT_TRUE(form->DebugForm()->isVisible());
    EXPECT_EQ(form->DebugForm()->windowTitle(), "Debug");
    EXPECT_EQ(testing::Child<QLabel>(form->DebugForm(), "StaticTextDataPointer")->text(),
              QString::number(RecordedBytes(unit.unitInfo)));
    const QRect frame = form->frameGeometry();
    EXPECT_EQ(form->DebugForm()->pos(), QPoint(frame.x() + frame.width() + 2, frame.y()));

    // It follows the window on every study shown, and goes with it.
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonNextStudy"), Qt::LeftButton);
    EXPECT_TRUE(form->DebugForm()->isVisible());
    form->ButtonCloseClick();
    EXPECT_FALSE(form->DebugForm()->isVisible());
}

TEST_F(ProcessDataFormTest, ReDownloadOfFileDataDecodesItAgain) {
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("a.cvd"), MakeDownload(testing::TwoStudyScript()))));
    TDebugForm* debug = form->DebugForm();
    debug->ShowDataPointer(unit.unitInfo);
    const QString pointer = testing::Child<QLabel>(debug, "StaticTextDataPointer")->text();

    // An amount other than the unit's: the override is on, and the data already held is decoded
    // again (status lines cleared).
    testing::Child<QLabel>(form.get(), "StaticTextStatus")->setText("earlier line");
    testing::Child<QLineEdit>(debug, "EditNewDataPointer")->setText("1000");
    QTest::mouseClick(testing::Child<QPushButton>(debug, "ButtonDownloadData"), Qt::LeftButton);
    EXPECT_TRUE(debug->Override().active);
    EXPECT_EQ(testing::Child<QLabel>(form.get(), "StaticTextStatus")->text(), "");
    ASSERT_TRUE(
        WaitUntil([&] { return testing::Child<QLabel>(form.get(), "StaticTextStatus2")->text() == "Done."; }, 5000));
    EXPECT_EQ(form->Data().studyCount(), 2);

    // The unit's own amount again: the override goes off.
    testing::Child<QLineEdit>(debug, "EditNewDataPointer")->setText(" " + pointer + " ");
    QTest::mouseClick(testing::Child<QPushButton>(debug, "ButtonDownloadData"), Qt::LeftButton);
    EXPECT_FALSE(debug->Override().active);
    ASSERT_TRUE(
        WaitUntil([&] { return testing::Child<QLabel>(form.get(), "StaticTextStatus2")->text() == "Done."; }, 5000));
    EXPECT_EQ(form->Data().studyCount(), 2);
}

TEST_F(ProcessDataFormTest, Screenshot) {
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("Main St & 5th Ave.cvd"), MakeDownload(),
                                       {"Main St & 5th Ave, AM peak", "Main St & 5th Ave, PM peak"})));
    QApplication::processEvents();
    const QImage picture = form->grab().toImage();
    EXPECT_GE(picture.width(), 700);
    ASSERT_TRUE(picture.save(folder + "/data_summary.png"));

    form->done(QDialog::Rejected);
    ASSERT_TRUE(ShowFile(WriteDownload(dir.filePath("three.cvd"), MakeDownload(testing::ThreeStudyScript()),
                                       {"Main/1st", "Oak:2", "Elm"})));
    testing::WhenDialogShown<TSaveForm>([&](TSaveForm* save) {
        testing::Child<QCheckBox>(save, "CheckBoxAutoIncrement")->click();
        save->SetRowTicked(1, true);
        QApplication::processEvents();
        EXPECT_TRUE(save->grab().save(folder + "/save_dialog.png"));
        QTest::mouseClick(testing::Child<QPushButton>(save, "ButtonCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonSave"), Qt::LeftButton);
}

}  // namespace
}  // namespace corvanta

#endif  // CORVANTA_HAVE_SIM
