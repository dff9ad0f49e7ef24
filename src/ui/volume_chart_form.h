#pragma once
// TVolumeChartForm: the data summary window's "Chart" window, the volume chart of the study on
// display in a window of its own (vehicles per interval over the whole study, stacked by
// approach, each period's peak hour shaded). It is painted by the same code as the report's chart
// page and `corvanta-cli chart`, so all three look alike. GUI thread only.

#include "volume_chart.h"

#include <QWidget>

namespace corvanta {

class TVolumeChartForm : public QWidget {
public:
    // A top-level window (owned by `parent`, deleted when closed) showing `chart`.
    TVolumeChartForm(const VolumeChartModel& chart, QWidget* parent);

    const VolumeChartModel& Chart() const { return chart_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VolumeChartModel chart_;
};

}  // namespace corvanta
