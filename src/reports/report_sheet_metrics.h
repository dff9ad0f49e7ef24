#pragma once
// What laying out and painting the report's sheets share: the sheet's dimensions in report
// pixels, the fonts and the text measures, and one table's measured geometry.

#include "report_render.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace corvanta::report_internal {

// Dimensions of the sheet, in report pixels.
constexpr double kPageHeaderHeight = 170;
constexpr double kTitleHeight = 26;
constexpr double kFooterHeight = 16;
constexpr double kFooterGap = 6;
constexpr double kTableGap = 14;  // between two tables on one sheet
constexpr double kCellHeight = 15;
constexpr double kTallCellHeight = 24;
constexpr double kMinRowHeaderWidth = 35;
constexpr double kPadding = 2;  // between a text and its frame
constexpr double kCellPixels = 11;
constexpr double kMinCellPixels = 5;
constexpr double kMinHeaderPixels = 8;  // headers never print smaller
constexpr double kTableBottom = kPrintableHeight - kFooterHeight - kFooterGap;
inline const QColor kSilver(192, 192, 192);

QFont FontOf(const QString& family, double pixelSize, bool bold);

// A font's size is whole pixels; sizes below 11 are set through a scale instead (see PaintSheet),
// so text measures are taken at 11 pixels and scaled.
class Measure {
public:
    explicit Measure(const QString& family)
        : regular_(FontOf(family, kCellPixels, false)), bold_(FontOf(family, kCellPixels, true)) {}

    double Width(const QString& text, double pixelSize, bool bold) const {
        const QFontMetricsF& m = bold ? bold_ : regular_;
        double widest = 0;
        for (const QString& line : text.split(u'\n')) widest = std::max(widest, m.horizontalAdvance(line));
        return widest * pixelSize / kCellPixels;
    }
    double LineHeight(double pixelSize) const { return regular_.height() * pixelSize / kCellPixels; }

    // Height of `text` wrapped into `width` (words first, anywhere when a word is too long).
    // A header as printed in `width`: abbreviated by rule (Southbound -> SB) when it would have to
    // shrink at full size and the abbreviation needs less.
    QString Legible(const QString& text, double width, bool bold) const {
        if (HeaderPixels(text, width, bold) >= kCellPixels) return text;
        const QString shorter = AbbreviatedHeader(text);
        return HeaderPixels(shorter, width, bold) > HeaderPixels(text, width, bold) ? shorter : text;
    }

    double WrappedHeight(const QString& text, double width, double pixelSize, bool bold, int& flags) const {
        flags = WrapFlags(text, width, pixelSize, bold);
        const QFontMetricsF& m = bold ? bold_ : regular_;
        const double scale = pixelSize / kCellPixels;
        const QRectF r = m.boundingRect(QRectF(0, 0, width / scale, 1e6), flags, text);
        return r.height() * scale;
    }
    // The size (11 pixels down to 8) at which the longest word of `text` fits `width`; a word
    // that does not fit even at 8 pixels is wrapped (see WrapFlags), never printed smaller.
    double HeaderPixels(const QString& text, double width, bool bold) const {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        double widest = 0;
        for (const QString& word : text.split(blanks, Qt::SkipEmptyParts))
            widest = std::max(widest, Width(word, kCellPixels, bold));
        if (widest <= width || widest <= 0) return kCellPixels;
        return std::max(kMinHeaderPixels, std::floor(kCellPixels * width / widest * 4) / 4);
    }
    int WrapFlags(const QString& text, double width, double pixelSize, bool bold) const {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        for (const QString& word : text.split(blanks, Qt::SkipEmptyParts))
            if (Width(word, pixelSize, bold) > width) return Qt::TextWrapAnywhere;
        return Qt::TextWordWrap;
    }

private:
    QFontMetricsF regular_;
    QFontMetricsF bold_;
};

// One table laid out: its printed columns (in key order), split into parts that fit the sheet's
// width, its row header width and its cell font.
struct TableGeometry {
    std::vector<std::size_t> order;
    std::vector<std::vector<std::size_t>> parts;  // positions into `order`
    double rowHeaderWidth = kMinRowHeaderWidth;
    double columnWidth = 40;
    double cellPixels = kCellPixels;
};

inline bool IsTotalColumn(const ReportColumnKey& key) { return key.total; }

// The printed column order of `page`, its parts, row header width and cell font.
TableGeometry MeasureTable(const PAGE_LLIST& page, const ReportData& report, const Measure& measure);

}  // namespace corvanta::report_internal
