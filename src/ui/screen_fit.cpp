#include "screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace corvanta {

void ResizeWithinScreen(QWidget* window, QSize wanted) {
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        // The window frame takes some of the room as well.
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        const QSize room = screen->availableGeometry().size() - frame;
        wanted = wanted.boundedTo(room).expandedTo(window->minimumSize());
    }
    window->resize(wanted);
}

}  // namespace corvanta
