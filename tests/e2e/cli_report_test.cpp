// `corvanta-cli report` end to end on a file downloaded from the virtual unit: the text form is the
// report BuildReport makes for the same choices (the tables the window previews), the PDF of
// `report` and of `export --format pdf` hold the same pages, and bad report options exit 2.

#include "data_selection_form.h"
#include "peak_period_export.h"
#include "report.h"
#include "report_flow.h"
#include "study_document.h"
#include "study_window_fixture.h"

#include "cli_runner.h"
#include "downloaded_study_fixture.h"
#include "file_bytes.h"
#include "tally_script.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_files::ReadAll;

using testing_cli::CliResult;
using testing_cli::RunCli;

class CliReportTest : public testing_cli::DownloadedStudyTest {
protected:
    QTemporaryDir out;
};

TEST_F(CliReportTest, TextIsTheReportOfTheSameChoices) {
    const QString text = out.filePath("r.txt");
    const CliResult r = RunCli({"report", File(), "--format", "text", "-o", text, "--study", "2", "--interval", "30",
                                "--subtotal", "2", "--no-rows", "table,phf", "--summary", "--column-width", "60"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    StudyDocument document;
    StudyFileContext context;
    ASSERT_EQ(document.ReadFile(File(), context).status.code(), StatusCode::kOk);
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
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(QString::fromUtf8(ReadAll(text)), ReportText(built.value()));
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

// The study as the window reads it, for comparing the command line with the library.
StudySource SourceOf(StudyDocument& document, const QString& path, int study) {
    StudyFileContext context;
    document.SetRawImage(document.ReadFile(path, context).rawImage);
    static_cast<void>(document.Decode(false, false));
    return {document.Unit(), document.Data().events, document.Data().studies[static_cast<std::size_t>(study - 1)]};
}

TEST_F(CliReportTest, PeakPeriodLinesFollowTheTablesInTheTextForm) {
    const QString text = out.filePath("periods.txt");
    const CliResult r = RunCli({"report", File(), "--format", "text", "-o", text, "--summary-pages", "--periods",
                                "AM=06:00-10:00,PM=15:00-19:00", "--phf-decimals", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    StudyDocument document;
    const StudySource source = SourceOf(document, File(), 1);
    ReportRequest request = ProposeReportRequest(source, 0, {});
    request.options.summaryPages = true;
    request.options.phfDecimals = 2;
    request.options.periods = ParsePeakPeriods(QStringLiteral("AM=06:00-10:00,PM=15:00-19:00")).value();
    const ReportOutcome built = BuildReport(source, request);
    ASSERT_TRUE(built.ok());
    const QString written = QString::fromUtf8(ReadAll(text));
    EXPECT_EQ(written, ReportText(built.value()));
    // Study 1 runs 07:00-08:59: the AM is counted, the PM is not.
    EXPECT_TRUE(
        written.contains(QStringLiteral("\n\nPeriod\tPeak hour\tAll vehicles\tPHF\tHV%\tPeriod total\nAM\t07:")));
    EXPECT_TRUE(written.contains(QStringLiteral("\nPM\tnot counted\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("\n\nPeriod\tApproach\tMovement\tVolume\tPHF\tHV%\n")));

    // Without --summary-pages or --diagram the text holds the tables alone.
    const QString plain = out.filePath("plain.txt");
    ASSERT_EQ(RunCli({"report", File(), "--format", "text", "-o", plain, "--chart"}).exitCode, 0);
    EXPECT_FALSE(ReadAll(plain).contains("Peak hour"));
}

TEST_F(CliReportTest, PeakPeriodCsvIsTheLibrarysAndBadPeriodsAreRefused) {
    const QString csv = out.filePath("periods.csv");
    const CliResult r =
        RunCli({"export", File(), "--format", "periods", "-o", csv, "--periods", "AM=06:00-10:00,PM=15:00-19:00"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    StudyDocument document;
    const StudySource source = SourceOf(document, File(), 1);
    ExportRequest request = ProposeExportRequest(source, ExportOptions{}, 0);
    const StatusOr<PeakPeriodSummary> summary = PeakPeriodsOfSelection(
        source, request, ParsePeakPeriods(QStringLiteral("AM=06:00-10:00,PM=15:00-19:00")).value());
    ASSERT_TRUE(summary.ok());
    EXPECT_EQ(ReadAll(csv), PeakPeriodCsvBytes(*summary));
    EXPECT_TRUE(ReadAll(csv).startsWith("Period,Peak start,Peak end,Approach,Movement,Class,Volume,PHF,HV%\r\n"));

    for (const char* periods : {"AM=06:00-10:00,PM=09:00-12:00", "AM", "AM=25:00-26:00"}) {
        const QString target = out.filePath("bad.csv");
        const CliResult bad = RunCli({"export", File(), "--format", "periods", "-o", target, "--periods", periods});
        EXPECT_EQ(bad.exitCode, 2) << periods;
        EXPECT_TRUE(bad.err.contains("--periods")) << bad.err.toStdString();
        EXPECT_FALSE(QFile::exists(target));
        const CliResult badReport =
            RunCli({"report", File(), "--format", "text", "-o", target, "--summary-pages", "--periods", periods});
        EXPECT_EQ(badReport.exitCode, 2) << periods;
        EXPECT_FALSE(QFile::exists(target));
    }
}

// The virtual unit's sample day (an AM study 07:00-09:00 and a PM study 16:00-18:00): each study's
// summary counts its own period and names the other "not counted"; the PDF carries the page.
TEST(CliSamplePeakPeriods, EachStudyOfTheSampleDayCountsItsOwnPeak) {
    sim::PtyUnit unit{sim::UnitOptions{}};
    const Status loaded = unit.LoadScript(sim::SampleScript());
    ASSERT_TRUE(loaded.ok()) << loaded.message().toStdString();
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("sample.cvd");
    const CliResult download = RunCli({"download", "--port", unit.PortName(), "-o", file});
    unit.Stop();
    ASSERT_EQ(download.exitCode, 0) << download.err.toStdString();

    const struct {
        const char* study;
        const char* counted;
        const char* notCounted;
    } cases[] = {{"1", "\nAM\t07:", "\nPM\tnot counted\n"}, {"2", "\nPM\t16:", "\nAM\tnot counted\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.study);
        const QString text = dir.filePath(QStringLiteral("study%1.txt").arg(c.study));
        const CliResult r =
            RunCli({"report", file, "--study", c.study, "--format", "text", "-o", text, "--summary-pages", "--periods",
                    "AM=06:00-10:00,Midday=10:00-15:00,PM=15:00-19:00"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString written = QString::fromUtf8(ReadAll(text));
        EXPECT_TRUE(written.contains(QLatin1String(c.counted))) << written.toStdString();
        EXPECT_TRUE(written.contains(QLatin1String(c.notCounted))) << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral("\nMidday\tnot counted\n")));
        // Every movement line: a two-decimal PHF (or "-"), and no HV%: the default layout has no shift.
        const qsizetype movements = written.indexOf(QStringLiteral("Period\tApproach\tMovement"));
        ASSERT_GT(movements, 0);
        int lines = 0;
        for (const QString& line : written.mid(movements).split(u'\n', Qt::SkipEmptyParts).mid(1)) {
            const QStringList cells = line.split(u'\t');
            ASSERT_EQ(cells.size(), 6) << line.toStdString();
            EXPECT_TRUE(cells[4] == "-" || QRegularExpression("^[01]\\.\\d\\d$").match(cells[4]).hasMatch())
                << line.toStdString();
            EXPECT_EQ(cells[5], "n/a") << line.toStdString();
            ++lines;
        }
        EXPECT_EQ(lines, 12);  // the sample's twelve turning movements, all placed
    }

    const QString pdf = dir.filePath("sample.pdf");
    ASSERT_EQ(RunCli({"report", file, "--study", "1", "--format", "pdf", "-o", pdf, "--summary-pages"}).exitCode, 0);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString pdfText = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(pdfText.contains(QStringLiteral("Peak Period Summary")));
    EXPECT_TRUE(pdfText.contains(QStringLiteral("Peak hour 07:"))) << pdfText.toStdString();
}

TEST_F(CliReportTest, BadReportOptionsExitTwoAndWriteNothing) {
    const QString target = out.filePath("bad.pdf");
    const QStringList bad[] = {
        {"--interval", "90"},   {"--column-width", "5"}, {"--subtotal", "x"},     {"--include-types", "5"},
        {"--no-rows", "lunch"}, {"--study", "3"},        {"--phf-decimals", "4"}, {"--phf-decimals", "x"},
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

// The dialog's controls as a user sets them.
void SetText(TDataSelectionForm& d, const char* name, const QString& text) {
    d.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
}
void Tick(TDataSelectionForm& d, const char* name, bool ticked) {
    d.findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(ticked);
}

TEST_F(CliReportTest, WindowAndCommandMakeTheSameReport) {
    struct Case {
        const char* name;
        QStringList options;
        int study;  // 1-based
        std::function<void(TDataSelectionForm&)> inDialog;
    };
    const Case cases[] = {
        {"first run", {}, 1, [](TDataSelectionForm&) {}},
        {"summary pages",
         {"--summary-pages", "--diagram", "--chart"},
         1,
         [](TDataSelectionForm& d) {
             Tick(d, "CheckBoxPeakSummary", true);
             Tick(d, "CheckBoxDiagram", true);
             Tick(d, "CheckBoxChart", true);
         }},
        {"5 minutes, subtotal every 3",
         {"--interval", "5", "--subtotal", "3"},
         1,
         [](TDataSelectionForm& d) {
             SetText(d, "EditReportInterval", "5");
             SetText(d, "EditSubtotalInterval", "3");
         }},
        {"60 minutes, no subtotals",
         {"--interval", "60", "--subtotal", "0"},
         2,
         [](TDataSelectionForm& d) {
             SetText(d, "EditReportInterval", "60");
             Tick(d, "CheckBoxSubtotals", false);
         }},
        // Without "Group by approach" the intersection summary's box is disabled and does not count.
        {"3 PHF decimals, not by approach",
         {"--phf-decimals", "3", "--no-by-approach", "--summary"},
         1,
         [](TDataSelectionForm& d) {
             d.findChild<QComboBox*>(QStringLiteral("ComboBoxPhfDecimals"))->setCurrentIndex(2);
             Tick(d, "CheckBoxGroupByApproach", false);
             Tick(d, "CheckBoxIntersectionSummary", true);
         }},
        {"summary, one page, wide columns, other types",
         {"--summary", "--one-page", "--column-width", "70", "--include-types", "2,3,4"},
         2,
         [](TDataSelectionForm& d) {
             Tick(d, "CheckBoxIntersectionSummary", true);
             Tick(d, "CheckBoxOnePage", true);
             d.findChild<QSpinBox*>(QStringLiteral("UpDownColumnWidth"))->setValue(70);
             for (const char* box : {"CheckBoxType2", "CheckBoxType3", "CheckBoxType4"}) Tick(d, box, true);
         }},
        {"part of the study, two columns, fewer rows",
         {"--from", "2026-10-13 07:00", "--to", "2026-10-13 07:29", "--adjust", "2", "--columns",
          "Southbound Thru, Eastbound Peds", "--no-rows", "table,phf"},
         1,
         [](TDataSelectionForm& d) {
             SetText(d, "EditStartHour", "07");
             SetText(d, "EditStartMinute", "00");
             SetText(d, "EditStopHour", "07");
             SetText(d, "EditStopMinute", "29");
             SetText(d, "EditAdjustmentMinutes", "2");
             QListWidget* list = d.findChild<QListWidget*>(QStringLiteral("CheckListBoxColumns"));
             for (int i = 0; i < list->count(); ++i) {
                 const QString label = list->item(i)->text();
                 const bool keep =
                     label == QLatin1String("Southbound Thru") || label == QLatin1String("Eastbound Peds");
                 list->item(i)->setCheckState(keep ? Qt::Checked : Qt::Unchecked);
             }
             Tick(d, "CheckBoxTablePercent", false);
             Tick(d, "CheckBoxPeakHourFactor", false);
         }},
    };

    const Settings settings;  // what the command line reads from an empty configuration
    QString firstRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = out.filePath(QStringLiteral("window-vs-cli.txt"));
        const CliResult r =
            RunCli(QStringList{"report", File(), "--format", "text", "-o", text, "--study", QString::number(c.study)} +
                   c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString fromCli = QString::fromUtf8(ReadAll(text));
        ASSERT_FALSE(fromCli.isEmpty());

        // The dialog as the window shows it for Print on a first run, then the user's changes.
        StudyDocument document;
        const StudySource source = SourceOf(document, File(), c.study);
        TDataSelectionForm dialog;
        dialog.LoadOptions(ReportOptions{}, ExportOptions{});
        dialog.SetDataTypeNames(settings.DataTypeName);
        dialog.PrepareDataSelection(source, SelectionMode::Print, settings.Measure);
        dialog.FormShow();
        c.inDialog(dialog);
        ASSERT_FALSE(CheckDataSelection(dialog.Choices()).has_value());
        const ReportRequest request = ReportRequestOf(dialog, settings, File(), dialog.Request());
        // The one builder that the command line's request comes from makes the window's request too.
        const StatusOr<ReportRequest> built = ReportRequestFrom(dialog.Choices(), dialog.ReportOptionChoicesOf(),
                                                                settings.Measure, QLocale(), request.texts);
        ASSERT_TRUE(built.ok()) << built.message().toStdString();
        EXPECT_EQ(built->selection, request.selection);
        EXPECT_EQ(built->options, request.options);
        const ReportOutcome fromWindow = BuildReport(source, request);
        ASSERT_TRUE(fromWindow.ok()) << fromWindow.message().toStdString();

        EXPECT_EQ(fromCli, ReportText(fromWindow.value()));
        // Each set of choices changes the report, so that a choice neither side reads shows up.
        if (firstRun.isEmpty())
            firstRun = fromCli;
        else
            EXPECT_NE(fromCli, firstRun);
    }
}

}  // namespace
}  // namespace corvanta
