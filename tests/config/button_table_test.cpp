#include "button_table.h"

#include "layout_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace corvanta {
namespace {

using testing::LayoutFixture;

constexpr int kRecordsOffset = 148;
constexpr int kApproachesOffset = 148 + 19 * 18 * 86;

uint32_t U32At(const QByteArray& bytes, int offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[offset + i]);
    return v;
}

// A table with something different in every field, to catch swapped or dropped fields.
ButtonTable VariedTable() {
    ButtonTable table;
    table.spareWord = 0xA1B2C3D4;
    for (int i = 0; i < kSpareBlockSize; ++i) table.spareBlock[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int s = 0; s < kButtonSets; ++s) {
        for (int b = 0; b < kMaxButtons; ++b) {
            ButtonRecord& r = table.buttons[s][b];
            r.enabled = static_cast<uint8_t>((s + b) % 2);
            r.type = static_cast<uint8_t>((s * 3 + b) % 6);
            SetButtonName(r, QStringLiteral("S%1 B%2 \u00e9").arg(s).arg(b + 1));
            r.exportOrder = static_cast<uint16_t>(s * 18 + b + 1);
            r.approach = static_cast<uint8_t>(b % 9);
            r.dataType = static_cast<uint8_t>(s % 5);
            r.reserved[15] = static_cast<uint8_t>(s);
        }
    }
    for (int a = 0; a < kApproachCount; ++a) {
        table.approaches[a].enabled = 0;
        table.approaches[a].reserved1[0] = static_cast<uint8_t>(a + 1);
        table.approaches[a].reserved2[129] = static_cast<uint8_t>(a + 2);
        SetApproachName(table.approaches[a], QStringLiteral("Approach %1").arg(a + 1));
    }
    return table;
}

TEST(ButtonRecords, FieldsSitAtTheirOffsets) {
    ButtonRecord r;
    r.enabled = 1;
    r.type = kButtonShiftLock;
    SetButtonName(r, QStringLiteral("Left"));
    r.exportOrder = 0x0156;  // 342
    r.approach = 4;
    r.dataType = 3;
    r.reserved[0] = 0xEE;
    uint8_t out[kButtonRecordSize];
    WriteButtonRecord(r, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(std::memcmp(out + 2, "Left\0", 5), 0);
    EXPECT_EQ(out[66], 0x56);
    EXPECT_EQ(out[67], 0x01);
    EXPECT_EQ(out[68], 4);
    EXPECT_EQ(out[69], 3);
    EXPECT_EQ(out[70], 0xEE);

    ButtonRecord back;
    ReadButtonRecord(out, back);
    EXPECT_EQ(back, r);

    ApproachRecord a;
    a.enabled = 1;
    a.reserved1[67] = 0x11;
    SetApproachName(a, QStringLiteral("Northbound"));
    a.reserved2[0] = 0x22;
    uint8_t aout[kApproachRecordSize];
    WriteApproachRecord(a, aout);
    EXPECT_EQ(aout[0], 1);
    EXPECT_EQ(aout[68], 0x11);
    EXPECT_EQ(std::memcmp(aout + 69, "Northbound\0", 11), 0);
    EXPECT_EQ(aout[133], 0x22);
    ApproachRecord aback;
    ReadApproachRecord(aout, aback);
    EXPECT_EQ(aback, a);
}

TEST(ButtonRecords, ANameFillingItsWholeFieldIsCutToEndWithNul) {
    uint8_t in[kButtonRecordSize];
    std::memset(in, 'A', sizeof in);
    ButtonRecord r;
    ReadButtonRecord(in, r);
    EXPECT_EQ(ButtonName(r), QString(63, u'A'));
    uint8_t ain[kApproachRecordSize];
    std::memset(ain, 'B', sizeof ain);
    ApproachRecord a;
    ReadApproachRecord(ain, a);
    EXPECT_EQ(ApproachName(a), QString(63, u'B'));
}

TEST(LayoutFile, WrittenByteExact) {
    ButtonTable table = VariedTable();
    table.formatVersion = 0;
    const QByteArray bytes = LayoutFileBytes(table);
    ASSERT_EQ(bytes.size(), 31664);
    EXPECT_EQ(U32At(bytes, 0), 2u);
    EXPECT_EQ(U32At(bytes, 4), 0xA1B2C3D4u);
    EXPECT_EQ(U32At(bytes, 8), 18u);
    EXPECT_EQ(U32At(bytes, 12), 1u);
    EXPECT_EQ(U32At(bytes, 16), 1u);
    EXPECT_EQ(bytes.mid(20, 128), QByteArray(reinterpret_cast<const char*>(table.spareBlock), 128));

    // Set 5, button 7: record index 5 * 18 + 6.
    const int rec = kRecordsOffset + (5 * 18 + 6) * 86;
    EXPECT_EQ(static_cast<uint8_t>(bytes[rec]), table.buttons[5][6].enabled);
    EXPECT_EQ(static_cast<uint8_t>(bytes[rec + 1]), table.buttons[5][6].type);
    EXPECT_EQ(bytes.mid(rec + 2, 9), QByteArray("S5 B7 \xe9\0\0", 9));
    EXPECT_EQ(static_cast<uint8_t>(bytes[rec + 66]), (5 * 18 + 7) & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[rec + 85]), 5);
    // Last record of set 18, then approach 8 closing the file.
    EXPECT_EQ(bytes.mid(kRecordsOffset + (18 * 18 + 17) * 86 + 2, 7), QByteArray("S18 B18"));
    const int app = kApproachesOffset + 7 * 263;
    EXPECT_EQ(static_cast<uint8_t>(bytes[app + 1]), 8);
    EXPECT_EQ(bytes.mid(app + 69, 11), QByteArray("Approach 8\0", 11));
    EXPECT_EQ(static_cast<uint8_t>(bytes[app + 262]), 9);
    EXPECT_EQ(table.formatVersion, 0u) << "LayoutFileBytes leaves the table alone";
}

TEST(LayoutFile, SaveAndLoadGiveTheSameTableWithApproachesOneToFourEnabled) {
    QTemporaryDir dir;
    ButtonTable table = VariedTable();
    const QString path = dir.filePath(QStringLiteral("round.cvb"));
    ASSERT_EQ(SaveButtonTable(table, path).code(), StatusCode::kOk);
    EXPECT_EQ(table.formatVersion, 2u);
    EXPECT_EQ(QFileInfo(path).size(), 31664);

    ButtonTable loaded;
    ASSERT_EQ(LoadButtonTable(loaded, path).code(), StatusCode::kOk);
    ButtonTable expected = table;
    for (int a = 0; a < 4; ++a) expected.approaches[a].enabled = 1;
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(loaded.approaches[4].enabled, 0);
}

TEST(LayoutFile, VersionThreeKeepsTheApproachEnabledBytes) {
    LayoutFixture f(3, 18, true);
    f.Approach(1, "North", 0).Approach(2, "East", 1).Approach(5, "Extra", 1);
    ButtonTable t;
    ASSERT_EQ(ReadButtonTable(t, f.Bytes()).code(), StatusCode::kOk);
    EXPECT_EQ(t.formatVersion, 3u);
    EXPECT_EQ(t.approaches[0].enabled, 0);
    EXPECT_EQ(t.approaches[1].enabled, 1);
    EXPECT_EQ(t.approaches[2].enabled, 0);
    EXPECT_EQ(t.approaches[4].enabled, 1);
    EXPECT_EQ(ApproachName(t.approaches[0]), QStringLiteral("North"));
}

TEST(LayoutFile, VersionZeroIsReadLikeVersionOne) {
    LayoutFixture f(0, 18, false);
    f.Button(0, 1, "Main St Right").Button(0, 2, "Main St Thru").Button(0, 3, "Main St Left");
    ButtonTable t;
    ASSERT_EQ(ReadButtonTable(t, f.Bytes()).code(), StatusCode::kOk);
    EXPECT_EQ(t.formatVersion, 0u);
    EXPECT_EQ(ApproachName(t.approaches[0]), QStringLiteral("Main St"));
    EXPECT_EQ(ButtonName(t.buttons[0][0]), QStringLiteral("Right"));
}

TEST(LayoutFile, VersionOneDerivesApproachesFromTheNames) {
    LayoutFixture f(1, 18, false);
    f.Button(0, 1, "North Right Turn", 1, 0, 3)
        .Button(0, 2, "North Straight Thru", 1, 0, 2)
        .Button(0, 3, "North Left Turn", 1, 0, 1)
        .Button(0, 4, "east Right")
        .Button(0, 5, "EAST Thru")
        .Button(0, 6, "East Left")
        .Button(0, 7, "Peds here")
        .Button(0, 8, "Bikes")
        .Button(0, 9, "Other")
        .Button(0, 10, "Same")
        .Button(0, 11, "Same")
        .Button(0, 12, "Same")
        .Button(0, 13, "Trucks")
        // Shifted set of button 13: the approach and the shift button's name are cut.
        .Button(13, 1, "Trucks North Right Turn")
        .Button(13, 2, "North Straight Thru")
        .Button(13, 5, "Trucks East Thru");
    ButtonTable t;
    ASSERT_EQ(ReadButtonTable(t, f.Bytes()).code(), StatusCode::kOk);

    struct Expect {
        int a;
        const char* name;
    };
    for (const Expect& e : {Expect{1, "North"}, Expect{2, "east"}, Expect{3, ""}, Expect{4, ""}}) {
        EXPECT_EQ(t.approaches[e.a - 1].enabled, 1) << e.a;
        EXPECT_EQ(ApproachName(t.approaches[e.a - 1]), QString::fromLatin1(e.name)) << e.a;
    }
    const char* const defaults[4] = {"Southwestbound", "Northwestbound", "Northeastbound", "Southeastbound"};
    for (int a = 4; a < 8; ++a) {
        EXPECT_EQ(t.approaches[a].enabled, 0);
        EXPECT_EQ(ApproachName(t.approaches[a]), QString::fromLatin1(defaults[a - 4]));
    }

    struct Name {
        int s;
        int b;
        const char* name;
    };
    const Name names[] = {
        {0, 1, "Right"},
        {0, 2, "Thru"},
        {0, 3, "Left"},
        {0, 4, "Right"},
        {0, 5, "Thru"},
        {0, 6, "Left"},
        {0, 7, "Peds here"},
        {0, 8, "Bikes"},
        {0, 10, "Same"},
        {0, 12, "Same"},
        {13, 1, "Right"},  // "North " removed, "Right Turn" shortened,
                           // "Trucks " removed
        {13, 2, "Thru"},
        {13, 5, "East Thru"},  // the approach is cut only as stored ("east"): case matters
    };
    for (const Name& n : names) {
        EXPECT_EQ(ButtonName(t.buttons[n.s][n.b - 1]), QString::fromLatin1(n.name)) << n.s << "/" << n.b;
    }
    EXPECT_EQ(t.buttons[0][0].exportOrder, 3);
    EXPECT_EQ(t.formatVersion, 1u);
    EXPECT_EQ(t.buttonCount, 18);
}

TEST(LayoutFile, FourteenButtonFilesGainFourPedestrianButtons) {
    LayoutFixture f(2, 14, true);
    f.Button(0, 1, "Right", 1, 0, 3, 1, 1).Button(0, 14, "Bikes", 1, 0, 14, 0, 3);
    f.Button(2, 4, "Shifted", 1, 4, 40, 2, 1).Button(14, 13, "Last");
    f.Approach(1, "Southbound", 0);
    const QByteArray bytes = f.Bytes();
    ASSERT_EQ(bytes.size(), 148 + 15 * 14 * 86 + 8 * 263);

    ButtonTable t;
    ASSERT_EQ(ReadButtonTable(t, bytes).code(), StatusCode::kOk);
    EXPECT_EQ(t.buttonCount, 18);
    EXPECT_EQ(ButtonName(t.buttons[0][13]), QStringLiteral("Bikes"));
    EXPECT_EQ(ButtonName(t.buttons[2][3]), QStringLiteral("Shifted"));
    EXPECT_EQ(t.buttons[2][3].exportOrder, 40);
    EXPECT_EQ(ButtonName(t.buttons[14][12]), QStringLiteral("Last"));
    for (int s = 0; s < kButtonSets; ++s) {
        for (int b = 14; b < 18; ++b) {
            const ButtonRecord& r = t.buttons[s][b];
            EXPECT_EQ(ButtonName(r), QStringLiteral("Peds"));
            EXPECT_EQ(r.enabled, s == 0 ? 1 : 0);
            EXPECT_EQ(r.type, s == 0 ? kButtonTally : kButtonShiftedTally);
            EXPECT_EQ(r.approach, b - 13);
            EXPECT_EQ(r.dataType, 0);
        }
    }
    EXPECT_EQ(ButtonName(t.buttons[15][0]), QString()) << "sets beyond the file stay empty";
    EXPECT_EQ(t.approaches[0].enabled, 1);

    LayoutFixture old(1, 14, false);
    old.Button(0, 1, "N Right").Button(0, 2, "N Thru").Button(0, 3, "N Left");
    ASSERT_EQ(old.Bytes().size(), 148 + 15 * 14 * 86);
    ASSERT_EQ(ReadButtonTable(t, old.Bytes()).code(), StatusCode::kOk);
    EXPECT_EQ(ApproachName(t.approaches[0]), QStringLiteral("N"));
    EXPECT_EQ(ButtonName(t.buttons[0][17]), QStringLiteral("Peds"));
}

TEST(LayoutFile, FilesThatDoNotFitAreRefusedAndChangeNothing) {
    const QByteArray full = LayoutFixture(2, 18, true).Bytes();
    auto withCount = [](QByteArray bytes, int32_t n) {
        for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>((static_cast<uint32_t>(n) >> (8 * i)) & 0xFF);
        return bytes;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header cut inside the spare block", full.left(100)},
        {"no button count", withCount(full, 0)},
        {"19 buttons", withCount(full, 19)},
        {"negative count", withCount(full, -1)},
        {"huge count", withCount(full, 0x7fffffff)},
        {"one byte short of the approaches", full.left(31663)},
        {"records cut short", full.left(148 + 100 * 86)},
        {"version 1 cut short", LayoutFixture(1, 18, false).Bytes().left(148 + 342 * 86 - 1)},
        {"14 buttons cut short", LayoutFixture(2, 14, true).Bytes().chopped(1)},
    };
    const ButtonTable before = VariedTable();
    for (const Case& c : cases) {
        ButtonTable t = before;
        const Status read = ReadButtonTable(t, c.bytes);
        EXPECT_EQ(read.code(), StatusCode::kInvalid) << c.what;
        EXPECT_FALSE(read.message().isEmpty()) << c.what;
        EXPECT_EQ(t, before) << c.what;
    }

    ButtonTable t = before;
    EXPECT_EQ(ReadButtonTable(t, withCount(full, 19)).message(),
              QStringLiteral("The layout file states 19 buttons; a layout has 1 to 18."));
    EXPECT_EQ(ReadButtonTable(t, full.left(31663)).message(),
              QStringLiteral("The layout file is cut short: 31663 bytes where its header promises 31664."));
}

TEST(LayoutFile, UnusualButLegibleFilesAreRead) {
    // A small count is read as far as it goes; bytes after the promised end are ignored.
    LayoutFixture f(2, 3, true);
    f.Button(0, 3, "Third").Button(3, 2, "Under three");
    ButtonTable t = VariedTable();
    ASSERT_EQ(ReadButtonTable(t, f.Bytes() + QByteArray(500, 'x')).code(), StatusCode::kOk);
    EXPECT_EQ(t.buttonCount, 18);
    EXPECT_EQ(ButtonName(t.buttons[0][2]), QStringLiteral("Third"));
    EXPECT_EQ(ButtonName(t.buttons[3][1]), QStringLiteral("Under three"));
    EXPECT_EQ(ButtonName(t.buttons[0][3]), QString()) << "the rest is reset";
    EXPECT_EQ(t.spareWord, 0u);
}

TEST(LayoutFile, MissingOrUnwritableFiles) {
    QTemporaryDir dir;
    ButtonTable t = VariedTable();
    const ButtonTable before = t;
    const Status missing = LoadButtonTable(t, dir.filePath(QStringLiteral("missing.cvb")));
    EXPECT_EQ(missing.code(), StatusCode::kCannotOpen);
    EXPECT_FALSE(missing.message().isEmpty());
    EXPECT_EQ(t, before);

    EXPECT_EQ(SaveButtonTable(t, dir.filePath(QStringLiteral("no/such/folder/x.cvb"))).code(), StatusCode::kCannotOpen);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.cvb")));
    EXPECT_EQ(SaveButtonTable(t, dir.filePath(QStringLiteral("taken.cvb"))).code(), StatusCode::kCannotOpen);
#ifndef Q_OS_WIN  // a FIFO is POSIX
    // A pipe is not replaced by the saved file.
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe.cvb")));
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    const Status toPipe = SaveButtonTable(t, QFile::decodeName(pipe));
    EXPECT_EQ(toPipe.code(), StatusCode::kCannotOpen);
    EXPECT_TRUE(toPipe.message().contains(QStringLiteral("Not a regular file"))) << toPipe.message().toStdString();
    struct stat after {};
    ASSERT_EQ(::stat(pipe.constData(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
#endif

    // A refused file on disk leaves the table as it was, too.
    QFile bad(dir.filePath(QStringLiteral("bad.cvb")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(LayoutFixture(2, 18, true).Bytes().left(5000));
    bad.close();
    EXPECT_EQ(LoadButtonTable(t, bad.fileName()).code(), StatusCode::kInvalid);
    EXPECT_EQ(t, before);
}

TEST(LayoutFile, ResetClearsEverything) {
    ButtonTable t = VariedTable();
    t.formatVersion = 3;
    t.buttonCount = 14;
    ResetButtonTable(t);
    EXPECT_EQ(t, ButtonTable{});
    EXPECT_EQ(t.formatVersion, 0u);
    EXPECT_EQ(t.buttonCount, 18);
    EXPECT_EQ(t.buttons[18][17].name[0], 0);
}

TEST(FallbackTable, BuiltFromTheDefaults) {
    ButtonTable t;
    BuildFallbackTable(t, DefaultLegacyButtons(true));
    const char* const names[18] = {"Right", "Thru", "Left", "Right", "Thru",    "Left", "Right", "Thru", "Left",
                                   "Right", "Thru", "Left", "Peds",  "Bicycle", "Peds", "Peds",  "Peds", "Peds"};
    const int orders[18] = {3, 2, 1, 9, 8, 7, 6, 5, 4, 12, 11, 10, 13, 14, 15, 16, 17, 18};
    const int approaches[18] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0, 0, 1, 2, 3, 4};
    for (int b = 0; b < 18; ++b) {
        const ButtonRecord& r = t.buttons[0][b];
        EXPECT_EQ(ButtonName(r), QString::fromLatin1(names[b])) << b;
        EXPECT_EQ(r.exportOrder, orders[b]) << b;
        EXPECT_EQ(r.approach, approaches[b]) << b;
        EXPECT_EQ(r.enabled, 1);
        EXPECT_EQ(r.type, kButtonTally);
        EXPECT_EQ(r.dataType, 0);
    }
    EXPECT_EQ(ButtonName(DefaultLegacyButtons(false)[13]), QStringLiteral("Bikes"));

    // Button 4 is an enabled tally: its set exists, all records disabled.
    for (int b = 0; b < 18; ++b) {
        const ButtonRecord& r = t.buttons[4][b];
        if (b == 3) {
            EXPECT_EQ(r, ButtonRecord{});
            continue;
        }
        EXPECT_EQ(r.enabled, 0);
        EXPECT_EQ(r.type, kButtonShiftedTally);
        EXPECT_EQ(r.dataType, 1);
        EXPECT_EQ(r.approach, approaches[b]);
        EXPECT_EQ(r.exportOrder, orders[b] + 4 * 18);
        EXPECT_EQ(ButtonName(r), QStringLiteral("Right ") + QString::fromLatin1(names[b]));
    }
    for (int a = 0; a < 8; ++a) {
        EXPECT_EQ(t.approaches[a].enabled, a < 4 ? 1 : 0);
        EXPECT_EQ(ApproachName(t.approaches[a]), QString::fromLatin1(kDefaultApproachNames[a]));
    }
    EXPECT_EQ(t.formatVersion, 0u);
    EXPECT_EQ(t.buttonCount, 18);
}

TEST(FallbackTable, ShiftButtonsEnableTheirSetAndDisabledButtonsSkipTheCount) {
    auto legacy = DefaultLegacyButtons(true);
    legacy[3].type = kButtonShift;  // button 4
    legacy[2].enabled = 0;          // button 3: no set, not counted
    legacy[5].type = kButtonShiftLock;
    SetButtonName(legacy[0], QString(60, u'L'));  // long names are cut to 63 characters
    ButtonTable t;
    BuildFallbackTable(t, legacy);
    EXPECT_EQ(t.buttons[0][2].enabled, 0);
    for (int b = 0; b < 18; ++b) EXPECT_EQ(t.buttons[3][b], ButtonRecord{});

    const ButtonRecord& rightThru = t.buttons[4][1];
    EXPECT_EQ(ButtonName(rightThru), QStringLiteral("Right Thru"));
    EXPECT_EQ(rightThru.enabled, 1);
    EXPECT_EQ(rightThru.exportOrder, 2 + 3 * 18);  // third enabled button
    EXPECT_EQ(t.buttons[6][0].enabled, 1);         // shift lock
    EXPECT_EQ(t.buttons[5][0].enabled, 0);         // tally
    EXPECT_EQ(ButtonName(t.buttons[2][0]).size(), 63);
    EXPECT_EQ(ButtonName(t.buttons[1][1]), QString(60, u'L') + QStringLiteral(" Th"));
}

TEST(DataTypes, AssignedFromTheNames) {
    const DataTypeNames standard = {QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"),
                                    QStringLiteral("Bicycles"), QStringLiteral("Other")};
    const DataTypeNames reordered = {QStringLiteral("Cars"), QStringLiteral("bikes & scooters"), QStringLiteral("peds"),
                                     QStringLiteral("Pedal cycles")};
    const DataTypeNames none = {QStringLiteral("Cars"), QStringLiteral("Walkers"), QStringLiteral("Cyclists"),
                                QStringLiteral("Misc")};
    struct Case {
        const char* name;
        uint8_t before;
        uint8_t standard;
        uint8_t reordered;
        uint8_t none;
    };
    const Case cases[] = {
        {"peds", 0, 2, 3, 0},    {"Pedestrians NB", 0, 2, 3, 0}, {"Bikes", 0, 3, 2, 0},
        {"bicycle", 0, 3, 2, 0}, {"Left", 0, 1, 1, 1},           {"Pe", 0, 1, 1, 1},
        {"", 0, 1, 1, 1},        {"Peds", 4, 4, 4, 4},  // already assigned: kept
    };
    for (const DataTypeNames* names : {&standard, &reordered, &none}) {
        ButtonTable t;
        int i = 0;
        for (const Case& c : cases) {
            SetButtonName(t.buttons[i % 19][i % 18], QString::fromLatin1(c.name));
            t.buttons[i % 19][i % 18].dataType = c.before;
            ++i;
        }
        AssignDataTypes(t, *names);
        i = 0;
        for (const Case& c : cases) {
            const uint8_t want = names == &standard ? c.standard : names == &reordered ? c.reordered : c.none;
            EXPECT_EQ(t.buttons[i % 19][i % 18].dataType, want) << c.name << " with " << names->at(1).toStdString();
            ++i;
        }
        EXPECT_EQ(t.buttons[18][17].dataType, 1) << "every record of every set is visited";
    }
}

class LayoutFolder : public ::testing::Test {
protected:
    void Touch(const QString& name) {
        QFile f(QDir(dir_.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QTemporaryDir dir_;
};

TEST_F(LayoutFolder, ListsLayoutNamesSorted) {
    EXPECT_TRUE(ListLayouts(dir_.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(ListLayouts(dir_.path()).isEmpty());
    EXPECT_TRUE(ListLayouts(QString()).isEmpty());
    for (const char* name : {"default.cvb", "Video.cvb", "b.cvb", "A 2.cvb", "notes.txt", "upper.CVB", "x.cvb.bak"}) {
        Touch(QString::fromLatin1(name));
    }
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.cvb")));
    EXPECT_EQ(ListLayouts(dir_.path()), (QStringList{QStringLiteral("A 2"), QStringLiteral("b"),
                                                     QStringLiteral("default"), QStringLiteral("Video")}));
}

TEST_F(LayoutFolder, DeletesAndRenames) {
    Touch(QStringLiteral("one.cvb"));
    Touch(QStringLiteral("two.cvb"));
    EXPECT_EQ(LayoutPath(dir_.path(), QStringLiteral("one")), dir_.path() + QStringLiteral("/one.cvb"));
    EXPECT_TRUE(RenameLayout(dir_.path(), QStringLiteral("one"), QStringLiteral("three")).ok());
    const Status taken = RenameLayout(dir_.path(), QStringLiteral("three"), QStringLiteral("two"));
    EXPECT_EQ(taken.code(), StatusCode::kRefused);
    EXPECT_EQ(taken.message(), QStringLiteral("A layout named \"two\" exists already."));
    EXPECT_EQ(RenameLayout(dir_.path(), QStringLiteral("missing"), QStringLiteral("four")).code(),
              StatusCode::kCannotOpen);
    EXPECT_EQ(RenameLayout(dir_.path(), QStringLiteral("three"), QString()).code(), StatusCode::kInvalid);
    EXPECT_EQ(ListLayouts(dir_.path()), (QStringList{QStringLiteral("three"), QStringLiteral("two")}));
    EXPECT_TRUE(DeleteLayout(dir_.path(), QStringLiteral("two")).ok());
    const Status gone = DeleteLayout(dir_.path(), QStringLiteral("two"));
    EXPECT_EQ(gone.code(), StatusCode::kCannotOpen);
    EXPECT_TRUE(gone.message().startsWith(QStringLiteral("The layout file \""))) << gone.message().toStdString();
    EXPECT_EQ(ListLayouts(dir_.path()), QStringList{QStringLiteral("three")});
}

}  // namespace
}  // namespace corvanta
