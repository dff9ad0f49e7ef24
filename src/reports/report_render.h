#pragma once
// The report on paper: the tables of a ReportData laid out on US Letter landscape sheets (page
// header, the table header repeated on every sheet a table runs onto, the column headers in the
// order of their keys, the page footer "Page x of y"), and the ways out: any QPaintDevice
// (printer and preview), an image, and a PDF file. Everything is measured in report pixels, 96 to
// the inch, inside the printable area; the painter scales them to the device, so that preview,
// printer and PDF show the same sheets.
//
// Laying out measures text, so it needs a QGuiApplication (an offscreen one will do).

#include "report.h"
#include "volume_chart.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace corvanta {

// One box of a sheet: a table cell's frame and fill, or a text.
struct SheetBox {
    QRectF rect;          // report pixels, inside the printable area
    bool shaded = false;  // silver fill
    // Frame sides drawn (a table cell is framed on every side; the "Grand" header and the
    // "Total" under it leave out the side they share).
    bool left = false, top = false, right = false, bottom = false;
};
struct SheetText {
    QRectF rect;  // the box the text must stay inside
    QString text;
    double pixelSize = 11;
    bool bold = false;
    int flags = 0;  // Qt::Alignment and Qt::TextFlag values
};

// A drawn figure's stroke or area (roads, arrows, crosswalks of the intersection diagram), in
// report pixels, drawn antialiased below the boxes and texts.
struct SheetShape {
    QPainterPath path;
    QColor fill;  // invalid: not filled
    QColor pen;   // invalid: no outline
    double penWidth = 1;
    Qt::PenStyle penStyle = Qt::SolidLine;
};

// The place of a volume chart on a sheet: ReportLayout::charts[chart] drawn into `rect`.
struct SheetChart {
    QRectF rect;
    std::size_t chart = 0;
};

// One sheet of paper.
struct ReportSheet {
    std::vector<SheetShape> shapes;
    std::vector<SheetBox> boxes;
    std::vector<SheetChart> charts;
    std::vector<SheetText> texts;
};

// Paints `chart` into `rect` (report pixels, in the painter's coordinates) in `fontFamily`. The
// report library only lays the chart's place out; the chart library (Qt Charts, which needs a
// QApplication) supplies the painter, and whoever prints or writes a report with a chart passes
// it in.
using VolumeChartPainter = std::function<void(QPainter& painter, const QRectF& rect, const VolumeChartModel& chart,
                                              const QString& fontFamily)>;

// The sheets of a report.
struct ReportLayout {
    std::vector<ReportSheet> sheets;
    QString fontFamily;
    std::vector<VolumeChartModel> charts;  // the charts the sheets place
    // Paints the charts; without it a chart's place shows only a note that it could not be drawn.
    VolumeChartPainter chartPainter;
};

// The family the report prints in: Arial where it is installed, otherwise the metric-compatible
// Liberation Sans (or the application's default sans serif as a last resort).
QString ReportFontFamily();

// Lays the pages of `report` out on sheets. A table wider than the sheet continues on further
// sheets with its row headers repeated; a taller one continues with its headers repeated. With
// the one-page option every table continues on the sheet of the one before it.
// `chartPainter` draws the volume chart page (see VolumeChartPainter).
ReportLayout LayoutReport(const ReportData& report, VolumeChartPainter chartPainter = {});

// Paints sheet `index` so that the printable area fills `target` (device coordinates of
// `painter`), keeping its proportions.
void PaintSheet(QPainter& painter, const ReportLayout& layout, std::size_t index, const QRectF& target);

// Sheet `index` as an image of the whole sheet (margins included) at `dotsPerInch`, white paper.
QImage RenderSheet(const ReportLayout& layout, std::size_t index, int dotsPerInch);

// Called after each sheet is written with (sheets done, sheets in all); false stops the writing.
using SheetProgress = std::function<bool(int done, int total)>;

// What a report's PDF says about itself in its information dictionary.
struct PdfInformation {
    QString title;
    QString author = QStringLiteral("Corvanta");
    QString subject = QStringLiteral("Corvanta PDF export");
    QString keywords;  // none when empty
};

// The PDF of `layout` with `info`, its creator the product. Empty when `progress` stopped it.
QByteArray ReportPdfBytes(const ReportLayout& layout, const PdfInformation& info, const SheetProgress& progress = {});

// The PDF title of a report, "<report title> – <location> – <study date>" (an empty location
// left out), so that a folder of reports tells its files apart; and its keywords, which carry
// the unit's serial number ("s/n 1234567890"), empty without one.
QString ReportPdfTitle(const ReportData& report);
QString ReportPdfKeywords(const ReportData& report);
// The whole dictionary of a report: its title and keywords as above, the author the company
// (the product's name without one), the subject the location and study date ("Main St / 5th –
// Thursday, March 5, 2015").
PdfInformation ReportPdfInformation(const ReportData& report);

// `pdf` with its information dictionary (object 1, as QPdfWriter writes it) extended by an
// Author, a Subject and (when not empty) Keywords, appended as an incremental update. Unchanged
// when it does not find the dictionary or the cross-reference table where QPdfWriter puts them.
QByteArray WithPdfAuthorAndSubject(const QByteArray& pdf, const QString& author, const QString& subject,
                                   const QString& keywords = {});

// What writing a report file did: the number of sheets written, or why nothing was written in one
// line (kDeclined when stopped, the writer's code when the file could not be written).
using ReportFileResult = StatusOr<int>;

// Lays out `report` and writes its PDF to `path` through QSaveFile: a failure (or a stop from
// `progress`) leaves an earlier file of that name intact and says so.
ReportFileResult WriteReportPdf(const ReportData& report, const QString& path, const SheetProgress& progress = {},
                                VolumeChartPainter chartPainter = {});

// Writes ReportText(report) to `path` (UTF-8, LF line ends) through QSaveFile.
ReportFileResult WriteReportText(const ReportData& report, const QString& path);

}  // namespace corvanta
