#pragma once
// Sizing of resizable windows that hold tables: they open at the size they ask for, but never
// larger than the screen they open on (a small screen, or a large scale factor), so that the
// buttons at their foot stay on the screen; the table gives up rows and scrolls instead.

#include <QSize>

class QWidget;

namespace corvanta {

// Resizes `window` to `wanted`, bounded by the available geometry of the screen it is on (the
// primary screen while it has none).
void ResizeWithinScreen(QWidget* window, QSize wanted);

}  // namespace corvanta
