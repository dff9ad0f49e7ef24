// The volume chart as drawn: its reference image, both peak hours shaded where they lie on the
// time axis, the chart page of a report, and the PNG and SVG files of `corvanta-cli chart`.

#include "volume_chart_render.h"
#include "diagram_fixtures.h"
#include "golden_image.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#if CORVANTA_HAVE_QT_SVG
#include <QSvgRenderer>
#endif
#include <QTemporaryDir>

#include <cmath>

namespace corvanta {
namespace {

QImage Drawn(const VolumeChartModel& chart, int width = 1000, int height = 560) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintVolumeChart(painter, QRectF(0, 0, width, height), chart, ReportFontFamily());
    painter.end();
    if (qEnvironmentVariableIsSet("CORVANTA_CHART_DUMP"))
        image.save(QDir(qEnvironmentVariable("CORVANTA_CHART_DUMP")).filePath(chart.title + ".png"));
    return image;
}

// The runs of columns of row `y` in the peak shade, as (first, last) pixel columns.
std::vector<std::pair<int, int>> ShadedRuns(const QImage& image, int y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const bool shade =
            std::abs(c.red() - 255) < 12 && std::abs(c.green() - 236) < 12 && std::abs(c.blue() - 150) < 20;
        if (!shade) continue;
        if (!runs.empty() && runs.back().second >= x - 2)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

TEST(VolumeChartRenderTest, BothPeakHoursAreShadedWhereTheyLie) {
    VolumeChartModel chart = VolumeChartOf(testing::ChartSummary());
    const QImage image = Drawn(chart);
    // A row just under the peak labels, above the traffic: the shade shows in two runs, each an
    // hour wide, 9 1/4 hours apart (07:30-08:30 and 16:45-17:45 on a 06:00-19:00 axis).
    const int y = 60;
    const auto runs = ShadedRuns(image, y);
    ASSERT_EQ(runs.size(), 2u);
    const double am = (runs[0].first + runs[0].second) / 2.0;
    const double pm = (runs[1].first + runs[1].second) / 2.0;
    // A run stops short of the dashed edge on either side of its band.
    const double hour = runs[0].second - runs[0].first + 3;
    EXPECT_NEAR(runs[1].second - runs[1].first + 3, hour, 2);
    EXPECT_NEAR((pm - am) / hour, 9.25, 0.15);
    // 13 hours fill most of the 1000-pixel width.
    EXPECT_GT(hour * 13, 800);
    EXPECT_LT(hour * 13, 1000);
}

TEST(VolumeChartRenderTest, MatchesItsReferenceImage) {
    VolumeChartModel chart = VolumeChartOf(testing::ChartSummary());
    testing_images::ExpectMatchesReference(Drawn(chart), QStringLiteral(CHARTS_GOLDEN_DIR "/volume_chart.png"),
                                           "the chart");
}

TEST(VolumeChartRenderTest, ReportChartPageIsDrawnByThePainterItIsGiven) {
    ReportData report;
    report.options.chart = true;
    report.location = QStringLiteral("Main St & 1st Ave");
    report.peakPeriods = testing::ChartSummary(5);
    const ReportLayout layout = LayoutReport(report, PaintVolumeChart);
    ASSERT_EQ(layout.sheets.size(), 1u);
    ASSERT_EQ(layout.sheets[0].charts.size(), 1u);
    const QRectF place = layout.sheets[0].charts[0].rect;
    EXPECT_GE(place.top(), 170);
    EXPECT_LE(place.bottom(), kPrintableHeight - 20);
    bool titled = false;
    for (const SheetText& t : layout.sheets[0].texts)
        titled |= t.text == QStringLiteral("Volume Chart \u2013 All vehicles per 5 minutes");
    EXPECT_TRUE(titled);

    // Coloured layers fill part of the chart's place on the printed sheet.
    auto coloured = [&](const ReportLayout& l) {
        const QImage sheet = RenderSheet(l, 0, 96);
        const double mm = 96 / 25.4;
        int count = 0;
        for (int y = int((place.top() + kSheetMarginMm * mm)); y < int(place.bottom() + kSheetMarginMm * mm); y += 2)
            for (int x = 0; x < sheet.width(); x += 2) {
                const QColor c = sheet.pixelColor(x, y);
                count += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
            }
        return count;
    };
    EXPECT_GT(coloured(layout), 5000);
    if (qEnvironmentVariableIsSet("CORVANTA_CHART_DUMP")) {
        const QDir dump(qEnvironmentVariable("CORVANTA_CHART_DUMP"));
        RenderSheet(layout, 0, 110).save(dump.filePath("chart sheet.png"));
        EXPECT_TRUE(WriteReportPdf(report, dump.filePath("chart sheet.pdf"), {}, PaintVolumeChart).ok());
    }
    // Without a chart painter the place keeps its frame and note, and nothing else is drawn there.
    EXPECT_EQ(coloured(LayoutReport(report)), 0);
}

TEST(VolumeChartRenderTest, WritesPngAndSvgThatOpenAndRefusesOtherNames) {
    QTemporaryDir dir;
    const VolumeChartModel chart = VolumeChartOf(testing::ChartSummary());

    const QString png = dir.filePath("chart.png");
    Status r = WriteVolumeChartFile(chart, png);
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(2000, 1120));

    const QString svg = dir.filePath("chart.svg");
    r = WriteVolumeChartFile(chart, svg);
#if CORVANTA_HAVE_QT_SVG
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    EXPECT_TRUE(ChartFileRefusal(svg).isEmpty());
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, kChartFileWidth, kChartFileHeight));
    // The SVG draws the chart, not an empty page: rasterised, it shows the peak shade.
    QImage fromSvg(1000, 560, QImage::Format_RGB32);
    fromSvg.fill(Qt::white);
    QPainter painter(&fromSvg);
    renderer.render(&painter);
    painter.end();
    EXPECT_EQ(ShadedRuns(fromSvg, 60).size(), 2u);
#else
    // A build without Qt SVG says what it lacks rather than writing an empty or broken file.
    EXPECT_EQ(r.code(), StatusCode::kInvalid);
    EXPECT_TRUE(r.message().contains(QStringLiteral("Qt SVG"))) << r.message().toStdString();
    EXPECT_EQ(ChartFileRefusal(svg), r.message());
    EXPECT_FALSE(QFile::exists(svg));
#endif

    // Another suffix is refused and writes nothing; a path that cannot be written says so and
    // leaves what is there.
    r = WriteVolumeChartFile(chart, dir.filePath("chart.jpg"));
    EXPECT_EQ(r.code(), StatusCode::kInvalid);
    EXPECT_TRUE(r.message().contains(QStringLiteral(".png or .svg")));
    EXPECT_FALSE(QFile::exists(dir.filePath("chart.jpg")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.png"));
    r = WriteVolumeChartFile(chart, dir.filePath("taken.png"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.png")).isDir());
}

TEST(VolumeChartRenderTest, EmptySelectionShowsANoteInsteadOfAChart) {
    const QImage image = Drawn(VolumeChartOf(PeakPeriodSummary{}), 400, 200);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 50);  // the frame and the note
    EXPECT_EQ(ShadedRuns(image, 100).size(), 0u);
}

}  // namespace
}  // namespace corvanta
