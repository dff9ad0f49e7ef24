// The report as a PDF file (its information dictionary completed) and as a text file.

#include "report_render.h"

#include "study_file.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace corvanta {

namespace {

qint64 FindLast(const QByteArray& bytes, const char* what) { return bytes.lastIndexOf(what); }

}  // namespace

QString ReportPdfTitle(const ReportData& report) {
    QStringList parts{report.reportTitle};
    for (const QString& part : {report.location.trimmed(), report.studyDate})
        if (!part.isEmpty()) parts << part;
    return parts.join(QStringLiteral(" \u2013 "));
}

QString ReportPdfKeywords(const ReportData& report) {
    const QString serial = report.unitSerialNumber.trimmed();
    return serial.isEmpty() ? QString() : QStringLiteral("s/n ") + serial;
}

PdfInformation ReportPdfInformation(const ReportData& report) {
    PdfInformation info;
    info.title = ReportPdfTitle(report);
    info.keywords = ReportPdfKeywords(report);
    if (const QString company = report.companyName.trimmed(); !company.isEmpty()) info.author = company;
    QStringList about;
    for (const QString& part : {report.location.trimmed(), report.studyDate.trimmed()})
        if (!part.isEmpty()) about << part;
    if (!about.isEmpty()) info.subject = about.join(QStringLiteral(" \u2013 "));
    return info;
}

QByteArray WithPdfAuthorAndSubject(const QByteArray& pdf, const QString& author, const QString& subject,
                                   const QString& keywords) {
    // The information dictionary: "1 0 obj" ... ">>" ... "endobj", uncompressed.
    const qint64 objStart = pdf.indexOf("\n1 0 obj");
    if (objStart < 0) return pdf;
    const qint64 dictStart = pdf.indexOf("<<", objStart);
    const qint64 objEnd = pdf.indexOf("endobj", objStart);
    if (dictStart < 0 || objEnd < 0) return pdf;
    const qint64 dictEnd = pdf.lastIndexOf(">>", objEnd);
    if (dictEnd <= dictStart) return pdf;
    const QByteArray entries = pdf.mid(dictStart + 2, dictEnd - dictStart - 2);

    // The trailer and the last cross-reference table.
    const qint64 startxref = FindLast(pdf, "startxref");
    const qint64 trailer = FindLast(pdf, "trailer");
    if (startxref < 0 || trailer < 0) return pdf;
    bool ok = false;
    const qint64 previousXref = pdf.mid(startxref + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok) return pdf;
    const QByteArray trailerText = pdf.mid(trailer, startxref - trailer);
    static const QRegularExpression sizeEntry(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootEntry(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    const QRegularExpressionMatch size = sizeEntry.match(QString::fromLatin1(trailerText));
    const QRegularExpressionMatch root = rootEntry.match(QString::fromLatin1(trailerText));
    if (!size.hasMatch() || !root.hasMatch()) return pdf;

    // Text strings as UTF-16BE with a byte order mark, in hexadecimal.
    auto pdfText = [](const QString& text) {
        QByteArray hex = "<FEFF";
        for (const QChar c : text) hex += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
        return hex + '>';
    };
    QByteArray out = pdf;
    if (!out.endsWith('\n')) out += '\n';
    const qint64 objectOffset = out.size();
    out += "1 0 obj\n<<" + entries + "/Author " + pdfText(author) + "\n/Subject " + pdfText(subject) +
           (keywords.isEmpty() ? QByteArray() : "\n/Keywords " + pdfText(keywords)) + "\n>>\nendobj\n";
    const qint64 xrefOffset = out.size();
    out += "xref\n1 1\n" + QByteArray::number(objectOffset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<<\n/Size " + size.captured(1).toLatin1() + "\n/Root " + root.captured(1).toLatin1() +
           "\n/Info 1 0 R\n/Prev " + QByteArray::number(previousXref) + "\n>>\nstartxref\n" +
           QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return out;
}

QByteArray ReportPdfBytes(const ReportLayout& layout, const PdfInformation& info, const SheetProgress& progress) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Corvanta"));
        writer.setTitle(info.title);
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                         QMarginsF(kSheetMarginMm, kSheetMarginMm, kSheetMarginMm, kSheetMarginMm),
                                         QPageLayout::Millimeter));
        QPainter painter(&writer);
        const QRect area = writer.pageLayout().paintRectPixels(writer.resolution());
        const int total = static_cast<int>(layout.sheets.size());
        for (int i = 0; i < total; ++i) {
            if (i > 0) writer.newPage();
            PaintSheet(painter, layout, static_cast<std::size_t>(i), QRectF(0, 0, area.width(), area.height()));
            if (progress && !progress(i + 1, total)) {
                painter.end();
                return {};
            }
        }
        painter.end();
    }
    return WithPdfAuthorAndSubject(bytes, info.author, info.subject, info.keywords);
}

ReportFileResult WriteReportPdf(const ReportData& report, const QString& path, const SheetProgress& progress,
                                VolumeChartPainter chartPainter) {
    const ReportLayout layout = LayoutReport(report, std::move(chartPainter));
    const QByteArray pdf = ReportPdfBytes(layout, ReportPdfInformation(report), progress);
    if (pdf.isEmpty())
        return Status(StatusCode::kDeclined,
                      QStringLiteral("The PDF was not written (stopped); %1 is unchanged.").arg(path));
    if (const Status written = SaveFileBytes(path, pdf); !written.ok())
        return Status(written.code(), QStringLiteral("Cannot write %1: %2. An earlier file of that name is unchanged.")
                                          .arg(path, written.message()));
    return static_cast<int>(layout.sheets.size());
}

ReportFileResult WriteReportText(const ReportData& report, const QString& path) {
    if (const Status written = SaveFileBytes(path, ReportText(report).toUtf8()); !written.ok())
        return Status(written.code(), QStringLiteral("Cannot write %1: %2. An earlier file of that name is unchanged.")
                                          .arg(path, written.message()));
    return static_cast<int>(report.pages.size());
}

}  // namespace corvanta
