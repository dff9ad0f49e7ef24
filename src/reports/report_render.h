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

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace corvanta {

// One box of a sheet: a table cell's frame and fill, or a text.
struct SheetBox {
    QRectF rect;             // report pixels, inside the printable area
    bool shaded = false;     // silver fill
    // Frame sides drawn (a table cell is framed on every side; the "Grand" header and the
    // "Total" under it leave out the side they share).
    bool left = false, top = false, right = false, bottom = false;
};
struct SheetText {
    QRectF rect;             // the box the text must stay inside
    QString text;
    double pixelSize = 11;
    bool bold = false;
    int flags = 0;           // Qt::Alignment and Qt::TextFlag values
};

// One sheet of paper.
struct ReportSheet {
    std::vector<SheetBox> boxes;
    std::vector<SheetText> texts;
};

// The sheets of a report.
struct ReportLayout {
    std::vector<ReportSheet> sheets;
    QString fontFamily;
};

// The family the report prints in: Arial where it is installed, otherwise the metric-compatible
// Liberation Sans (or the application's default sans serif as a last resort).
QString ReportFontFamily();

// Lays the pages of `report` out on sheets. A table wider than the sheet continues on further
// sheets with its row headers repeated; a taller one continues with its headers repeated. With
// the one-page option every table continues on the sheet of the one before it.
ReportLayout LayoutReport(const ReportData& report);

// Paints sheet `index` so that the printable area fills `target` (device coordinates of
// `painter`), keeping its proportions.
void PaintSheet(QPainter& painter, const ReportLayout& layout, std::size_t index, const QRectF& target);

// Sheet `index` as an image of the whole sheet (margins included) at `dotsPerInch`, white paper.
QImage RenderSheet(const ReportLayout& layout, std::size_t index, int dotsPerInch);

// Called after each sheet is written with (sheets done, sheets in all); false stops the writing.
using SheetProgress = std::function<bool(int done, int total)>;

// The PDF of `layout`: its author "Corvanta", its subject "Corvanta PDF export", its creator the
// product, its title `title`, its keywords `keywords` (none when empty). Empty when `progress`
// stopped it.
QByteArray ReportPdfBytes(const ReportLayout& layout, const QString& title, const SheetProgress& progress = {},
                          const QString& keywords = {});

// The PDF title of a report, "<report title> – <location> – <study date>" (an empty location
// left out), so that a folder of reports tells its files apart; and its keywords, which carry
// the unit's serial number ("s/n 1234567890"), empty without one.
QString ReportPdfTitle(const ReportData& report);
QString ReportPdfKeywords(const ReportData& report);

// `pdf` with its information dictionary (object 1, as QPdfWriter writes it) extended by an
// Author, a Subject and (when not empty) Keywords, appended as an incremental update. Unchanged
// when it does not find the dictionary or the cross-reference table where QPdfWriter puts them.
QByteArray WithPdfAuthorAndSubject(const QByteArray& pdf, const QString& author, const QString& subject,
                                   const QString& keywords = {});

// What writing a report file did.
struct ReportFileResult {
    bool ok = false;
    int sheets = 0;
    QString error;           // one line when !ok
};

// Lays out `report` and writes its PDF to `path` through QSaveFile: a failure (or a stop from
// `progress`) leaves an earlier file of that name intact and says so.
ReportFileResult WriteReportPdf(const ReportData& report, const QString& path, const SheetProgress& progress = {});

// Writes ReportText(report) to `path` (UTF-8, LF line ends) through QSaveFile.
ReportFileResult WriteReportText(const ReportData& report, const QString& path);

}  // namespace corvanta
