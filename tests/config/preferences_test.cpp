// The preferences dialog's rules without the dialog: fields from and into the settings, the video
// interval check, the steps of Save, and the default layout read again.
#include "preferences.h"

#include "layout_fixture.h"
#include "startup_load.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() {
        location_.iniPath = Path("config/Corvanta/Corvanta.ini");
        location_.programFile = Path("opt/corvanta/corvanta");
        location_.commonAppDataDir = Path("share");
        location_.documentsDir = Path("Documents");
        location_.xdgDataHome = Path("xdg");
        location_.runDesktopDatabaseTools = false;
    }

    QString Path(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }

    // What the next start finds.
    Settings Restart() {
        SettingsStore store(location_);
        Settings settings;
        ReportOptions report;
        ExportOptions exportOptions;
        auto table = std::make_unique<ButtonTable>();
        LoadAllSettings(store, "2.8.0.22", settings, report, exportOptions, *table);
        return settings;
    }

    QTemporaryDir dir_;
    SettingsLocation location_;
};

TEST(PreferencesFields, ShowTheSettingsAndTakeThemBack) {
    Settings settings;
    settings.CompanyName = "Stelvora Traffic";
    settings.DataDir = "/counts";
    settings.RawDataDir = "/elsewhere/raw";
    settings.Measure = 1;
    settings.DefaultButtonTable = "video";
    settings.VideoInterval = 0;
    settings.SaveRawData = false;
    settings.AutoUpdate = false;
    settings.AlternatePortScanning = true;
    settings.AssocCVD = false;
    settings.ReportTitle = "Evening Peak";
    settings.DataTypeName = {"Cars", "Walkers", "Cyclists", "Misc"};

    const PreferencesFields fields = PreferencesFromSettings(settings);
    EXPECT_EQ(fields.videoInterval, "0");
    EXPECT_EQ(fields.measureIndex, 1);
    EXPECT_EQ(fields.dataDir, QDir::toNativeSeparators("/counts"));

    Settings back;
    ASSERT_TRUE(TakePreferences(fields, back).ok());
    for (auto* s : {&settings, &back}) s->ComPort = 7;  // not the dialog's: compare the rest
    EXPECT_EQ(back.CompanyName, settings.CompanyName);
    EXPECT_EQ(back.DataDir, settings.DataDir);
    EXPECT_EQ(back.RawDataDir, settings.RawDataDir);
    EXPECT_EQ(back.Measure, 1);
    EXPECT_EQ(back.DefaultButtonTable, "video");
    EXPECT_EQ(back.VideoInterval, 0);
    EXPECT_FALSE(back.SaveRawData);
    EXPECT_FALSE(back.AutoUpdate);
    EXPECT_TRUE(back.AlternatePortScanning);
    EXPECT_FALSE(back.AssocCVD) << "carried through without a control";
    EXPECT_EQ(back.ReportTitle, settings.ReportTitle);
    EXPECT_EQ(back.DataTypeName, settings.DataTypeName);
}

TEST(PreferencesFields, TextsAreTakenWithoutSurroundingBlanks) {
    PreferencesFields fields = PreferencesFromSettings(Settings{});
    fields.companyName = "  Stelvora  ";
    fields.dataDir = " /counts ";
    fields.rawDataDir = "\t/counts/raw ";
    fields.reportTitle = " Morning ";
    fields.dataTypeNames = {" Cars", "Walkers ", "  Cyclists  ", ""};
    fields.videoInterval = " 30 ";
    fields.defaultButtonTable = " odd name ";  // a file name: taken as picked
    Settings settings;
    ASSERT_TRUE(TakePreferences(fields, settings).ok());
    EXPECT_EQ(settings.CompanyName, "Stelvora");
    EXPECT_EQ(settings.DataDir, "/counts");
    EXPECT_EQ(settings.RawDataDir, "/counts/raw");
    EXPECT_EQ(settings.ReportTitle, "Morning");
    EXPECT_EQ(settings.DataTypeName, (DataTypeNames{"Cars", "Walkers", "Cyclists", ""}));
    EXPECT_EQ(settings.VideoInterval, 30);
    EXPECT_EQ(settings.DefaultButtonTable, " odd name ");
}

TEST(PreferencesFields, VideoIntervalIsAWholeNumberOfMinutesUpTo255) {
    struct Case {
        const char* typed;
        std::optional<int> minutes;
    };
    const Case cases[] = {
        {"15", 15},   {"0", 0},    {" 255 ", 255}, {"007", 7},   {"256", {}},
        {"1000", {}}, {"-1", {}},  {"+5", {}},     {"", {}},     {"  ", {}},
        {"abc", {}},  {"1.5", {}}, {"15 min", {}}, {"0x10", {}}, {"\u0661\u0665", {}},
    };
    for (const Case& c : cases) {
        const std::optional<uint8_t> got = VideoIntervalFromText(QString::fromUtf8(c.typed));
        ASSERT_EQ(got.has_value(), c.minutes.has_value()) << c.typed;
        if (got) {
            EXPECT_EQ(*got, *c.minutes) << c.typed;
        }

        PreferencesFields fields = PreferencesFromSettings(Settings{});
        fields.videoInterval = QString::fromUtf8(c.typed);
        fields.companyName = "changed";
        Settings settings;
        settings.VideoInterval = 42;
        EXPECT_EQ(TakePreferences(fields, settings).ok(), c.minutes.has_value()) << c.typed;
        EXPECT_EQ(CheckPreferences(fields).ok(), c.minutes.has_value()) << c.typed;
        if (!c.minutes) {
            // Refused as a whole: nothing is taken, not even the other fields.
            EXPECT_EQ(settings.VideoInterval, 42) << c.typed;
            EXPECT_EQ(settings.CompanyName, "") << c.typed;
        }
    }
    EXPECT_EQ(CheckPreferences([] {
                  PreferencesFields f;
                  f.videoInterval = "300";
                  return f;
              }())
                  .message(),
              "The default video interval must be a whole number of minutes from 0 to 255; \"300\" is not.");
}

TEST(PreferencesFields, RawDataFolderFollowsTheDataFolder) {
    EXPECT_EQ(RawDataDirFollowing(QDir::toNativeSeparators("/home/ann/Counts")),
              QDir::toNativeSeparators("/home/ann/Counts/raw_data"));
    EXPECT_EQ(RawDataDirFollowing(QDir::toNativeSeparators("/home/ann/Counts/")),
              QDir::toNativeSeparators("/home/ann/Counts/raw_data"));
    EXPECT_EQ(RawDataDirFollowing(""), "");
}

TEST_F(PreferencesTest, SaveStoresEveryValueCreatesTheFoldersAndFollowsTheAssociation) {
    location_.manageFileTypes = true;
    Settings settings = Restart();
    PreferencesFields fields = PreferencesFromSettings(settings);
    fields.companyName = "Stelvora";
    fields.dataDir = QDir::toNativeSeparators(Path("new data/counts"));
    fields.rawDataDir = RawDataDirFollowing(fields.dataDir);
    fields.measureIndex = 1;
    fields.videoInterval = "5";
    fields.saveRawData = false;
    fields.autoUpdate = false;
    fields.alternatePortScanning = true;
    fields.reportTitle = "Evening";
    fields.defaultButtonTable = "video";
    fields.dataTypeNames = {"Cars", "Walkers", "Cyclists", "Misc"};
    ASSERT_TRUE(TakePreferences(fields, settings).ok());
    SavePreferences(*std::make_unique<SettingsStore>(location_), settings);

    EXPECT_TRUE(QFileInfo(Path("new data/counts")).isDir());
    EXPECT_TRUE(QFileInfo(Path("new data/counts/raw_data")).isDir()) << "created although raw data is not saved";
    EXPECT_TRUE(QFileInfo::exists(Path("xdg/applications/corvanta.desktop")));

    const Settings next = Restart();
    EXPECT_EQ(next.CompanyName, "Stelvora");
    EXPECT_EQ(next.DataDir, Path("new data/counts"));
    EXPECT_EQ(next.RawDataDir, Path("new data/counts/raw_data"));
    EXPECT_EQ(next.Measure, 1);
    EXPECT_EQ(next.VideoInterval, 5);
    EXPECT_FALSE(next.SaveRawData);
    EXPECT_FALSE(next.AutoUpdate);
    EXPECT_TRUE(next.AlternatePortScanning);
    EXPECT_EQ(next.ReportTitle, "Evening");
    EXPECT_EQ(next.DefaultButtonTable, "video");
    EXPECT_EQ(next.DataTypeName, (DataTypeNames{"Cars", "Walkers", "Cyclists", "Misc"}));

    // The association follows the carried value, as at start-up.
    settings.AssocCVD = false;
    SavePreferences(*std::make_unique<SettingsStore>(location_), settings);
    EXPECT_FALSE(QFileInfo::exists(Path("xdg/applications/corvanta.desktop")));

    // A program run from a build tree leaves the desktop alone.
    location_.manageFileTypes = false;
    settings.AssocCVD = true;
    SavePreferences(*std::make_unique<SettingsStore>(location_), settings);
    EXPECT_FALSE(QFileInfo::exists(Path("xdg/applications/corvanta.desktop")));
}

TEST_F(PreferencesTest, FolderThatCannotBeCreatedIsNotAnError) {
    Settings settings = Restart();
    QFile blocker(Path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings.DataDir = Path("blocker/data");
    settings.RawDataDir = Path("blocker/data/raw_data");
    settings.CompanyName = "Stored anyway";
    SavePreferences(*std::make_unique<SettingsStore>(location_), settings);
    EXPECT_FALSE(QFileInfo::exists(Path("blocker/data")));
    EXPECT_EQ(Restart().CompanyName, "Stored anyway");
}

TEST_F(PreferencesTest, DefaultLayoutIsReadAgainWithTheCurrentDataTypes) {
    Settings settings = Restart();
    auto table = std::make_unique<ButtonTable>();
    BuildFallbackTable(*table, settings.legacyButtons);
    const auto before = std::make_unique<ButtonTable>(*table);

    // No such file: the table stays as it was.
    settings.DefaultButtonTable = "missing";
    EXPECT_EQ(ReloadDefaultTable(settings, *table).code(), StatusCode::kCannotOpen);
    EXPECT_EQ(*table, *before);

    // A layout whose records have no data type yet get them from the names now in force.
    testing::LayoutFixture layout(2, 18, true);
    layout.Button(0, 1, "Cars Left").Button(0, 13, "Peds").Button(0, 14, "Bikes");
    QFile file(LayoutPath(settings.ButtonsDir, "survey"));
    ASSERT_TRUE(QDir().mkpath(settings.ButtonsDir));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(layout.Bytes());
    file.close();
    settings.DefaultButtonTable = "survey";
    settings.DataTypeName = {"Cars", "Bicycles", "Pedestrians", "Misc"};
    ASSERT_TRUE(ReloadDefaultTable(settings, *table).ok());
    EXPECT_EQ(ButtonName(table->buttons[0][0]), "Cars Left");
    EXPECT_EQ(table->buttons[0][0].dataType, 1);
    EXPECT_EQ(table->buttons[0][12].dataType, 3);
    EXPECT_EQ(table->buttons[0][13].dataType, 2);

    // A file that is no layout: refused, the table stays.
    const auto loaded = std::make_unique<ButtonTable>(*table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a layout");
    file.close();
    EXPECT_EQ(ReloadDefaultTable(settings, *table).code(), StatusCode::kInvalid);
    EXPECT_EQ(*table, *loaded);
}

}  // namespace
}  // namespace corvanta
