// What a download's headers start from: the preferences in a settings store of the test's own,
// read as the window's start-up reads them, and the default layout file they name.

#include "download_flow.h"

#include "button_table.h"
#include "settings.h"
#include "study_document.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace corvanta {
namespace {

const DataTypeNames kSurveyTypes = {QStringLiteral("Cars"), QStringLiteral("Bicycles"), QStringLiteral("Pedestrians"),
                                    QStringLiteral("Misc")};

// A layout that differs from the built-in one where a download's header shows it: a button's
// name, an approach's name, and records without data types (13 "Peds", 14 "Bikes").
std::unique_ptr<ButtonTable> SurveyLayout() {
    auto table = std::make_unique<ButtonTable>();
    BuildFallbackTable(*table, DefaultLegacyButtons(true));
    SetButtonName(table->buttons[0][0], QStringLiteral("Survey Right"));
    SetButtonName(table->buttons[0][12], QStringLiteral("Peds"));
    SetButtonName(table->buttons[0][13], QStringLiteral("Bikes"));
    SetApproachName(table->approaches[0], QStringLiteral("Main St SB"));
    return table;
}

class DownloadPreferencesTest : public ::testing::Test {
protected:
    DownloadPreferencesTest() { store_.ComputeFolders(folders_); }

    // The settings file, program and folders, all in the test's own folder.
    static SettingsLocation LocationIn(const QTemporaryDir& dir) {
        SettingsLocation location;
        location.iniPath = dir.filePath(QStringLiteral("config/Corvanta/Corvanta.ini"));
        location.programFile = dir.filePath(QStringLiteral("bin/corvanta"));
        location.commonAppDataDir = dir.filePath(QStringLiteral("common"));
        location.documentsDir = dir.filePath(QStringLiteral("documents"));
        location.xdgDataHome = dir.filePath(QStringLiteral("share"));
        return location;
    }

    // Preferences as the dialog saves them, with the button values an older version left.
    void SavePreferences(uint8_t videoInterval, const QString& defaultLayout, const QString& legacyButton1) {
        Settings settings = folders_;
        settings.VideoInterval = videoInterval;
        settings.DefaultButtonTable = defaultLayout;
        settings.DataTypeName = kSurveyTypes;
        store_.SaveGeneral(settings);
        QSettings(location_.iniPath, QSettings::IniFormat).setValue(QStringLiteral("Button1Name"), legacyButton1);
    }

    QString LayoutFile(const QString& name) const { return LayoutPath(folders_.ButtonsDir, name); }

    void SaveLayout(const QString& name, ButtonTable table) {
        ASSERT_TRUE(QDir().mkpath(folders_.ButtonsDir));
        ASSERT_TRUE(SaveButtonTable(table, LayoutFile(name)).ok());
    }

    void WriteFile(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir_;
    SettingsLocation location_ = LocationIn(dir_);
    SettingsStore store_{location_};
    Settings folders_;
};

TEST_F(DownloadPreferencesTest, TheStoredPreferencesAndDefaultLayoutMakeTheMainHeader) {
    SavePreferences(5, QStringLiteral("survey"), QStringLiteral("Legacy Right"));
    SaveLayout(QStringLiteral("survey"), *SurveyLayout());

    const DownloadPreferences preferences = ReadDownloadPreferences(store_);
    ASSERT_TRUE(preferences.defaultLayoutRead.ok()) << preferences.defaultLayoutRead.message().toStdString();
    EXPECT_EQ(preferences.videoInterval, 5);
    EXPECT_EQ(preferences.dataTypeNames, kSurveyTypes);
    EXPECT_EQ(preferences.defaultLayoutPath, LayoutFile(QStringLiteral("survey")));
    // The layout file, not the button values of the settings; data types from the stored names.
    const ButtonTable& layout = *preferences.layout;
    EXPECT_EQ(ButtonName(layout.buttons[0][0]), QStringLiteral("Survey Right"));
    EXPECT_EQ(layout.buttons[0][0].dataType, 1);
    EXPECT_EQ(layout.buttons[0][12].dataType, 3);  // "Peds": the type named "Pedestrians"
    EXPECT_EQ(layout.buttons[0][13].dataType, 2);  // "Bikes": the type named "Bicycles"

    StudyDocument document;
    UnitInfo unit;
    unit.buttonCount = 18;
    ASSERT_TRUE(BeginDownload(document, unit, preferences, 46000.5));
    const StudyHeader& header = document.Unit().mainHeader;
    EXPECT_EQ(header.videoInterval, 5);
    EXPECT_EQ(header.videoStart, 46000.5);
    ASSERT_FALSE(header.sets.empty());
    EXPECT_EQ(header.sets[0][0], layout.buttons[0][0]);
    EXPECT_EQ(header.sets[0][12], layout.buttons[0][12]);
    ASSERT_EQ(header.approaches.size(), static_cast<std::size_t>(kApproachCount));
    EXPECT_EQ(ApproachName(header.approaches[0]), QStringLiteral("Main St SB"));
}

// A default layout that cannot be read: a program just started takes the built-in layout made
// from the settings' button values (as the window's start-up does), and says which file and why.
TEST_F(DownloadPreferencesTest, AnUnreadableDefaultLayoutGivesTheBuiltInLayoutOfTheSettings) {
    struct Case {
        const char* what;
        QByteArray bytes;  // the file's bytes; null for no file
        StatusCode code;
    };
    const Case cases[] = {
        {"no such file", QByteArray(), StatusCode::kCannotOpen},
        {"no layout", QByteArray("not a layout"), StatusCode::kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SavePreferences(5, QStringLiteral("survey"), QStringLiteral("Legacy Right"));
        QFile::remove(LayoutFile(QStringLiteral("survey")));
        if (!c.bytes.isNull()) WriteFile(LayoutFile(QStringLiteral("survey")), c.bytes);

        const DownloadPreferences preferences = ReadDownloadPreferences(store_);
        EXPECT_EQ(preferences.defaultLayoutRead.code(), c.code);
        EXPECT_EQ(preferences.defaultLayoutPath, LayoutFile(QStringLiteral("survey")));
        EXPECT_EQ(preferences.videoInterval, 5);
        EXPECT_EQ(ButtonName(preferences.layout->buttons[0][0]), QStringLiteral("Legacy Right"));
        EXPECT_EQ(ButtonName(preferences.layout->buttons[0][13]), QStringLiteral("Bicycle"));
        EXPECT_EQ(preferences.layout->buttons[0][13].dataType, 2);  // from the stored names
    }
}

// No settings at all: the values of a first run, and the built-in layout of a first run.
TEST_F(DownloadPreferencesTest, WithoutSettingsTheFirstRunValuesApply) {
    const DownloadPreferences preferences = ReadDownloadPreferences(store_);
    EXPECT_EQ(preferences.videoInterval, 15);
    EXPECT_EQ(preferences.dataTypeNames, Settings{}.DataTypeName);
    EXPECT_EQ(preferences.defaultLayoutPath, LayoutFile(QStringLiteral("default")));
    EXPECT_EQ(preferences.defaultLayoutRead.code(), StatusCode::kCannotOpen);
    auto firstRun = std::make_unique<ButtonTable>();
    BuildFallbackTable(*firstRun, DefaultLegacyButtons(false));
    AssignDataTypes(*firstRun, Settings{}.DataTypeName);
    EXPECT_EQ(*preferences.layout, *firstRun);
}

// A program that has run a while keeps the layout in force when the default layout's file has
// gone bad since, and follows it again once it reads.
TEST_F(DownloadPreferencesTest, TheLayoutInForceStaysWhileTheDefaultLayoutCannotBeRead) {
    Settings settings = folders_;
    settings.DefaultButtonTable = QStringLiteral("survey");
    settings.VideoInterval = 7;
    auto inForce = SurveyLayout();
    SetButtonName(inForce->buttons[0][0], QStringLiteral("Read Earlier"));

    WriteFile(LayoutFile(QStringLiteral("survey")), QByteArray("broken"));
    DownloadPreferences kept = DownloadPreferencesFrom(settings, *inForce);
    EXPECT_EQ(kept.defaultLayoutRead.code(), StatusCode::kInvalid);
    EXPECT_EQ(*kept.layout, *inForce);
    EXPECT_EQ(kept.videoInterval, 7);

    SaveLayout(QStringLiteral("survey"), *SurveyLayout());
    DownloadPreferences read = DownloadPreferencesFrom(settings, *inForce);
    EXPECT_TRUE(read.defaultLayoutRead.ok());
    EXPECT_EQ(ButtonName(read.layout->buttons[0][0]), QStringLiteral("Survey Right"));
}

// A layout file named instead of the default one: its data types come from the preferences'
// names; a file that is no layout leaves the preferences as they were.
TEST_F(DownloadPreferencesTest, ALayoutFileTakesThePlaceOfTheDefaultLayout) {
    DownloadPreferences preferences;
    preferences.dataTypeNames = kSurveyTypes;
    const QString path = dir_.filePath(QStringLiteral("other.cvb"));
    ButtonTable other = *SurveyLayout();
    ASSERT_TRUE(SaveButtonTable(other, path).ok());
    ASSERT_TRUE(TakeLayoutFile(path, preferences).ok());
    EXPECT_EQ(ButtonName(preferences.layout->buttons[0][0]), QStringLiteral("Survey Right"));
    EXPECT_EQ(preferences.layout->buttons[0][12].dataType, 3);

    const auto before = std::make_unique<ButtonTable>(*preferences.layout);
    WriteFile(path, QByteArray("broken"));
    EXPECT_EQ(TakeLayoutFile(path, preferences).code(), StatusCode::kInvalid);
    EXPECT_EQ(TakeLayoutFile(dir_.filePath(QStringLiteral("missing.cvb")), preferences).code(),
              StatusCode::kCannotOpen);
    EXPECT_EQ(*preferences.layout, *before);
}

}  // namespace
}  // namespace corvanta
