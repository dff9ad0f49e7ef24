#include "screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace corvanta {

namespace {

QScreen* ScreenOf(const QWidget* window) {
    QScreen* screen = window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

void ResizeWithinScreen(QWidget* window, QSize wanted) {
    if (QScreen* screen = ScreenOf(window)) {
        // The window frame takes some of the room as well.
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        const QSize room = screen->availableGeometry().size() - frame;
        wanted = wanted.boundedTo(room).expandedTo(window->minimumSize());
    }
    window->resize(wanted);
}

void MoveWithinScreen(QWidget* window, QPoint topLeft) {
    if (QScreen* screen = ScreenOf(window)) {
        const QRect area = screen->availableGeometry();
        const QSize frame = window->frameGeometry().size();
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.left() + area.width() - frame.width())));
        topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.top() + area.height() - frame.height())));
    }
    window->move(topLeft);
}

}  // namespace corvanta
