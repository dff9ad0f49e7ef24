// `corvanta-cli report` end to end on a file downloaded from the virtual unit: the text form is the
// report BuildReport makes for the same choices (the tables the window previews), the PDF of
// `report` and of `export --format pdf` hold the same pages, and bad report options exit 2.

#include "report.h"
#include "study_document.h"
#include "study_window_fixture.h"

#include "cli_runner.h"
#include "pty_unit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CliReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim::PtyUnit unit{sim::UnitOptions{}};
        QString error;
        ASSERT_TRUE(unit.LoadScript(testing::TwoStudyScript(), &error)) << error.toStdString();
        ASSERT_TRUE(unit.Start(&error)) << error.toStdString();
        dir_ = new QTemporaryDir;
        const CliResult r = RunCli({"download", "--port", unit.PortName(), "-o", File()});
        unit.Stop();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString File() { return dir_->filePath("count.cvd"); }
    void SetUp() override {
        hadConfigHome_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", out.filePath("config").toLocal8Bit());
    }
    void TearDown() override {
        if (hadConfigHome_)
            qputenv("XDG_CONFIG_HOME", savedConfigHome_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    static QTemporaryDir* dir_;
    QTemporaryDir out;
    QByteArray savedConfigHome_;
    bool hadConfigHome_ = false;
};
QTemporaryDir* CliReportTest::dir_ = nullptr;

TEST_F(CliReportTest, TextIsTheReportOfTheSameChoices) {
    const QString text = out.filePath("r.txt");
    const CliResult r = RunCli({"report", File(), "--format", "text", "-o", text, "--study", "2", "--interval", "30",
                                "--subtotal", "2", "--no-rows", "table,phf", "--summary", "--column-width", "60"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    StudyDocument document;
    StudyFileContext context;
    ASSERT_EQ(document.ReadFile(File(), context).status, ReadStatus::Loaded);
    document.SetRawImage(document.ReadFile(File(), context).rawImage);
    static_cast<void>(document.Decode(false, false));
    ASSERT_EQ(document.Data().studyCount(), 2);
    const StudySource source{document.Unit(), document.Data().events, document.Data().studies[1]};
    ReportRequest request = ProposeReportRequest(source, 0, {});
    request.selection.intervalMinutes = 30;
    request.options.intervalsPerSubtotal = 2;
    request.options.tablePercentRow = false;
    request.options.peakHourFactor = false;
    request.options.intersectionSummary = true;
    request.options.columnWidth = 60;
    const ReportOutcome built = BuildReport(source, request);
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(QString::fromUtf8(ReadAll(text)), ReportText(built.report));
    EXPECT_TRUE(ReadAll(text).contains("Intersection Summary\n"));
    EXPECT_FALSE(ReadAll(text).contains("Table %"));
}

TEST_F(CliReportTest, ExportAsPdfIsTheReportsPdf) {
    const QString report = out.filePath("report.pdf");
    const QString exported = out.filePath("export.pdf");
    ASSERT_EQ(RunCli({"report", File(), "--format", "pdf", "-o", report, "--one-page"}).exitCode, 0);
    const CliResult r = RunCli({"export", File(), "--format", "pdf", "-o", exported, "--one-page"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(ReadAll(exported).startsWith("%PDF-"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    auto textOf = [&pdftotext](const QString& path) {
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
        p.waitForFinished(30000);
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
        lines.removeIf([](const QString& line) { return line.contains(QStringLiteral("Printed:")); });
        return lines;
    };
    const QStringList a = textOf(report);
    EXPECT_EQ(a, textOf(exported));
    EXPECT_TRUE(a.join(u'\n').contains(QStringLiteral("Peak Factor (PHF)")));
}

TEST_F(CliReportTest, BadReportOptionsExitTwoAndWriteNothing) {
    const QString target = out.filePath("bad.pdf");
    const QStringList bad[] = {
        {"--interval", "90"},       {"--column-width", "5"}, {"--subtotal", "x"},
        {"--include-types", "5"},   {"--no-rows", "lunch"},  {"--study", "3"},
    };
    for (const QStringList& options : bad) {
        const CliResult r = RunCli(QStringList{"report", File(), "--format", "pdf", "-o", target} + options);
        EXPECT_EQ(r.exitCode, 2) << options.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_FALSE(QFile::exists(target)) << options.join(' ').toStdString();
    }
    EXPECT_EQ(RunCli({"report", File(), "--format", "html", "-o", target}).exitCode, 2);
    EXPECT_EQ(RunCli({"report", File(), "--format", "pdf"}).exitCode, 1);
}

}  // namespace
}  // namespace corvanta
