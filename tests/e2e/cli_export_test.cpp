// `corvanta-cli export` end to end on a file downloaded from the virtual unit: the same choices
// give the same bytes as the data summary window's Export button, every study goes to numbered
// files with --study all, the Measure setting is the default of --measure, and bad options exit 2
// with a message that names them.

#include "data_selection_form.h"
#include "process_data_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include "cli_runner.h"
#include "downloaded_study_fixture.h"
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace corvanta {
namespace {

using testing_files::ReadAll;

using testing_cli::CliResult;
using testing_cli::RunCli;

template <typename T>
T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// The command-line tool reads its Measure setting from a configuration folder of the test's own.
class CliExportTest : public testing_cli::DownloadedStudyTest {
protected:
    void SetUp() override {
        QDir().mkpath(dir.filePath("cli"));
        QDir().mkpath(dir.filePath("window"));
    }

    QTemporaryDir dir;
};

// One set of choices, as command-line options and as what the user does in the dialog.
struct Choice {
    const char* name;
    QStringList options;
    int study;    // 1-based
    int measure;  // the window's Measure setting
    std::function<void(TDataSelectionForm&)> inDialog;
};

void SetText(TDataSelectionForm& d, const char* name, const QString& text) { Child<QLineEdit>(d, name)->setText(text); }
void SetType(TDataSelectionForm& d, int type) { Child<QComboBox>(d, "ComboBoxExportType")->setCurrentIndex(type); }
void SetTicks(TDataSelectionForm& d, const QStringList& ticked) {
    QListWidget* list = Child<QListWidget>(d, "CheckListBoxColumns");
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticked.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
}

TEST_F(CliExportTest, ExportButtonAndCommandWriteTheSameBytes) {
    const Choice choices[] = {
        {"standard.csv",
         {"--format", "csv", "--totals", "--interval", "5", "--from", "2026-10-13 07:00", "--to", "2026-10-13 07:29",
          "--adjust", "2"},
         1,
         0,
         [](TDataSelectionForm& d) {
             SetType(d, 0);
             SetText(d, "EditReportInterval", "5");
             SetText(d, "EditStartHour", "07");
             SetText(d, "EditStartMinute", "00");
             SetText(d, "EditStopHour", "07");
             SetText(d, "EditStopMinute", "29");
             SetText(d, "EditAdjustmentMinutes", "2");
             Child<QCheckBox>(d, "CheckBoxIncludeTotals")->setChecked(true);
             Child<QCheckBox>(d, "CheckBoxSplitShifted")->setChecked(false);
         }},
        {"variation1.csv",
         {"--format", "csv-var1", "--columns", "Southbound Thru, Eastbound Peds", "--measure", "metric", "--interval",
          "60"},
         1,
         1,
         [](TDataSelectionForm& d) {
             SetType(d, 1);
             SetText(d, "EditReportInterval", "60");
             SetTicks(d, {"Southbound Thru", "Eastbound Peds"});
             Child<QCheckBox>(d, "CheckBoxIncludeTotals")->setChecked(false);
             Child<QCheckBox>(d, "CheckBoxSplitShifted")->setChecked(false);
         }},
        {"split.csv",
         {"--format", "csv", "--study", "2", "--split", "--totals"},
         2,
         0,
         [](TDataSelectionForm& d) {
             SetType(d, 0);
             SetText(d, "EditReportInterval", "15");  // the dialog kept the 60 of the last use
             Child<QCheckBox>(d, "CheckBoxIncludeTotals")->setChecked(true);
             Child<QCheckBox>(d, "CheckBoxSplitShifted")->setChecked(true);
         }},
        {"stamps.csv", {"--format", "timestamps", "--study", "2"}, 2, 0, [](TDataSelectionForm& d) { SetType(d, 2); }},
        {"tmc.vol",
         {"--format", "utdf", "--utdf-interval", "60", "--node", "77", "--to", "2026-10-13 08:14"},
         1,
         0,
         [](TDataSelectionForm& d) {
             SetType(d, 4);
             Child<QComboBox>(d, "ComboBoxUtdfInterval")->setCurrentIndex(1);
             SetText(d, "EditSynchroNode", "77");
             SetText(d, "EditStopHour", "08");
             SetText(d, "EditStopMinute", "14");
         }},
    };

    // The window, with the file read as the main window reads it.
    Settings settings = testing::TempSettings(dir);
    StudyDocument document;
    TProcessDataForm window(document, settings);
    testing::MessageRecorder messages;
    window.SetMessageFunction(messages.Function());
    QString answer;
    FileDialogs dialogs;
    dialogs.saveExportFile = [&answer](QWidget*, const QString&, const QString&, ExportType) { return answer; };
    window.SetFileDialogs(dialogs);
    ReadResult read = document.ReadFile(File(), StudyFileContext{});
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    window.SetFileImage(std::move(read.rawImage));
    window.FormShow();
    window.show();
    ASSERT_TRUE(
        testing::WaitUntil([&] { return Child<QLabel>(window, "StaticTextStatus2")->text() == "Done."; }, 5000));
    ASSERT_EQ(window.Data().studyCount(), 2);

    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        const QString cliOut = dir.filePath(QStringLiteral("cli/") + c.name);
        const CliResult r = RunCli(QStringList{"export", File(), "-o", cliOut} + c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), cliOut);

        settings.Measure = c.measure;
        const char* stepButton = c.study == 2 ? "ButtonNextStudy" : "ButtonPreviousStudy";
        QPushButton* step = Child<QPushButton>(window, stepButton);
        if (step->isEnabled()) QTest::mouseClick(step, Qt::LeftButton);
        answer = dir.filePath(QStringLiteral("window/") + c.name);
        testing::WhenDialogShown<TDataSelectionForm>([&](TDataSelectionForm* d) {
            c.inDialog(*d);
            QTest::mouseClick(Child<QPushButton>(*d, "ButtonContinue"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(window, "ButtonExport"), Qt::LeftButton);
        EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text.toStdString();
        messages.shown.clear();

        const QByteArray fromWindow = ReadAll(answer);
        ASSERT_FALSE(fromWindow.isEmpty());
        EXPECT_EQ(ReadAll(cliOut), fromWindow) << fromWindow.toStdString() << "\n----\n"
                                               << ReadAll(cliOut).toStdString();
    }
    window.done(QDialog::Rejected);

    // What the files hold, counted from the script. Everything moves 2 minutes later: the rows
    // start at 07:02; buttons 1 (Southbound Right) x3 from 07:00:05, 2 (Southbound Thru) x5 from
    // 07:01 and 13 (Peds) x2 at 07:02 fall into 07:02-07:04, while 18 (Eastbound Peds) x4 from
    // 07:03 becomes 07:05 and falls into the next interval.
    const QList<QByteArray> standard = ReadAll(dir.filePath("cli/standard.csv")).split('\n');
    EXPECT_EQ(standard[7], "\"Start Time:\",\"07:02\"\r");
    EXPECT_EQ(standard[10], "10/13/26 07:02,0,5,3,0,0,0,0,0,0,0,0,0,2,0,0,0,0,0,10\r");
    EXPECT_EQ(standard[11], "10/13/26 07:05,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,4,4\r");
    EXPECT_TRUE(standard[16].startsWith("10/13/26 07:30,"));  // the stop 07:29:59 moves to 07:31:59
    EXPECT_EQ(standard.size(), 18);
    const QByteArray variation = ReadAll(dir.filePath("cli/variation1.csv"));
    EXPECT_TRUE(
        variation.contains("Time,,Southbound Thru,Eastbound Peds\r\n13/10/26 07:00,,5,4\r\n13/10/26 08:00,,0,0\r\n"))
        << variation.toStdString();
    const QByteArray utdf = ReadAll(dir.filePath("cli/tmc.vol"));
    EXPECT_TRUE(utdf.startsWith("Turning Movement Count\nCollected By: EX PM\n60 Minute Counts\n"));
    EXPECT_TRUE(utdf.contains("\n10/13/26,0700,77,")) << utdf.toStdString();
    EXPECT_TRUE(utdf.contains("\n10/13/26,0800,77,"));
    EXPECT_FALSE(utdf.contains(",0900,"));
    EXPECT_TRUE(ReadAll(dir.filePath("cli/stamps.csv")).contains("\"Title:\",\"Raw Timestamps\""));
}

TEST_F(CliExportTest, AllStudiesGoToNumberedFilesAndMeasureComesFromTheSettings) {
    CliResult r = RunCli({"export", File(), "--format", "utdf", "-o", dir.filePath("cli/tmc.vol"), "--study", "all"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("cli")).entryList(QDir::Files), (QStringList{"tmc-01.vol", "tmc-02.vol"}));
    EXPECT_TRUE(ReadAll(dir.filePath("cli/tmc-02.vol")).contains("\n10/13/26,1600,0,"));

    // A name without an extension, in a folder whose name has a dot.
    QDir().mkpath(dir.filePath("out.d"));
    r = RunCli({"export", File(), "--format", "csv", "-o", dir.filePath("out.d/count"), "--study=all"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("out.d")).entryList(QDir::Files), (QStringList{"count-01.csv", "count-02.csv"}));

    // Without --measure the Measure setting decides: metric writes day-first dates.
    r = RunCli({"export", File(), "--format", "csv", "-o", dir.filePath("english.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(ReadAll(dir.filePath("english.csv")).contains("\"Start Date:\",\"10/13/2026\""));
    {
        QDir().mkpath(QDir(ConfigFolder()).filePath("Corvanta"));
        QSettings ini(QDir(ConfigFolder()).filePath("Corvanta/Corvanta.ini"), QSettings::IniFormat);
        ini.setValue("Measure", 1);
    }
    r = RunCli({"export", File(), "--format", "csv", "-o", dir.filePath("setting.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = RunCli({"export", File(), "--format", "csv", "-o", dir.filePath("metric.csv"), "--measure", "metric"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(ReadAll(dir.filePath("setting.csv")).contains("\"Start Date:\",\"13/10/2026\""));
    EXPECT_EQ(ReadAll(dir.filePath("setting.csv")), ReadAll(dir.filePath("metric.csv")));
}

TEST_F(CliExportTest, BadOptionsExitWithAMessageThatNamesThem) {
    const QString out = dir.filePath("cli/x.csv");
    const QString file = File();
    struct Case {
        QStringList args;
        int exitCode;
        const char* named;  // the message holds this
    };
    const Case cases[] = {
        {{"export", file, "-o", out}, 1, "--format"},
        {{"export", file, "--format", "csv"}, 1, "-o"},
        {{"export", "--format", "csv", "-o", out}, 1, "FILE.cvd"},
        {{"export", file, "--format", "csv", "-o", out, "--colour", "red"}, 1, "--colour"},
        {{"export", file, "--format", "xls", "-o", out}, 2, "xls"},
        {{"export", file, "--format", "pdf", "-o", out, "--interval", "90"}, 2, "--interval \"90\""},
        {{"export", file, "--format", "csv", "-o", out, "--study", "3"}, 2, "--study 3"},
        {{"export", file, "--format", "csv", "-o", out, "--study", "first"}, 2, "first"},
        {{"export", file, "--format", "csv", "-o", out, "--interval", "0"}, 2, "--interval"},
        {{"export", file, "--format", "csv", "-o", out, "--interval", "ten"}, 2, "--interval"},
        {{"export", file, "--format", "csv", "-o", out, "--from", "13/10/2026 07:00"}, 2, "--from"},
        {{"export", file, "--format", "csv", "-o", out, "--to", "2026-10-13 25:00"}, 2, "--to"},
        {{"export", file, "--format", "csv", "-o", out, "--from", "2026-10-13 08:00", "--to", "2026-10-13 07:00"},
         2,
         "--from 2026-10-13 08:00 is after --to 2026-10-13 07:00"},
        {{"export", file, "--format", "csv", "-o", out, "--from", "2026-10-13 10:00"},
         2,
         "--from 2026-10-13 10:00 is after the end of study 1"},
        {{"export", file, "--format", "csv", "-o", out, "--adjust", "1.5"}, 2, "--adjust"},
        {{"export", file, "--format", "utdf", "-o", out, "--node", "N7"}, 2, "--node"},
        {{"export", file, "--format", "utdf", "-o", out, "--utdf-interval", "30"}, 2, "--utdf-interval"},
        {{"export", file, "--format", "csv", "-o", out, "--measure", "imperial"}, 2, "--measure"},
        {{"export", file, "--format", "csv", "-o", out, "--columns", "Southbound Thru,Sidewalk"}, 2, "Sidewalk"},
        {{"export", file, "--format", "csv", "-o", out, "--study", "all", "--columns", "Nowhere"}, 2, "Nowhere"},
        {{"export", dir.filePath("missing.cvd"), "--format", "csv", "-o", out}, 2, "missing.cvd"},
        {{"export", file, "--format", "csv", "-o", dir.filePath("no/such/folder/x.csv")}, 2, "x.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.named))) << r.err.toStdString();
    }
    // Nothing was written by any of them.
    EXPECT_TRUE(QDir(dir.filePath("cli")).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace corvanta
