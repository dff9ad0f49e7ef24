#include "color_button.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace corvanta {

namespace {

// The colour of window frames: the outer edge of a button that is default or has the focus.
const QColor kWindowFrame(Qt::black);
constexpr int kRegionBatch = 1000;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TColorButton

TColorButton::TColorButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent),
      color_(QApplication::palette().color(QPalette::Button)),
      colorLo_(QApplication::palette().color(QPalette::Dark)),
      colorHi_(QApplication::palette().color(QPalette::Light)) {
    // The face is drawn whole on every paint: nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TColorButton::SetColor(const QColor& color) {
    color_ = color;
    update();
}
void TColorButton::SetColorLo(const QColor& color) {
    colorLo_ = color;
    update();
}
void TColorButton::SetColorHi(const QColor& color) {
    colorHi_ = color;
    update();
}
void TColorButton::SetGlyphIndex(int index) {
    glyphIndex_ = index;
    update();
}
void TColorButton::SetGlyphs(const QList<QPixmap>& glyphs) {
    glyphs_ = glyphs;
    update();
}
void TColorButton::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}
void TColorButton::SetOffset(int offset) {
    offset_ = offset;
    update();
}

ButtonDrawState TColorButton::CurrentDrawState() const { return {isDown() || isChecked(), !isEnabled(), hasFocus()}; }

QPixmap TColorButton::CurrentGlyph() const {
    if (glyphIndex_ < 0 || glyphIndex_ >= glyphs_.size()) return {};
    return glyphs_[glyphIndex_];
}

void TColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ButtonDrawState state = CurrentDrawState();
    painter.save();
    DoDrawButtonFace(painter, state);
    DoDrawButtonGlyph(painter, state);
    DoDrawButtonText(painter, state);
    painter.restore();
}

void TColorButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange) repaint();
}

// A double click counts as a second press.
void TColorButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TColorButton::DoDrawButtonFace(QPainter& painter, const ButtonDrawState& state) {
    QRect r = rect();
    auto frame = [&painter](const QRect& box, const QColor& colour) {
        painter.setPen(colour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    };
    if (isDefault() || state.focused) {
        frame(r, kWindowFrame);
        r.adjust(1, 1, -1, -1);
    }
    if (state.pressed) frame(r, colorLo_);
    painter.fillRect(state.pressed ? r.adjusted(1, 1, -1, -1) : r, color_);
    if (state.pressed) return;
    // A one-pixel raised edge, and the shadow just inside its bottom and right.
    painter.setPen(colorHi_);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(kWindowFrame);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.setPen(colorLo_);
    painter.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    painter.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
}

void TColorButton::DoDrawButtonGlyph(QPainter& painter, const ButtonDrawState& state) {
    const QPixmap glyph = CurrentGlyph();
    if (glyph.isNull()) return;
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    int x = 0;
    if (alignment_ & Qt::AlignLeft)
        x = offset_;
    else if (alignment_ & Qt::AlignRight)
        x = width() - textWidth - glyph.width() - offset_ - 2;
    else
        x = (width() - textWidth - glyph.width() - 2) / 2;
    int y = (height() - glyph.height() + 2) / 2;
    if (state.pressed) {
        ++x;
        ++y;
    }
    if (state.disabled) {
        // The glyph's shape in one colour: highlight one pixel down and right, shadow in place.
        const QBitmap shape = glyph.mask().isNull() ? QBitmap::fromPixmap(glyph) : glyph.mask();
        painter.setPen(colorHi_);
        painter.drawPixmap(x + 1, y + 1, shape);
        painter.setPen(colorLo_);
        painter.drawPixmap(x, y, shape);
    } else {
        painter.drawPixmap(x, y, glyph);
    }
}

void TColorButton::DoDrawButtonText(QPainter& painter, const ButtonDrawState& state) {
    if (text().isEmpty()) return;
    QRect r = rect();
    int flags = Qt::TextShowMnemonic | Qt::AlignTop;
    if (alignment_ & Qt::AlignLeft) {
        r.setLeft(r.left() + offset_);
        flags |= Qt::AlignLeft;
    } else if (alignment_ & Qt::AlignRight) {
        r.setRight(r.right() - offset_);
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignHCenter;
    }
    r.setTop(r.top() + (height() - fontMetrics().height()) / 2);
    const QPixmap glyph = CurrentGlyph();
    if (!glyph.isNull()) r.setLeft(r.left() + glyph.width() + 6);
    if (state.pressed) r.translate(1, 1);
    painter.setFont(font());
    if (state.disabled) {
        painter.setPen(colorHi_);
        painter.drawText(r.translated(1, 1), flags, text());
        painter.setPen(colorLo_);
    } else {
        painter.setPen(palette().color(QPalette::ButtonText));
    }
    painter.drawText(r, flags, text());
    if (state.focused) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

// ---------------------------------------------------------------------------------------------
// TBitmapButton

QRect FaceSourceRect(QSize strip, int numFaces, const ButtonDrawState& state) {
    const int faces = std::clamp(numFaces, 1, 3);
    const int faceWidth = strip.width() / faces;
    const int h = strip.height();
    if (state.disabled) {
        if (faces == 1) return {0, 0, strip.width(), h};
        if (faces == 2) return {0, 0, faceWidth, h};
        return {2 * faceWidth, 0, faceWidth, h};
    }
    if (state.pressed) {
        if (faces == 1) return {0, 0, strip.width(), h};
        return {faceWidth, 0, faceWidth, h};  // the right half of two, the middle third of three
    }
    return {0, 0, faceWidth, h};
}

QRegion OpaqueRegion(const QImage& image, const QColor& transColor, int tolerance) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const double limit = tolerance & 0xFF;
    auto transparent = [&](const uchar* p) {
        const double dr = p[0] - transColor.red();
        const double dg = p[1] - transColor.green();
        const double db = p[2] - transColor.blue();
        return std::sqrt(dr * dr + dg * dg + db * db) <= limit;
    };
    QRegion region;
    std::vector<QRect> batch;
    auto flush = [&] {
        if (batch.empty()) return;
        QRegion part;
        part.setRects(batch.data(), static_cast<int>(batch.size()));
        region = region.united(part);
        batch.clear();
    };
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        int x = 0;
        while (x < rgb.width()) {
            while (x < rgb.width() && transparent(row + std::ptrdiff_t{3} * x)) ++x;
            const int start = x;
            while (x < rgb.width() && !transparent(row + std::ptrdiff_t{3} * x)) ++x;
            if (x > start) {
                batch.emplace_back(start, y, x - start, 1);
                if (static_cast<int>(batch.size()) == kRegionBatch) flush();
            }
        }
    }
    flush();
    return region;
}

TBitmapButton::TBitmapButton(const QString& text, QWidget* parent) : TColorButton(text, parent) {}

void TBitmapButton::SetFaces(const QImage& faces) {
    faces_ = faces;
    reshape();
}
void TBitmapButton::SetNumFaces(int count) {
    numFaces_ = std::clamp(count, 1, 3);
    reshape();
}
void TBitmapButton::SetNoFocusRect(bool on) {
    noFocusRect_ = on;
    update();
}
void TBitmapButton::SetAutoShape(bool on) {
    autoShape_ = on;
    reshape();
}
void TBitmapButton::SetTransColor(const QColor& color) {
    transColor_ = color;
    reshape();
}
void TBitmapButton::SetTransTolerance(int tolerance) {
    transTolerance_ = tolerance & 0xFFFF;
    reshape();
}

QSize TBitmapButton::FaceSize() const {
    if (faces_.isNull()) return {};
    return {faces_.width() / numFaces_, faces_.height()};
}

void TBitmapButton::reshape() {
    if (faces_.isNull()) autoShape_ = false;
    DoShapeButton();
    DoRedrawButton();
}

void TBitmapButton::fail(const QString& error) {
    shapeError_ = error;
    emit shapeFailed(error);
}

void TBitmapButton::DoShapeButton() {
    shapeError_.clear();
    if (!autoShape_ || faces_.isNull()) {
        if (sizeFixed_) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            sizeFixed_ = false;
        }
        clearMask();
        return;
    }
    // Any other size is refused while the button takes the shape of its face.
    setFixedSize(FaceSize());
    sizeFixed_ = true;
    const QImage face = DoCreateDIBSection();
    if (face.isNull() || face.format() != QImage::Format_RGB888) {
        fail(QStringLiteral("Failed to create DIB section."));
        return;
    }
    const QRegion region = OpaqueRegion(face, transColor_, transTolerance_);
    if (region.isEmpty()) {
        // Nothing opaque: a window cut to nothing could never be pressed again.
        fail(QStringLiteral("Failed to create region."));
        return;
    }
    setMask(region);
    if (mask() != region) fail(QStringLiteral("Failed to set window region."));
}

QImage TBitmapButton::DoCreateDIBSection() {
    return faces_.copy(QRect(QPoint(0, 0), FaceSize())).convertToFormat(QImage::Format_RGB888);
}

void TBitmapButton::DoRedrawButton() {
    if (QWidget* parent = parentWidget()) parent->update(geometry());
    update();
}

void TBitmapButton::DoDrawButtonFace(QPainter& painter, const ButtonDrawState& state) {
    if (faces_.isNull()) {
        TColorButton::DoDrawButtonFace(painter, state);
        return;
    }
    painter.drawImage(rect(), faces_, FaceSourceRect(faces_.size(), numFaces_, state));
}

void TBitmapButton::DoDrawButtonText(QPainter& painter, const ButtonDrawState& state) {
    ButtonDrawState drawn = state;
    if (noFocusRect_) drawn.focused = false;
    TColorButton::DoDrawButtonText(painter, drawn);
}

}  // namespace corvanta
