// Windows open on the screen: sized no larger than it, and placed so that their whole frame (the
// title bar first) lies on it.

#include "screen_fit.h"
#include "process_data_form.h"
#include "settings.h"
#include "study_document.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
#include <QWidget>

namespace corvanta {
namespace {

TEST(ScreenFit, AWindowIsMovedOnlyAsFarAsKeepsItOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(300, 200);
    window.show();
    const QSize frame = window.frameGeometry().size();
    const struct {
        const char* what;
        QPoint wanted;
        QPoint expected;
    } cases[] = {
        {"inside", area.topLeft() + QPoint(40, 30), area.topLeft() + QPoint(40, 30)},
        {"above and left of the screen", area.topLeft() - QPoint(121, 57), area.topLeft()},
        {"past the right and bottom", area.bottomRight(),
         QPoint(area.left() + area.width() - frame.width(), area.top() + area.height() - frame.height())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MoveWithinScreen(&window, c.wanted);
        EXPECT_EQ(window.frameGeometry().topLeft(), c.expected);
    }

    // Larger than the screen: its top-left corner (the title bar) stays on it.
    window.resize(area.size() + QSize(200, 200));
    MoveWithinScreen(&window, area.topLeft() - QPoint(100, 100));
    EXPECT_EQ(window.frameGeometry().topLeft(), area.topLeft());
}

// The data summary opens with every row of its counts in view, but on a small screen (or at a
// large scale factor) it can be made smaller: the counts then scroll and its buttons stay on the
// screen. Its panels are laid out before they are first shown, and must not keep the full
// table's height as their minimum.
TEST(ScreenFit, TheDataSummaryCanGiveUpRowsOfItsCounts) {
    StudyDocument document;
    Settings settings;
    TProcessDataForm form(document, settings);
    const auto* counts = form.findChild<QTableWidget*>(QStringLiteral("AdvStringGridButtons"));
    ASSERT_NE(counts, nullptr);
    const int row = counts->verticalHeader()->defaultSectionSize();
    EXPECT_LE(form.minimumSizeHint().height(), form.height() - 5 * row);
}

}  // namespace
}  // namespace corvanta
