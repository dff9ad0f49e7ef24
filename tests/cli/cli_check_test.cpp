// corvanta-cli check run as a process on study data files made from tally scripts: a count with a
// hole and the same count whole, each study or one, as text and as JSON, the thresholds of the
// settings, a file cut short (its reading warnings become `damaged`), and the files and options it
// refuses with their exit codes.

#include "library_fixtures.h"

#include "cli_config_home.h"
#include "cli_runner.h"
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

// 2026-10-13 is a Tuesday. Buttons 1-6 of the built-in layout are the Northbound and Southbound
// movements: each is pressed once a minute from 07:00 to 08:59, except in the minutes from
// `holeFrom` to `holeTo` (none when empty). A second study, on the same day in the afternoon, is
// whole.
QString Script(const QString& holeFrom, const QString& holeTo, bool secondStudy = false) {
    const QString presses = QStringLiteral("1=%1 2=%1 3=%1 4=%1 5=%1 6=%1");
    QString s = QStringLiteral("start 2026-10-13 06:50:00\nfirmware V3.08\nbuttons 18\nrun 07:00\n");
    if (holeFrom.isEmpty()) {
        s += QStringLiteral("steady 07:00 09:00 ") + presses.arg(120) + u'\n';
    } else {
        const auto minutes = [](const QString& clock) { return clock.left(2).toInt() * 60 + clock.mid(3, 2).toInt(); };
        s += QStringLiteral("steady 07:00 %1 ").arg(holeFrom) + presses.arg(minutes(holeFrom) - 7 * 60) + u'\n';
        s += QStringLiteral("steady %1 09:00 ").arg(holeTo) + presses.arg(9 * 60 - minutes(holeTo)) + u'\n';
    }
    s += QStringLiteral("stop 08:59:58\n");
    if (secondStudy) s += QStringLiteral("run 16:00\nsteady 16:00 17:00 ") + presses.arg(60) + "\nstop 16:59:58\n";
    return s;
}

class CliCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath(QStringLiteral("config/Corvanta")));
    }

    QString Write(const QString& name, const QString& script) {
        testing_library::CountFileSpec spec;
        spec.script = script;
        spec.locations = {QStringLiteral("Harbour Rd & Mill Ln")};
        return testing_library::WriteCountFile(dir.filePath(name), spec);
    }

    QJsonObject Json(const QStringList& args) {
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        return document.object();
    }

    QTemporaryDir dir;
    testing_cli::ScopedConfigHome home{dir.filePath(QStringLiteral("config"))};
};

TEST_F(CliCheck, AHoleIsFlaggedAndAWholeCountIsNot) {
    const QString holed = Write(QStringLiteral("holed.cvd"), Script(QStringLiteral("07:30"), QStringLiteral("07:50")));
    const QString whole = Write(QStringLiteral("whole.cvd"), Script({}, {}));
    ASSERT_FALSE(holed.isEmpty());
    ASSERT_FALSE(whole.isEmpty());

    const QJsonObject found = Json({"check", holed, "--json"});
    const QJsonArray studies = found["studies"].toArray();
    ASSERT_EQ(studies.size(), 1);
    EXPECT_EQ(studies[0].toObject()["number"].toInt(), 1);
    EXPECT_EQ(studies[0].toObject()["start"].toString(), "2026-10-13T07:00:00");
    const QJsonArray flags = studies[0].toObject()["flags"].toArray();
    ASSERT_EQ(flags.size(), 1) << QJsonDocument(found).toJson().toStdString();
    const QJsonObject gap = flags[0].toObject();
    EXPECT_EQ(gap["code"].toString(), "gap");
    EXPECT_EQ(gap["severity"].toString(), "warning");
    EXPECT_EQ(gap["start"].toString(), "2026-10-13T07:30:00");
    EXPECT_EQ(gap["end"].toString(), "2026-10-13T07:50:00");
    EXPECT_TRUE(gap["message"].toString().contains(QLatin1String("20 minutes")))
        << gap["message"].toString().toStdString();

    const QJsonObject clean = Json({"check", whole, "--json"});
    ASSERT_EQ(clean["studies"].toArray().size(), 1);
    EXPECT_TRUE(clean["studies"].toArray()[0].toObject()["flags"].toArray().isEmpty())
        << QJsonDocument(clean).toJson().toStdString();

    const CliResult text = RunCli({"check", holed});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QLatin1String("Study 1, 2026-10-13 07:00:00, Harbour Rd & Mill Ln")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QLatin1String("warning gap: "))) << text.out.toStdString();
    const CliResult quiet = RunCli({"check", whole});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
    EXPECT_TRUE(quiet.out.contains(QLatin1String("No findings."))) << quiet.out.toStdString();
}

TEST_F(CliCheck, EachStudyOrOne) {
    const QString path =
        Write(QStringLiteral("day.cvd"), Script(QStringLiteral("08:00"), QStringLiteral("08:30"), true));
    const QJsonArray both = Json({"check", path, "--json"})["studies"].toArray();
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].toObject()["flags"].toArray().size(), 1);
    EXPECT_EQ(both[1].toObject()["start"].toString(), "2026-10-13T16:00:00");
    EXPECT_TRUE(both[1].toObject()["flags"].toArray().isEmpty());

    const QJsonArray second = Json({"check", path, "--study", "2", "--json"})["studies"].toArray();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].toObject()["number"].toInt(), 2);
    EXPECT_EQ(second[0].toObject(), both[1].toObject());
}

TEST_F(CliCheck, ThresholdsComeFromTheSettings) {
    const QString path = Write(QStringLiteral("holed.cvd"), Script(QStringLiteral("07:30"), QStringLiteral("07:50")));
    {
        QSettings ini(dir.filePath(QStringLiteral("config/Corvanta/Corvanta.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Checks/GapMinutes"), 21);  // the 20-minute hole is no gap now
    }
    const QJsonArray studies = Json({"check", path, "--json"})["studies"].toArray();
    ASSERT_EQ(studies.size(), 1);
    EXPECT_TRUE(studies[0].toObject()["flags"].toArray().isEmpty());
}

TEST_F(CliCheck, AFileCutShortIsDamaged) {
    const QString whole = Write(QStringLiteral("whole.cvd"), Script({}, {}, true));
    const QByteArray cut = testing_library::CutInLastStudy(testing_files::ReadAll(whole));
    ASSERT_FALSE(cut.isEmpty());
    const QString path = testing_library::WriteBytes(dir.filePath(QStringLiteral("cut.cvd")), cut);
    const QJsonObject found = Json({"check", path, "--json"});
    const QJsonArray studies = found["studies"].toArray();
    ASSERT_FALSE(studies.isEmpty());
    bool damaged = false;
    for (const QJsonValue study : studies)
        for (const QJsonValue flag : study.toObject()["flags"].toArray())
            damaged = damaged || flag.toObject()["code"].toString() == QLatin1String("damaged");
    EXPECT_TRUE(damaged) << QJsonDocument(found).toJson().toStdString();
}

TEST_F(CliCheck, RefusedFilesAndOptions) {
    const QString path = Write(QStringLiteral("whole.cvd"), Script({}, {}));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(testing_files::WriteAll(notes, QByteArrayLiteral("not a study data file\n")));
    struct Refusal {
        QStringList args;
        int exitCode;
    };
    const Refusal refusals[] = {
        {{"check", notes}, 2},
        {{"check", dir.filePath(QStringLiteral("missing.cvd"))}, 2},
        {{"check", path, "--study", "2"}, 2},
        {{"check", path, "--study", "first"}, 2},
        {{"check"}, 1},
        {{"check", path, path}, 1},
        {{"check", path, "--interval", "5"}, 1},
    };
    for (const Refusal& r : refusals) {
        const CliResult result = RunCli(r.args);
        EXPECT_EQ(result.exitCode, r.exitCode) << r.args.join(u' ').toStdString() << ": " << result.err.toStdString();
        EXPECT_FALSE(result.err.isEmpty()) << r.args.join(u' ').toStdString();
    }
    const CliResult help = RunCli({"check", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QLatin1String("corvanta-cli check FILE.cvd"))) << help.out.toStdString();
}

}  // namespace
}  // namespace corvanta
