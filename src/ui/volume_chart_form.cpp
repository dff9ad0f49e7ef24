/*
 * Keeps its own copy of the chart model and draws it anew on each paint event, handing the painter
 * code the window's whole current rectangle.
 */
#include "volume_chart_form.h"

#include "report_render.h"
#include "volume_chart_render.h"

#include <QPainter>

namespace corvanta {

TVolumeChartForm::TVolumeChartForm(const VolumeChartModel& chart, QWidget* parent)
    : QWidget(parent, Qt::Window), chart_(chart) {
    setObjectName(QStringLiteral("VolumeChartForm"));
    // Closing deletes the object, so create it with new and keep no plain pointer past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Volume Chart"));
    setMinimumSize(600, 340);
    resize(1000, 560);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}

void TVolumeChartForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintVolumeChart(painter, QRectF(rect()), chart_, ReportFontFamily());
}

}  // namespace corvanta
