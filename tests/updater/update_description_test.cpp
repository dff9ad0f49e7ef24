#include "update_description.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace corvanta::updater {
namespace {

struct VersionCase {
    const char* current;
    const char* latest;
    bool update;
};

class NeedUpdateTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(NeedUpdateTest, FollowsTheComponentRule) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(needUpdate(QString::fromLatin1(c.current), QString::fromLatin1(c.latest)), c.update)
        << c.current << " against " << c.latest;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, NeedUpdateTest,
    ::testing::Values(VersionCase{"2.8.0.22", "2.8.1.0", true}, VersionCase{"2.8.0.22", "2.8.0.22", false},
                      VersionCase{"2.8.0.22", "2.8.0.23", true}, VersionCase{"2.8.0.22", "2.8.0.21", false},
                      // A greater component does not end the comparison.
                      VersionCase{"2.9.0.5", "2.8.1.0", true}, VersionCase{"3.0.0.0", "2.9.0.0", true},
                      // The installed text runs out of dots first: 0 against "9.0.0", which is no number.
                      VersionCase{"3.0", "2.9.0.0", false},
                      // The latest text runs out of dots first: "0.22" against 9 compare as 0 and 9.
                      VersionCase{"2.8.0.22", "2.9", true},
                      // A CR left by a CR LF description makes the last component no number (0).
                      VersionCase{"2.8.0.22", "2.8.0.23\r", false}, VersionCase{"2.8.0.0", "2.8.0.5\r", false},
                      VersionCase{"2.8.0.22", "2.8.1.0\r", true}, VersionCase{"2.8.0.22", "", false},
                      VersionCase{"", "2.8.0.22", false}, VersionCase{"", "5", true}, VersionCase{"1", "2", true},
                      VersionCase{"x.1", "y.2", true}, VersionCase{"0.0.3.13", "0.0.4.0", true}));

struct SplitCase {
    const char* commandLine;
    const char* appName;
    const char* version;
    const char* programPath;
    const char* address;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, TakesFourArgumentsInTurn) {
    const SplitCase& c = GetParam();
    const UpdateArguments a = SplitCommandLine(QString::fromUtf8(c.commandLine));
    EXPECT_EQ(a.appName, QString::fromUtf8(c.appName));
    EXPECT_EQ(a.currentVersion, QString::fromUtf8(c.version));
    EXPECT_EQ(a.programPath, QString::fromUtf8(c.programPath));
    EXPECT_EQ(a.descriptionAddress, QString::fromUtf8(c.address));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, SplitCommandLineTest,
    ::testing::Values(SplitCase{R"("Corvanta" "2.8.0.22" "/opt/My Programs/corvanta" "http://h/update.txt")",
                                "Corvanta", "2.8.0.22", "/opt/My Programs/corvanta", "http://h/update.txt"},
                      SplitCase{"a b c d", "a", "b", "c", "d"}, SplitCase{"a b", "a", "b", "", ""},
                      SplitCase{"a b c d e f", "a", "b", "c", "d"},
                      // Quotes may open and close anywhere inside an argument.
                      SplitCase{R"(Cor"van"ta "2. 8")", "Corvanta", "2. 8", "", ""},
                      // Two spaces give an empty argument between them.
                      SplitCase{"a  c d", "a", "", "c", "d"}, SplitCase{"", "", "", "", ""}));

TEST(QuotedCommandLineTest, SplitsBackIntoTheSameArguments) {
    const QStringList arguments = {QStringLiteral("Corvanta"), QStringLiteral("2.8.0.22"),
                                   QStringLiteral("/home/a user/Corvanta 2/corvanta"),
                                   QStringLiteral("https://updates.example/update.txt")};
    const QString line = QuotedCommandLine(arguments);
    EXPECT_EQ(line, QStringLiteral(R"("Corvanta" "2.8.0.22" "/home/a user/Corvanta 2/corvanta" )"
                                   R"("https://updates.example/update.txt")"));
    const UpdateArguments back = SplitCommandLine(line);
    EXPECT_EQ(back.appName, arguments[0]);
    EXPECT_EQ(back.currentVersion, arguments[1]);
    EXPECT_EQ(back.programPath, arguments[2]);
    EXPECT_EQ(back.descriptionAddress, arguments[3]);
}

const char kSha[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST(ParseDescriptionTest, FindsEveryEntryWhereverItStands) {
    const QString text = QStringLiteral(
                             "Corvanta update\n"
                             "Released: 12 March 2024\n"
                             "Version: 2.8.1.0\n"
                             "Archive: http://h/corvanta.gz\tcorvanta\n"
                             "Raw: \thttp://h/notes.txt\tnotes.txt\n"
                             "some text Archive: http://h/cli.gz\tcorvanta-cli\t%1\n"
                             "Version: 9.9.9.9\n"
                             "Raw: xhttp://h/last.txt\tlast.txt")
                             .arg(QLatin1String(kSha));
    const UpdateDescription d = ParseDescription(text);
    EXPECT_EQ(d.version, QStringLiteral("2.8.1.0"));  // the first occurrence
    EXPECT_EQ(d.released, QStringLiteral("12 March 2024"));
    ASSERT_EQ(d.archives.size(), 2u);
    EXPECT_EQ(d.archives[0].address, QStringLiteral("http://h/corvanta.gz"));
    EXPECT_EQ(d.archives[0].fileName, QStringLiteral("corvanta"));
    EXPECT_TRUE(d.archives[0].sha256.isEmpty());
    EXPECT_EQ(d.archives[1].fileName, QStringLiteral("corvanta-cli"));
    EXPECT_EQ(d.archives[1].sha256.toHex(), QByteArray(kSha));
    ASSERT_EQ(d.rawFiles.size(), 2u);
    EXPECT_EQ(d.rawFiles[0].address, QStringLiteral("http://h/notes.txt"));
    EXPECT_EQ(d.rawFiles[0].fileName, QStringLiteral("notes.txt"));
    // The last line has no LF: its value runs to the end of the text.
    EXPECT_EQ(d.rawFiles[1].address, QStringLiteral("http://h/last.txt"));
    EXPECT_EQ(d.rawFiles[1].fileName, QStringLiteral("last.txt"));
}

TEST(ParseDescriptionTest, RawEntryWithOneSpaceLosesTheFirstCharacterOfItsAddress) {
    const UpdateDescription d = ParseDescription(QStringLiteral("Raw: http://h/a.txt\ta.txt\n"));
    ASSERT_EQ(d.rawFiles.size(), 1u);
    EXPECT_EQ(d.rawFiles[0].address, QStringLiteral("ttp://h/a.txt"));
}

TEST(ParseDescriptionTest, CrLfLineEndsStayInTheValues) {
    const UpdateDescription d =
        ParseDescription(QStringLiteral("Version: 2.8.1.0\r\nReleased: today\r\nArchive: http://h/a.gz\ta\r\n"));
    EXPECT_EQ(d.version, QStringLiteral("2.8.1.0\r"));
    EXPECT_EQ(d.released, QStringLiteral("today\r"));
    ASSERT_EQ(d.archives.size(), 1u);
    EXPECT_EQ(d.archives[0].fileName, QStringLiteral("a\r"));
}

TEST(ParseDescriptionTest, MalformedChecksumIsKeptAsWrittenButGivesNoDigest) {
    const UpdateDescription d = ParseDescription(
        QStringLiteral("Archive: http://h/a.gz\ta\t1234\nArchive: http://h/b.gz\tb\t%1\r\n").arg(QLatin1String(kSha)));
    ASSERT_EQ(d.archives.size(), 2u);
    EXPECT_EQ(d.archives[0].checksumField, QStringLiteral("1234"));
    EXPECT_TRUE(d.archives[0].sha256.isEmpty());
    EXPECT_TRUE(d.archives[1].sha256.isEmpty());  // 64 digits and a CR are not 64 digits
}

TEST(ParseDescriptionTest, EmptyOrForeignTextHasNoEntries) {
    for (const QString& text : {QString(), QStringLiteral("<html>Not found</html>"), QStringLiteral("Version:2")}) {
        const UpdateDescription d = ParseDescription(text);
        EXPECT_TRUE(d.version.isEmpty());
        EXPECT_TRUE(d.archives.empty());
        EXPECT_TRUE(d.rawFiles.empty());
    }
}

TEST(CheckFileNameTest, OnlyPlainNamesInsideTheFolderPass) {
    for (const char* ok : {"corvanta", "Relaynor2", "change_log.txt", "a b.txt", ".hidden", "x.OLD"})
        EXPECT_TRUE(CheckFileName(QString::fromLatin1(ok)).ok()) << ok;
    for (const char* bad : {"", ".", "..", "../corvanta", "..\\corvanta", "/etc/passwd", "\\windows\\x.dll",
                            "C:evil.exe", "C:\\evil.exe", "sub/file", "sub\\file", "a..b", "name\r", "tab\tname"}) {
        const Status checked = CheckFileName(QString::fromLatin1(bad));
        EXPECT_EQ(checked.code(), StatusCode::kInvalid) << bad;
        EXPECT_FALSE(checked.message().isEmpty()) << bad;
    }
}

}  // namespace
}  // namespace corvanta::updater
