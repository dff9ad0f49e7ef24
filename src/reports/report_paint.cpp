// Painting a laid-out sheet, on any device or into an image.

#include "report_sheet_metrics.h"

#include <QPainter>

namespace corvanta {

using namespace report_internal;

namespace {

// Texts of single-line boxes that would not fit are elided rather than spilling out of their box.
QString FittedText(const SheetText& t, const QFontMetricsF& metrics, double scale) {
    if (!(t.flags & Qt::TextSingleLine)) return t.text;
    return metrics.elidedText(t.text, Qt::ElideMiddle, t.rect.width() / scale + 0.01);
}

}  // namespace

void PaintSheet(QPainter& painter, const ReportLayout& layout, std::size_t index, const QRectF& target) {
    if (index >= layout.sheets.size()) return;
    const ReportSheet& sheet = layout.sheets[index];
    painter.save();
    const double scale = std::min(target.width() / kPrintableWidth, target.height() / kPrintableHeight);
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Figures first, smooth, under the frames and texts.
    if (!sheet.shapes.empty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const SheetShape& shape : sheet.shapes) {
            if (shape.pen.isValid()) {
                QPen pen(shape.pen);
                pen.setWidthF(shape.penWidth);
                pen.setStyle(shape.penStyle);
                pen.setCapStyle(Qt::FlatCap);
                pen.setJoinStyle(Qt::MiterJoin);
                painter.setPen(pen);
            } else {
                painter.setPen(Qt::NoPen);
            }
            painter.setBrush(shape.fill.isValid() ? QBrush(shape.fill) : QBrush(Qt::NoBrush));
            painter.drawPath(shape.path);
        }
        painter.restore();
    }
    for (const SheetChart& chart : sheet.charts) {
        if (chart.chart >= layout.charts.size()) continue;
        painter.save();
        if (layout.chartPainter) {
            layout.chartPainter(painter, chart.rect, layout.charts[chart.chart], layout.fontFamily);
        } else {
            painter.setPen(QPen(Qt::black, 0.6));
            painter.drawRect(chart.rect);
            painter.setFont(FontOf(layout.fontFamily, kCellPixels, false));
            painter.drawText(chart.rect, Qt::AlignCenter, QStringLiteral("The volume chart could not be drawn here."));
        }
        painter.restore();
    }

    QPen pen(Qt::black);
    pen.setWidthF(0.6);
    painter.setPen(pen);
    for (const SheetBox& box : sheet.boxes) {
        if (box.shaded) painter.fillRect(box.rect, kSilver);
        if (box.left) painter.drawLine(box.rect.topLeft(), box.rect.bottomLeft());
        if (box.top) painter.drawLine(box.rect.topLeft(), box.rect.topRight());
        if (box.right) painter.drawLine(box.rect.topRight(), box.rect.bottomRight());
        if (box.bottom) painter.drawLine(box.rect.bottomLeft(), box.rect.bottomRight());
    }
    // Text is drawn with 11-pixel fonts scaled to its size, the size at which it was measured.
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const SheetText& t : sheet.texts) {
        if (t.text.isEmpty()) continue;
        const QFont font = FontOf(layout.fontFamily, kCellPixels, t.bold);
        const double textScale = t.pixelSize / kCellPixels;
        painter.save();
        painter.setFont(font);
        painter.translate(t.rect.topLeft());
        painter.scale(textScale, textScale);
        const QRectF local(0, 0, t.rect.width() / textScale, t.rect.height() / textScale);
        painter.drawText(local, t.flags, FittedText(t, QFontMetricsF(font), 1.0));
        painter.restore();
    }
    painter.restore();
}

QImage RenderSheet(const ReportLayout& layout, std::size_t index, int dotsPerInch) {
    const double dotsPerMm = dotsPerInch / 25.4;
    QImage image(static_cast<int>(std::lround(kSheetWidthMm * dotsPerMm)),
                 static_cast<int>(std::lround(kSheetHeightMm * dotsPerMm)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const double margin = kSheetMarginMm * dotsPerMm;
    PaintSheet(painter, layout, index, QRectF(margin, margin, image.width() - 2 * margin, image.height() - 2 * margin));
    return image;
}

}  // namespace corvanta
