// The report on paper: every text inside its box and no two boxes over each other on any sheet of
// the fixture reports, tables that continue across and down sheets with their headers, one page
// compared with its reference image, and the PDF's information, text and safe writing.

#include "report_render.h"
#include "design_count_fixture.h"
#include "golden_image.h"
#include "report_fixtures.h"
#include "report_test_fixture.h"

#include <gtest/gtest.h>

#include <string>

#include <QFile>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace corvanta {
namespace {

using testing::Download;

ReportData Built(const Download& d, const ReportRequest& request) {
    ReportOutcome outcome = BuildReport(d.Source(), request);
    EXPECT_TRUE(outcome.ok()) << outcome.message().toStdString();
    outcome.value().programName = QStringLiteral("Corvanta vX");  // the reference image outlives versions
    return std::move(outcome.value());
}

// A day of 5-minute intervals at a busy intersection: 12 movements of 4 approaches, pedestrians.
Download LongStudy(int buttons, int hours) {
    Download d(buttons);
    const char* approaches[] = {"Northbound", "Southbound", "Eastbound", "Westbound"};
    for (int a = 1; a <= 4; ++a) d.Approach(a, approaches[a - 1]);
    const char* movements[] = {"Left", "Thru", "Right"};
    for (int b = 1; b <= 12; ++b) d.Define(0, b, kButtonTally, movements[(b - 1) % 3], (b - 1) / 3 + 1);
    d.Define(0, 13, kButtonTally, "Peds", 0, 0, 2);
    d.Run("06:00");
    const double start = Download::Seconds("06:00");
    for (int minute = 0; minute < hours * 60; ++minute)
        for (int b = 1; b <= 13; ++b)
            if ((minute * 7 + b * 3) % (b % 3 == 2 ? 1 : 3) == 0) d.Press(b, start + minute * 60 + b);
    d.Marker(16, QStringLiteral("%1:59:30").arg(5 + hours, 2, 10, QLatin1Char('0')).toLatin1().constData());
    return d;
}

// What the fixture reports must all satisfy.
void ExpectTidySheets(const ReportLayout& layout, const std::string& what) {
    const QFontMetricsF regular(QFont(layout.fontFamily));
    ASSERT_FALSE(layout.sheets.empty()) << what;
    for (std::size_t s = 0; s < layout.sheets.size(); ++s) {
        const ReportSheet& sheet = layout.sheets[s];
        for (const SheetBox& box : sheet.boxes) {
            EXPECT_GE(box.rect.left(), -0.01) << what << " sheet " << s;
            EXPECT_GE(box.rect.top(), -0.01) << what << " sheet " << s;
            EXPECT_LE(box.rect.right(), kPrintableWidth + 0.01) << what << " sheet " << s;
            EXPECT_LE(box.rect.bottom(), kPrintableHeight + 0.01) << what << " sheet " << s;
        }
        for (std::size_t i = 0; i < sheet.texts.size(); ++i) {
            const SheetText& t = sheet.texts[i];
            QFont font(layout.fontFamily);
            font.setPixelSize(11);
            font.setBold(t.bold);
            font.setHintingPreference(QFont::PreferNoHinting);
            font.setKerning(false);
            const QFontMetricsF m(font);
            const double scale = t.pixelSize / 11.0;
            const QRectF needed =
                m.boundingRect(QRectF(0, 0, t.rect.width() / scale, 1e6), t.flags & ~Qt::AlignBottom, t.text);
            if (t.flags & Qt::TextSingleLine) {
                EXPECT_LE(m.horizontalAdvance(t.text) * scale, t.rect.width() + 0.01)
                    << what << " sheet " << s << ": \"" << t.text.toStdString() << "\" is cut";
            }
            EXPECT_LE(needed.height() * scale, t.rect.height() + 1.5)
                << what << " sheet " << s << ": \"" << t.text.toStdString() << "\" is too tall";
            for (std::size_t j = i + 1; j < sheet.texts.size(); ++j) {
                const QRectF overlap = t.rect.intersected(sheet.texts[j].rect);
                EXPECT_FALSE(overlap.width() > 0.5 && overlap.height() > 0.5)
                    << what << " sheet " << s << ": \"" << t.text.toStdString() << "\" over \""
                    << sheet.texts[j].text.toStdString() << "\"";
            }
        }
    }
}

std::vector<QString> TextsOf(const ReportSheet& sheet) {
    std::vector<QString> texts;
    for (const SheetText& t : sheet.texts) texts.push_back(t.text);
    return texts;
}

std::size_t CountOf(const ReportSheet& sheet, const QString& text) {
    const std::vector<QString> texts = TextsOf(sheet);
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST(ReportRenderTest, FixtureReportsAreTidyOnEverySheet) {
    struct Case {
        std::string what;
        Download download;
        std::function<void(ReportRequest&)> change;
    };
    Download hand = testing::HandCountedDownload();
    std::vector<Case> cases;
    cases.push_back(
        {"hand counted with summary", hand, [](ReportRequest& r) { r.options.intersectionSummary = true; }});
    cases.push_back({"without approaches", hand, [](ReportRequest& r) {
                         r.options.byApproach = false;
                         r.options.approachPercentRow = r.options.totalApproachPercentRow = false;
                     }});
    cases.push_back({"all on one page", hand, [](ReportRequest& r) {
                         r.options.onePage = true;
                         r.options.intersectionSummary = true;
                     }});
    cases.push_back({"18 buttons, 5 minutes, 120 pixels", LongStudy(18, 4), [](ReportRequest& r) {
                         r.selection.intervalMinutes = 5;
                         r.options.columnWidth = 120;
                     }});
    cases.push_back({"14 buttons, one page, 10 pixels", LongStudy(14, 2), [](ReportRequest& r) {
                         r.options.columnWidth = 10;
                         r.options.onePage = true;
                     }});
    for (Case& c : cases) {
        ReportRequest request = testing::HandCountedRequest(c.download);
        c.change(request);
        ExpectTidySheets(LayoutReport(Built(c.download, request)), c.what);
    }
}

TEST(ReportRenderTest, TablesContinueDownAndAcrossSheetsWithTheirHeaders) {
    const Download d = LongStudy(18, 6);
    ReportRequest request = testing::HandCountedRequest(d);
    request.selection.intervalMinutes = 5;  // 72 intervals and 18 subtotals: more than a sheet
    const ReportData report = Built(d, request);
    const ReportLayout layout = LayoutReport(report);
    ASSERT_GE(layout.sheets.size(), 3u);
    // Every sheet: the page header, the table's title and its column headers, the footer.
    for (std::size_t s = 0; s + 1 < layout.sheets.size(); ++s) {
        const ReportSheet& sheet = layout.sheets[s];
        EXPECT_EQ(CountOf(sheet, "Location:"), 1u) << s;
        EXPECT_EQ(CountOf(sheet, QStringLiteral("Page %1 of %2").arg(s + 1).arg(layout.sheets.size())), 1u) << s;
        EXPECT_EQ(CountOf(sheet, "/data/Main St.cvd"), 1u) << s;
    }
    EXPECT_EQ(CountOf(layout.sheets[0], "Vehicles"), 1u);
    EXPECT_EQ(CountOf(layout.sheets[1], "Vehicles"), 1u);
    EXPECT_EQ(CountOf(layout.sheets[1], "Northbound"), 1u);
    EXPECT_EQ(CountOf(layout.sheets[1], "Grand"), 1u);

    // 120-pixel columns: 17 cells do not fit across; the table goes on to the right on further
    // sheets, each starting with the row headers.
    request.options.columnWidth = 120;
    request.selection.intervalMinutes = 60;
    const ReportLayout wide = LayoutReport(Built(d, request));
    ASSERT_GE(wide.sheets.size(), 2u);
    for (const ReportSheet& sheet : wide.sheets) EXPECT_EQ(CountOf(sheet, "07:00"), 1u);
    EXPECT_EQ(CountOf(wide.sheets[0], "Grand"), 0u);
    EXPECT_EQ(CountOf(wide.sheets.back(), "Grand"), 1u);
    // Approaches are not split between sheets.
    for (const char* approach : {"Northbound", "Southbound", "Eastbound", "Westbound"}) {
        std::size_t seen = 0;
        for (const ReportSheet& sheet : wide.sheets) seen += CountOf(sheet, approach);
        EXPECT_EQ(seen, 1u) << approach;
    }
}

TEST(ReportRenderTest, FirstSheetMatchesItsReferenceImage) {
    const Download d = testing::HandCountedDownload();
    ReportRequest request = testing::HandCountedRequest(d);
    request.options.intersectionSummary = true;
    request.options.onePage = true;
    testing_images::ExpectMatchesReference(RenderSheet(LayoutReport(Built(d, request)), 0, 60),
                                           QStringLiteral(REPORTS_GOLDEN_DIR "/report_sheet1.png"), "the layout");
}

QString RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(ReportRenderTest, HeadersAbbreviateOrWrapAndNeverPrintBelowEightPixels) {
    // Shifted-class columns named after their class and long approach names over single
    // pedestrian columns: what used to print "Truc..." over every movement and 6-pixel names.
    Download d(18);
    const char* approaches[] = {"Northbound", "Southbound", "Eastbound", "Westbound"};
    for (int a = 1; a <= 4; ++a) d.Approach(a, approaches[a - 1]);
    const char* movements[] = {"Left", "Thru", "Right"};
    for (int b = 1; b <= 12; ++b) {
        d.Define(0, b, kButtonTally, movements[(b - 1) % 3], (b - 1) / 3 + 1);
        d.Define(17, b, kButtonShiftedTally, (std::string("Trucks ") + movements[(b - 1) % 3]).c_str(),
                 (b - 1) / 3 + 1);
    }
    for (int b = 13; b <= 16; ++b) d.Define(0, b, kButtonTally, "Pedestrians", b - 12, 0, 2);
    d.Define(0, 17, kButtonShift, "Trucks");
    d.Run("07:00");
    for (int b = 1; b <= 16; ++b) d.Press(b, Download::Seconds("07:01") + b);
    d.Press(17, Download::Seconds("07:02")).Press(1, Download::Seconds("07:02") + 0.5);
    d.Marker(16, "07:59");
    const ReportData report = Built(d, testing::HandCountedRequest(d));

    const PAGE_LLIST* trucks = nullptr;
    for (const PAGE_LLIST& page : report.pages)
        if (page.set == 17) trucks = &page;
    ASSERT_NE(trucks, nullptr);
    EXPECT_EQ(PrintedColumnHeader(trucks->keys[0], true), "Left");

    const ReportLayout layout = LayoutReport(report);
    bool sawAbbreviation = false;
    for (const ReportSheet& sheet : layout.sheets)
        for (const SheetText& t : sheet.texts) {
            if (t.text == "SB") sawAbbreviation = true;
            if (t.text.contains(QRegularExpression("[A-Za-z]"))) {
                EXPECT_GE(t.pixelSize, 8.0) << t.text.toStdString();
            }
            EXPECT_FALSE(t.text.endsWith("...")) << t.text.toStdString();
        }
    EXPECT_TRUE(sawAbbreviation);
}

TEST(ReportRenderTest, PeakPeriodSummaryFollowsTheTablesOnTidySheets) {
    const Download d = testing::DesignDownload();
    ReportRequest request = testing::HandCountedRequest(d);
    const ReportLayout tablesOnly = LayoutReport(Built(d, request));
    request.options.summaryPages = true;
    request.options.periods = {{"Early", 6 * 60, 7 * 60}, {"AM", 7 * 60, 9 * 60}, {"PM", 15 * 60, 19 * 60}};
    const ReportData report = Built(d, request);
    const ReportLayout layout = LayoutReport(report);
    ExpectTidySheets(layout, "summary");
    ASSERT_EQ(layout.sheets.size(), tablesOnly.sheets.size() + 1);
    const std::vector<QString> texts = TextsOf(layout.sheets.back());
    const auto has = [&texts](const QString& wanted) {
        return std::find(texts.begin(), texts.end(), wanted) != texts.end();
    };
    EXPECT_TRUE(has("Peak Period Summary"));
    EXPECT_TRUE(has(QStringLiteral("AM   07:00\u201309:00")));
    EXPECT_TRUE(
        has(QStringLiteral("Peak hour 07:15\u201308:15      All vehicles 262      PHF 0.85      HV 3.8%      "
                           "Period total 391")));
    EXPECT_TRUE(has("not counted"));  // Early and PM
    EXPECT_TRUE(has("Trucks"));       // a class row
    EXPECT_TRUE(has("143"));          // NB through, every class
    EXPECT_TRUE(has("0.81"));
    EXPECT_TRUE(has("5.6"));
    EXPECT_TRUE(
        has(QStringLiteral("Buttons placed on no approach (counted in the intersection's vehicles only when "
                           "they count vehicles): U-Turn")));
    EXPECT_EQ(layout.sheets.back().texts.back().text, QStringLiteral("Page %1 of %1").arg(layout.sheets.size()));
    for (const SheetText& t : layout.sheets.back().texts) EXPECT_GE(t.pixelSize, 8.0) << t.text.toStdString();

    // A look at the page as printed, when asked for.
    const QByteArray dir = qgetenv("CORVANTA_SHEET_DIR");
    if (!dir.isEmpty())
        RenderSheet(layout, layout.sheets.size() - 1, 150).save(QString::fromLocal8Bit(dir) + "/peak_summary.png");
}

TEST(ReportRenderTest, PdfCarriesItsInformationAndReplacesAnEarlierFileWhole) {
    QTemporaryDir dir;
    const Download d = testing::HandCountedDownload();
    const ReportData report = Built(d, testing::HandCountedRequest(d));
    const QString path = dir.filePath("report.pdf");
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier file");
    earlier.close();

    // Stopped half way: the earlier file stays as it was.
    ReportFileResult result = WriteReportPdf(report, path, [](int done, int) { return done < 2; });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), StatusCode::kDeclined);
    EXPECT_TRUE(result.message().contains("unchanged"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "an earlier file");
    earlier.close();
    // A folder in the way: refused, said why.
    result = WriteReportPdf(report, dir.path());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), StatusCode::kCannotOpen);
    EXPECT_FALSE(result.message().isEmpty());

    result = WriteReportPdf(report, path);
    ASSERT_TRUE(result.ok()) << result.message().toStdString();
    EXPECT_EQ(result.value(), 3);  // vehicles, trucks, pedestrians
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray pdf = earlier.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.endsWith("%%EOF\n"));

    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
    const QString info = RunTool(pdfinfo, {path});
    // The author is the company; the subject says where and when the count was made.
    EXPECT_TRUE(info.contains(QRegularExpression("Author:\\s+Stelvora Traffic Data\\n"))) << info.toStdString();
    const QString subject = report.location + QStringLiteral(" \u2013 ") + report.studyDate;
    EXPECT_TRUE(info.contains(QRegularExpression("Subject:\\s+" + QRegularExpression::escape(subject) + "\n")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Corvanta\\n"))) << info.toStdString();
    // The title tells reports apart: "<report title> – <location> – <study date>".
    const QString title = report.reportTitle + QStringLiteral(" \u2013 ") + report.location +
                          QStringLiteral(" \u2013 ") + report.studyDate;
    EXPECT_FALSE(report.location.isEmpty());
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+" + QRegularExpression::escape(title) + "\n")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Keywords:\\s+s/n 1234567890\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains("792 x 612 pts (letter)")) << info.toStdString();
}

// Without a company (or a location) the dictionary falls back on what there is: the product as
// the author, the date alone as the subject.
TEST(ReportRenderTest, PdfAuthorAndSubjectFallBackOnWhatTheReportHas) {
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
    QTemporaryDir dir;
    const Download d = testing::HandCountedDownload();
    const struct {
        const char* company;
        const char* location;
        const char* author;
        bool subjectHasLocation;
    } cases[] = {
        {"  ", "Main St / 5th", "Corvanta", true},
        {"Quarry Counts Ltd", "", "Quarry Counts Ltd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.author);
        ReportRequest request = testing::HandCountedRequest(d);
        request.texts.companyName = QString::fromUtf8(c.company);
        ReportData report = Built(d, request);
        report.location = QString::fromUtf8(c.location);
        const QString path = dir.filePath(QStringLiteral("r.pdf"));
        ASSERT_TRUE(WriteReportPdf(report, path).ok());
        const QString info = RunTool(pdfinfo, {path});
        EXPECT_TRUE(info.contains(
            QRegularExpression("Author:\\s+" + QRegularExpression::escape(QString::fromUtf8(c.author)) + "\n")))
            << info.toStdString();
        const QString subject =
            c.subjectHasLocation ? report.location + QStringLiteral(" \u2013 ") + report.studyDate : report.studyDate;
        EXPECT_TRUE(info.contains(QRegularExpression("Subject:\\s+" + QRegularExpression::escape(subject) + "\n")))
            << info.toStdString();
    }
}

TEST(ReportRenderTest, PdfTextHoldsTheCellsOfTheTextForm) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const Download d = LongStudy(18, 2);
    ReportRequest request = testing::HandCountedRequest(d);
    request.options.intersectionSummary = true;
    const ReportData report = Built(d, request);
    ASSERT_TRUE(WriteReportPdf(report, dir.filePath("r.pdf")).ok());
    const QString text = RunTool(pdftotext, {QStringLiteral("-layout"), dir.filePath("r.pdf"), QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty());
    QStringList pdfLines;
    for (const QString& line : text.split(u'\n')) pdfLines << line.simplified();

    // Every row of the text form (its title and its cells) is a line of the PDF's text, in order.
    qsizetype at = 0;
    int rows = 0;
    for (const QString& line : ReportText(report).split(u'\n')) {
        const QStringList cells = line.split(u'\t');
        if (cells.size() < 2 || cells[0].isEmpty()) continue;  // titles and header rows
        const QString expected = cells.join(u' ').simplified();
        const qsizetype found = pdfLines.indexOf(expected, at);
        EXPECT_GE(found, 0) << "not in the PDF: " << expected.toStdString();
        if (found >= 0) at = found + 1;
        ++rows;
    }
    EXPECT_GT(rows, 30);
}

}  // namespace
}  // namespace corvanta
