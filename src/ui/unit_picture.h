#pragma once
// The picture of the Quadrelite unit without its buttons, on which the layout editor paints the
// buttons. It is drawn here rather than stored: the body, display, strap slot and the wells in
// which the buttons sit all follow the button places of layout_editing.h, so at every size the
// buttons fall into their wells.

#include <QImage>
#include <QSize>

namespace corvanta {

// The picture the editor uses, and a larger one of the same drawing that is kept but not used.
constexpr QSize kUnitPictureSize(183, 300);
constexpr QSize kLargeUnitPictureSize(343, 563);

// The drawing of the unit at `size`, on an opaque background of the picture's transparent colour
// (its bottom-left pixel).
QImage DrawUnitPicture(QSize size = kUnitPictureSize);

// `picture` with the colour of its bottom-left pixel made transparent.
QImage WithoutTransparentColour(const QImage& picture);

}  // namespace corvanta
