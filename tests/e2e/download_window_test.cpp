// The main window's "Download Data" and "Open Data File" end to end: the data summary window
// downloads from a virtual unit behind a pseudo-terminal through the real link and thread,
// decodes and shows the studies, asks to save, aborts; the start time check comes before it;
// files open from the dialog, from a drop and from the command line.

#include "button_table.h"
#include "comm_thread.h"
#include "download.h"
#include "header_list_form.h"
#include "main_form.h"
#include "override_form.h"
#include "process_data_form.h"
#include "pty_unit.h"
#include "quadrelite_graphic_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace corvanta {
namespace {

using testing::ExpectedStudies;
using testing::WaitUntil;

class DownloadWindowTest : public ::testing::Test {
protected:
    void MakeForm(const QString& fileToOpen = {}, const QStringList& ports = {}) {
        TMainForm::Options options;
        options.programVersion = QStringLiteral("2.8.0.22");
        options.location = testing::TempLocation(dir);
        options.extraPorts = ports;
        options.fileToOpen = fileToOpen;
        options.enumeratePorts = [] { return QStringList{}; };
        form = std::make_unique<TMainForm>(std::move(options));
        form->SetAskFunction(questions.Function());
        data = form->ProcessDataForm();
        data->SetMessageFunction(messages.Function());
        FileDialogs dialogs;
        dialogs.openStudyFile = [this](QWidget*, const QString& directory) {
            openDirectories << directory;
            return openAnswer;
        };
        dialogs.saveStudyFile = [this](QWidget*, const QString&, const QString&) { return saveAnswer; };
        data->SetFileDialogs(dialogs);
    }

    // With `portLink`, the window is given that link to the unit's pseudo-terminal instead of its
    // name: a closed pseudo-terminal's number goes to the next one opened (another test's unit, with
    // the same serial), so a test that takes the port away removes the link with it.
    void Connect(const QString& script, sim::UnitOptions unitOptions = {}, const QString& portLink = {}) {
        unit = std::make_unique<sim::PtyUnit>(unitOptions);
        const Status loaded = unit->LoadScript(script);
        ASSERT_TRUE(loaded.ok()) << loaded.message().toStdString();
        const Status started = unit->Start();
        ASSERT_TRUE(started.ok()) << started.message().toStdString();
        if (!portLink.isEmpty()) {
            ASSERT_TRUE(QFile::link(unit->PortName(), portLink));
        }
        MakeForm({}, {portLink.isEmpty() ? unit->PortName() : portLink});
        form->show();
        ASSERT_TRUE(WaitUntil(
            [&] { return form->CommThread() && form->CommThread()->Connected() && form->UnitPanelShown(); }, 15000))
            << form->StatusPanelText().toStdString();
    }

    bool WaitDone(int timeoutMs = 20000) {
        const bool done =
            WaitUntil([&] { return testing::Child<QLabel>(data, "StaticTextStatus2")->text() == "Done."; }, timeoutMs);
        if (!done)
            ADD_FAILURE() << "status: " << testing::Child<QLabel>(data, "StaticTextStatus2")->text().toStdString()
                          << " | " << testing::Child<QLabel>(data, "StaticTextStatus")->text().toStdString() << " | "
                          << testing::Child<QLabel>(data, "StaticTextNoData")->text().toStdString() << " | "
                          << data->windowTitle().toStdString();
        return done;
    }
    QString Cell(int row, int column) const {
        return testing::Child<QTableWidget>(data, "AdvStringGridButtons")->item(row, column)->text();
    }

    void TearDown() override {
        if (form) form->close();
        form.reset();
        if (unit) unit->Stop();
    }

    QTemporaryDir dir;
    testing::QuestionRecorder questions;
    testing::MessageRecorder messages;
    std::unique_ptr<sim::PtyUnit> unit;
    std::unique_ptr<TMainForm> form;
    TProcessDataForm* data = nullptr;
    QStringList openDirectories;
    QString openAnswer;
    QString saveAnswer;
};

TEST_F(DownloadWindowTest, DownloadShowsTheUnitsStudies) {
    const QString script = testing::TwoStudyScript();
    Connect(script);
    const auto expected = ExpectedStudies(script);
    ASSERT_EQ(expected.size(), 2u);
    const sim::UnitStatus status = unit->CurrentStatus();
    const int blocks = status.fullPages + 1;

    bool listed = false;
    bool checked = false;
    // The header question comes once, after the first decoding; its confirmation shows the window
    // again with the edited headers.
    testing::WhenDialogShown<TMultiHeaderForm>([&](TMultiHeaderForm* list) {
        listed = true;
        EXPECT_EQ(data->windowTitle(), "Unit Data *not saved*");
        EXPECT_EQ(testing::Child<QLabel>(data, "StaticTextStatus")->text(),
                  QString("Download complete!  %1 Blocks read.").arg(blocks));
        EXPECT_EQ(testing::Child<QLabel>(data, "StaticTextStatus3")->text(), QString("Total blocks: %1").arg(blocks));
        EXPECT_FALSE(testing::Child<QProgressBar>(data, "ProgressBarDownload")->isVisible());
        auto* headers = testing::Child<QTableWidget>(list, "AdvStringGridHeaders");
        EXPECT_EQ(headers->rowCount(), 2);
        headers->item(1, 2)->setText("Oak Ave, PM peak");
        // Registered once the window has closed behind the list, so that it meets the second showing.
        QTimer::singleShot(200, [&] {
            testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
                ASSERT_TRUE(WaitDone()) << testing::Child<QLabel>(window, "StaticTextStatus")->text().toStdString();
                EXPECT_EQ(window->windowTitle(), "Unit Data *modified*");
                EXPECT_EQ(testing::Child<QPushButton>(window, "ButtonClose")->text().remove(u'&'), "Close");
                EXPECT_FALSE(window->Saved());
                for (int s = 0; s < 2; ++s) {
                    SCOPED_TRACE(s);
                    if (s == 1)
                        QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonNextStudy"), Qt::LeftButton);
                    EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextStartTime")->text(),
                              expected[s].start.toString("HH:mm:ss"));
                    EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextStartDate")->text(),
                              expected[s].start.toString("MM/dd/yyyy"));
                    EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextStopTime")->text(),
                              expected[s].stop.toString("HH:mm:ss"));
                    EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextStopDate")->text(),
                              expected[s].stop.toString("MM/dd/yyyy"));
                    for (int r = 0; r < 9; ++r) {
                        EXPECT_EQ(Cell(r, 1), QString::number(expected[s].counts[r])) << "button " << r + 1;
                        EXPECT_EQ(Cell(r, 3), QString::number(expected[s].counts[r + 9])) << "button " << r + 10;
                    }
                }
                EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextLocation")->text(), "Oak Ave, PM peak");
                EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextModel")->text(), "Quadrelite-18");
                EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextSerialNumber")->text(), "QL24-01873");
                checked = true;
                QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"),
                                  Qt::LeftButton);  // the recorder answers No
            });
        });
        QTest::mouseClick(testing::Child<QPushButton>(list, "ButtonContinue"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonDownloadData"), Qt::LeftButton);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(checked);
    EXPECT_EQ(messages.Count("Save data?"), 1);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_FALSE(data->isVisible());
    // The thread ended with the download; the unit is read afresh.
    EXPECT_TRUE(WaitUntil([&] { return form->CommThread() && form->UnitPanelShown(); }, 15000));
    EXPECT_TRUE(form->DropsEnabled());
}

TEST_F(DownloadWindowTest, CloseAsksToSaveAndYesSaves) {
    const QString script =
        QStringLiteral("start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 5 x12\nstop 07:45:00\n");
    Connect(script);
    saveAnswer = dir.filePath("saved.cvd");
    messages.answers = {QMessageBox::Yes};
    // One study: the header editor asks for its header first.
    testing::WhenDialogShown<TQuadreliteGraphicForm>([&](TQuadreliteGraphicForm* editor) {
        testing::Child<QLineEdit>(editor, "EditLocation")->setText("Elm St");
        QTimer::singleShot(200, [&] {
            testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
                ASSERT_TRUE(WaitDone());
                EXPECT_EQ(Cell(4, 1), "12");
                EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextLocation")->text(), "Elm St");
                QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
            });
        });
        QTest::mouseClick(testing::Child<QPushButton>(editor, "ButtonSave"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonDownloadData"), Qt::LeftButton);
    EXPECT_EQ(messages.Count("Save data?"), 1);  // saved at the first Yes: not asked again
    ASSERT_TRUE(QFile::exists(saveAnswer));

    // The file opens to the same study.
    UnitData reread;
    ReadResult read = ReadStudyFile(saveAnswer, StudyFileContext{}, reread);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    ProcessedData decoded;
    DecodeRawImage(std::span<uint8_t>(read.rawImage), reread, false, decoded);
    ASSERT_EQ(decoded.studyCount(), 1);
    EXPECT_EQ(decoded.studies[0].buttonCounts[4], 12);
    EXPECT_EQ(HeaderLocation(decoded.studies[0].header), "Elm St");
}

TEST_F(DownloadWindowTest, ALayoutSavedAsTheDefaultIsUsedByTheNextDownload) {
    Connect(testing::TwoStudyScript());
    // Saved after the program started, as the layout editor saves it.
    ButtonTable table;
    BuildFallbackTable(table, DefaultLegacyButtons(true));
    SetButtonName(table.buttons[0][0], "Edited Right");
    ASSERT_EQ(SaveButtonTable(table, LayoutPath(form->CurrentSettings().ButtonsDir, "default")).code(),
              StatusCode::kOk);

    bool listed = false;
    testing::WhenDialogShown<TMultiHeaderForm>([&](TMultiHeaderForm* list) {
        listed = true;
        EXPECT_EQ(ButtonName(data->Document().Unit().mainHeader.sets[0][0]), "Edited Right");
        QTimer::singleShot(200, [&] {
            testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
                QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
            });
        });
        QTest::mouseClick(testing::Child<QPushButton>(list, "ButtonContinue"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonDownloadData"), Qt::LeftButton);
    EXPECT_TRUE(listed);
    EXPECT_EQ(ButtonName(form->DefaultButtonTable().buttons[0][0]), "Edited Right");
}

TEST_F(DownloadWindowTest, AbortStopsTheDownloadAndAsksNothing) {
    sim::UnitOptions options;
    options.pace = true;  // 115,200 baud: about 50 ms a page
    options.latencyMs = 16;
    Connect(QStringLiteral("start 2026-10-13 06:00:00\nrun 07:00:00\n"
                           "random 07:00 09:00 1=4000 2=4000 3=4000 4=4000\nstop 09:00:00\n"),
            options);
    const int pages = unit->CurrentStatus().fullPages;
    ASSERT_GT(pages, 20);
    testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                return testing::Child<QPushButton>(window, "ButtonClose")->text().remove(u'&') == "Abort" &&
                       testing::Child<QProgressBar>(window, "ProgressBarDownload")->value() >= 2;
            },
            20000));
        EXPECT_FALSE(testing::Child<QPushButton>(window, "ButtonSave")->isEnabled());
        EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextStatus2")->text(), "Downloading data...");
        EXPECT_TRUE(testing::Child<QLabel>(window, "StaticTextStatus")->text().startsWith("[Block #"));
        const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grab().save(folder + "/data_summary_downloading.png"));
        QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonDownloadData"), Qt::LeftButton);
    EXPECT_TRUE(testing::Child<QLabel>(data, "StaticTextStatus")->text().startsWith("Download aborted at block #"))
        << testing::Child<QLabel>(data, "StaticTextStatus")->text().toStdString();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_LT(unit->Counters().blocksServed, pages);
}

TEST_F(DownloadWindowTest, UnitGoneForGoodSaysSoWithoutSpinningAndAbortEndsAtOnce) {
    sim::UnitOptions options;
    options.pace = true;
    options.latencyMs = 16;
    Connect(QStringLiteral("start 2026-10-13 06:00:00\nrun 07:00:00\n"
                           "random 07:00 09:00 1=4000 2=4000 3=4000 4=4000\nstop 09:00:00\n"),
            options);
    double cpuShare = 1;
    qint64 abortMs = -1;
    testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
        auto* status = testing::Child<QLabel>(window, "StaticTextStatus");
        ASSERT_TRUE(WaitUntil([&] { return testing::Child<QProgressBar>(window, "ProgressBarDownload")->value() >= 2; },
                              20000));
        unit->SwitchOff();  // and it stays off
        ASSERT_TRUE(WaitUntil([&] { return status->text() == kNotRespondingText; }, 10000))
            << status->text().toStdString();
        // The retries wait on the port's time-outs: the process stays mostly idle meanwhile.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer wall;
        wall.start();
        WaitUntil([] { return false; }, 3000);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        const double cpu =
            seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
        cpuShare = cpu / (wall.elapsed() / 1000.0);
        EXPECT_EQ(status->text(), kNotRespondingText);
        QElapsedTimer abort;
        abort.start();
        QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([&] { return !window->isVisible(); }, 5000));
        abortMs = abort.elapsed();
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonDownloadData"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return abortMs >= 0; }, 60000));
    // A busy loop would keep a core (or two) fully busy; waiting on time-outs leaves it idle.
    EXPECT_LT(cpuShare, 0.5);
    // At most the rest of one block attempt (a read time-out of under a second).
    EXPECT_LT(abortMs, 2000);
    EXPECT_TRUE(testing::Child<QLabel>(data, "StaticTextStatus")->text().startsWith("Download aborted at block #"));
    EXPECT_TRUE(messages.shown.empty());
}

// The unit goes silent part-way and another unit answers on the port when it comes back: the
// download ends naming both serial numbers, and nothing of either unit is kept or offered for
// saving. While the unit is away the window says that the download waits for it.
TEST_F(DownloadWindowTest, AnotherUnitAnsweringEndsTheDownloadAndKeepsNothing) {
    sim::UnitOptions options;
    options.offAfterPages = 10;
    options.offSeconds = 5;  // long enough for a whole round of failed attempts
    options.comesBackAs = "QL24-02946";
    options.pace = true;
    options.latencyMs = 1;
    Connect(QStringLiteral("start 2026-10-13 06:00:00\nrun 07:00:00\n"
                           "random 07:00 09:00 1=4000 2=4000 3=4000 4=4000\nstop 09:00:00\n"),
            options);
    ASSERT_GT(unit->CurrentStatus().fullPages, 20);
    bool waitingShown = false;
    bool ended = false;
    testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
        auto* centre = testing::Child<QLabel>(window, "StaticTextNoData");
        waitingShown = WaitUntil([&] { return centre->text() == kDownloadWaitsText; }, 15000);
        EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextStatus")->text(), kNotRespondingText);
        ended = WaitUntil([&] { return messages.Count("Another unit answered") == 1; }, 30000);
        EXPECT_EQ(centre->text(), "Nothing was kept from this download.");
        EXPECT_EQ(testing::Child<QPushButton>(window, "ButtonClose")->text().remove(u'&'), "Close");
        EXPECT_FALSE(testing::Child<QPushButton>(window, "ButtonSave")->isVisible());
        // Nothing of either unit is held for decoding or saving.
        EXPECT_EQ(data->Document().Raw().rawImageReceived, 0u);
        EXPECT_TRUE(data->Document().Raw().rawImage.empty());
        EXPECT_EQ(data->Document().Data().studyCount(), 0);
        QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonDownloadData"), Qt::LeftButton);
    EXPECT_TRUE(waitingShown);
    ASSERT_TRUE(ended);
    const QString text = messages.shown.front().text;
    EXPECT_TRUE(text.contains("QL24-01873") && text.contains("QL24-02946")) << text.toStdString();
    EXPECT_EQ(text, testing::Child<QLabel>(data, "StaticTextStatus")->text());
    // Closed without a question to save: there is nothing to save.
    EXPECT_EQ(messages.Count("Save data?"), 0);
    EXPECT_EQ(messages.shown.size(), 1u);
}

// The port itself goes away part-way (the adapter pulled out): the window says so, not that the
// unit does not respond, and that the download will go on when the port is back.
TEST_F(DownloadWindowTest, AVanishedPortIsNamedAsSuch) {
    sim::UnitOptions options;
    options.pace = true;
    options.latencyMs = 16;
    Connect(QStringLiteral("start 2026-10-13 06:00:00\nrun 07:00:00\n"
                           "random 07:00 09:00 1=4000 2=4000 3=4000 4=4000\nstop 09:00:00\n"),
            options, dir.filePath(QStringLiteral("port")));
    bool said = false;
    testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
        auto* status = testing::Child<QLabel>(window, "StaticTextStatus");
        ASSERT_TRUE(WaitUntil([&] { return testing::Child<QProgressBar>(window, "ProgressBarDownload")->value() >= 2; },
                              20000));
        QFile::remove(dir.filePath(QStringLiteral("port")));
        unit->Stop();  // the pseudo-terminal goes: the port is gone
        said = WaitUntil([&] { return status->text() == kPortGoneText; }, 15000);
        EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextNoData")->text(), kDownloadWaitsForPortText);
        QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonDownloadData"), Qt::LeftButton);
    EXPECT_TRUE(said) << testing::Child<QLabel>(data, "StaticTextStatus")->text().toStdString();
}

TEST_F(DownloadWindowTest, CorruptStartTimeAsksForTheOverrideBeforeTheWindow) {
    MakeForm();  // no unit: the start time read is all zero, month 0
    std::vector<QString> order;
    testing::WhenDialogShown<TOverrideForm>([&](TOverrideForm* override) {
        order.push_back("override");
        EXPECT_EQ(override->windowTitle(), "Override Date/Time");
        testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
            order.push_back("data");
            EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextStatus")->text(),
                      "Unit not connected! (Connection timed out?)");
            EXPECT_EQ(window->windowTitle(), "Unit Data *not saved*");
            EXPECT_TRUE(WaitUntil(
                [&] {
                    return testing::Child<QLabel>(window, "StaticTextNoData")->text() ==
                           "There is no tally data available.";
                },
                3000));
            QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
        });
        QTest::mouseClick(testing::Child<QPushButton>(override, "ButtonContinue"), Qt::LeftButton);
    });
    form->ButtonDownloadDataClick();
    // The scan for a unit runs off the GUI thread; the windows follow once it has reported.
    EXPECT_TRUE(WaitUntil([&] { return order.size() == 2 && !form->OperationRunning(); }, 10000));
    EXPECT_EQ(order, (std::vector<QString>{"override", "data"}));
    const StartTimeOverride o = form->CurrentUnitData().startTimeOverride;
    EXPECT_TRUE(o.active);
    EXPECT_EQ(o.month, 1);
    EXPECT_EQ(o.day, 1);
    EXPECT_EQ(o.year, 0);
    EXPECT_EQ(o.hour, 0);
    EXPECT_EQ(o.minute, 0);
    EXPECT_EQ(o.second, 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DownloadWindowTest, OpenDataFileShowsTheFile) {
    MakeForm();
    form->show();
    const QString path = testing::WriteDownload(dir.filePath("Oak Ave.cvd"),
                                                testing::MakeDownload(testing::TwoStudyScript()), {"Oak Ave"});
    // Cancel: nothing.
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonOpenFile"), Qt::LeftButton);
    ASSERT_EQ(openDirectories.size(), 1);
    EXPECT_EQ(openDirectories[0], form->CurrentSettings().DataDir);

    openAnswer = path;
    bool shown = false;
    testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
        ASSERT_TRUE(WaitDone());
        shown = true;
        EXPECT_EQ(window->windowTitle(), "Unit Data (Oak Ave.cvd)");
        EXPECT_EQ(testing::Child<QLabel>(window, "StaticTextLocation")->text(), "Oak Ave");
        EXPECT_EQ(Cell(1, 1), "5");
        QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonOpenFile"), Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(messages.shown.empty());  // a file that is saved asks nothing
    EXPECT_TRUE(form->CurrentUnitData().fromFile);
    EXPECT_TRUE(form->DropsEnabled());
    // The next open dialog starts where the file was.
    openAnswer.clear();
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonOpenFile"), Qt::LeftButton);
    EXPECT_EQ(openDirectories.last(), dir.path());
}

TEST_F(DownloadWindowTest, DroppedAndNamedFilesOpen) {
    const QString path =
        testing::WriteDownload(dir.filePath("dropped.cvd"), testing::MakeDownload(testing::TwoStudyScript()));
    MakeForm();
    form->show();
    QStringList captions;
    auto closeWhenDone = [&](TProcessDataForm* window) {
        EXPECT_TRUE(WaitDone());
        captions << window->windowTitle();
        QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
    };
    testing::WhenDialogShown<TProcessDataForm>(closeWhenDone);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(form.get())->event(&drop);
    ASSERT_TRUE(WaitUntil([&] { return captions.size() == 1; }, 10000));
    EXPECT_EQ(captions[0], "Unit Data (dropped.cvd)");
    EXPECT_TRUE(openDirectories.isEmpty());  // a dropped file skips the dialog
    EXPECT_TRUE(form->FileToOpen().isEmpty());
    EXPECT_TRUE(form->DropsEnabled());

    // Named on the command line: opened when the window is first shown.
    form.reset();
    MakeForm(path);
    testing::WhenDialogShown<TProcessDataForm>(closeWhenDone);
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return captions.size() == 2; }, 10000));
    EXPECT_EQ(captions[1], "Unit Data (dropped.cvd)");
    EXPECT_TRUE(WaitUntil([&] { return form->DropsEnabled(); }, 2000));
}

TEST_F(DownloadWindowTest, FileMessagesAndFilesThatCannotBeRead) {
    MakeForm();
    form->show();
    const QString good =
        testing::WriteDownload(dir.filePath("good.cvd"), testing::MakeDownload(testing::TwoStudyScript()));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();

    // A missing file: named with the reason over the main window; nothing opens.
    std::vector<StudyMessage> mainMessages;
    form->SetMessageFunction([&](QWidget*, const StudyMessage& message) {
        mainMessages.push_back(message);
        return QMessageBox::Ok;
    });
    openAnswer = dir.filePath("missing.cvd");
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonOpenFile"), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(mainMessages.size(), 1u);
    EXPECT_EQ(mainMessages[0].title, "Cannot open file");
    EXPECT_EQ(mainMessages[0].text, "Could not open " + openAnswer + ":\nno such file.");
    EXPECT_FALSE(data->isVisible());

    // Written by a newer version: asked; No ends the load.
    QByteArray newer = bytes;
    newer[87 + 1483] = 3;  // writerVersion 3.x
    const QString newerPath = dir.filePath("newer.cvd");
    QFile out(newerPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(newer);
    out.close();
    openAnswer = newerPath;
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonOpenFile"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "WARNING: File version is newer!");
    EXPECT_FALSE(data->isVisible());

    // Cut short: the size warning, then the bytes there are.
    const QString shortPath = dir.filePath("short.cvd");
    QFile cut(shortPath);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() - 10));  // ten bytes short of the raw image
    cut.close();
    openAnswer = shortPath;
    bool shown = false;
    testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
        shown = WaitDone();
        QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonOpenFile"), Qt::LeftButton);
    EXPECT_TRUE(shown);
    ASSERT_GE(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].title, "Data file may be corrupt");
}

}  // namespace
}  // namespace corvanta
