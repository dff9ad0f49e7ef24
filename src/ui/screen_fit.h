#pragma once
// Sizing of resizable windows that hold tables: they open at the size they ask for, but never
// larger than the screen they open on (a small screen, or a large scale factor), so that the
// buttons at their foot stay on the screen; the table gives up rows and scrolls instead.

#include <QPoint>
#include <QSize>

class QWidget;

namespace corvanta {

// Resizes `window` to `wanted`, bounded by the available geometry of the screen it is on (the
// primary screen while it has none).
void ResizeWithinScreen(QWidget* window, QSize wanted);

// Moves `window`'s frame to `topLeft`, or as near to it as keeps the whole frame on the available
// geometry of its screen (its title bar first, when the frame is larger than the screen): a
// window centred over a smaller one at the screen's corner would otherwise open partly off it.
void MoveWithinScreen(QWidget* window, QPoint topLeft);

}  // namespace corvanta
