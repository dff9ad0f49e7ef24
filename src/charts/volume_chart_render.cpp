#include "volume_chart_render.h"

#include "study_file.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#if CORVANTA_HAVE_QT_SVG
#include <QSvgGenerator>
#endif
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

namespace corvanta {

namespace {

// Layer colours, bottom first: distinct in colour and still apart in grey on a black-and-white
// printer.
const std::array<QColor, 5> kLayerColours = {QColor(52, 101, 164), QColor(245, 150, 40), QColor(78, 154, 6),
                                             QColor(117, 80, 123), QColor(136, 138, 133)};
const QColor kPeakShade(255, 236, 150);
const QColor kPeakEdge(150, 120, 0);

QFont ChartFont(const QString& family, int pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString ClockText(double minute) {
    const int m = static_cast<int>(std::lround(minute)) % 1440;
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

// A round axis top a little above `highest`: 1, 2 or 5 times a power of ten per step, five steps
// or so.
double NiceTop(int32_t highest, double& step) {
    const double wanted = std::max(1.0, highest * 1.12) / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    step = power;
    for (const double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = f * power;
        if (step >= wanted) break;
    }
    step = std::max(1.0, std::ceil(step));
    return step * std::ceil(std::max(1.0, highest * 1.12) / step);
}

// The clock labels: every quarter, half or whole hour, or every 2, 3, 4, 6 or 12 hours, so that
// at most 14 show.
double LabelStep(double span) {
    for (const double minutes : {15.0, 30.0, 60.0, 120.0, 180.0, 240.0, 360.0, 720.0, 1440.0})
        if (span / minutes <= 14) return minutes;
    return 24 * 60 * std::ceil(span / (24 * 60 * 14));
}

// The chart of `model` as a QChart sized `size`, built in `scene` (which owns it).
QChart* BuildChart(QGraphicsScene& scene, const VolumeChartModel& model, const QSizeF& size, const QString& family) {
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setMargins(QMargins(4, 4, 8, 4));
    chart->setTitle(model.title);
    chart->setTitleFont(ChartFont(family, 14, true));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(ChartFont(family, 11));

    const double first = model.starts.front();
    const double last = model.ends.back();
    double step = 1;
    const double top = NiceTop(model.highestTotal, step);

    // The peak hours, shaded from the floor to the top of the axis behind the traffic.
    std::vector<QAreaSeries*> bands;
    for (const VolumeChartBand& band : model.peaks) {
        auto* upper = new QLineSeries;
        upper->append(band.fromMinute, top);
        upper->append(band.toMinute, top);
        auto* area = new QAreaSeries(upper);
        upper->setParent(area);
        area->setName(band.label);
        area->setBrush(kPeakShade);
        area->setPen(Qt::NoPen);
        chart->addSeries(area);
        bands.push_back(area);
    }
    // The approach layers, each a step line over the one below it.
    std::vector<QAreaSeries*> layers;
    std::vector<double> below(model.starts.size(), 0.0);
    QLineSeries* lower = nullptr;
    for (std::size_t s = 0; s < model.series.size(); ++s) {
        auto* upper = new QLineSeries;
        QList<QPointF> points;
        // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): size_t and qsizetype have the same width, nothing is lost
        points.reserve(static_cast<qsizetype>(model.starts.size() * 2));
        for (std::size_t k = 0; k < model.starts.size(); ++k) {
            below[k] += model.series[s].values[k];
            points.append({model.starts[k], below[k]});
            points.append({model.ends[k], below[k]});
        }
        upper->append(points);
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);
        area->setName(model.series[s].name);
        const QColor colour = kLayerColours[std::min(s, kLayerColours.size() - 1)];
        area->setBrush(colour.lighter(125));
        QPen pen(colour.darker(130));
        pen.setWidthF(0.8);
        area->setPen(pen);
        chart->addSeries(area);
        layers.push_back(area);
        // The next layer's floor is this one's top: a copy the next area owns.
        lower = new QLineSeries;
        lower->append(points);
        lower->setParent(area);
    }

    auto* time = new QCategoryAxis;
    time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    time->setRange(first, last);
    const double every = LabelStep(last - first);
    // Labels must differ: the same hour of a later day carries a non-breaking space per day.
    for (double t = std::ceil(first / every) * every; t <= last + 0.01; t += every)
        time->append(ClockText(t) + QString(QChar(0xa0)).repeated(static_cast<int>(t / 1440)), t);
    time->setLabelsFont(ChartFont(family, 11));
    time->setTitleText(model.timeTitle);
    time->setTitleFont(ChartFont(family, 11));
    time->setGridLineColor(QColor(215, 215, 215));
    auto* vehicles = new QValueAxis;
    vehicles->setRange(0, top);
    vehicles->setTickType(QValueAxis::TicksDynamic);
    vehicles->setTickAnchor(0);
    vehicles->setTickInterval(step);
    vehicles->setLabelFormat(QStringLiteral("%.0f"));
    vehicles->setLabelsFont(ChartFont(family, 11));
    vehicles->setTitleText(AllVehiclesText());
    vehicles->setTitleFont(ChartFont(family, 11));
    vehicles->setGridLineColor(QColor(215, 215, 215));
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(vehicles, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(time);
        series->attachAxis(vehicles);
    }
    // The bands are labelled on the chart itself, not in the legend.
    for (QAreaSeries* band : bands)
        for (QLegendMarker* marker : chart->legend()->markers(band)) marker->setVisible(false);

    chart->setGeometry(QRectF(QPointF(0, 0), size));
    if (chart->layout()) chart->layout()->activate();
    return chart;
}

void PaintNote(QPainter& painter, const QRectF& rect, const QString& family, const QString& note) {
    painter.save();
    painter.setPen(QPen(QColor(120, 120, 120), 0.8));
    painter.drawRect(rect);
    painter.setPen(Qt::black);
    painter.setFont(ChartFont(family, 13));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, note);
    painter.restore();
}

}  // namespace

void PaintVolumeChart(QPainter& painter, const QRectF& rect, const VolumeChartModel& model, const QString& fontFamily) {
    if (model.empty() || model.series.empty()) {
        PaintNote(painter, rect, fontFamily,
                  model.empty() ? QStringLiteral("No intervals to chart.")
                                : QStringLiteral("No vehicles were counted in this selection."));
        return;
    }
    QGraphicsScene scene;
    QChart* chart = BuildChart(scene, model, rect.size(), fontFamily);
    scene.setSceneRect(QRectF(QPointF(0, 0), rect.size()));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    scene.render(&painter, rect, scene.sceneRect(), Qt::IgnoreAspectRatio);

    // Each peak hour: its edges dashed across the plot and its label at the top, centred on it
    // and kept inside the plot and clear of the label before it.
    const QRectF plot = chart->plotArea().translated(rect.topLeft());
    const QFont labelFont = ChartFont(fontFamily, 11, true);
    const QFontMetricsF metrics(labelFont);
    painter.setFont(labelFont);
    QPen edge(kPeakEdge, 0.9, Qt::DashLine);
    double freeFrom = plot.left();
    int row = 0;
    QAbstractSeries* anchor = chart->series().front();
    for (const VolumeChartBand& band : model.peaks) {
        const double x0 = rect.left() + chart->mapToPosition(QPointF(band.fromMinute, 0), anchor).x();
        const double x1 = rect.left() + chart->mapToPosition(QPointF(band.toMinute, 0), anchor).x();
        painter.setPen(edge);
        painter.drawLine(QPointF(x0, plot.top()), QPointF(x0, plot.bottom()));
        painter.drawLine(QPointF(x1, plot.top()), QPointF(x1, plot.bottom()));
        const double width = metrics.horizontalAdvance(band.label) + 8;
        double left = std::clamp((x0 + x1 - width) / 2, plot.left(), plot.right() - width);
        // Two peaks closer together than their labels: the second label goes a line lower.
        row = left < freeFrom ? row + 1 : 0;
        const QRectF box(left, plot.top() + 3 + row * (metrics.height() + 3), width, metrics.height() + 2);
        painter.setPen(QPen(kPeakEdge, 0.8));
        painter.setBrush(Qt::white);
        painter.drawRect(box);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, band.label);
        freeFrom = std::max(freeFrom, box.right() + 4);
    }
    painter.restore();
}

QString ChartFileRefusal(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) return {};
    if (suffix == QLatin1String("svg")) {
        if constexpr (CORVANTA_HAVE_QT_SVG != 0) return {};
        return QStringLiteral(
                   "%1: an SVG chart needs the Qt SVG module, which this build of Corvanta lacks; "
                   "write a .png instead")
            .arg(path);
    }
    return QStringLiteral("%1: a chart is written as .png or .svg").arg(path);
}

Status WriteVolumeChartFile(const VolumeChartModel& chart, const QString& path) {
    if (const QString refusal = ChartFileRefusal(path); !refusal.isEmpty())
        return Status(StatusCode::kInvalid, refusal);
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QString family = ReportFontFamily();
    const QRectF area(0, 0, kChartFileWidth, kChartFileHeight);
    QByteArray bytes;
    if (suffix == QLatin1String("png")) {
        QImage image(static_cast<int>(kChartFileWidth * 2), static_cast<int>(kChartFileHeight * 2),
                     QImage::Format_RGB32);
        image.setDotsPerMeterX(2 * 3780);
        image.setDotsPerMeterY(2 * 3780);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.scale(2, 2);
            PaintVolumeChart(painter, area, chart, family);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            return Status::Error(QStringLiteral("Cannot encode the chart as PNG."));
        }
    } else {
#if CORVANTA_HAVE_QT_SVG
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(area.size().toSize());
        svg.setViewBox(area);
        svg.setResolution(96);
        svg.setTitle(chart.title);
        svg.setDescription(QStringLiteral("Corvanta volume chart"));
        QPainter painter(&svg);
        painter.fillRect(area, Qt::white);
        PaintVolumeChart(painter, area, chart, family);
        painter.end();
#endif
    }
    if (const Status written = SaveFileBytes(path, bytes); !written.ok())
        return Status(written.code(), QStringLiteral("Cannot write %1: %2. An earlier file of that name is unchanged.")
                                          .arg(path, written.message()));
    return Status::Ok();
}

}  // namespace corvanta
