#include "intersection_diagram.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace corvanta {

namespace {

constexpr double kLane = 38;             // one movement's lane: its arrow and its number
constexpr double kRoadHalf = 3 * kLane;  // half a road: the three lanes of one approach
constexpr double kCrosswalkNear = kRoadHalf + 4;
constexpr double kCrosswalkFar = kRoadHalf + 20;
constexpr double kArrowHead = kRoadHalf + 27;
constexpr double kArrowTail = kRoadHalf + 66;
constexpr double kGap = 6;
constexpr double kNumberPixels = 13;
constexpr double kLabelPixels = 11;
constexpr double kNamePixels = 12;
constexpr double kMaxNameWidth = 150;
constexpr double kMeasurePixels = 11;  // texts are measured at 11 pixels and scaled, as printed

const QColor kRoad(232, 232, 232);
const QColor kCurb(110, 110, 110);
const QColor kCentreLine(150, 150, 150);
const QColor kZebra(165, 165, 165);
const QColor kArrow(25, 55, 110);

// The approach that enters by each leg (indexed by ApproachDirection): the north leg's traffic is
// southbound.
constexpr std::array<int, kDirections> kEnteringBy = {1, 0, 3, 2};
// Leg names for a leg with no approach of its own.
const std::array<const char*, kDirections> kLegNames = {"North leg", "South leg", "East leg", "West leg"};

// A leg's frame: `along` points from the centre out along the leg, `cross` to the half its
// entering traffic drives on.
struct LegFrame {
    QPointF along;
    QPointF cross;
    bool vertical;
};
const std::array<LegFrame, kDirections> kFrames = {{
    {{0, -1}, {-1, 0}, true},  // north leg: southbound drives on the west half
    {{0, 1}, {1, 0}, true},    // south leg: northbound on the east half
    {{1, 0}, {0, -1}, false},  // east leg: westbound on the north half
    {{-1, 0}, {0, 1}, false},  // west leg: eastbound on the south half
}};

class TextMeasure {
public:
    explicit TextMeasure(const QString& family) : regular_(Font(family, false)), bold_(Font(family, true)) {}

    QSizeF Size(const QString& text, double pixels, bool bold) const {
        const QFontMetricsF& m = bold ? bold_ : regular_;
        const double scale = pixels / kMeasurePixels;
        return {std::ceil(m.horizontalAdvance(text) * scale) + 2, std::ceil(m.height() * scale) + 1};
    }
    QString Elided(const QString& text, double pixels, bool bold, double width) const {
        const QFontMetricsF& m = bold ? bold_ : regular_;
        const double scale = pixels / kMeasurePixels;
        return m.elidedText(text, Qt::ElideRight, (width - 2) / scale);
    }
    double WrappedHeight(const QString& text, double pixels, double width) const {
        const double scale = pixels / kMeasurePixels;
        return std::ceil(regular_.boundingRect(QRectF(0, 0, width / scale, 1e6), Qt::TextWordWrap, text).height() *
                         scale) +
               2;
    }

private:
    static QFont Font(const QString& family, bool bold) {
        QFont font(family);
        font.setPixelSize(static_cast<int>(kMeasurePixels));
        font.setBold(bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setKerning(false);
        return font;
    }
    QFontMetricsF regular_;
    QFontMetricsF bold_;
};

QString Volume(int32_t v) { return QString::number(v); }

class DiagramComposer {
public:
    DiagramComposer(const PeakPeriodSummary& summary, std::size_t period, const QRectF& area, const QString& family,
                    const QString& separator, ReportSheet& sheet)
        : summary_(summary),
          result_(summary.periods[period]),
          period_(period),
          area_(area),
          separator_(separator),
          measure_(family),
          sheet_(sheet),
          legs_(DiagramLegs(result_)) {}

    void Compose() {
        // The drawing sits in the middle of the area; the box of periods top right, the north
        // arrow top left, the notes bottom left.
        centre_ = QPointF(area_.center().x(), area_.top() + area_.height() / 2);
        numberPixels_ = NumberPixels();
        DrawRoads();
        for (int leg = 0; leg < kDirections; ++leg)
            if (legs_[static_cast<std::size_t>(leg)]) DrawLeg(leg);
        DrawNorthArrow();
        DrawPeriodBox();
        DrawNotes();
    }

private:
    QPointF At(int leg, double along, double cross) const {
        const LegFrame& f = kFrames[static_cast<std::size_t>(leg)];
        return centre_ + f.along * along + f.cross * cross;
    }

    // An upright text whose near edge (seen from the centre) lies `along` out on the leg, centred
    // on `cross`; returns how far out along the leg it reaches.
    double PlaceText(int leg, double along, double cross, const QString& text, double pixels, bool bold) {
        const QSizeF size = measure_.Size(text, pixels, bold);
        const bool vertical = kFrames[static_cast<std::size_t>(leg)].vertical;
        const double extent = vertical ? size.height() : size.width();
        const QPointF middle = At(leg, along + extent / 2, cross);
        AddText(QRectF(middle.x() - size.width() / 2, middle.y() - size.height() / 2, size.width(), size.height()),
                text, pixels, bold, Qt::AlignCenter);
        return along + extent;
    }
    void AddText(const QRectF& rect, const QString& text, double pixels, bool bold, int flags) {
        sheet_.texts.push_back({rect, text, pixels, bold, flags | Qt::TextSingleLine});
    }
    void AddShape(const QPainterPath& path, const QColor& fill, const QColor& pen, double width,
                  Qt::PenStyle style = Qt::SolidLine) {
        sheet_.shapes.push_back({path, fill, pen, width, style});
    }

    // The movement numbers' size: 13 pixels, smaller when the longest would not fit its lane.
    double NumberPixels() const {
        double widest = 0;
        for (const ApproachResult& a : result_.approaches)
            for (const MovementResult& m : a.movements)
                if (m.button != 0)
                    widest = std::max(widest, measure_.Size(Volume(m.volume), kNumberPixels, true).width());
        if (widest <= kLane - 2) return kNumberPixels;
        return std::max(8.0, std::floor(kNumberPixels * (kLane - 2) / widest * 4) / 4);
    }

    // How far the roads run before their names, and where their totals start: the north and south
    // legs measure their texts by height, the east and west legs by width.
    void MeasureLegs() {
        for (const bool vertical : {false, true}) {
            double numbers = 0;
            double totals = 0;
            for (int leg = 0; leg < kDirections; ++leg) {
                if (kFrames[static_cast<std::size_t>(leg)].vertical != vertical) continue;
                const ApproachResult& a =
                    result_.approaches[static_cast<std::size_t>(kEnteringBy[static_cast<std::size_t>(leg)])];
                for (const MovementResult& m : a.movements) {
                    const QSizeF s = measure_.Size(Volume(m.volume), numberPixels_, true);
                    numbers = std::max(numbers, vertical ? s.height() : s.width());
                }
                for (const QString& t : TotalTexts(leg)) {
                    const QSizeF s = measure_.Size(t, kLabelPixels, true);
                    totals = std::max(totals, vertical ? s.height() : s.width());
                }
            }
            const std::size_t o = vertical ? 1 : 0;
            totalsFrom_[o] = kArrowTail + 4 + numbers + (vertical ? kGap : 2 * kGap);
            roadEnd_[o] = totalsFrom_[o] + totals + kGap;
        }
    }
    double RoadEnd(int leg) const { return roadEnd_[kFrames[static_cast<std::size_t>(leg)].vertical ? 1 : 0]; }
    double TotalsFrom(int leg) const { return totalsFrom_[kFrames[static_cast<std::size_t>(leg)].vertical ? 1 : 0]; }

    std::array<QString, 2> TotalTexts(int leg) const {
        const ApproachResult& a =
            result_.approaches[static_cast<std::size_t>(kEnteringBy[static_cast<std::size_t>(leg)])];
        const LegResult& l = result_.legs[static_cast<std::size_t>(leg)];
        return {Entering(a) ? QStringLiteral("In %1").arg(l.entering) : QString(),
                QStringLiteral("Out %1").arg(l.exiting)};
    }
    static bool Entering(const ApproachResult& a) {
        return std::any_of(a.movements.begin(), a.movements.end(),
                           [](const MovementResult& m) { return m.button != 0; });
    }

    void DrawRoads() {
        MeasureLegs();
        const double r = kRoadHalf;
        QPainterPath road;
        road.addRect(QRectF(centre_.x() - r, centre_.y() - r, 2 * r, 2 * r));
        for (int leg = 0; leg < kDirections; ++leg) {
            if (!legs_[static_cast<std::size_t>(leg)]) continue;
            QPolygonF band;
            band << At(leg, r - 1, -r) << At(leg, RoadEnd(leg), -r) << At(leg, RoadEnd(leg), r) << At(leg, r - 1, r);
            road.addPolygon(band);
            road.closeSubpath();
        }
        AddShape(road.simplified(), kRoad, QColor(), 0);

        QPainterPath curbs;
        QPainterPath centreLines;
        QPainterPath zebra;
        for (int leg = 0; leg < kDirections; ++leg) {
            if (!legs_[static_cast<std::size_t>(leg)]) {
                // No leg: the intersection's edge is a curb.
                curbs.moveTo(At(leg, r, -r));
                curbs.lineTo(At(leg, r, r));
                continue;
            }
            for (const double side : {-r, r}) {
                curbs.moveTo(At(leg, r, side));
                curbs.lineTo(At(leg, RoadEnd(leg), side));
            }
            centreLines.moveTo(At(leg, kCrosswalkFar + 4, 0));
            centreLines.lineTo(At(leg, RoadEnd(leg), 0));
            for (double c = -r + 5; c + 6 <= r - 3; c += 12) {
                QPolygonF bar;
                bar << At(leg, kCrosswalkNear, c) << At(leg, kCrosswalkFar, c) << At(leg, kCrosswalkFar, c + 6)
                    << At(leg, kCrosswalkNear, c + 6);
                zebra.addPolygon(bar);
                zebra.closeSubpath();
            }
        }
        AddShape(zebra, kZebra, QColor(), 0);
        AddShape(curbs, QColor(), kCurb, 1.4);
        AddShape(centreLines, QColor(), kCentreLine, 1.0, Qt::DashLine);
    }

    void DrawLeg(int leg) {
        const std::size_t d = static_cast<std::size_t>(kEnteringBy[static_cast<std::size_t>(leg)]);
        const ApproachResult& approach = result_.approaches[d];
        const LegResult& l = result_.legs[static_cast<std::size_t>(leg)];

        // Turn arrows and their volumes: left in the inner lane, right in the outer.
        for (int turn = 0; turn < kTurns; ++turn) {
            const MovementResult& m = approach.movements[static_cast<std::size_t>(turn)];
            if (m.button == 0) continue;
            const double lane = kLane * (turn + 0.5);
            DrawArrow(leg, lane, turn);
            PlaceText(leg, kArrowTail + 4, lane, Volume(m.volume), numberPixels_, true);
        }
        // Totals entering (on the entering half) and leaving (on the other).
        const std::array<QString, 2> totals = TotalTexts(leg);
        if (!totals[0].isEmpty()) PlaceText(leg, TotalsFrom(leg), kRoadHalf / 2, totals[0], kLabelPixels, true);
        PlaceText(leg, TotalsFrom(leg), -kRoadHalf / 2, totals[1], kLabelPixels, true);

        // The leg's name beyond the road's end, then its bicycles.
        QString name =
            Entering(approach) ? approach.name : QString::fromLatin1(kLegNames[static_cast<std::size_t>(leg)]);
        name = measure_.Elided(name, kNamePixels, true, kMaxNameWidth);
        const double out = PlaceText(leg, RoadEnd(leg) + 4, 0, name, kNamePixels, true);
        if (approach.bicyclesCounted) {
            const QString bikes = QStringLiteral("Bikes %1").arg(approach.bicycles);
            if (kFrames[static_cast<std::size_t>(leg)].vertical) {
                PlaceText(leg, out + 2, 0, bikes, kLabelPixels, false);
            } else {
                // Under the name, which ends the east and west roads.
                const QRectF& nameRect = sheet_.texts.back().rect;
                const QSizeF size = measure_.Size(bikes, kLabelPixels, false);
                AddText(QRectF(nameRect.center().x() - size.width() / 2, nameRect.bottom() + 1, size.width(),
                               size.height()),
                        bikes, kLabelPixels, false, Qt::AlignCenter);
            }
        }

        // Pedestrians just inside the intersection, in the middle of their crosswalk: beside the
        // curb, the label would stand at a corner between two crosswalks and could be read as either.
        if (l.pedestriansCounted) {
            const QString peds = QStringLiteral("Peds %1").arg(l.pedestrians);
            const QSizeF size = measure_.Size(peds, kLabelPixels, false);
            const double extent = kFrames[static_cast<std::size_t>(leg)].vertical ? size.height() : size.width();
            PlaceText(leg, kRoadHalf - 3 - extent, 0, peds, kLabelPixels, false);
        }
    }

    void DrawArrow(int leg, double lane, int turn) {
        const LegFrame& f = kFrames[static_cast<std::size_t>(leg)];
        QPainterPath shaft;
        QPointF tip;
        QPointF direction;  // the way the head points
        if (turn == 1) {
            shaft.moveTo(At(leg, kArrowTail, lane));
            shaft.lineTo(At(leg, kArrowHead + 8, lane));
            tip = At(leg, kArrowHead, lane);
            direction = -f.along;
        } else {
            // Up the lane, then a quarter turn to the left (towards the centre line) or right.
            const double side = turn == 0 ? -1 : 1;
            const double bend = kArrowHead + 16;
            const double radius = 10;
            shaft.moveTo(At(leg, kArrowTail, lane));
            shaft.lineTo(At(leg, bend, lane));
            shaft.quadTo(At(leg, bend - radius, lane), At(leg, bend - radius, lane + side * radius));
            tip = At(leg, bend - radius, lane + side * 17);
            direction = f.cross * side;
        }
        AddShape(shaft, QColor(), kArrow, 2.2);
        const QPointF normal(-direction.y(), direction.x());
        QPolygonF head;
        head << tip << tip - direction * 9 + normal * 4.5 << tip - direction * 9 - normal * 4.5;
        QPainterPath headPath;
        headPath.addPolygon(head);
        headPath.closeSubpath();
        AddShape(headPath, kArrow, kArrow, 0.5);
    }

    void DrawNorthArrow() {
        const QPointF base(area_.left() + 24, area_.top() + 58);
        const QPointF tip(base.x(), area_.top() + 14);
        QPainterPath needle;
        needle.moveTo(tip);
        needle.lineTo(base.x() + 9, base.y());
        needle.lineTo(base.x(), base.y() - 10);
        needle.closeSubpath();
        AddShape(needle, Qt::black, Qt::black, 0.8);
        QPainterPath other;
        other.moveTo(tip);
        other.lineTo(base.x() - 9, base.y());
        other.lineTo(base.x(), base.y() - 10);
        other.closeSubpath();
        AddShape(other, Qt::white, Qt::black, 0.8);
        const QSizeF n = measure_.Size(QStringLiteral("N"), 14, true);
        AddText(QRectF(base.x() - n.width() / 2, base.y() + 2, n.width(), n.height()), QStringLiteral("N"), 14, true,
                Qt::AlignCenter);
    }

    // Every period's peak hour, vehicles, PHF and HV%, this diagram's period shaded.
    void DrawPeriodBox() {
        const QStringList heads = {QStringLiteral("Period"), QStringLiteral("Peak hour"), AllVehiclesText(),
                                   QStringLiteral("PHF"), QStringLiteral("HV%")};
        std::vector<QStringList> rows;
        for (const PeriodResult& p : summary_.periods) {
            if (p.covered)
                rows.push_back({p.period.name, PeakHourText(p, QChar(0x2013)), QString::number(p.volume),
                                PhfText(p.phf, p.volume, separator_),
                                HvText(p.hvPercent, p.volume, separator_, summary_.heavyCounted)});
            else
                rows.push_back({p.period.name, NotCountedText(), QString(), QString(), QString()});
        }
        std::vector<double> widths(static_cast<std::size_t>(heads.size()));
        for (qsizetype c = 0; c < heads.size(); ++c) {
            double w = measure_.Size(heads[c], kLabelPixels, true).width();
            for (const QStringList& row : rows)
                if (!(c == 1 && row[2].isEmpty())) w = std::max(w, measure_.Size(row[c], kLabelPixels, true).width());
            widths[static_cast<std::size_t>(c)] = std::min(w, 120.0) + 8;
        }
        // "not counted" may spread over the columns after the period's name.
        double total = 0;
        for (const double w : widths) total += w;
        const double rowHeight = 16;
        const double titleHeight = 18;
        const double left = area_.right() - total;
        double y = area_.top();
        AddText(QRectF(left, y, total, titleHeight), QStringLiteral("Peak hours"), 12, true,
                Qt::AlignLeft | Qt::AlignVCenter);
        y += titleHeight;
        auto cellRow = [&](const QStringList& cells, bool bold, bool shaded, bool spread) {
            double x = left;
            for (qsizetype c = 0; c < cells.size(); ++c) {
                double w = widths[static_cast<std::size_t>(c)];
                if (spread && c == 1)
                    for (qsizetype rest = 2; rest < cells.size(); ++rest) w += widths[static_cast<std::size_t>(rest)];
                const QRectF box(x, y, w, rowHeight);
                sheet_.boxes.push_back({box, shaded, true, true, true, true});
                const int align = c == 0 || (spread && c == 1) ? Qt::AlignLeft : Qt::AlignRight;
                const QString text = measure_.Elided(cells[c], kLabelPixels, bold, w - 4);
                AddText(box.adjusted(3, 0, -3, 0), text, kLabelPixels, bold, align | Qt::AlignVCenter);
                x += w;
                if (spread && c == 1) break;
            }
            y += rowHeight;
        };
        cellRow(heads, true, false, false);
        for (std::size_t r = 0; r < rows.size(); ++r)
            cellRow(rows[r], r == period_, r == period_, !summary_.periods[r].covered);
    }

    void DrawNotes() {
        QString note = QStringLiteral(
                           "Peak-hour vehicles of every class on each movement. In and Out: vehicles "
                           "entering and leaving by the leg. ") +
                       PhfBasisText();
        if (std::any_of(result_.legs.begin(), result_.legs.end(),
                        [](const LegResult& l) { return l.pedestriansCounted; }))
            note += QStringLiteral(" Peds: pedestrians on the crosswalk.");
        if (!summary_.unplaced.isEmpty())
            note += QStringLiteral("\nNot on the diagram (no approach or movement): ") +
                    summary_.unplaced.join(QStringLiteral(", ")) + u'.';
        const double width = 300;
        const double height = measure_.WrappedHeight(note, 10, width);
        sheet_.texts.push_back({QRectF(area_.left(), area_.bottom() - height, width, height), note, 10, false,
                                Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap});
    }

    const PeakPeriodSummary& summary_;
    const PeriodResult& result_;
    std::size_t period_;
    QRectF area_;
    QString separator_;
    TextMeasure measure_;
    ReportSheet& sheet_;
    std::array<bool, kDirections> legs_;
    QPointF centre_;
    double numberPixels_ = kNumberPixels;
    std::array<double, 2> roadEnd_ = {};  // east-west legs, north-south legs
    std::array<double, 2> totalsFrom_ = {};
};

}  // namespace

std::array<bool, kDirections> DiagramLegs(const PeriodResult& result) {
    std::array<bool, kDirections> legs = {};
    // Exits of each approach's left, through and right, by leg (indexed as ApproachDirection).
    static constexpr std::array<std::array<int, kTurns>, kDirections> kExitLeg = {{
        {3, 0, 2},  // northbound: left to the west leg, through to the north, right to the east
        {2, 1, 3},  // southbound
        {0, 2, 1},  // eastbound
        {1, 3, 0},  // westbound
    }};
    for (int d = 0; d < kDirections; ++d) {
        const ApproachResult& a = result.approaches[static_cast<std::size_t>(d)];
        for (int t = 0; t < kTurns; ++t) {
            if (a.movements[static_cast<std::size_t>(t)].button == 0) continue;
            for (int leg = 0; leg < kDirections; ++leg)
                if (kEnteringBy[static_cast<std::size_t>(leg)] == d) legs[static_cast<std::size_t>(leg)] = true;
            legs[static_cast<std::size_t>(kExitLeg[static_cast<std::size_t>(d)][static_cast<std::size_t>(t)])] = true;
        }
    }
    for (int leg = 0; leg < kDirections; ++leg)
        legs[static_cast<std::size_t>(leg)] =
            legs[static_cast<std::size_t>(leg)] || result.legs[static_cast<std::size_t>(leg)].pedestriansCounted;
    return legs;
}

void ComposeIntersectionDiagram(const PeakPeriodSummary& summary, std::size_t period, const QRectF& area,
                                const QString& fontFamily, const QString& decimalSeparator, ReportSheet& sheet) {
    if (period >= summary.periods.size()) return;
    DiagramComposer(summary, period, area, fontFamily, decimalSeparator, sheet).Compose();
}

}  // namespace corvanta
