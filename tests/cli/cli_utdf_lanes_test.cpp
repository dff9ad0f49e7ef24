// `corvanta-cli export --format utdf-lanes` as a process on a study data file: INTID from --node
// or else the study's comments, the period named in any case, and the refusals (an unknown period
// with the known ones, a period the count does not reach, no --period) that write nothing.

#include "library_fixtures.h"

#include "cli_config_home.h"
#include "cli_runner.h"
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;
using testing_files::ReadAll;

class CliUtdfLanesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_library::CountFileSpec spec;
        spec.comments = QStringLiteral("417");
        // One study, 07:00 to 08:59:30: button 1 x3 and button 2 x5 in its first minutes.
        spec.script = QStringLiteral(
            "start 2026-10-13 06:41:00\n"
            "firmware V3.08\n"
            "buttons 18\n"
            "run 07:00:00\n"
            "press 07:00:05 1 x3\n"
            "press 07:01:00 2 x5\n"
            "stop 08:59:30\n");
        ASSERT_EQ(testing_library::WriteCountFile(input, spec), input);
    }
    CliResult Export(const QStringList& options) const {
        return RunCli(QStringList{"export", input, "--format", "utdf-lanes", "-o", output} + options);
    }

    QTemporaryDir dir;
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    QString input = dir.filePath(QStringLiteral("count.cvd"));
    QString output = dir.filePath(QStringLiteral("lanes.csv"));
};

TEST_F(CliUtdfLanesTest, IntidIsTheNodeGivenElseTheComments) {
    const CliResult fromComments = Export({"--period", "am"});
    ASSERT_EQ(fromComments.exitCode, 0) << fromComments.err.toStdString();
    const QByteArray commented = ReadAll(output);
    const QList<QByteArray> lines = commented.split('\n');
    ASSERT_EQ(lines.size(), 9);  // three header lines, five records, the end of the last line
    EXPECT_EQ(lines[0], "[Lanes]");
    const char* const records[] = {"Volume", "Peds", "Bicycles", "PHF", "HeavyVehicles"};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(lines[3 + i].startsWith(QByteArray(records[i]) + ",417,")) << i;

    const CliResult given = Export({"--period", "AM", "--node", "9"});
    ASSERT_EQ(given.exitCode, 0) << given.err.toStdString();
    QByteArray expected = commented;
    expected.replace(",417,", ",9,");
    EXPECT_EQ(ReadAll(output), expected);
}

TEST_F(CliUtdfLanesTest, RefusalsWriteNothing) {
    const struct {
        QStringList options;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--period", "Noon"}, 2, "the peak periods are AM, Midday, PM"},
        {{"--period", "Night", "--periods", "Night=00:00-05:00,AM=07:00-09:00"},
         2,
         "no whole hour of counts in the peak period Night=00:00-05:00"},
        {{}, 1, "utdf-lanes needs --period NAME"},
        {{"--period", "AM", "--node", "-1"}, 2, "--node \"-1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const CliResult r = Export(c.options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(output));
    }
}

}  // namespace
}  // namespace corvanta
