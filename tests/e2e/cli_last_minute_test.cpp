// The stop of a selection names its last minute, counted whole, in both front ends: presses in
// the last second of that minute belong to the selection for `corvanta-cli export --to` as for the
// data selection dialog, and both say so (the command's help, a note under the dialog's Stop).

#include "data_selection_form.h"
#include "study_document.h"
#include "study_file.h"

#include "cli_runner.h"
#include "file_bytes.h"
#include "pty_unit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;
using testing_files::ReadAll;

template <typename T>
T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Button 1 pressed around the end of 07:14; the study runs on to 07:30.
struct Press {
    const char* time;
    int seconds;      // after 07:14:00, for the count worked out below
    double fraction;  // of a second
};
const Press kPresses[] = {{"07:00:10", -830, 0},     {"07:14:59", 59, 0}, {"07:14:59.500", 59, 0.5},
                          {"07:14:59.900", 59, 0.9}, {"07:15:00", 60, 0}, {"07:15:01", 61, 0}};

QString Script() {
    QString script = QStringLiteral("start 2026-10-13 06:00:00\nfirmware V3.08\nbuttons 18\nrun 07:00:00\n");
    for (const Press& p : kPresses) script += QStringLiteral("press %1 1\n").arg(QLatin1String(p.time));
    return script + QStringLiteral("stop 07:30:00\n");
}

TEST(SelectionStop, TheLastMinuteCountsWholeOnTheCommandLineAndInTheDialog) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("count.cvd"));
    {
        sim::PtyUnit unit{sim::UnitOptions{}};
        ASSERT_TRUE(unit.LoadScript(Script()).ok());
        ASSERT_TRUE(unit.Start().ok());
        const CliResult r = RunCli({"download", "--port", unit.PortName(), "-o", file});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        unit.Stop();
    }
    // Up to 07:14 means everything before 07:15:00.
    int expected = 0;
    for (const Press& p : kPresses) expected += p.seconds + p.fraction < 60 ? 1 : 0;
    ASSERT_EQ(expected, 4);
    // The interval's line, its total last.
    const auto total = [](const QByteArray& csv) {
        for (const QByteArray& line : csv.split('\n'))
            if (line.startsWith("10/13/26 07:00,")) return line.trimmed().split(',').last().toInt();
        return -1;
    };

    const QString fromCli = dir.filePath(QStringLiteral("cli.csv"));
    const CliResult r = RunCli({"export", file, "--format", "csv", "--interval", "15", "--to", "2026-10-13 07:14",
                                "--totals", "--measure", "english", "-o", fromCli});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray cliBytes = ReadAll(fromCli);
    EXPECT_EQ(total(cliBytes), expected) << cliBytes.toStdString();
    EXPECT_FALSE(cliBytes.contains("07:15,")) << cliBytes.toStdString();
    const CliResult help = RunCli({"export", "--help"});
    EXPECT_TRUE(
        help.out.contains(QStringLiteral("the last minute counts whole: --to \"... 18:59\" takes presses\n"
                                         "                           up to 18:59:59")))
        << help.out.toStdString();

    // The dialog on the same file, its stop typed as 07:14.
    StudyDocument document;
    ReadResult read = document.ReadFile(file, StudyFileContext{});
    ASSERT_EQ(read.status.code(), StatusCode::kOk) << read.status.message().toStdString();
    document.SetRawImage(std::move(read.rawImage));
    static_cast<void>(document.Decode(false, false));
    ASSERT_EQ(document.Data().studies.size(), 1u);
    const StudySource source{document.Unit(), document.Data().events, document.Data().studies[0]};
    TDataSelectionForm form;
    form.PrepareDataSelection(source, SelectionMode::Export, 0);
    EXPECT_EQ(Child<QLabel>(form, "LabelStopMinute")->text(), StopMinuteNote());
    Child<QComboBox>(form, "ComboBoxExportType")->setCurrentIndex(static_cast<int>(ExportType::CsvStandard));
    Child<QLineEdit>(form, "EditReportInterval")->setText(QStringLiteral("15"));
    Child<QLineEdit>(form, "EditStopHour")->setText(QStringLiteral("07"));
    Child<QLineEdit>(form, "EditStopMinute")->setText(QStringLiteral("14"));
    Child<QCheckBox>(form, "CheckBoxIncludeTotals")->setChecked(true);
    Child<QCheckBox>(form, "CheckBoxSplitShifted")->setChecked(false);
    ASSERT_FALSE(CheckDataSelection(form.Choices()).has_value());
    ExportRequest request = form.Request();
    request.fileName = dir.filePath(QStringLiteral("dialog.csv"));
    const ExportOutcome exported = ExportStudy(source, request);
    ASSERT_TRUE(exported.status.ok()) << exported.status.message().toStdString();
    const QByteArray dialogBytes = ReadAll(request.fileName);
    EXPECT_EQ(total(dialogBytes), expected) << dialogBytes.toStdString();
    EXPECT_EQ(dialogBytes, cliBytes);
}

}  // namespace
}  // namespace corvanta
