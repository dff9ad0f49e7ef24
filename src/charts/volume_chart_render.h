#pragma once
// The volume chart painted with Qt Charts: onto any QPainter (a report sheet in the preview, on
// paper or in a PDF, or a window), into a PNG image or an SVG file. All of these draw the same
// QChart, so the chart looks the same wherever it is shown.
//
// Qt Charts items are QGraphicsWidgets: every function here needs a QApplication (an offscreen
// one will do) and must run on its thread.

#include "report_render.h"
#include "status.h"
#include "volume_chart.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace corvanta {

// Paints `chart` into `rect` (painter coordinates, read as report pixels: 96 to the inch) with its
// texts in `fontFamily`: the stacked approach layers, each peak hour shaded behind them with its
// label above, the clock along the bottom and the vehicles up the side. An empty chart paints a
// framed note instead. Matches VolumeChartPainter, for LayoutReport and WriteReportPdf.
void PaintVolumeChart(QPainter& painter, const QRectF& rect, const VolumeChartModel& chart, const QString& fontFamily);

// The size in report pixels at which a chart alone is drawn into a file.
constexpr double kChartFileWidth = 1000;
constexpr double kChartFileHeight = 560;

// Writes `chart` alone to `path`, by its suffix: ".png" an image at twice the report pixels on
// white, ".svg" an SVG drawing of kChartFileWidth x kChartFileHeight. Written through QSaveFile,
// so a failure leaves an earlier file of that name intact (the writer's code, and one line that
// says so); another suffix is refused (kInvalid), and so is ".svg" in a build without Qt SVG.
Status WriteVolumeChartFile(const VolumeChartModel& chart, const QString& path);

// Why a chart cannot be written to `path`, judged by its suffix alone, or empty when it can: for
// a caller that refuses before reading anything (corvanta-cli chart).
QString ChartFileRefusal(const QString& path);

}  // namespace corvanta
