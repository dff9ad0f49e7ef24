// `corvanta-cli chart` end to end on a file downloaded from the virtual unit: a PNG and an SVG
// that open and show the chart, and the options it refuses without writing anything.

#include "study_window_fixture.h"

#include "cli_runner.h"
#include "downloaded_study_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#if CORVANTA_HAVE_QT_SVG
#include <QSvgRenderer>
#endif
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

// Runs the chart command on a downloaded study file and judges the result by opening it as a
// user's viewer would. The PNG is loaded directly and the SVG is drawn onto a white image, then
// Coloured counts clearly coloured samples in both, so a blank chart or one without its coloured
// layers fails. The refused command lines share one output folder that has to stay empty.
class CliChartTest : public testing_cli::DownloadedStudyTest {
protected:
    QTemporaryDir out;
};

// Pixels in clear colour (the approach layers and the peak shade), not grey or white.
int Coloured(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            // Grey and white have equal channels and a spread of 0. A colour of 200, 120, 90 has a
            // spread of 110 and counts; 210, 200, 190 has 20 and does not.
            n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
        }
    return n;
}

TEST_F(CliChartTest, WritesAPngAndAnSvgThatOpen) {
    const QString png = out.filePath("chart.png");
    CliResult r = RunCli({"chart", File(), "-o", png, "--study", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), png);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(2000, 1120));
    EXPECT_GT(Coloured(image), 2000);

    const QString svg = out.filePath("chart.svg");
    r = RunCli({"chart", File(), "-o", svg, "--interval", "5", "--periods", "AM=06:00-12:00,PM=12:00-20:00"});
#if CORVANTA_HAVE_QT_SVG
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("<svg"));
    QSvgRenderer renderer(bytes);
    ASSERT_TRUE(renderer.isValid());
    QImage drawn(1000, 560, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    renderer.render(&painter);
    painter.end();
    EXPECT_GT(Coloured(drawn), 1000);
#else
    // Without Qt SVG in the build: a bad option (2) that names the missing module, and no file.
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Qt SVG"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(svg));
#endif
}

TEST_F(CliChartTest, RefusesWhatItCannotDrawAndWritesNothing) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    const QString jpg = out.filePath("chart.jpg");
    const QString png = out.filePath("chart.png");
    // Exit code 2 goes with a value that cannot be used, 1 with a missing argument. The two
    // periods in the fourth case overlap from 09:00 to 10:00.
    const Case cases[] = {
        {{"chart", File(), "-o", jpg}, 2, ".png or .svg"},
        {{"chart", File(), "-o", png, "--study", "all"}, 2, "one study"},
        {{"chart", File(), "-o", png, "--study", "3"}, 2, "3"},
        {{"chart", File(), "-o", png, "--periods", "AM=08:00-10:00,PM=09:00-11:00"}, 2, "--periods"},
        {{"chart", File(), "-o", png, "--interval", "7"}, 2, ""},
        {{"chart", File()}, 1, "-o"},
        {{"chart", "-o", png}, 1, "FILE.cvd"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << r.err.toStdString();
        // Checked after each run, so a stray file is reported with the command that wrote it.
        EXPECT_FALSE(QFile::exists(jpg));
        EXPECT_FALSE(QFile::exists(png)) << c.args.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace corvanta
