// The intersection diagram on its sheet: every movement's number on its own approach's half of
// its own leg in left-through-right order, no text over another, over an arrow or a curb, or off
// the sheet, for full, three-leg, large-number and small-number intersections; one diagram per
// counted period; and one diagram compared with its reference image.

#include "intersection_diagram.h"
#include "design_count_fixture.h"
#include "diagram_fixtures.h"
#include "golden_image.h"
#include "report_render.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetricsF>

#include <cmath>

namespace corvanta {
namespace {

using testing::ApproachVolumes;
using testing::DiagramPeriod;
using testing::DiagramSummary;

ReportData DiagramReport(PeakPeriodSummary summary) {
    ReportData report;
    report.options.diagram = true;
    report.companyName = QStringLiteral("Harbour Traffic Engineering");
    report.reportTitle = QStringLiteral("Turning Movement Count");
    report.location = QStringLiteral("Main St & 1st Ave");
    report.studyDate = QStringLiteral("Thursday 03/05/2015");
    report.intervalText = QStringLiteral("15 minutes");
    report.programName = QStringLiteral("Corvanta vX");
    report.printedDateTime = QStringLiteral("03/06/2015 09:00");
    report.peakPeriods = std::move(summary);
    return report;
}

// Where the diagram's texts may go: below the page header and title, above the footer.
const QRectF kFigureArea(0, 170, kPrintableWidth, kPrintableHeight - 170 - 22);

const SheetText* Find(const ReportSheet& sheet, const QString& text) {
    const SheetText* found = nullptr;
    for (const SheetText& t : sheet.texts)
        if (t.text == text) {
            EXPECT_EQ(found, nullptr) << "\"" << text.toStdString() << "\" twice";
            found = &t;
        }
    return found;
}

double TextWidth(const ReportLayout& layout, const SheetText& t) {
    QFont font(layout.fontFamily);
    font.setPixelSize(11);
    font.setBold(t.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return QFontMetricsF(font).horizontalAdvance(t.text) * t.pixelSize / 11.0;
}

// The centre of the drawing: the middle of the room below the sheet's title.
QPointF DrawingCentre(const ReportSheet& sheet) {
    double top = kFigureArea.top();
    for (const SheetText& t : sheet.texts)
        if (t.text.startsWith(QStringLiteral("Intersection Diagram"))) top = t.rect.bottom() + 4;
    return {kFigureArea.center().x(), top + (kFigureArea.bottom() - top) / 2};
}

// No text leaves the sheet or its figure area, is cut, or lies over another text or any drawn
// line other than the road surface under it.
void ExpectLegible(const ReportLayout& layout, std::size_t s, const std::string& what) {
    const ReportSheet& sheet = layout.sheets[s];
    const QPointF centre = DrawingCentre(sheet);
    const QRectF page(0, 0, kPrintableWidth, kPrintableHeight);
    for (std::size_t i = 0; i < sheet.texts.size(); ++i) {
        const SheetText& t = sheet.texts[i];
        const std::string name = what + ": \"" + t.text.toStdString() + "\"";
        EXPECT_TRUE(page.contains(t.rect)) << name << " leaves the sheet";
        if (t.rect.top() >= kFigureArea.top() && t.rect.top() < kFigureArea.bottom()) {
            EXPECT_TRUE(kFigureArea.adjusted(-0.01, -0.01, 0.01, 0.01).contains(t.rect))
                << name << " leaves the figure area";
            if (t.flags & Qt::TextSingleLine) {
                EXPECT_LE(TextWidth(layout, t), t.rect.width() + 0.01) << name << " is cut";
            }
        }
        EXPECT_GE(t.pixelSize, 8.0) << name << " is too small to read";
        for (std::size_t j = i + 1; j < sheet.texts.size(); ++j) {
            const QRectF overlap = t.rect.intersected(sheet.texts[j].rect);
            EXPECT_FALSE(overlap.width() > 0.5 && overlap.height() > 0.5)
                << name << " over \"" << sheet.texts[j].text.toStdString() << "\"";
        }
        // The road surface is the one shape that holds the intersection's centre.
        for (const SheetShape& shape : sheet.shapes) {
            if (shape.path.contains(centre)) continue;
            EXPECT_FALSE(shape.path.intersects(t.rect.adjusted(1, 1, -1, -1))) << name << " lies over a drawn line";
        }
    }
}

struct DiagramCase {
    const char* what;
    ApproachVolumes volumes;
    testing::CrosswalkVolumes pedestrians;
    std::array<bool, kDirections> legs;  // North, South, East, West
};

const DiagramCase kCases[] = {
    {"four legs",
     {{{77, 305, 91}, {120, 410, 65}, {45, 220, 38}, {60, 250, 52}}},
     {12, 8, 25, 5},
     {true, true, true, true}},
    // No north leg: nothing travels southbound, and nothing turns into the north.
    {"three legs",
     {{{55, -1, 140}, {-1, -1, -1}, {-1, 300, 80}, {90, 280, -1}}},
     {-1, 14, 3, 0},
     {false, true, true, true}},
    {"large numbers",
     {{{1234, 2045, 987}, {1999, 2468, 1357}, {1111, 2222, 1333}, {1444, 2555, 1666}}},
     {300, 275, 1250, 999},
     {true, true, true, true}},
    {"small numbers", {{{0, 1, 2}, {3, 0, 4}, {5, 6, 0}, {7, 8, 9}}}, {0, -1, -1, 10}, {true, true, true, true}},
    // Only the pedestrians cross the west leg.
    {"through road with a footpath",
     {{{-1, 410, -1}, {-1, 395, -1}, {-1, -1, -1}, {-1, -1, -1}}},
     {-1, -1, -1, 40},
     {true, true, false, true}},
};

TEST(IntersectionDiagramTest, NumbersSitOnTheirApproachInTurnOrderAndNothingOverlaps) {
    for (const DiagramCase& c : kCases) {
        const PeakPeriodSummary summary =
            DiagramSummary({DiagramPeriod("AM", "07:30", c.volumes, c.pedestrians), testing::UncountedPeriod("Midday"),
                            DiagramPeriod("PM", "16:45", c.volumes, c.pedestrians)},
                           {QStringLiteral("Button 13"), QStringLiteral("Video Mark")});
        EXPECT_EQ(DiagramLegs(summary.periods[0]), c.legs) << c.what;
        const ReportLayout layout = LayoutReport(DiagramReport(summary));
        // One sheet per counted period.
        ASSERT_EQ(layout.sheets.size(), 2u) << c.what;
        for (std::size_t s = 0; s < layout.sheets.size(); ++s) ExpectLegible(layout, s, c.what);
        const ReportSheet& sheet = layout.sheets[0];
        ASSERT_NE(Find(sheet, QStringLiteral("Intersection Diagram \u2013 AM Peak Hour 07:30\u201308:30")), nullptr);
        ASSERT_NE(Find(layout.sheets[1], QStringLiteral("Intersection Diagram \u2013 PM Peak Hour 16:45\u201317:45")),
                  nullptr);

        const PeriodResult& p = summary.periods[0];
        std::array<std::array<QPointF, kTurns>, kDirections> at{};
        for (int d = 0; d < kDirections; ++d) {
            for (int t = 0; t < kTurns; ++t) {
                const MovementResult& m =
                    p.approaches[static_cast<std::size_t>(d)].movements[static_cast<std::size_t>(t)];
                if (m.button == 0) continue;
                // Numbers repeat in the small case; look for the one on this approach's side.
                std::vector<QPointF> candidates;
                for (const SheetText& text : sheet.texts)
                    if (text.text == QString::number(m.volume) && text.rect.top() > kFigureArea.top())
                        candidates.push_back(text.rect.center());
                ASSERT_FALSE(candidates.empty()) << c.what << " " << d << "/" << t;
                at[static_cast<std::size_t>(d)][static_cast<std::size_t>(t)] = candidates.front();
                if (candidates.size() > 1)
                    at[static_cast<std::size_t>(d)][static_cast<std::size_t>(t)] = QPointF(-1, -1);
            }
        }
        const double cx = DrawingCentre(sheet).x();
        const double cy = DrawingCentre(sheet).y();
        auto check = [&](int d, auto&& side, auto&& order) {
            const auto& a = at[static_cast<std::size_t>(d)];
            std::vector<QPointF> placed;
            for (int t = 0; t < kTurns; ++t) {
                if (a[static_cast<std::size_t>(t)] == QPointF(0, 0) ||
                    a[static_cast<std::size_t>(t)] == QPointF(-1, -1))
                    continue;
                EXPECT_TRUE(side(a[static_cast<std::size_t>(t)])) << c.what << " approach " << d << " turn " << t;
                placed.push_back(a[static_cast<std::size_t>(t)]);
            }
            for (std::size_t i = 1; i < placed.size(); ++i)
                EXPECT_TRUE(order(placed[i - 1], placed[i])) << c.what << " approach " << d << ": left, through, right";
        };
        // Northbound enters from the south on the east half; its left is nearest the centre line.
        check(
            0, [&](QPointF q) { return q.y() > cy + 100 && q.x() > cx; },
            [](QPointF a, QPointF b) { return a.x() < b.x(); });
        check(
            1, [&](QPointF q) { return q.y() < cy - 100 && q.x() < cx; },
            [](QPointF a, QPointF b) { return a.x() > b.x(); });
        check(
            2, [&](QPointF q) { return q.x() < cx - 100 && q.y() > cy; },
            [](QPointF a, QPointF b) { return a.y() < b.y(); });
        check(
            3, [&](QPointF q) { return q.x() > cx + 100 && q.y() < cy; },
            [](QPointF a, QPointF b) { return a.y() > b.y(); });

        // Pedestrians on the middle line of their own crosswalk, just inside the intersection, so
        // that no label sits at a corner shared by two crosswalks.
        for (int leg = 0; leg < kDirections; ++leg) {
            const LegResult& l = p.legs[static_cast<std::size_t>(leg)];
            if (!l.pedestriansCounted) continue;
            const SheetText* peds = Find(sheet, QStringLiteral("Peds %1").arg(l.pedestrians));
            ASSERT_NE(peds, nullptr) << c.what << " leg " << leg;
            const QPointF q = peds->rect.center();
            // Out from the centre towards the leg (north up), and across it.
            const double out[] = {cy - q.y(), q.y() - cy, q.x() - cx, cx - q.x()};
            const double across[] = {q.x() - cx, q.x() - cx, q.y() - cy, q.y() - cy};
            EXPECT_GT(out[leg], 40) << c.what << " leg " << leg;
            EXPECT_LT(out[leg], 114) << c.what << " leg " << leg << ": inside the intersection";
            EXPECT_LT(std::abs(across[leg]), 3) << c.what << " leg " << leg << ": on the crosswalk's middle line";
        }
        // Each drawn leg says what enters and leaves by it.
        for (int leg = 0; leg < kDirections; ++leg) {
            if (!c.legs[static_cast<std::size_t>(leg)]) continue;
            const LegResult& l = p.legs[static_cast<std::size_t>(leg)];
            bool out = false;
            for (const SheetText& t : sheet.texts) out |= t.text == QStringLiteral("Out %1").arg(l.exiting);
            EXPECT_TRUE(out) << c.what << " leg " << leg;
        }
        if (qEnvironmentVariableIsSet("CORVANTA_DIAGRAM_DUMP"))
            RenderSheet(layout, 0, 110)
                .save(
                    QDir(qEnvironmentVariable("CORVANTA_DIAGRAM_DUMP")).filePath(QString::fromLatin1(c.what) + ".png"));
    }
}

TEST(IntersectionDiagramTest, PeriodBoxListsEveryPeriodAndUnplacedButtonsAreNamed) {
    const ApproachVolumes v = {{{77, 305, 91}, {120, 410, 65}, {45, 220, 38}, {60, 250, 52}}};
    PeriodResult am = DiagramPeriod("AM", "07:30", v);
    am.phf = 0.9375;
    am.hvPercent = 4.25;
    const ReportLayout layout = LayoutReport(
        DiagramReport(DiagramSummary({am, testing::UncountedPeriod("Midday")}, {QStringLiteral("Button 13")})));
    ASSERT_EQ(layout.sheets.size(), 1u);
    const ReportSheet& sheet = layout.sheets[0];
    // Two decimals for the PHF and one for HV%, rounded.
    EXPECT_NE(Find(sheet, QStringLiteral("0.94")), nullptr);
    EXPECT_NE(Find(sheet, QStringLiteral("4.3")), nullptr);
    EXPECT_NE(Find(sheet, QString::number(am.volume)), nullptr);
    EXPECT_NE(Find(sheet, QStringLiteral("not counted")), nullptr);
    bool named = false;
    for (const SheetText& t : sheet.texts) named |= t.text.contains(QStringLiteral("Button 13"));
    EXPECT_TRUE(named);

    // No period counted: a sheet that says so instead of an empty drawing.
    const ReportLayout none = LayoutReport(DiagramReport(DiagramSummary({testing::UncountedPeriod("AM")})));
    ASSERT_EQ(none.sheets.size(), 1u);
    bool said = false;
    for (const SheetText& t : none.sheets[0].texts) said |= t.text.contains(QStringLiteral("AM: not counted"));
    EXPECT_TRUE(said);
    EXPECT_TRUE(none.sheets[0].shapes.empty());
}

TEST(IntersectionDiagramTest, DiagramOfACountedStudyCarriesItsHandCountedPeakHour) {
    const testing::Download d = testing::DesignDownload();
    ReportRequest request = ProposeReportRequest(d.Source(), 0, {});
    request.options.diagram = true;
    request.options.periods = {{QStringLiteral("AM"), 7 * 60, 9 * 60}};
    const ReportOutcome built = BuildReport(d.Source(), request);
    ASSERT_TRUE(built.ok()) << built.message().toStdString();
    const ReportLayout layout = LayoutReport(built.value());
    // The tables first, then the diagram on a sheet of its own.
    const ReportSheet& sheet = layout.sheets.back();
    ASSERT_NE(Find(sheet, QStringLiteral("Intersection Diagram \u2013 AM Peak Hour 07:15\u201308:15")), nullptr);
    ExpectLegible(layout, layout.sheets.size() - 1, "design count");
    // Northbound in 07:15-08:15, trucks included: left 36, through 135 + 8, right 16.
    for (const char* text : {"36", "143", "16", "In 195", "Bikes 2"})
        EXPECT_NE(Find(sheet, QString::fromLatin1(text)), nullptr) << text;
    bool uTurnNamed = false;
    for (const SheetText& t : sheet.texts) uTurnNamed |= t.text.contains(QStringLiteral("U-Turn"));
    EXPECT_TRUE(uTurnNamed);
    if (qEnvironmentVariableIsSet("CORVANTA_DIAGRAM_DUMP"))
        RenderSheet(layout, layout.sheets.size() - 1, 110)
            .save(QDir(qEnvironmentVariable("CORVANTA_DIAGRAM_DUMP")).filePath("design count.png"));
}

TEST(IntersectionDiagramTest, MatchesItsReferenceImage) {
    const ApproachVolumes v = {{{77, 305, 91}, {120, 410, 65}, {45, 220, 38}, {60, 250, 52}}};
    const ReportLayout layout = LayoutReport(DiagramReport(
        DiagramSummary({DiagramPeriod("AM", "07:30", v, {12, 8, 25, 5}), testing::UncountedPeriod("Midday")},
                       {QStringLiteral("Button 13")})));
    testing_images::ExpectMatchesReference(
        RenderSheet(layout, 0, 72), QStringLiteral(REPORTS_GOLDEN_DIR "/intersection_diagram.png"), "the drawing");
}

}  // namespace
}  // namespace corvanta
