// corvanta-cli's study commands end to end: `info` reports what the data summary window shows for
// the same file, and `download -o` / `--split` write files that open to the unit's studies.

#include "process_data_form.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include "cli_runner.h"
#include "pty_unit.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

QJsonObject InfoJson(const QString& path) {
    const CliResult r = RunCli({"info", path, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    return document.object();
}

// The counts of the window's grid, buttons 1..18.
std::vector<int> GridCounts(const TProcessDataForm& window) {
    std::vector<int> counts(18);
    for (int r = 0; r < 9; ++r) {
        counts[static_cast<std::size_t>(r)] =
            testing::Child<QTableWidget>(&window, "AdvStringGridButtons")->item(r, 1)->text().toInt();
        counts[static_cast<std::size_t>(r) + 9] =
            testing::Child<QTableWidget>(&window, "AdvStringGridButtons")->item(r, 3)->text().toInt();
    }
    return counts;
}

TEST(CliStudyCommands, InfoAgreesWithTheDataSummaryWindow) {
    QTemporaryDir dir;
    // The demonstration unit's sample studies.
    const QString path = testing::WriteDownload(dir.filePath("sample.cvd"), testing::MakeDownload(),
                                                {"Main St & 5th Ave, AM", "Main St & 5th Ave, PM"});
    const QJsonObject info = InfoJson(path);
    EXPECT_EQ(info["unit"].toObject()["model"].toString(), "Quadrelite");
    EXPECT_EQ(info["unit"].toObject()["serialNumber"].toString(), "QL24-01873");
    EXPECT_EQ(info["unit"].toObject()["firmwareVersion"].toString(), "V3.08");
    EXPECT_EQ(info["unit"].toObject()["unitId"].toString(), "Main St & 5th Ave");
    EXPECT_TRUE(info["messages"].toArray().isEmpty());
    const QJsonArray studies = info["studies"].toArray();
    ASSERT_EQ(studies.size(), 2);

    Settings settings = testing::TempSettings(dir);
    settings.Measure = 1;
    StudyDocument document;
    TProcessDataForm window(document, settings);
    ReadResult read = document.ReadFile(path, StudyFileContext{});
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    window.SetFileImage(std::move(read.rawImage));
    window.FormShow();
    window.show();
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return testing::Child<QLabel>(&window, "StaticTextStatus2")->text() == "Done."; }, 5000));
    ASSERT_EQ(window.Data().studyCount(), 2);

    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        if (s == 1) QTest::mouseClick(testing::Child<QPushButton>(&window, "ButtonNextStudy"), Qt::LeftButton);
        const QJsonObject study = studies[s].toObject();
        EXPECT_EQ(study["number"].toInt(), s + 1);
        EXPECT_EQ(study["location"].toString(), testing::Child<QLabel>(&window, "StaticTextLocation")->text());
        EXPECT_EQ(study["videoMode"].toInt(), 0);
        EXPECT_EQ(study["buttonCount"].toInt(), 18);
        std::vector<int> cliCounts;
        for (const QJsonValue& count : study["buttonCounts"].toArray()) cliCounts.push_back(count.toInt());
        EXPECT_EQ(cliCounts, GridCounts(window));
        const QDateTime start = QDateTime::fromString(study["start"].toString(), "yyyy-MM-dd HH:mm:ss");
        const QDateTime stop = QDateTime::fromString(study["stop"].toString(), "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(start.isValid() && stop.isValid());
        EXPECT_EQ(start.toString("HH:mm:ss"), testing::Child<QLabel>(&window, "StaticTextStartTime")->text());
        EXPECT_EQ(start.toString("dd/MM/yyyy"), testing::Child<QLabel>(&window, "StaticTextStartDate")->text());
        EXPECT_EQ(stop.toString("HH:mm:ss"), testing::Child<QLabel>(&window, "StaticTextStopTime")->text());
        EXPECT_EQ(stop.toString("dd/MM/yyyy"), testing::Child<QLabel>(&window, "StaticTextStopDate")->text());
    }
    window.done(QDialog::Rejected);

    // The text form names the same studies and counts.
    const CliResult text = RunCli({"info", path});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("Studies:          2"));
    EXPECT_TRUE(text.out.contains("  Start:       " + studies[0].toObject()["start"].toString()));
    EXPECT_TRUE(text.out.contains("  Location:    Main St & 5th Ave, PM"));
}

TEST(CliStudyCommands, InfoReportsDecodingMessagesAndRefusesWhatIsNoStudyFile) {
    QTemporaryDir dir;
    const QString bad = testing::WriteDownload(
        dir.filePath("bad.cvd"),
        testing::MakeDownload("start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 1 x3\ncode 27 07:00:30\n"));
    const QJsonObject info = InfoJson(bad);
    ASSERT_EQ(info["messages"].toArray().size(), 1);
    EXPECT_EQ(info["messages"].toArray()[0].toObject()["title"].toString(), "Invalid data!");
    EXPECT_EQ(info["studies"].toArray()[0].toObject()["buttonCounts"].toArray()[0].toInt(), 3);

    QFile junk(dir.filePath("junk.cvd"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a study data file");
    junk.close();
    struct Case {
        QStringList args;
        int exitCode;
    };
    const Case cases[] = {
        {{"info"}, 1},
        {{"info", bad, "--bogus"}, 1},
        {{"info", bad, bad}, 1},
        {{"info", dir.filePath("missing.cvd")}, 2},
        {{"info", junk.fileName()}, 2},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << c.args.join(' ').toStdString();
    }
}

TEST(CliStudyCommands, DownloadWritesStudyDataFiles) {
    const QString script = testing::ThreeStudyScript();
    sim::PtyUnit unit{sim::UnitOptions{}};
    const Status loaded = unit.LoadScript(script);
    ASSERT_TRUE(loaded.ok()) << loaded.message().toStdString();
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    const auto expected = testing::ExpectedStudies(script);
    ASSERT_EQ(expected.size(), 3u);
    QTemporaryDir dir;

    auto countsOf = [](const QJsonObject& study) {
        std::array<int, 18> counts = {};
        const QJsonArray array = study["buttonCounts"].toArray();
        for (int b = 0; b < array.size() && b < 18; ++b) counts[static_cast<std::size_t>(b)] = array[b].toInt();
        return counts;
    };

    // One file: the whole download, as "Save" writes it for one study.
    const QString single = dir.filePath("count.cvd");
    CliResult r = RunCli({"download", "--port", unit.PortName(), "-o", single});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonArray studies = InfoJson(single)["studies"].toArray();
    ASSERT_EQ(studies.size(), 3);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(countsOf(studies[s].toObject()), expected[static_cast<std::size_t>(s)].counts);
    UnitData held;
    ASSERT_EQ(ReadStudyFile(single, StudyFileContext{}, held).status.code(), StatusCode::kOk);
    EXPECT_TRUE(held.studyHeaders.empty());

    // --split: numbered study files and the download with its per-study headers.
    const QString whole = dir.filePath("site.cvd");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("studies")));
    r = RunCli({"download", "--port", unit.PortName(), "--output", whole, "--split", dir.filePath("studies")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("studies")).entryList(QDir::Files),
              (QStringList{"site-01.cvd", "site-02.cvd", "site-03.cvd"}));
    ASSERT_EQ(ReadStudyFile(whole, StudyFileContext{}, held).status.code(), StatusCode::kOk);
    EXPECT_EQ(held.studyHeaders.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        studies = InfoJson(dir.filePath(QString::asprintf("studies/site-%02d.cvd", s + 1)))["studies"].toArray();
        ASSERT_EQ(studies.size(), 1) << s;
        EXPECT_EQ(countsOf(studies[0].toObject()), expected[static_cast<std::size_t>(s)].counts) << s;
        EXPECT_EQ(studies[0].toObject()["start"].toString(),
                  expected[static_cast<std::size_t>(s)].start.toString("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(studies[0].toObject()["stop"].toString(),
                  expected[static_cast<std::size_t>(s)].stop.toString("yyyy-MM-dd HH:mm:ss"));
    }

    // Options that do not go together, and places that cannot be written.
    struct Case {
        QStringList args;
        int exitCode;
    };
    const Case cases[] = {
        {{"download", "--port", unit.PortName(), "-o", single, "--raw", dir.filePath("x.raw")}, 1},
        {{"download", "--port", unit.PortName(), "--split", dir.filePath("s")}, 1},
        {{"download", "--port", unit.PortName(), "-o"}, 1},
        {{"download", "--port", unit.PortName(), "-o", dir.filePath("no/such/folder/x.cvd")}, 2},
        // The folder of the parts must be there already, as the folder of -o must.
        {{"download", "--port", unit.PortName(), "-o", dir.filePath("y.cvd"), "--split", dir.filePath("no/such/parts")},
         2},
        {{"download", "--port", unit.PortName(), "-o", dir.filePath("y.cvd"), "--split", dir.filePath("nowhere")}, 2},
    };
    for (const Case& c : cases) {
        const CliResult bad = RunCli(c.args);
        EXPECT_EQ(bad.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << bad.err.toStdString();
    }
    // Refused before the unit was asked for anything: no folder made, no file written.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("y.cvd")));
    const CliResult missing = RunCli(
        {"download", "--port", unit.PortName(), "-o", dir.filePath("y.cvd"), "--split", dir.filePath("nowhere")});
    EXPECT_TRUE(missing.err.contains("cannot write the studies into " + dir.filePath("nowhere") + ": the folder " +
                                     dir.filePath("nowhere") + " does not exist"))
        << missing.err.toStdString();

    // A part that cannot be written (a folder in its place): the message says which parts were
    // written and which was not.
    const QString parts = dir.filePath("parts");
    ASSERT_TRUE(QDir().mkpath(parts + "/day-02.cvd"));
    const QString day = dir.filePath("day.cvd");
    r = RunCli({"download", "--port", unit.PortName(), "-o", day, "--split", parts});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 of 3 study files could not be written: not written: %1/day-02.cvd; "
                                              "written: %2, %1/day-01.cvd, %1/day-03.cvd")
                                   .arg(parts, day)))
        << r.err.toStdString();
    unit.Stop();
}

}  // namespace
}  // namespace corvanta
