#include "study_file.h"
#include "decoder.h"
#include "file_bytes.h"
#include "save_target.h"
#include "study_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <future>
#include <random>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvanta {
namespace {

using testing_files::ReadAll;

using testing::CvdBuilder;
using testing::MakeHeader;
using testing::MakeUnit;
using testing::MakeUnitData;
using testing::RawImageBuilder;

constexpr std::size_t kMainParts = 87 + 1584 + 19 * 18 * 86 + 2104;

StudyFileContext Context() {
    StudyFileContext context;
    context.videoIntervalSetting = 5;
    context.now = 45123.5;
    return context;
}

// A download of three studies with per-study headers, decoded once.
struct Download {
    UnitData unit;
    std::vector<uint8_t> raw;
    ProcessedData data;
};

Download ThreeStudyDownload() {
    Download d;
    RawImageBuilder b;
    b.Run(10).Press(1, 11).Press(2, 12.5).Press(2, 14).Stop(20);
    b.Press(5, 600).Press(6, 601).Press(18, 700).At(testing::kTimedOut, 1500);  // begins with a press
    b.Run(70000).Press(3, 70001).Press(4, 70300).Stop(70400);                   // crosses a byte boundary
    d.raw = b.bytes();
    d.unit = MakeUnitData(MakeUnit("V3.04", 18), 18);
    testing::SetDataPointer(d.unit.unitInfo, d.raw.size());
    DecodeRawImage(d.raw, d.unit, false, d.data);  // makes three per-study headers
    for (int i = 0; i < 3; ++i) {
        SetHeaderLocation(d.unit.studyHeaders[static_cast<std::size_t>(i)], QStringLiteral("Site %1").arg(i + 1));
        d.unit.studyHeaders[static_cast<std::size_t>(i)].videoInterval = static_cast<uint8_t>(10 + i);
    }
    DecodeRawImage(d.raw, d.unit, false, d.data);  // the studies take their new headers
    return d;
}

void ExpectSameStudy(const STUDY_DATA& a, const STUDY_DATA& b) {
    EXPECT_EQ(a.startStamp, b.startStamp);
    EXPECT_EQ(a.stopStamp, b.stopStamp);
    EXPECT_EQ(a.buttonCounts, b.buttonCounts);
    EXPECT_EQ(HeaderLocation(a.header), HeaderLocation(b.header));
    EXPECT_TRUE(a.header.sets == b.header.sets);
    EXPECT_TRUE(a.header.approaches == b.header.approaches);
    EXPECT_EQ(a.header.videoInterval, b.header.videoInterval);
}

TEST(DownloadFile, LayoutIsUnitInfoHeadersThenRawImage) {
    Download d = ThreeStudyDownload();
    const QByteArray without = DownloadFileBytes(d.unit, d.raw, false);
    ASSERT_EQ(static_cast<std::size_t>(without.size()), kMainParts + d.raw.size());
    EXPECT_EQ(without.mid(static_cast<qsizetype>(kMainParts)),
              QByteArray(reinterpret_cast<const char*>(d.raw.data()), static_cast<qsizetype>(d.raw.size())));
    // headerCount 0 when the per-study headers are not written, and this program's version.
    EXPECT_EQ(without.mid(87 + 1470, 4), QByteArray(4, '\0'));
    EXPECT_EQ(without.mid(87 + 1483, 4), QByteArray("\x02\x08\x00\x16", 4));

    const QByteArray with = DownloadFileBytes(d.unit, d.raw, true);
    ASSERT_EQ(static_cast<std::size_t>(with.size()), 4 * kMainParts - 3 * 87 + d.raw.size());
    EXPECT_EQ(with.mid(87 + 1470, 4), QByteArray("\x03\x00\x00\x00", 4));
    const std::size_t second = kMainParts + (kMainParts - 87);  // start of per-study header 2
    EXPECT_EQ(with.mid(static_cast<qsizetype>(second), 6), QByteArray("Site 2"));
}

TEST(DownloadFile, RoundTripGivesTheSameStudies) {
    Download d = ThreeStudyDownload();
    QTemporaryDir dir;
    const QString path = dir.filePath("download.cvd");
    const Status written = WriteDownloadFile(path, d.unit, d.raw, true);
    ASSERT_TRUE(written.ok()) << written.message().toStdString();
    EXPECT_EQ(d.unit.mainHeader.writerVersion, ProgramWriterVersion());

    UnitData loaded;
    const ReadResult read = ReadStudyFile(path, Context(), loaded);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    EXPECT_TRUE(read.messages.empty());
    EXPECT_EQ(read.rawImage, d.raw);
    EXPECT_TRUE(loaded.fromFile);
    EXPECT_EQ(loaded.fileName, path);
    EXPECT_EQ(std::memcmp(loaded.unitInfo.serialNumber, d.unit.unitInfo.serialNumber, 11), 0);
    EXPECT_EQ(loaded.mainHeader.headerCount, 3);
    ASSERT_EQ(loaded.studyHeaders.size(), 3u);
    EXPECT_EQ(HeaderLocation(loaded.studyHeaders[2]), QStringLiteral("Site 3"));
    EXPECT_TRUE(loaded.mainHeader.sets == d.unit.mainHeader.sets);

    std::vector<uint8_t> raw = read.rawImage;
    ProcessedData again;
    EXPECT_TRUE(DecodeRawImage(raw, loaded, false, again).messages.empty());
    ASSERT_EQ(again.studies.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) ExpectSameStudy(again.studies[i], d.data.studies[i]);
}

TEST(StudyFile, EachStudyOpensAgainAsTheSameSingleStudy) {
    Download d = ThreeStudyDownload();
    ASSERT_EQ(d.data.studies.size(), 3u);
    QTemporaryDir dir;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString path = dir.filePath(QStringLiteral("study%1.cvd").arg(i));
        ASSERT_TRUE(WriteStudyFile(path, d.unit.unitInfo, d.data.studies[i], d.raw).ok());

        const QByteArray bytes = ReadAll(path);
        const STUDY_DATA& study = d.data.studies[i];
        const std::size_t length = static_cast<std::size_t>(study.rawLength - study.startRecordLength + 5);
        ASSERT_EQ(static_cast<std::size_t>(bytes.size()), kMainParts + length);
        EXPECT_EQ(static_cast<uint8_t>(bytes[static_cast<qsizetype>(kMainParts)]), 0xEF);

        UnitData loaded;
        const ReadResult read = ReadStudyFile(path, Context(), loaded);
        ASSERT_EQ(read.status.code(), StatusCode::kOk);
        EXPECT_TRUE(read.messages.empty());
        EXPECT_EQ(loaded.mainHeader.headerCount, 0);
        EXPECT_EQ(RecordedBytes(loaded.unitInfo), static_cast<long long>(length));
        std::vector<uint8_t> raw = read.rawImage;
        ProcessedData again;
        EXPECT_TRUE(DecodeRawImage(raw, loaded, false, again).messages.empty());
        ASSERT_EQ(again.studies.size(), 1u);
        ExpectSameStudy(again.studies[0], study);
        EXPECT_EQ(again.studies[0].startRecordLength, 5);
    }
}

TEST(StudyFile, StudyClosedByTheNextRunOpensAgainAlone) {
    std::vector<uint8_t> raw = RawImageBuilder().Run(0).Press(1, 1).Run(10).Press(2, 11).Stop(12).bytes();
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    ProcessedData data;
    DecodeRawImage(raw, unit, false, data);
    ASSERT_EQ(data.studies.size(), 2u);
    UnitData loaded;
    const ReadResult read = ReadStudyFileBytes(StudyFileBytes(unit.unitInfo, data.studies[0], raw),
                                               QStringLiteral("first.cvd"), Context(), loaded);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    std::vector<uint8_t> single = read.rawImage;
    ProcessedData again;
    EXPECT_TRUE(DecodeRawImage(single, loaded, false, again).messages.empty());
    ASSERT_EQ(again.studies.size(), 1u);
    ExpectSameStudy(again.studies[0], data.studies[0]);
    EXPECT_DOUBLE_EQ(StampSeconds(again.studies[0].stopStamp), 10);
}

TEST(StudyFile, StudyOutsideTheImageIsNotWritten) {
    Download d = ThreeStudyDownload();
    STUDY_DATA study = d.data.studies[2];
    study.rawLength += 10;
    EXPECT_TRUE(StudyFileBytes(d.unit.unitInfo, study, d.raw).isEmpty());
    QTemporaryDir dir;
    const Status result = WriteStudyFile(dir.filePath("x.cvd"), d.unit.unitInfo, study, d.raw);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), StatusCode::kInvalid);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.cvd")));
}

TEST(ReadStudyFile, MissingFileIsSilentlyIgnored) {
    UnitData unit = MakeUnitData(MakeUnit(), 18);
    const ReadResult read = ReadStudyFile(QStringLiteral("/nonexistent/dir/file.cvd"), Context(), unit);
    EXPECT_EQ(read.status.code(), StatusCode::kCannotOpen);
    EXPECT_TRUE(read.messages.empty());
}

TEST(ReadStudyFile, EmptyFilesAndDevicesAreRefused) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.cvd");
    {
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    UnitData unit;
    EXPECT_EQ(ReadStudyFile(empty, Context(), unit).status.code(), StatusCode::kInvalid);
    const ReadResult device = ReadStudyFile(QStringLiteral("/dev/zero"), Context(), unit);
    EXPECT_EQ(device.status.code(), StatusCode::kInvalid);
    EXPECT_FALSE(unit.fromFile);
}

CvdBuilder ValidFile(int studyHeaders = 2) {
    CvdBuilder f;
    f.unit = MakeUnit("V3.04", 18);
    f.main.header = MakeHeader(18);
    f.main.header.writerVersion = {2, 8, 0, 22};
    f.headerCount = studyHeaders;
    for (int i = 0; i < studyHeaders; ++i) {
        testing::CvdHeaderPart part;
        part.header = MakeHeader(14, "Other");
        f.studyHeaders.push_back(part);
    }
    f.raw = RawImageBuilder().Run(0).Press(1, 1).Stop(2).Run(10).Press(2, 11).Stop(12).bytes();
    return f;
}

TEST(ReadStudyFile, RefusesFilesCutShortInTheirHeaderParts) {
    const QByteArray full = ValidFile().Build();
    const qsizetype perStudy = 1584 + 15 * 14 * 86 + 2104;
    const qsizetype cuts[] = {0,
                              1,
                              86,
                              87,
                              87 + 1583,
                              87 + 1584,
                              87 + 1584 + 100,
                              static_cast<qsizetype>(kMainParts) - 1,
                              static_cast<qsizetype>(kMainParts),
                              static_cast<qsizetype>(kMainParts) + 1583,
                              static_cast<qsizetype>(kMainParts) + perStudy + 5000,
                              static_cast<qsizetype>(kMainParts) + 2 * perStudy - 1};
    for (qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        UnitData unit = MakeUnitData(MakeUnit(), 18);
        SetHeaderLocation(unit.mainHeader, QStringLiteral("Kept"));
        const ReadResult read = ReadStudyFileBytes(full.left(cut), QStringLiteral("cut.cvd"), Context(), unit);
        EXPECT_EQ(read.status.code(), StatusCode::kInvalid);
        ASSERT_EQ(read.messages.size(), 1u);
        EXPECT_EQ(read.messages[0].icon, MessageIcon::Error);
        EXPECT_TRUE(read.messages[0].text.contains(QStringLiteral("cut.cvd")));
        EXPECT_TRUE(read.messages[0].text.contains(QStringLiteral("ends before its header information is complete")));
        // The held data is left as it was.
        EXPECT_EQ(HeaderLocation(unit.mainHeader), QStringLiteral("Kept"));
        EXPECT_FALSE(unit.fromFile);
    }
}

TEST(ReadStudyFile, RefusesMoreThan18Buttons) {
    CvdBuilder main = ValidFile(0);
    main.main.writtenButtonCount = 19;
    UnitData unit;
    ReadResult read = ReadStudyFileBytes(main.Build(), QStringLiteral("b.cvd"), Context(), unit);
    EXPECT_EQ(read.status.code(), StatusCode::kInvalid);
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_TRUE(read.messages[0].text.contains(QStringLiteral("19 buttons")));

    CvdBuilder perStudy = ValidFile(2);
    perStudy.studyHeaders[1].writtenButtonCount = 200;
    read = ReadStudyFileBytes(perStudy.Build(), QStringLiteral("b.cvd"), Context(), unit);
    EXPECT_EQ(read.status.code(), StatusCode::kInvalid);
    EXPECT_TRUE(read.messages.at(0).text.contains(QStringLiteral("200 buttons")));
}

TEST(ReadStudyFile, RefusesAHeaderCountTheFileCannotHold) {
    for (int32_t count : {1000000, 0x7FFFFFFF}) {
        CvdBuilder f = ValidFile(2);
        f.headerCount = count;
        UnitData unit;
        const ReadResult read = ReadStudyFileBytes(f.Build(), QStringLiteral("h.cvd"), Context(), unit);
        EXPECT_EQ(read.status.code(), StatusCode::kInvalid) << count;
    }
    // Negative counts and 1 hold no per-study headers: the raw image follows the main parts.
    for (int32_t count : {-5, 1}) {
        CvdBuilder f = ValidFile(0);
        f.headerCount = count;
        UnitData unit;
        const ReadResult read = ReadStudyFileBytes(f.Build(), QStringLiteral("h.cvd"), Context(), unit);
        EXPECT_EQ(read.status.code(), StatusCode::kOk) << count;
        EXPECT_EQ(unit.mainHeader.headerCount, 0);
        EXPECT_TRUE(unit.studyHeaders.empty());
        EXPECT_EQ(read.rawImage, f.raw);
    }
}

TEST(ReadStudyFile, ShortRawImageWarnsAndKeepsWhatIsThere) {
    CvdBuilder f = ValidFile(0);
    QByteArray bytes = f.Build();
    bytes.chop(4);
    UnitData unit;
    const ReadResult read = ReadStudyFileBytes(bytes, QStringLiteral("s.cvd"), Context(), unit);
    ASSERT_EQ(read.status.code(), StatusCode::kOk);
    EXPECT_TRUE(read.sizeWarning);
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_EQ(read.messages[0].text,
              QStringLiteral("WARNING: The file's header information does not agree with the size of the file!\r\n\r\n"
                             "Your data file may have been corrupted!"));
    EXPECT_EQ(read.messages[0].title, QStringLiteral("Data file may be corrupt"));
    EXPECT_EQ(read.rawImage.size(), f.raw.size() - 4);

    // Bytes beyond the stated length are not part of the image.
    bytes = f.Build() + QByteArray(10, '\x55');
    const ReadResult longer = ReadStudyFileBytes(bytes, QStringLiteral("s.cvd"), Context(), unit);
    EXPECT_EQ(longer.rawImage, f.raw);
    EXPECT_TRUE(longer.messages.empty());
}

TEST(ReadStudyFile, SurvivesGarbage) {
    std::mt19937 random(12345);
    int loaded = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes(static_cast<qsizetype>(random() % 12000), '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        if (round % 3 == 0 && bytes.size() > 87 + 1475) {
            bytes[87 + 1474] = static_cast<char>(random() % 19);  // a plausible button count
            bytes[17] = 'V';
            bytes[18] = '3';
        }
        UnitData unit;
        const ReadResult read = ReadStudyFileBytes(bytes, QStringLiteral("g.cvd"), Context(), unit);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << bytes.size() << " bytes");
        // Every outcome is either a refusal that says why and leaves the data alone, or a load
        // whose headers keep within the record limits.
        ASSERT_TRUE(read.status.code() == StatusCode::kOk || read.status.code() == StatusCode::kInvalid);
        if (read.status.code() == StatusCode::kInvalid) {
            ++refused;
            EXPECT_EQ(read.messages.size(), 1u);
            EXPECT_FALSE(unit.fromFile);
            EXPECT_TRUE(unit.studyHeaders.empty());
            continue;
        }
        ++loaded;
        EXPECT_TRUE(unit.fromFile);
        EXPECT_EQ(unit.fileName, QStringLiteral("g.cvd"));
        EXPECT_EQ(read.messages.size(), read.sizeWarning ? 1u : 0u);
        EXPECT_LE(static_cast<qsizetype>(read.rawImage.size()), bytes.size() - 87 - 1584);
        EXPECT_NE(unit.studyHeaders.size(), 1u);  // one per-study header is never kept
        auto expectWithinLimits = [](const StudyHeader& header) {
            EXPECT_GE(header.buttonCount, 1);
            EXPECT_LE(header.buttonCount, kMaxButtons);
            EXPECT_TRUE(HasCompleteSets(header));
            EXPECT_EQ(header.approaches.size(), static_cast<std::size_t>(kApproachCount));
        };
        expectWithinLimits(unit.mainHeader);
        for (const StudyHeader& header : unit.studyHeaders) {
            expectWithinLimits(header);
            EXPECT_EQ(header.headerCount, 0);
        }

        std::vector<uint8_t> raw = read.rawImage;
        ProcessedData out;
        DecodeRawImage(raw, unit, false, out);
        RetimeVideoStudies(out.studies, out.events);
        for (const STUDY_DATA& study : out.studies) {
            EXPECT_GE(study.rawOffset, 0);
            EXPECT_LE(static_cast<std::size_t>(study.rawOffset) + static_cast<std::size_t>(study.rawLength),
                      raw.size());
        }
    }
    // Both outcomes were seen, so the checks above were made.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

#ifndef Q_OS_WIN  // a FIFO is POSIX
// A pipe would block the open until something writes to it: it is refused before it is opened.
TEST(ReadStudyFile, PipeIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.cvd");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] {
        UnitData unit;
        return ReadStudyFile(pipe, Context(), unit);
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the reader stuck in its open before failing.
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
        if (writer >= 0) ::close(writer);
        FAIL() << "reading a pipe waited for a writer";
    }
    const ReadResult read = reading.get();
    EXPECT_EQ(read.status.code(), StatusCode::kInvalid);
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_TRUE(read.messages[0].text.contains(QStringLiteral("It is not a file.")))
        << read.messages[0].text.toStdString();
}
#endif

TEST(ReadStudyFile, NewerVersionAsksAndNoLeavesTheDataAlone) {
    struct Case {
        WriterVersion version;
        bool asks;
    };
    const Case cases[] = {{{2, 8, 0, 23}, true},
                          {{3, 0, 0, 0}, true},
                          {{2, 8, 1, 0}, true},
                          {{2, 8, 0, 22}, false},
                          {{2, 7, 9, 99}, false}};
    for (const Case& c : cases) {
        for (bool answer : {false, true}) {
            CvdBuilder f = ValidFile(0);
            f.main.header.writerVersion = c.version;
            int asked = 0;
            StudyFileContext context = Context();
            context.confirmNewerVersion = [&](const StudyMessage& question) {
                ++asked;
                EXPECT_EQ(question, NewerVersionQuestion());
                return answer;
            };
            UnitData unit = MakeUnitData(MakeUnit(), 18);
            SetHeaderLocation(unit.mainHeader, QStringLiteral("Kept"));
            const ReadResult read = ReadStudyFileBytes(f.Build(), QStringLiteral("n.cvd"), context, unit);
            EXPECT_EQ(asked, c.asks ? 1 : 0);
            const bool loaded = !c.asks || answer;
            EXPECT_EQ(read.status.code(), loaded ? StatusCode::kOk : StatusCode::kDeclined);
            EXPECT_EQ(HeaderLocation(unit.mainHeader), loaded ? QStringLiteral("Main St") : QStringLiteral("Kept"));
        }
    }
    const StudyMessage q = NewerVersionQuestion();
    EXPECT_EQ(q.title, QStringLiteral("WARNING: File version is newer!"));
    EXPECT_EQ(q.buttons, MessageButtons::YesNo);
    EXPECT_EQ(q.icon, MessageIcon::Warning);
    EXPECT_TRUE(
        q.text.startsWith(QStringLiteral("The file you are attempting to load was saved with a NEWER version")));
    EXPECT_TRUE(
        q.text.endsWith(QStringLiteral("if saved.\r\n\r\nWould you like to continue and load the file anyway?")));
}

TEST(ReadStudyFile, HeadersWithoutVideoIntervalTakeTheSetting) {
    CvdBuilder f = ValidFile(2);
    f.main.header.videoInterval = 0;
    f.studyHeaders[1].header.videoInterval = 0;
    UnitData unit;
    ASSERT_EQ(ReadStudyFileBytes(f.Build(), QStringLiteral("v.cvd"), Context(), unit).status.code(), StatusCode::kOk);
    EXPECT_EQ(unit.mainHeader.videoInterval, 5);
    EXPECT_EQ(unit.mainHeader.videoStart, 45123.5);
    EXPECT_EQ(unit.studyHeaders[0].videoInterval, 15);
    EXPECT_EQ(unit.studyHeaders[1].videoInterval, 5);
    EXPECT_EQ(unit.studyHeaders[1].videoStart, 45123.5);
}

TEST(ReadStudyFile, MainSetsGetDataType1WherePerStudySetsKeepTheirs) {
    CvdBuilder f = ValidFile(2);
    f.main.header.sets[4][2].dataType = 0;
    f.studyHeaders[0].header.sets[3][1].dataType = 0;
    UnitData unit;
    ASSERT_EQ(ReadStudyFileBytes(f.Build(), QStringLiteral("d.cvd"), Context(), unit).status.code(), StatusCode::kOk);
    EXPECT_EQ(unit.mainHeader.sets[4][2].dataType, 1);
    EXPECT_EQ(unit.studyHeaders[0].sets[3][1].dataType, 0);
}

#ifndef Q_OS_WIN  // file size limits are POSIX
// Sets the size of files this process may write; writes beyond it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};
#endif

#ifndef Q_OS_WIN  // file size limits are POSIX
TEST(WriteStudyFiles, FailedWriteKeepsTheEarlierFile) {
    Download d = ThreeStudyDownload();
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.cvd");
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier contents");
    }
    Status result;
    {
        FileSizeLimit limit(1000);  // far below the size of a download file
        result = WriteDownloadFile(path, d.unit, d.raw, true);
    }
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), StatusCode::kIo);  // created, then the write failed
    EXPECT_FALSE(result.message().isEmpty());
    EXPECT_EQ(ReadAll(path), QByteArray("earlier contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.cvd")});

    // And without the limit the same write goes through.
    EXPECT_TRUE(WriteDownloadFile(path, d.unit, d.raw, true).ok());
    EXPECT_NE(ReadAll(path), QByteArray("earlier contents"));
}
#endif

TEST(WriteStudyFiles, FileThatCannotBeCreatedIsReported) {
    Download d = ThreeStudyDownload();
    QTemporaryDir dir;
    {
        QFile notADirectory(dir.filePath("plain"));
        ASSERT_TRUE(notADirectory.open(QIODevice::WriteOnly));
    }
    const Status result = WriteStudyFile(dir.filePath("plain/study.cvd"), d.unit.unitInfo, d.data.studies[0], d.raw);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), StatusCode::kCannotOpen);
}

#ifndef Q_OS_WIN  // a FIFO is POSIX
// A save renames its finished copy over the target, which would turn a pipe or a device node into
// a regular file: such a target is refused and stays what it was.
TEST(WriteStudyFiles, PipesAndDevicesAreNotReplaced) {
    Download d = ThreeStudyDownload();
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.cvd");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const Status results[] = {
        WriteDownloadFile(pipe, d.unit, d.raw, true),
        WriteStudyFile(pipe, d.unit.unitInfo, d.data.studies[0], d.raw),
    };
    for (const Status& result : results) {
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.code(), StatusCode::kCannotOpen);
        EXPECT_TRUE(result.message().contains(QStringLiteral("Not a regular file"))) << result.message().toStdString();
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("pipe.cvd")});

    // A device is refused by the same check. (Only the check is run on /dev/null: a save that got
    // past it there would replace the system's device.)
    EXPECT_EQ(SaveTargetProblem(QStringLiteral("/dev/null")).code(), StatusCode::kCannotOpen);
    EXPECT_TRUE(SaveTargetProblem(dir.filePath("absent.cvd")).ok());
    EXPECT_TRUE(SaveTargetProblem(dir.path()).ok());
}
#endif

TEST(CleanFileName, ReplacesEveryCharacterAFileNameCannotHold) {
    EXPECT_EQ(CleanFileName(QStringLiteral("A/B: 1*2")), QStringLiteral("A_B_ 1_2"));
    EXPECT_EQ(CleanFileName(QStringLiteral("a:b/c\\d>e<f|g\"h*i?j")), QStringLiteral("a_b_c_d_e_f_g_h_i_j"));
    EXPECT_EQ(CleanFileName(QStringLiteral("Main St. & Oak (N)")), QStringLiteral("Main St. & Oak (N)"));
}

}  // namespace
}  // namespace corvanta
