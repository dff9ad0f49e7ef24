// The study document: what a download's decoding does to the unit data and the saved state, the
// two ways of saving and what they leave behind, and the one-line form of a message.

#include "study_document.h"
#include "study_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing::RawImageBuilder;

// Two studies of presses on buttons 1 and 2.
std::vector<uint8_t> TwoStudies() {
    RawImageBuilder b;
    b.Run(10).Press(1, 11).Press(2, 12).Stop(20).Run(30).Press(1, 31).Stop(40);
    return b.bytes();
}

// A document holding a decoded download of TwoStudies() on a unit that reports `reported` bytes.
void LoadDownload(StudyDocument& document, std::size_t reported) {
    UnitInfo unit = testing::MakeUnit();
    testing::SetDataPointer(unit, reported);
    ASSERT_TRUE(document.BeginDownload(unit, BuiltInButtonTable(), 15, EncodeDateTime(2026, 10, 13, 12, 0)));
    document.SetRawImage(TwoStudies());
}

TEST(StudyDocument, FirstDecodingOfADownloadTakesTheDataPointerOfTheBytesReceived) {
    const std::size_t received = TwoStudies().size();
    struct Case {
        std::size_t reported;
        bool firstOfDownload;
        long long expectedPointer;
    };
    const Case cases[] = {
        {received + 700, true, static_cast<long long>(received)},         // the debug window asked for fewer
        {received + 700, false, static_cast<long long>(received + 700)},  // shown again: kept
        {received, true, static_cast<long long>(received)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        StudyDocument document;
        LoadDownload(document, c.reported);
        const DecodeResult result = document.Decode(false, c.firstOfDownload);
        EXPECT_TRUE(result.messages.empty());
        EXPECT_EQ(RecordedBytes(document.Unit().unitInfo), c.expectedPointer);
        EXPECT_EQ(document.Data().studyCount(), 2);
        EXPECT_EQ(document.Data().displayed, 0);
        EXPECT_EQ(document.MergeMarks(), std::vector<uint8_t>(2, 0));
        EXPECT_FALSE(document.Saved());  // a download is not saved until it is written
    }
}

TEST(StudyDocument, SavingTheWholeDownloadNamesTheDocumentOnlyWhenTheWriteSucceeds) {
    QTemporaryDir dir;
    StudyDocument document;
    LoadDownload(document, TwoStudies().size());
    document.Decode(false, true);

    const Status failed = document.SaveWholeDownload(dir.filePath("no/such/folder/x.cvd"));
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(document.Saved());
    EXPECT_FALSE(document.Unit().fromFile);
    EXPECT_TRUE(document.Unit().fileName.isEmpty());

    const QString path = dir.filePath("count.cvd");
    ASSERT_TRUE(document.SaveWholeDownload(path).ok());
    EXPECT_TRUE(document.Saved());
    EXPECT_TRUE(document.Unit().fromFile);
    EXPECT_EQ(document.Unit().fileName, path);

    // Read back, it is the same two studies.
    StudyDocument reread;
    ReadResult read = reread.ReadFile(path, StudyFileContext{});
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    reread.SetRawImage(std::move(read.rawImage));
    reread.Decode(false, false);
    ASSERT_EQ(reread.Data().studyCount(), 2);
    EXPECT_EQ(reread.Data().studies[0].buttonCounts, document.Data().studies[0].buttonCounts);
    EXPECT_TRUE(reread.Saved());  // data from a file has nothing to lose
}

TEST(StudyDocument, WritingIntoAnOpenFileCarriesThisProgramsVersionAndCommits) {
    QTemporaryDir dir;
    StudyDocument document;
    LoadDownload(document, TwoStudies().size());
    document.Decode(false, true);
    QSaveFile file(dir.filePath("site.cvd"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(document.WriteWholeDownload(file, true).ok());
    EXPECT_EQ(document.Unit().mainHeader.writerVersion, ProgramWriterVersion());
    UnitData held;
    ASSERT_EQ(ReadStudyFile(file.fileName(), StudyFileContext{}, held).status.code(), StatusCode::kOk);
    EXPECT_EQ(held.studyHeaders.size(), 2u);
    EXPECT_FALSE(document.Saved());  // writing for a tool leaves the saved state alone
}

TEST(StudyDocument, SavingSeveralStudiesStopsAtADeclinedOverwriteAndReportsEachStep) {
    QTemporaryDir dir;
    StudyDocument document;
    LoadDownload(document, TwoStudies().size());
    document.Decode(false, true);
    {
        QFile existing(dir.filePath("second.cvd"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
    }
    SaveRequest request;
    request.directory = dir.path();
    request.rows = {{true, "first"}, {true, "second"}};
    request.saveRawData = true;
    request.rawDataFileName = dir.filePath("no/such/folder/raw");
    int questions = 0;
    request.confirmOverwrite = [&](const StudyMessage&, const QString&) {
        ++questions;
        return false;
    };
    std::vector<StudyMessages> steps;
    int busy = 0;
    const SaveOutcome outcome = document.SaveSeveralStudies(
        request, [&](const StudyMessages& messages) { steps.push_back(messages); },
        [&](bool on) { busy += on ? 1 : -1; });
    EXPECT_EQ(busy, 0);
    ASSERT_EQ(steps.size(), 3u);     // the raw data file, "first", then "second" declined
    EXPECT_EQ(steps[0].size(), 1u);  // the raw data file could not be written
    EXPECT_TRUE(steps[1].empty());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(outcome.studiesSaved, 1);
    EXPECT_TRUE(outcome.stoppedAtOverwrite);
    EXPECT_EQ(outcome.writtenFiles, QStringList{dir.filePath("first.cvd")});
    QFile kept(dir.filePath("second.cvd"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    EXPECT_TRUE(document.Saved());
    EXPECT_TRUE(document.Unit().fromFile);
    EXPECT_TRUE(document.Unit().fileName.isEmpty());
}

TEST(MessageLine, FoldsLineBreaksAfterTheTitle) {
    const StudyMessage message{QStringLiteral("First line.\r\nSecond  line.\nThird."), QStringLiteral("Invalid data!")};
    EXPECT_EQ(MessageLine(message), "Invalid data!: First line. Second line. Third.");
}

}  // namespace
}  // namespace corvanta
