// Header editing from the data summary window: "Edit Header" on one study and on several (the
// header list with "Edit for All Studies" and the merge dialog), and the header question after a
// download, each followed by the window's second showing with the edited headers.

#include "header_list_form.h"
#include "process_data_form.h"
#include "quadrelite_graphic_form.h"
#include "save_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#ifdef CORVANTA_HAVE_SIM

namespace corvanta {
namespace {

using testing::Child;
using testing::MakeDownload;
using testing::WaitUntil;
using testing::WhenDialogShown;
using testing::WriteDownload;

class HeaderEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = testing::TempSettings(dir);
        settings.ButtonsDir = dir.filePath("buttons");
        form = std::make_unique<TProcessDataForm>(document, settings);
        form->SetMessageFunction(messages.Function());
    }
    void TearDown() override {
        if (form->isVisible()) form->done(QDialog::Rejected);
    }

    bool WaitDone() {
        return WaitUntil([&] { return Child<QLabel>(form.get(), "StaticTextStatus2")->text() == "Done."; }, 5000);
    }
    // Reads `path` as the main window does and shows it decoded.
    bool ShowFile(const QString& path) {
        ReadResult read = document.ReadFile(path, StudyFileContext{});
        if (read.status.code() != StatusCode::kOk) return false;
        form->SetFileImage(std::move(read.rawImage));
        form->FormShow();
        form->show();
        return WaitDone();
    }
    // A download of `script` as the window receives it when no unit is left connected.
    void ShowDownload(const QString& script) {
        testing::Download d = MakeDownload(script);
        document.Unit() = d.unit;
        form->PrepareDownload();
        form->SetFileImage(std::move(d.raw));
        form->FormShow();
        form->show();
    }
    // The window's second showing, as its modal loop does it.
    bool ShowAgain() {
        if (!document.Unit().showAgain) return false;
        form->FormShow();
        form->show();
        return WaitDone();
    }
    static QTableWidget* Headers(QWidget* list) { return Child<QTableWidget>(list, "AdvStringGridHeaders"); }

    QTemporaryDir dir;
    Settings settings;
    StudyDocument document;
    testing::MessageRecorder messages;
    std::unique_ptr<TProcessDataForm> form;
};

TEST_F(HeaderEditingTest, HeaderListEditsAllStudiesCutsLongTextsAndMergesNeighbours) {
    const QString path = WriteDownload(dir.filePath("three.cvd"), MakeDownload(testing::ThreeStudyScript()),
                                       {"First", "Second", "Third"});
    ASSERT_TRUE(ShowFile(path));
    ASSERT_EQ(form->Data().studyCount(), 3);
    const double thirdStart = StudyStartDateTime(form->Data().studies[2], form->Unit());

    bool listed = false;
    WhenDialogShown<TMultiHeaderForm>([&](TMultiHeaderForm* list) {
        listed = true;
        EXPECT_EQ(list->windowTitle(), "Edit Headers");
        EXPECT_EQ(Child<QPushButton>(list, "ButtonContinue")->text().remove(u'&'), "OK");
        QTableWidget* grid = Headers(list);
        ASSERT_EQ(grid->rowCount(), 3);
        EXPECT_EQ(grid->item(1, 0)->text(), "2");
        EXPECT_EQ(grid->item(0, 1)->text(), "10/13/2026 07:00:00");
        EXPECT_EQ(grid->item(2, 2)->text(), "Third");
        EXPECT_EQ(grid->currentColumn(), 2);
        EXPECT_FALSE(grid->item(0, 1)->flags() & Qt::ItemIsSelectable);
        EXPECT_TRUE(grid->item(0, 2)->flags() & Qt::ItemIsEditable);

        // Merge studies 1 and 2 first: a merge decodes the image again with the headers as
        // they stand before the list is confirmed.
        WhenDialogShown<TMergeForm>([](TMergeForm* merge) {
            EXPECT_EQ(merge->windowTitle(), "Select Studies to Merge...");
            auto* ticks = Child<QTableWidget>(merge, "AdvStringGridMerge");
            ASSERT_EQ(ticks->rowCount(), 3);
            EXPECT_EQ(ticks->item(2, 2)->text(), "10/13/2026 09:00:00");
            ticks->item(0, 0)->setCheckState(Qt::Checked);
            ticks->item(1, 0)->setCheckState(Qt::Checked);
            QTest::mouseClick(Child<QPushButton>(merge, "ButtonMergeNow"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(list, "ButtonMerge"), Qt::LeftButton);
        ASSERT_EQ(grid->rowCount(), 2);

        // "Edit for All Studies": the editor in header mode on the main header.
        WhenDialogShown<TQuadreliteGraphicForm>([](TQuadreliteGraphicForm* editor) {
            EXPECT_EQ(editor->windowTitle(), "Edit Header");
            EXPECT_EQ(Child<QPushButton>(editor, "ButtonSave")->text(), "OK");
            Child<QLineEdit>(editor, "EditLocation")->setText("Main St & 5th Ave");
            Child<QLineEdit>(editor, "EditComments")->setText("Weekday count");
            Child<QTableWidget>(editor, "AdvStringGridButtonNames")->item(0, kColumnName)->setText("Right turn");
            QTest::mouseClick(Child<QPushButton>(editor, "ButtonSave"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(list, "ButtonEditForAll"), Qt::LeftButton);
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(grid->item(r, 2)->text(), "Main St & 5th Ave");
            EXPECT_EQ(grid->item(r, 3)->text(), "Weekday count");
        }

        grid->item(0, 2)->setText(QString(200, u'L'));
        grid->item(1, 3)->setText("Evening");
        QTest::mouseClick(Child<QPushButton>(list, "ButtonContinue"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(form.get(), "ButtonEditHeader"), Qt::LeftButton);
    ASSERT_TRUE(listed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Saved());
    ASSERT_EQ(form->Unit().studyHeaders.size(), 2u);
    EXPECT_EQ(HeaderLocation(form->Unit().studyHeaders[0]), QString(127, u'L'));
    EXPECT_EQ(HeaderComments(form->Unit().studyHeaders[1]), "Evening");
    EXPECT_EQ(ButtonName(form->Unit().studyHeaders[1].sets[0][0]), "Right turn");

    // Shown again: two studies, the first joined from 07:00 to 08:30, the old third second.
    ASSERT_TRUE(ShowAgain());
    ASSERT_EQ(form->Data().studyCount(), 2);
    EXPECT_EQ(form->Data().studies[0].buttonCounts[0], 3);
    EXPECT_EQ(form->Data().studies[0].buttonCounts[1], 4);
    EXPECT_DOUBLE_EQ(StudyStartDateTime(form->Data().studies[1], form->Unit()), thirdStart);
    EXPECT_EQ(Child<QLabel>(form.get(), "StaticTextLocation")->text(), QString(127, u'L'));
    EXPECT_TRUE(form->windowTitle().endsWith("*modified*"));

    // Saved and read again, the file carries the headers and the joined study.
    const QString saved = dir.filePath("edited.cvd");
    ASSERT_TRUE(WriteDownloadFile(saved, document.Unit(), document.RawBytes(), true).ok());
    StudyDocument reread;
    ReadResult read = reread.ReadFile(saved, StudyFileContext{});
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    reread.SetRawImage(std::move(read.rawImage));
    reread.Decode(false, false);
    ASSERT_EQ(reread.Data().studyCount(), 2);
    EXPECT_EQ(HeaderLocation(reread.Data().studies[0].header), QString(127, u'L'));
    EXPECT_EQ(HeaderComments(reread.Data().studies[1].header), "Evening");
    EXPECT_EQ(reread.Data().studies[0].buttonCounts[1], 4);
}

TEST_F(HeaderEditingTest, EditHeaderOnOneStudyTakesLocationAndComments) {
    const QString path = WriteDownload(
        dir.filePath("one.cvd"),
        MakeDownload("start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 1 x3\nstop 07:30:00\n"), {"Before"});
    ASSERT_TRUE(ShowFile(path));
    WhenDialogShown<TQuadreliteGraphicForm>([](TQuadreliteGraphicForm* editor) {
        EXPECT_EQ(Child<QLineEdit>(editor, "EditLocation")->text(), "Before");
        Child<QLineEdit>(editor, "EditLocation")->setText("After");
        QTest::mouseClick(Child<QPushButton>(editor, "ButtonSave"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(form.get(), "ButtonEditHeader"), Qt::LeftButton);
    EXPECT_EQ(form->windowTitle(), "Unit Data (one.cvd) *modified*");
    EXPECT_EQ(HeaderLocation(form->Unit().mainHeader), "After");
    ASSERT_TRUE(ShowAgain());
    EXPECT_EQ(Child<QLabel>(form.get(), "StaticTextLocation")->text(), "After");

    // Cancel changes nothing and keeps the window.
    WhenDialogShown<TQuadreliteGraphicForm>([](TQuadreliteGraphicForm* editor) {
        Child<QLineEdit>(editor, "EditLocation")->setText("Not taken");
        QTest::mouseClick(Child<QPushButton>(editor, "ButtonCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(form.get(), "ButtonEditHeader"), Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(HeaderLocation(form->Unit().mainHeader), "After");
}

TEST_F(HeaderEditingTest, DownloadAsksForTheHeadersOnceAndShowsTheWindowAgain) {
    bool asked = false;
    WhenDialogShown<TMultiHeaderForm>([&](TMultiHeaderForm* list) {
        asked = true;
        EXPECT_EQ(Child<QPushButton>(list, "ButtonContinue")->text().remove(u'&'), "Continue >>");
        Headers(list)->item(2, 2)->setText("Elm St");
        QTest::mouseClick(Child<QPushButton>(list, "ButtonContinue"), Qt::LeftButton);
    });
    ShowDownload(testing::ThreeStudyScript());
    ASSERT_TRUE(WaitUntil([&] { return asked && !form->isVisible(); }, 5000));
    EXPECT_TRUE(document.Unit().showAgain);
    ASSERT_TRUE(ShowAgain());
    EXPECT_EQ(form->windowTitle(), "Unit Data *modified*");
    EXPECT_FALSE(form->Saved());
    QTest::mouseClick(Child<QPushButton>(form.get(), "ButtonNextStudy"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(form.get(), "ButtonNextStudy"), Qt::LeftButton);
    EXPECT_EQ(Child<QLabel>(form.get(), "StaticTextLocation")->text(), "Elm St");
    // Asked once: the second showing asks nothing, and Close asks to save.
    EXPECT_TRUE(form->FirstProcessingDone());
    QTest::mouseClick(Child<QPushButton>(form.get(), "ButtonClose"), Qt::LeftButton);
    EXPECT_EQ(messages.Count("Save data?"), 1);
}

// Leaving the header question after a download (its Cancel button or Escape, on the editor of one
// study or the list of several) asks "Save data?" as Close does: No drops the download, Cancel
// keeps the window with the data, Yes saves before the window closes.
TEST_F(HeaderEditingTest, LeavingTheHeaderQuestionAsksToSaveTheDownload) {
    const QString oneStudy =
        QStringLiteral("start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 1 x3\nstop 07:30:00\n");
    enum class Leave { CancelButton, Escape };
    struct Case {
        const char* what;
        QString script;
        Leave leave;
        std::vector<QMessageBox::StandardButton> answers;  // to "Save data?", in order
        bool keptOpen;                                     // the window stays, showing the data
        int filesWritten;                                  // study files in the save folder afterwards
    };
    const Case cases[] = {
        {"one study, Cancel, then No", oneStudy, Leave::CancelButton, {QMessageBox::No}, false, 0},
        {"one study, Escape, then Cancel", oneStudy, Leave::Escape, {QMessageBox::Cancel}, true, 0},
        {"one study, Cancel, then Yes", oneStudy, Leave::CancelButton, {QMessageBox::Yes}, false, 1},
        {"three studies, Cancel, then No",
         testing::ThreeStudyScript(),
         Leave::CancelButton,
         {QMessageBox::No},
         false,
         0},
        {"three studies, Escape, then Cancel",
         testing::ThreeStudyScript(),
         Leave::Escape,
         {QMessageBox::Cancel},
         true,
         0},
        {"three studies, Cancel, then Yes",
         testing::ThreeStudyScript(),
         Leave::CancelButton,
         {QMessageBox::Yes},
         false,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir target;
        settings.SaveRawData = false;
        messages.shown.clear();
        messages.answers.assign(c.answers.begin(), c.answers.end());
        FileDialogs dialogs;
        dialogs.saveStudyFile = [&](QWidget*, const QString&, const QString&) { return target.filePath("one.cvd"); };
        form->SetFileDialogs(dialogs);

        const auto leave = [&c](QDialog* question) {
            if (c.leave == Leave::Escape)
                QTest::keyClick(question, Qt::Key_Escape);
            else
                QTest::mouseClick(Child<QPushButton>(question, "ButtonCancel"), Qt::LeftButton);
        };
        const bool several = c.script != oneStudy;
        bool questionShown = false;
        if (several) {
            WhenDialogShown<TMultiHeaderForm>([&](TMultiHeaderForm* list) {
                questionShown = true;
                // A Yes to "Save data?" leads to the save dialog: every study to its own file.
                if (c.filesWritten > 0) {
                    WhenDialogShown<TSaveForm>([&](TSaveForm* save) {
                        Child<QLineEdit>(save, "EditDirectory")->setText(target.path());
                        Child<QCheckBox>(save, "CheckBoxAutoIncrement")->click();
                        for (int i = 0; i < save->RowCount(); ++i) save->SetRowTicked(i, true);
                        QTest::mouseClick(Child<QPushButton>(save, "ButtonSave"), Qt::LeftButton);
                    });
                }
                leave(list);
            });
        } else {
            WhenDialogShown<TQuadreliteGraphicForm>([&](TQuadreliteGraphicForm* editor) {
                questionShown = true;
                leave(editor);
            });
        }
        ShowDownload(c.script);
        ASSERT_TRUE(WaitUntil([&] { return questionShown && !messages.shown.empty(); }, 5000));
        ASSERT_TRUE(WaitUntil([&] { return messages.answers.empty(); }, 10000));
        QApplication::processEvents();

        ASSERT_EQ(messages.Count("Save data?"), 1);
        EXPECT_EQ(messages.shown[0].text, "You have not saved your data yet!  Would you like to save first?");
        EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNoCancel);
        EXPECT_FALSE(document.Unit().showAgain);
        EXPECT_EQ(form->isVisible(), c.keptOpen);
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), c.filesWritten);
        if (c.keptOpen) {
            // The data is all there, unsaved, and Close asks again.
            EXPECT_EQ(Child<QLabel>(form.get(), "StaticTextStatus2")->text(), "Done.");
            EXPECT_EQ(form->Data().studyCount(), several ? 3 : 1);
            EXPECT_FALSE(form->Saved());
            EXPECT_TRUE(Child<QPushButton>(form.get(), "ButtonSave")->isEnabled());
            messages.answers = {QMessageBox::No};
            QTest::mouseClick(Child<QPushButton>(form.get(), "ButtonClose"), Qt::LeftButton);
            EXPECT_EQ(messages.Count("Save data?"), 2);
            EXPECT_FALSE(form->isVisible());
        }
        // However it ended, the window holds nothing of the download afterwards.
        EXPECT_TRUE(document.Raw().rawImage.empty());
        if (c.filesWritten == 1) {
            StudyDocument reread;
            ReadResult read = reread.ReadFile(target.filePath("one.cvd"), StudyFileContext{});
            ASSERT_EQ(read.status.code(), StatusCode::kOk);
            reread.SetRawImage(std::move(read.rawImage));
            reread.Decode(false, false);
            ASSERT_EQ(reread.Data().studyCount(), 1);
            EXPECT_EQ(reread.Data().studies[0].buttonCounts[0], 3);
        }
    }
}

// Every way out of the header question (its Cancel button, Escape, the close box) answered Cancel
// at "Save data?" leaves the window as after any download: every action on the data available,
// and "Edit Header" still gives the studies their locations before they are saved.
TEST_F(HeaderEditingTest, AfterLeavingTheHeaderQuestionTheHeadersCanStillBeEdited) {
    const QString oneStudy =
        QStringLiteral("start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 1 x3\nstop 07:30:00\n");
    enum class Leave { CancelButton, Escape, CloseBox };
    struct Case {
        const char* what;
        QString script;
        Leave leave;
    };
    const Case cases[] = {
        {"one study, Cancel button", oneStudy, Leave::CancelButton},
        {"one study, Escape", oneStudy, Leave::Escape},
        {"one study, close box", oneStudy, Leave::CloseBox},
        {"three studies, Cancel button", testing::ThreeStudyScript(), Leave::CancelButton},
        {"three studies, Escape", testing::ThreeStudyScript(), Leave::Escape},
        {"three studies, close box", testing::ThreeStudyScript(), Leave::CloseBox},
    };
    const char* actions[] = {"ButtonEditHeader", "ButtonPrint", "ButtonChart",
                             "ButtonExport",     "ButtonSave",  "ButtonAddToLibrary"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool several = c.script != oneStudy;
        messages.shown.clear();
        messages.answers = {QMessageBox::Cancel};
        const auto leave = [&c](QDialog* question) {
            if (c.leave == Leave::Escape)
                QTest::keyClick(question, Qt::Key_Escape);
            else if (c.leave == Leave::CloseBox)
                question->close();
            else
                QTest::mouseClick(Child<QPushButton>(question, "ButtonCancel"), Qt::LeftButton);
        };
        bool questionShown = false;
        if (several) {
            WhenDialogShown<TMultiHeaderForm>([&](TMultiHeaderForm* list) {
                questionShown = true;
                leave(list);
            });
        } else {
            WhenDialogShown<TQuadreliteGraphicForm>([&](TQuadreliteGraphicForm* editor) {
                questionShown = true;
                leave(editor);
            });
        }
        ShowDownload(c.script);
        ASSERT_TRUE(WaitUntil([&] { return questionShown && messages.answers.empty(); }, 10000));
        QApplication::processEvents();
        ASSERT_TRUE(form->isVisible());
        ASSERT_EQ(Child<QLabel>(form.get(), "StaticTextStatus2")->text(), "Done.");
        for (const char* name : actions) {
            SCOPED_TRACE(name);
            auto* button = Child<QPushButton>(form.get(), name);
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(button->isEnabled());
        }

        // Edit Header takes a location, and the window is shown again with it.
        bool edited = false;
        if (several) {
            WhenDialogShown<TMultiHeaderForm>([&](TMultiHeaderForm* list) {
                edited = true;
                Headers(list)->item(0, 2)->setText("Oak Ave");
                QTest::mouseClick(Child<QPushButton>(list, "ButtonContinue"), Qt::LeftButton);
            });
        } else {
            WhenDialogShown<TQuadreliteGraphicForm>([&](TQuadreliteGraphicForm* editor) {
                edited = true;
                Child<QLineEdit>(editor, "EditLocation")->setText("Oak Ave");
                QTest::mouseClick(Child<QPushButton>(editor, "ButtonSave"), Qt::LeftButton);
            });
        }
        QTest::mouseClick(Child<QPushButton>(form.get(), "ButtonEditHeader"), Qt::LeftButton);
        ASSERT_TRUE(edited);
        EXPECT_FALSE(form->isVisible());
        ASSERT_TRUE(ShowAgain());
        EXPECT_EQ(Child<QLabel>(form.get(), "StaticTextLocation")->text(), "Oak Ave");
        EXPECT_FALSE(form->Saved());
        EXPECT_TRUE(Child<QPushButton>(form.get(), "ButtonEditHeader")->isEnabled());
        EXPECT_EQ(messages.Count("Save data?"), 1);

        messages.answers = {QMessageBox::No};
        QTest::mouseClick(Child<QPushButton>(form.get(), "ButtonClose"), Qt::LeftButton);
        ASSERT_FALSE(form->isVisible());
    }
}

}  // namespace
}  // namespace corvanta

#endif  // CORVANTA_HAVE_SIM
