// Which outputs an export or report may write: never the file it reads (by any of its names) and
// never another study data file, however it is named; every other file may be replaced.

#include "output_guard.h"
#include "study_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>
#include <vector>

namespace corvanta {
namespace {

using testing::CvdBuilder;
using testing::MakeHeader;
using testing::MakeUnit;
using testing::RawImageBuilder;

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray StudyFileBytes() {
    CvdBuilder builder;
    builder.unit = MakeUnit("V3.04", 4);
    builder.main.header = MakeHeader(4);
    builder.raw = RawImageBuilder().Run(0).Press(1, 5).Press(2, 9).Stop(60).bytes();
    return builder.Build();
}

TEST(OutputGuard, StudyDataFilesAreKnownByTheirBytesOrTheirExtension) {
    QTemporaryDir dir;
    const QByteArray study = StudyFileBytes();
    // An export that happens to be as long as a study data file's headers.
    QByteArray longCsv = "\"Title:\",\"Turning Movement Count\"\r\n";
    while (longCsv.size() < study.size() * 2)
        longCsv += "10/13/26 07:00,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool isStudyFile;
    };
    const Case cases[] = {
        {"day.cvd", study, true},
        {"renamed.dat", study, true},  // the bytes decide, whatever the name
        {"noextension", study, true},
        {"DAY.CVD", "whatever", true},  // a damaged one still carries its extension
        {"count.csv", longCsv, false},
        {"short.csv", "\"Title:\"\r\n", false},
        {"report.pdf", "%PDF-1.4\n" + QByteArray(4000, 'x'), false},
        {"empty.txt", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        EXPECT_EQ(IsStudyDataFile(path), c.isStudyFile);
    }
    EXPECT_FALSE(IsStudyDataFile(dir.filePath("missing.cvd")));
    EXPECT_FALSE(IsStudyDataFile(dir.path()));
}

TEST(OutputGuard, AnOutputIsNeverItsInputNorAnotherStudyFile) {
    QTemporaryDir dir;
    const QString input = dir.filePath("day.cvd");
    ASSERT_TRUE(WriteFile(input, StudyFileBytes()));
    std::error_code linked;
    std::filesystem::create_hard_link(input.toStdU16String(), dir.filePath("hard").toStdU16String(), linked);
    ASSERT_FALSE(linked) << linked.message();
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_TRUE(WriteFile(dir.filePath("other.cvd"), StudyFileBytes()));
    ASSERT_TRUE(WriteFile(dir.filePath("old.csv"), "\"Title:\"\r\n"));
    struct Case {
        QString output;
        const char* reason;  // part of the reason; nullptr: may be written
    };
    std::vector<Case> cases = {
        {input, "being read"},
        {dir.filePath("sub/../day.cvd"), "being read"},
        {dir.filePath("hard"), "being read"},
        {dir.filePath("other.cvd"), "is a study data file"},
        {dir.filePath("old.csv"), nullptr},
        {dir.filePath("new.csv"), nullptr},
        {dir.filePath("new.cvd"), nullptr},  // nothing there yet
    };
#ifndef Q_OS_WIN
    // QFile::link makes a symbolic link here; on Windows a shortcut, which is a file of its own.
    ASSERT_TRUE(QFile::link(input, dir.filePath("link-to-day")));
    cases.push_back({dir.filePath("link-to-day"), "being read"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        const Status allowed = CheckOutputTarget(c.output, input);
        const QString& reason = allowed.message();
        if (!c.reason) {
            EXPECT_TRUE(allowed.ok()) << reason.toStdString();
        } else {
            EXPECT_EQ(allowed.code(), StatusCode::kRefused);
            EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << reason.toStdString();
        }
    }
    // Without a file read (a fresh download), only study data files are refused.
    EXPECT_TRUE(CheckOutputTarget(dir.filePath("hard"), QString()).message().contains("is a study data file"));
    EXPECT_TRUE(CheckOutputTarget(dir.filePath("old.csv"), QString()).ok());
}

}  // namespace
}  // namespace corvanta
