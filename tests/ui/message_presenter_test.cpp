// Study messages as real message boxes: title, text with plain line breaks, icon and buttons.

#include "message_presenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace corvanta {
namespace {

// Answers the next message box with `button` after checking what it shows.
void AnswerNextBox(QMessageBox::StandardButton button, std::function<void(QMessageBox*)> check) {
    // The box is modal and blocks its caller, so the answer is queued first and runs from the
    // box's own event loop. The captures are copies because this function has returned by then.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        check(box);
        // The click comes after the check because it closes the box; the clicked button is then
        // what the blocked call returns.
        box->button(button)->click();
    });
}

TEST(MessagePresenter, QuestionsAndMessagesShowAsTheirBoxes) {
    const StudyMessage question{QStringLiteral("Line one\r\n\r\nLine two"), QStringLiteral("Overwrite file?"),
                                MessageIcon::Warning, MessageButtons::YesNo};
    AnswerNextBox(QMessageBox::Yes, [](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Overwrite file?");
        // Each "\r\n" becomes one "\n", so the blank line between the two stays.
        EXPECT_EQ(box->text(), "Line one\n\nLine two");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // No is the default, so a stray Enter does not overwrite. The cast lets the two pointer
        // types compare.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
    });
    EXPECT_EQ(ShowStudyMessageBox(nullptr, question), QMessageBox::Yes);

    // No buttons are given here, and the box falls back to a single OK.
    const StudyMessage error{QStringLiteral("Error!  Could not save data to file:\n/x.cvd"),
                             QStringLiteral("Error: Could not save data!"), MessageIcon::Error};
    AnswerNextBox(QMessageBox::Ok, [](QMessageBox* box) {
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    });
    EXPECT_EQ(ShowStudyMessageBox(nullptr, error), QMessageBox::Ok);
}

}  // namespace
}  // namespace corvanta
