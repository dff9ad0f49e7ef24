#include "change_log.h"

#include "corvanta_version.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

// Three versions, newest first, with every kind of entry and the text before the first section
// that the log may carry.
const QStringList kLog = {
    "Corvanta change log.",
    "+ Before any version: not an entry.",
    "",
    "Version 2.8.0.22 (16 December 2026)",
    "+ Preferences dialog.",
    "* Reports are quicker",
    "  on large studies",
    "\tand use less memory.",
    "",
    "$ Saving no longer loses the location.",
    "! Printing needs a new driver.",
    "Version 2.8.0.10",
    "+ Exports in UTDF.",
    "+UTDF files end lines with LF.",
    "Version 2.7.0.3 (1 March 2024)",
    "+ Older entry.",
};

std::vector<ChangeLogEntry> Entries(std::initializer_list<std::pair<ChangeKind, const char*>> list) {
    std::vector<ChangeLogEntry> entries;
    for (const auto& [kind, text] : list) entries.push_back({kind, QString::fromUtf8(text)});
    return entries;
}

TEST(ChangeLog, SectionsNewerThanThePreviousVersion) {
    const auto newerThan273 = Entries({
        {ChangeKind::Added, "Preferences dialog."},
        {ChangeKind::Changed, "Reports are quicker on large studies and use less memory."},
        {ChangeKind::Noted, "Saving no longer loses the location."},
        {ChangeKind::Important, "Printing needs a new driver."},
        {ChangeKind::Added, "Exports in UTDF. +UTDF files end lines with LF."},
    });
    // Stops at the previous version's line; the text before the first section never counts.
    EXPECT_EQ(ChangesSince(kLog, "2.7.0.3"), newerThan273);

    std::vector<ChangeLogEntry> newerThan2810(newerThan273.begin(), newerThan273.begin() + 4);
    EXPECT_EQ(ChangesSince(kLog, "2.8.0.10"), newerThan2810);

    EXPECT_TRUE(ChangesSince(kLog, "2.8.0.22").empty());

    // A version the log does not name: every entry of the file.
    std::vector<ChangeLogEntry> all = newerThan273;
    all.push_back({ChangeKind::Added, "Older entry."});
    EXPECT_EQ(ChangesSince(kLog, "2.6.9.9"), all);
    EXPECT_EQ(ChangesSince(kLog, "2.8.0"), all);
}

TEST(ChangeLog, LinesThatShapeEntries) {
    struct Case {
        const char* what;
        QStringList lines;
        std::vector<ChangeLogEntry> expected;
    };
    const std::vector<Case> cases = {
        {"no log", {}, {}},
        {"no version line", {"+ an entry", "* another"}, {}},
        {"text under a version before any entry is dropped",
         {"Version 2.0", "continues nothing", "+ first"},
         Entries({{ChangeKind::Added, "first"}})},
        {"three lines joined by single spaces",
         {"Version 2.0", "+ one", "   two   ", "three"},
         Entries({{ChangeKind::Added, "one two three"}})},
        {"a plus without a space continues",
         {"Version 2.0", "* fixed", "+more", "+"},
         Entries({{ChangeKind::Changed, "fixed +more +"}})},
        {"a mark counts at the start of the trimmed line only",
         {"Version 2.0", "! first", "x $ third", " $ second", "- fourth"},
         Entries({{ChangeKind::Important, "first x $ third"}, {ChangeKind::Noted, "second - fourth"}})},
        {"blanks after the mark stay in the text",
         {"Version 2.0", "+   indented"},
         Entries({{ChangeKind::Added, "  indented"}})},
        {"empty lines do not end an entry",
         {"Version 2.0", "+ one", "", "\t", "two"},
         Entries({{ChangeKind::Added, "one two"}})},
        {"control characters around a line are removed",
         {"\x01Version 2.0\x7f", "\x02+ one\x03"},
         Entries({{ChangeKind::Added, "one"}})},
        {"an entry ends at the next version line",
         {"Version 2.1", "+ new", "Version 2.0", "continues nothing"},
         Entries({{ChangeKind::Added, "new"}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangesSince(c.lines, "1.0"), c.expected) << c.what;
    }
}

TEST(ChangeLog, VersionLineMatchesWithoutItsDateAndBlanks) {
    const QStringList lines = {"Version 2.1", "+ new", "Version   2.0   (yesterday)", "+ old"};
    EXPECT_EQ(ChangesSince(lines, "2.0"), Entries({{ChangeKind::Added, "new"}}));
    // The version is what follows the first eight characters.
    EXPECT_EQ(ChangesSince({"Version:2.0", "+ x"}, "2.0"), Entries({}));
    EXPECT_EQ(ChangesSince({"Version 2.0(beta)", "+ x"}, "2.0"), Entries({}));
}

TEST(ChangeLog, KindsAndColours) {
    EXPECT_EQ(ChangeKindColour(ChangeKind::Added), (RgbColour{128, 0, 128}));
    EXPECT_EQ(ChangeKindColour(ChangeKind::Changed), (RgbColour{0, 0, 0}));
    EXPECT_EQ(ChangeKindColour(ChangeKind::Noted), (RgbColour{255, 0, 255}));
    EXPECT_EQ(ChangeKindColour(ChangeKind::Important), (RgbColour{255, 0, 0}));
    EXPECT_EQ(ChangesSinceHeading("2.7.0.3"), "Changes since version 2.7.0.3");
}

TEST(ChangeLog, LinesOfTheFile) {
    EXPECT_EQ(ChangeLogLines("a\r\nb\rc\nd\n"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(ChangeLogLines("a\n\nb"), QStringList({"a", "", "b"}));
    EXPECT_EQ(ChangeLogLines(""), QStringList());
    EXPECT_EQ(ChangeLogLines("Version 2.0\n+ caf\xc3\xa9\n"),
              QStringList({"Version 2.0", QString::fromUtf8("+ café")}));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString programDir = dir.path() + "/";
    EXPECT_EQ(ChangeLogPath(programDir), dir.filePath("change_log.txt"));
    EXPECT_FALSE(ReadChangeLog(ChangeLogPath(programDir)).has_value());
    QFile file(ChangeLogPath(programDir));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Version 2.0\r\n+ one\r\n");
    file.close();
    EXPECT_EQ(ReadChangeLog(ChangeLogPath(programDir)), QStringList({"Version 2.0", "+ one"}));
    // A folder in the log's place is no log.
    QDir(dir.path()).mkdir("sub");
    QDir(dir.path()).mkdir("sub/change_log.txt");
    EXPECT_FALSE(ReadChangeLog(ChangeLogPath(dir.filePath("sub") + "/")).has_value());
}

// The log carried with the program opens with the section of the version being built, and every
// line of it is a version line, an entry, or continues an entry.
TEST(ChangeLog, ShippedLogDescribesThisVersion) {
    QFile file(QStringLiteral(CORVANTA_SOURCE_DIR "/resources/change_log.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = ChangeLogLines(file.readAll());

    QStringList versions;
    bool entrySeen = false;
    for (const QString& raw : lines) {
        const QString line = TrimChangeLogLine(raw);
        if (line.startsWith("Version")) {
            versions << line.mid(8).section(u'(', 0, 0).trimmed();
            entrySeen = false;
        } else if (!versions.isEmpty() && !line.isEmpty()) {
            const bool starts = line.size() > 1 && QString("+*$!").contains(line[0]) && line[1] == u' ';
            EXPECT_TRUE(starts || entrySeen) << "line continues no entry: " << line.toStdString();
            entrySeen = entrySeen || starts;
        }
    }
    ASSERT_FALSE(versions.isEmpty());
    EXPECT_EQ(versions.first(), QStringLiteral(CORVANTA_VERSION_TEXT));
    EXPECT_EQ(versions.removeDuplicates(), 0);

    EXPECT_TRUE(ChangesSince(lines, QStringLiteral(CORVANTA_VERSION_TEXT)).empty());
    const std::vector<ChangeLogEntry> all = ChangesSince(lines, "0.0.0.0");
    ASSERT_GE(all.size(), 1u);
    for (const ChangeLogEntry& entry : all) EXPECT_FALSE(entry.text.trimmed().isEmpty());
}

}  // namespace
}  // namespace corvanta
