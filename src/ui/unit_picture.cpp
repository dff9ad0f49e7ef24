#include "unit_picture.h"

#include "layout_editing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corvanta {

namespace {

// Left out when the picture is drawn.
const QColor kTransparentKey(255, 0, 255);

}  // namespace

QImage DrawUnitPicture(QSize size) {
    // Drawn smooth on a clear image, then turned into the bitmap: what is mostly clear becomes the
    // transparent colour, everything else opaque (so no pink fringe shows once it is left out).
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int w = size.width();
    const int h = size.height();
    const HotSpots spots = ComputeHotSpots(w, h);
    const double unit = w / 183.0;  // drawing unit: one pixel of the 183-pixel picture

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Body: a rounded case, slightly narrower at the top where the strap slot is.
    const QRectF body(2 * unit, 8 * unit, w - 4 * unit, h - 12 * unit);
    QLinearGradient shade(body.topLeft(), body.topRight());
    shade.setColorAt(0, QColor(70, 74, 82));
    shade.setColorAt(0.5, QColor(98, 103, 112));
    shade.setColorAt(1, QColor(62, 66, 73));
    p.setPen(QPen(QColor(30, 32, 36), 1.5 * unit));
    p.setBrush(shade);
    p.drawRoundedRect(body, 18 * unit, 18 * unit);

    // Strap slot at the top.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 42, 47));
    p.drawRoundedRect(QRectF(w / 2.0 - 28 * unit, 14 * unit, 56 * unit, 7 * unit), 3 * unit, 3 * unit);

    // Display to the left of buttons A and B.
    const HotSpot& a = spots[12];
    const QRectF display(14 * unit, a.top - 12 * unit, a.left - 24 * unit, (a.bottom - a.top) + 24 * unit);
    p.setBrush(QColor(28, 30, 34));
    p.drawRoundedRect(display, 4 * unit, 4 * unit);
    p.setBrush(QColor(150, 176, 140));
    p.drawRect(display.adjusted(5 * unit, 5 * unit, -5 * unit, -5 * unit));
    p.setPen(QColor(60, 80, 58));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(qMax(6, static_cast<int>(7 * unit)));
    p.setFont(font);
    p.drawText(display.adjusted(8 * unit, 6 * unit, -6 * unit, -6 * unit), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("RUN  00:00\nCNT     0"));

    // Keypad plate under the 5 x 5 grid, and a well around every button place.
    const HotSpot& topLeft = spots[14];
    const HotSpot& bottomRight = spots[16];
    p.setPen(QPen(QColor(38, 40, 45), unit));
    p.setBrush(QColor(52, 55, 61));
    p.drawRoundedRect(
        QRectF(topLeft.left - 7 * unit, topLeft.top - 7 * unit, bottomRight.right - topLeft.left + 14 * unit,
               bottomRight.bottom - topLeft.top + 14 * unit),
        9 * unit, 9 * unit);
    p.setPen(QPen(QColor(25, 26, 29), unit));
    p.setBrush(QColor(36, 38, 42));
    for (const HotSpot& s : spots)
        p.drawRoundedRect(
            QRectF(s.left - 2 * unit, s.top - 2 * unit, s.right - s.left + 4 * unit, s.bottom - s.top + 4 * unit),
            4 * unit, 4 * unit);

    // Maker's name under the keypad.
    p.setPen(QColor(190, 194, 200));
    QFont brand(QStringLiteral("DejaVu Sans"));
    brand.setBold(true);
    brand.setPixelSize(qMax(7, static_cast<int>(10 * unit)));
    p.setFont(brand);
    p.drawText(QRectF(0, bottomRight.bottom + 12 * unit, w, 16 * unit), Qt::AlignCenter, QStringLiteral("QUADRELITE"));
    p.end();

    QImage bitmap(size, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < w; ++x) to[x] = qAlpha(from[x]) < 128 ? kTransparentKey.rgb() : (from[x] | 0xFF000000u);
    }
    // The bottom-left pixel names the transparent colour.
    bitmap.setPixelColor(0, h - 1, kTransparentKey);
    return bitmap;
}

QImage WithoutTransparentColour(const QImage& picture) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull()) return out;
    const QRgb key = picture.pixel(0, picture.height() - 1) | 0xFF000000u;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((row[x] | 0xFF000000u) == key) row[x] = qRgba(0, 0, 0, 0);
    }
    return out;
}

}  // namespace corvanta
