#include "file_naming.h"
#include "decoder.h"
#include "study_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing::MakeUnit;
using testing::MakeUnitData;
using testing::RawImageBuilder;

TEST(FileNaming, NumberedNamesFromABaseName) {
    EXPECT_EQ(NumberedFileNames(QString(), 3),
              (QStringList{QStringLiteral("file-01"), QStringLiteral("file-02"), QStringLiteral("file-03")}));
    EXPECT_EQ(NumberedFileName(QStringLiteral("Oak"), 12), QStringLiteral("Oak-12"));
    EXPECT_EQ(NumberedFileName(QStringLiteral("Oak"), 123), QStringLiteral("Oak-123"));
}

TEST(FileNaming, ExtensionRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"site", "site.cvd"},
        {"site.txt", "site.cvd"},
        {"Main St. North", "Main St.cvd"},
        {"SITE.CVD", "SITE.cvd"},
        {"site.cvd", "site.cvd"},
        {"", ".cvd"},
        {"C:\\data.d\\site", "C:\\data.d\\site.cvd"},
        {"/home/u/data.d/site", "/home/u/data.d/site.cvd"},
        {"D:site", "D:site.cvd"},
        {"a.b.c", "a.b.cvd"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ApplyCvdExtension(QString::fromLatin1(name)), QString::fromLatin1(expected)) << name;
}

TEST(FileNaming, RawDataFileName) {
    const UnitInfo unit = MakeUnit();  // serial 1234567890, started 5 March 2015 09:41
    EXPECT_EQ(RawDataFileName(QStringLiteral("/data/raw"), unit),
              QStringLiteral("/data/raw/1234567890_150305_0941.cvd"));
    EXPECT_EQ(RawDataFileName(QStringLiteral("D:\\raw\\"), unit),
              QStringLiteral("D:\\raw\\1234567890_150305_0941.cvd"));
    // A folder as Qt gives it ("/" on every system) is joined with "/": a path never mixes the two.
    EXPECT_EQ(JoinPath(QStringLiteral("C:/Users/ann/raw"), QStringLiteral("a.cvd")),
              QStringLiteral("C:/Users/ann/raw/a.cvd"));
#ifdef Q_OS_WIN
    // One written with Windows's own separator keeps it.
    EXPECT_EQ(JoinPath(QStringLiteral("D:\\raw"), QStringLiteral("a.cvd")), QStringLiteral("D:\\raw\\a.cvd"));
#endif
}

TEST(FileNaming, NamesFromLocationsAreCleaned) {
    StudyList studies(3);
    SetHeaderLocation(studies[0].header, QStringLiteral("Main/1st"));
    SetHeaderLocation(studies[1].header, QStringLiteral("Oak:2"));
    EXPECT_EQ(LocationFileNames(studies),
              (QStringList{QStringLiteral("Main_1st"), QStringLiteral("Oak_2"), QString()}));
}

TEST(FileNaming, NamesOfOneSaveAreMadeUnique) {
    struct Case {
        const char* what;
        QStringList names;
        std::vector<bool> inSave;  // empty: every row
        QStringList unique;
    };
    const Case cases[] = {
        {"all different", {"Elm", "Oak", "Pine"}, {}, {"Elm", "Oak", "Pine"}},
        {"two alike", {"Elm", "Elm", "Oak"}, {}, {"Elm-01", "Elm-02", "Oak"}},
        {"numbered by their rows", {"Oak", "Elm", "Pine", "Elm"}, {}, {"Oak", "Elm-02", "Pine", "Elm-04"}},
        {"letter case and the extension rule",
         {"site", "SITE.cvd", "site.txt", "Site.CVD"},
         {},
         {"site-01", "SITE-02", "site-03", "Site-04"}},
        {"a dot ends the name", {"Main St. North", "Main St. South"}, {}, {"Main St-01", "Main St-02"}},
        {"a number another row has", {"Elm", "Elm", "Elm-02"}, {}, {"Elm-01", "Elm-03", "Elm-02"}},
        {"numbers taken by later rows too",
         {"Elm", "Elm", "Elm-02", "Elm-03"},
         {},
         {"Elm-01", "Elm-04", "Elm-02", "Elm-03"}},
        {"rows outside the save do not count", {"Elm", "Elm", "Elm"}, {true, false, true}, {"Elm-01", "Elm", "Elm-03"}},
        {"a single row in the save stays", {"Elm", "Elm"}, {false, true}, {"Elm", "Elm"}},
        {"empty names are numbered from file", {"", ""}, {}, {"file-01", "file-02"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList unique = UniqueFileNames(c.names, c.inSave);
        EXPECT_EQ(unique, c.unique);
        // However they came, the files of the save differ.
        QSet<QString> files;
        for (qsizetype i = 0; i < unique.size(); ++i)
            if (c.inSave.empty() || c.inSave[static_cast<std::size_t>(i)])
                files.insert(ApplyCvdExtension(unique[i]).toCaseFolded());
        EXPECT_EQ(files.size(), c.inSave.empty() ? unique.size() : std::count(c.inSave.begin(), c.inSave.end(), true));
    }
}

// A decoded download of three studies, ready to be saved.
struct Saving {
    UnitData unit;
    std::vector<uint8_t> raw;
    ProcessedData data;
    QTemporaryDir dir;

    Saving() {
        RawImageBuilder b;
        for (int s = 0; s < 3; ++s)
            b.Run(100 * s).Press(s + 1, 100 * s + 1).Press(s + 2, 100 * s + 2).Stop(100 * s + 3);
        raw = b.bytes();
        unit = MakeUnitData(MakeUnit(), 18);
        testing::SetDataPointer(unit.unitInfo, raw.size());
        DecodeRawImage(raw, unit, false, data);
    }

    SaveRequest Request(const QStringList& names, std::vector<bool> ticked) const {
        SaveRequest request;
        request.directory = dir.path();
        for (int i = 0; i < names.size(); ++i) request.rows.push_back({ticked[static_cast<std::size_t>(i)], names[i]});
        return request;
    }

    // The study a saved file decodes to.
    STUDY_DATA Open(const QString& path, int expectedStudies = 1) {
        UnitData loaded;
        const ReadResult read = ReadStudyFile(path, StudyFileContext{}, loaded);
        EXPECT_EQ(read.status.code(), StatusCode::kOk) << path.toStdString();
        std::vector<uint8_t> bytes = read.rawImage;
        ProcessedData out;
        DecodeRawImage(bytes, loaded, false, out);
        EXPECT_EQ(out.studies.size(), static_cast<std::size_t>(expectedStudies));
        return out.studies.empty() ? STUDY_DATA{} : out.studies.front();
    }
};

TEST(SaveStudies, NumberedNamesWriteOneFilePerStudy) {
    Saving s;
    ASSERT_EQ(s.data.studies.size(), 3u);
    const SaveOutcome outcome =
        SaveStudies(s.Request(NumberedFileNames(QString(), 3), {true, true, true}), s.unit, s.data.studies, s.raw);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(outcome.studiesSaved, 3);
    EXPECT_EQ(
        QDir(s.dir.path()).entryList(QDir::Files),
        (QStringList{QStringLiteral("file-01.cvd"), QStringLiteral("file-02.cvd"), QStringLiteral("file-03.cvd")}));
    for (int i = 0; i < 3; ++i) {
        const STUDY_DATA study = s.Open(s.dir.filePath(QStringLiteral("file-0%1.cvd").arg(i + 1)));
        EXPECT_EQ(study.startStamp, s.data.studies[static_cast<std::size_t>(i)].startStamp);
        EXPECT_EQ(study.stopStamp, s.data.studies[static_cast<std::size_t>(i)].stopStamp);
        EXPECT_EQ(study.buttonCounts, s.data.studies[static_cast<std::size_t>(i)].buttonCounts);
    }
}

TEST(SaveStudies, RawDataFileHoldsTheWholeDownloadWithItsHeaders) {
    Saving s;
    SetHeaderLocation(s.unit.studyHeaders[1], QStringLiteral("Second site"));
    SaveRequest request =
        s.Request({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {false, false, false});
    request.saveRawData = true;
    request.rawDataFileName = RawDataFileName(s.dir.filePath(QStringLiteral("raw")), s.unit.unitInfo);
    ASSERT_TRUE(QDir(s.dir.path()).mkdir(QStringLiteral("raw")));
    const SaveOutcome outcome = SaveStudies(request, s.unit, s.data.studies, s.raw);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_TRUE(outcome.rawDataSaved);
    EXPECT_EQ(outcome.studiesSaved, 0);  // no box ticked: only the raw data file
    const QString rawPath = s.dir.filePath(QStringLiteral("raw/1234567890_150305_0941.cvd"));
    EXPECT_EQ(outcome.writtenFiles, QStringList{rawPath});
    UnitData loaded;
    const ReadResult read = ReadStudyFile(rawPath, StudyFileContext{}, loaded);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    EXPECT_EQ(read.rawImage, s.raw);
    ASSERT_EQ(loaded.studyHeaders.size(), 3u);
    EXPECT_EQ(HeaderLocation(loaded.studyHeaders[1]), QStringLiteral("Second site"));
}

TEST(SaveStudies, DecliningAnOverwriteEndsTheSave) {
    Saving s;
    {
        QFile existing(s.dir.filePath(QStringLiteral("b.cvd")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
    }
    SaveRequest request =
        s.Request({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {true, true, true});
    QStringList asked;
    request.confirmOverwrite = [&](const StudyMessage& question, const QString& path) {
        EXPECT_EQ(question.text,
                  QStringLiteral("A file already exists with that name:\n%1\nWould you like to overwrite it?")
                      .arg(QDir::toNativeSeparators(path)));
        EXPECT_EQ(question.title, QStringLiteral("Overwrite file?"));
        asked << path;
        return false;
    };
    const SaveOutcome outcome = SaveStudies(request, s.unit, s.data.studies, s.raw);
    EXPECT_EQ(asked, QStringList{s.dir.filePath(QStringLiteral("b.cvd"))});
    EXPECT_TRUE(outcome.stoppedAtOverwrite);
    EXPECT_EQ(outcome.studiesSaved, 1);  // the study before it stays saved
    EXPECT_TRUE(QFile::exists(s.dir.filePath(QStringLiteral("a.cvd"))));
    EXPECT_FALSE(QFile::exists(s.dir.filePath(QStringLiteral("c.cvd"))));
    QFile kept(s.dir.filePath(QStringLiteral("b.cvd")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));

    // Yes overwrites and goes on.
    request.confirmOverwrite = [](const StudyMessage&, const QString&) { return true; };
    EXPECT_EQ(SaveStudies(request, s.unit, s.data.studies, s.raw).studiesSaved, 3);
    EXPECT_EQ(s.Open(s.dir.filePath(QStringLiteral("b.cvd"))).startStamp, s.data.studies[1].startStamp);
}

TEST(SaveStudies, StudiesNamedAlikeGetFilesOfTheirOwn) {
    Saving s;
    const SaveOutcome outcome = SaveStudies(
        s.Request({QStringLiteral("Elm"), QStringLiteral("Oak"), QStringLiteral("elm")}, {true, true, true}), s.unit,
        s.data.studies, s.raw);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(outcome.studiesSaved, 3);
    EXPECT_EQ(outcome.writtenFiles,
              (QStringList{s.dir.filePath(QStringLiteral("Elm-01.cvd")), s.dir.filePath(QStringLiteral("Oak.cvd")),
                           s.dir.filePath(QStringLiteral("elm-03.cvd"))}));
    EXPECT_EQ(s.Open(s.dir.filePath(QStringLiteral("Elm-01.cvd"))).startStamp, s.data.studies[0].startStamp);
    EXPECT_EQ(s.Open(s.dir.filePath(QStringLiteral("elm-03.cvd"))).startStamp, s.data.studies[2].startStamp);
}

TEST(SaveStudies, FailuresAreReportedAndTheNextRowFollows) {
    Saving s;
    {
        QFile plain(s.dir.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    // A folder where the first study's file would go: that file cannot be written.
    ASSERT_TRUE(QDir(s.dir.path()).mkdir(QStringLiteral("taken.cvd")));
    SaveRequest request = s.Request({QStringLiteral("taken"), QStringLiteral("fine"), QStringLiteral("Main St. North")},
                                    {true, true, true});
    request.saveRawData = true;
    request.rawDataFileName = s.dir.filePath(QStringLiteral("plain/raw"));
    const SaveOutcome outcome = SaveStudies(request, s.unit, s.data.studies, s.raw);
    const QString failed = s.dir.filePath(QStringLiteral("taken.cvd"));
    ASSERT_EQ(outcome.messages.size(), 2u);
    EXPECT_EQ(outcome.messages[0], SaveRawDataError(s.dir.filePath(QStringLiteral("plain/raw.cvd"))));
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Error!  Could not save raw data to file:\n") +
                                            s.dir.filePath(QStringLiteral("plain/raw.cvd")));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Error: Could not save raw data!"));
    EXPECT_EQ(outcome.messages[1].text, QStringLiteral("Error!  Could not save data to file:\n") + failed);
    EXPECT_EQ(outcome.messages[1].title, QStringLiteral("Error: Could not save data!"));
    EXPECT_EQ(outcome.messages[1].icon, MessageIcon::Error);
    EXPECT_FALSE(outcome.rawDataSaved);
    EXPECT_EQ(outcome.studiesSaved, 2);
    // A name with a dot loses what follows it.
    EXPECT_TRUE(QFile::exists(s.dir.filePath(QStringLiteral("fine.cvd"))));
    EXPECT_TRUE(QFile::exists(s.dir.filePath(QStringLiteral("Main St.cvd"))));
}

TEST(SaveStudies, AnEmptyOrUnusableNameRefusesTheWholeSave) {
    struct Case {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"", "Study 2 has no file name."},
        {"  ", "Study 2 has no file name."},
        {"plain/a", "\"plain/a\" of study 2 cannot be used"},
        {".cvd", "\".cvd\" of study 2 cannot be used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Saving s;
        SaveRequest request = s.Request({QStringLiteral("first"), QString::fromUtf8(c.name), QStringLiteral("third")},
                                        {true, true, false});
        request.saveRawData = true;
        request.rawDataFileName = s.dir.filePath(QStringLiteral("raw"));
        const SaveOutcome outcome = SaveStudies(request, s.unit, s.data.studies, s.raw);
        ASSERT_EQ(outcome.messages.size(), 1u);
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Invalid file name"));
        EXPECT_TRUE(outcome.messages[0].text.contains(QString::fromUtf8(c.says)))
            << outcome.messages[0].text.toStdString();
        EXPECT_EQ(outcome.studiesSaved, 0);
        EXPECT_FALSE(outcome.rawDataSaved);
        EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
    // An unticked row's name is not looked at.
    Saving s;
    const SaveOutcome outcome =
        SaveStudies(s.Request({QStringLiteral("first"), QString(), QStringLiteral("third")}, {true, false, true}),
                    s.unit, s.data.studies, s.raw);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(outcome.studiesSaved, 2);
}

}  // namespace
}  // namespace corvanta
