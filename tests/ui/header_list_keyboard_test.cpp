// The header list and the merge dialog from the keyboard alone, their start times to the second,
// the merge leaving no button behind in a row it removed, and the table windows giving up room
// on a small screen (a large scale factor) while their buttons stay inside them.

#include "header_list_form.h"
#include "process_data_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#ifdef CORVANTA_HAVE_SIM

namespace corvanta {
namespace {

using testing::Child;
using testing::MakeDownload;
using testing::WaitUntil;
using testing::WriteDownload;

// Three studies; the first starts and stops off the full minute.
QString SecondsScript() {
    return QStringLiteral(
        "start 2026-10-13 06:00:00\nfirmware V3.08\nbuttons 18\n"
        "run 07:00:37\npress 07:00:45 1 x3\nstop 07:30:12\n"
        "run 08:00:00\npress 08:00:05 2 x4\nstop 08:30:00\n"
        "run 09:00:09\npress 09:00:15 3 x2\nstop 09:30:00\n");
}

class HeaderListKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = testing::TempSettings(dir);
        settings.ButtonsDir = dir.filePath("buttons");
        form = std::make_unique<TProcessDataForm>(document, settings);
        form->SetMessageFunction(messages.Function());
        const QString path =
            WriteDownload(dir.filePath("three.cvd"), MakeDownload(SecondsScript()), {"First", "Second", "Third"});
        ReadResult read = document.ReadFile(path, StudyFileContext{});
        ASSERT_EQ(read.status.code(), StatusCode::kOk);
        form->SetFileImage(std::move(read.rawImage));
        form->FormShow();
        form->show();
        ASSERT_TRUE(WaitUntil([&] { return Child<QLabel>(form.get(), "StaticTextStatus2")->text() == "Done."; }, 5000));
        ASSERT_EQ(form->Data().studyCount(), 3);
    }
    void TearDown() override {
        if (list && list->isVisible()) list->done(QDialog::Rejected);
        if (form->isVisible()) form->done(QDialog::Rejected);
    }
    // The list as "Edit Header" fills it, shown without a modal loop so that keys can be sent.
    void ShowList(const QString& confirm) {
        list = form->HeaderList();
        list->SetConfirmText(confirm);
        list->Fill();
        list->show();
        list->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == list->windowHandle(); }, 2000));
        if (QApplication::activeWindow() != list) QApplication::setActiveWindow(list);
    }
    QTableWidget* Grid() const { return Child<QTableWidget>(list, "AdvStringGridHeaders"); }
    // Keys go where the focus is, as typing does.
    static void Type(const QString& text) {
        for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QApplication::processEvents();  // an edit is committed on the next turn of the loop
    }
    // The push buttons of the list's rows that are on screen.
    QList<QPushButton*> VisibleRowButtons() const {
        QList<QPushButton*> buttons;
        for (QPushButton* b : list->findChildren<QPushButton*>())
            if (b->objectName().startsWith("ButtonEditButtons") && b->isVisible()) buttons << b;
        return buttons;
    }

    QTemporaryDir dir;
    Settings settings;
    StudyDocument document;
    testing::MessageRecorder messages;
    std::unique_ptr<TProcessDataForm> form;
    TMultiHeaderForm* list = nullptr;
};

TEST_F(HeaderListKeyboardTest, StartsAreShownToTheSecond) {
    ShowList("OK");
    EXPECT_EQ(Grid()->item(0, 1)->text(), "10/13/2026 07:00:37");
    EXPECT_EQ(Grid()->item(2, 1)->text(), "10/13/2026 09:00:09");
    EXPECT_EQ(Child<QLabel>(form.get(), "StaticTextStartTime")->text(), "07:00:37");
    EXPECT_EQ(Child<QLabel>(form.get(), "StaticTextStopTime")->text(), "07:30:12");
}

TEST_F(HeaderListKeyboardTest, TypingGoesIntoTheLocationAndEnterConfirms) {
    ShowList("Continue >>");
    // The focus is in the grid, on the first location, and typing replaces it.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), Grid()) << QApplication::focusWidget()->metaObject()->className() << " "
                                                   << QApplication::focusWidget()->objectName().toStdString() << " in "
                                                   << QApplication::focusWidget()->window()->objectName().toStdString();
    EXPECT_EQ(Grid()->currentRow(), 0);
    EXPECT_EQ(Grid()->currentColumn(), 2);
    Type("Elm St");
    // Down moves to the next row's location, committing the first.
    Key(Qt::Key_Down);
    Type("Oak");
    // Enter ends the edit of the cell, and Enter again confirms the list.
    Key(Qt::Key_Return);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Grid());
    EXPECT_EQ(Grid()->item(1, 2)->text(), "Oak");
    Key(Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(list->result(), QDialog::Accepted);
    ASSERT_EQ(document.Unit().studyHeaders.size(), 3u);
    EXPECT_EQ(HeaderLocation(document.Unit().studyHeaders[0]), "Elm St");
    EXPECT_EQ(HeaderLocation(document.Unit().studyHeaders[1]), "Oak");
    EXPECT_EQ(HeaderLocation(document.Unit().studyHeaders[2]), "Third");
}

TEST_F(HeaderListKeyboardTest, EscapeCancelsAndSpaceInTheGridOpensNothing) {
    ShowList("OK");
    // Space starts an edit of the cell, not a button's dialog; Escape leaves the edit, then the list.
    Key(Qt::Key_Space);
    EXPECT_EQ(QApplication::activeModalWidget(), list);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(list->isVisible());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(list->result(), QDialog::Rejected);
    EXPECT_EQ(HeaderLocation(form->Data().studies[0].header), "First");
}

TEST_F(HeaderListKeyboardTest, TabVisitsEveryControlBothWays) {
    ShowList("Continue >>");
    // The confirming button has a letter of its own, and is the default button.
    auto* confirm = Child<QPushButton>(list, "ButtonContinue");
    EXPECT_EQ(confirm->text(), "C&ontinue >>");
    EXPECT_TRUE(confirm->isDefault());
    const QList<QWidget*> expected = {Grid(),
                                      Child<QPushButton>(list, "ButtonEditButtons1"),
                                      Child<QPushButton>(list, "ButtonEditButtons2"),
                                      Child<QPushButton>(list, "ButtonEditButtons3"),
                                      Child<QPushButton>(list, "ButtonCancel"),
                                      Child<QPushButton>(list, "ButtonMerge"),
                                      confirm,
                                      Child<QPushButton>(list, "ButtonEditForAll")};
    QList<QWidget*> forward{QApplication::focusWidget()};
    for (int i = 1; i < expected.size() + 1; ++i) {
        Key(Qt::Key_Tab);
        forward << QApplication::focusWidget();
    }
    EXPECT_EQ(forward.mid(0, expected.size()), expected);
    EXPECT_EQ(forward.last(), Grid());  // round again
    QList<QWidget*> backward{QApplication::focusWidget()};
    for (int i = 1; i < expected.size(); ++i) {
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward << QApplication::focusWidget();
    }
    QList<QWidget*> reversed{expected.first()};
    for (qsizetype i = expected.size() - 1; i > 0; --i) reversed << expected[i];
    EXPECT_EQ(backward, reversed);

    // Alt and the letter confirm.
    Key(Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([&] { return !list->isVisible(); }, 2000));  // the button shows itself pressed first
    EXPECT_EQ(list->result(), QDialog::Accepted);
}

TEST_F(HeaderListKeyboardTest, MergeFromTheKeyboardLeavesNoButtonInARemovedRow) {
    ShowList("OK");
    ASSERT_EQ(VisibleRowButtons().size(), 3);
    bool merged = false;
    testing::WhenDialogShown<TMergeForm>([&](TMergeForm* merge) {
        auto* ticks = Child<QTableWidget>(merge, "AdvStringGridMerge");
        EXPECT_EQ(ticks->item(0, 2)->text(), "10/13/2026 07:00:37");
        // Space ticks the current row, Down moves on, Enter merges. The focus arrives with the
        // window's activation, which a busy machine may deliver a little after the showing.
        EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == ticks; }, 3000));
        Key(Qt::Key_Space);
        Key(Qt::Key_Down);
        Key(Qt::Key_Space);
        EXPECT_EQ(merge->Ticked(), (std::vector<bool>{true, true, false}));
        Key(Qt::Key_Return);
        merged = true;
    });
    QTest::mouseClick(Child<QPushButton>(list, "ButtonMerge"), Qt::LeftButton);
    ASSERT_TRUE(merged);
    ASSERT_EQ(Grid()->rowCount(), 2);
    // At once, before any deferred deletion: one button per remaining row, none left over.
    ASSERT_EQ(VisibleRowButtons().size(), 2);
    // Once laid out, each in its own row.
    QApplication::processEvents();
    const QList<QPushButton*> buttons = VisibleRowButtons();
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton* b : buttons) {
        const QPoint centre = b->mapTo(Grid()->viewport(), b->rect().center());
        const int row = Grid()->rowAt(centre.y());
        EXPECT_GE(row, 0) << b->objectName().toStdString();
        EXPECT_EQ(b->objectName(), QStringLiteral("ButtonEditButtons%1").arg(row + 1));
    }
}

// A window that holds a table can be made small (as a scale factor of 2 makes a small screen),
// and its buttons then still lie inside it.
TEST_F(HeaderListKeyboardTest, TableWindowsShrinkAndKeepTheirButtonsVisible) {
    ShowList("Continue >>");
    auto* merge = list->findChild<TMergeForm*>();
    ASSERT_NE(merge, nullptr);
    merge->show();
    struct Case {
        const char* what;
        QWidget* window;
        const char* button;
    };
    const Case cases[] = {{"header_list", list, "ButtonContinue"},
                          {"merge", merge, "ButtonMergeNow"},
                          {"data_summary", form.get(), "ButtonClose"}};
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QSize small(660, 360);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.window->resize(small);
        QApplication::processEvents();
        EXPECT_LE(c.window->width(), small.width());
        EXPECT_LE(c.window->height(), small.height());
        auto* button = Child<QPushButton>(c.window, c.button);
        ASSERT_TRUE(button->isVisible());
        const QRect inWindow(button->mapTo(c.window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(c.window->rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y();
        EXPECT_TRUE(c.window->grab().save(folder + QStringLiteral("/small_%1.png").arg(QLatin1String(c.what))));
    }
    merge->hide();
}

}  // namespace
}  // namespace corvanta

#endif  // CORVANTA_HAVE_SIM
