// A download's headers start from the preferences, whoever downloads: `corvanta-cli download` and
// the main window's "Download Data", on the virtual unit, with the same settings store (a folder
// of the test's own) give the same main header: the default layout the preferences name, their
// video interval and data type names, unless --layout or --video-interval say otherwise.

#include "button_table.h"
#include "cli_config_home.h"
#include "cli_runner.h"
#include "comm_thread.h"
#include "header_list_form.h"
#include "main_form.h"
#include "process_data_form.h"
#include "pty_unit.h"
#include "settings.h"
#include "study_file.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

const QString kExampleLayout = QStringLiteral(CORVANTA_SOURCE_DIR "/docs/examples/trucks-and-buses.cvb");
const DataTypeNames kSurveyTypes = {QStringLiteral("Cars"), QStringLiteral("Bicycles"), QStringLiteral("Pedestrians"),
                                    QStringLiteral("Misc")};

// Points XDG_DATA_HOME, where corvanta-cli's buttons folder lies, at the test's folder while it lives.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const QString& folder)
        : had_(qEnvironmentVariableIsSet("XDG_DATA_HOME")), saved_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", folder.toLocal8Bit());
    }
    ~ScopedDataHome() {
        if (had_)
            qputenv("XDG_DATA_HOME", saved_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

private:
    bool had_;
    QByteArray saved_;
};

// The header a download made from `layout` and `videoInterval` holds, for the unit's 18 buttons.
void ExpectHeaderFrom(const StudyHeader& header, const ButtonTable& layout, int videoInterval) {
    EXPECT_EQ(header.videoInterval, videoInterval);
    ASSERT_EQ(header.buttonCount, kMaxButtons);
    ASSERT_EQ(header.sets.size(), static_cast<std::size_t>(kButtonSets));
    for (int s = 0; s < kButtonSets; ++s)
        for (int b = 0; b < kMaxButtons; ++b)
            EXPECT_EQ(header.sets[s][b], layout.buttons[s][b])
                << "set " << s << " button " << b + 1 << ": " << ButtonName(header.sets[s][b]).toStdString()
                << " where the layout has " << ButtonName(layout.buttons[s][b]).toStdString();
    ASSERT_EQ(header.approaches.size(), static_cast<std::size_t>(kApproachCount));
    for (int a = 0; a < kApproachCount; ++a)
        EXPECT_EQ(header.approaches[a], layout.approaches[a]) << "approach " << a + 1;
}

class DownloadPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.ComputeFolders(folders);
        ASSERT_TRUE(QDir().mkpath(folders.ButtonsDir));
        unit = std::make_unique<sim::PtyUnit>(sim::UnitOptions{});
        const Status loaded = unit->LoadScript(testing::TwoStudyScript());
        ASSERT_TRUE(loaded.ok()) << loaded.message().toStdString();
        const Status started = unit->Start();
        ASSERT_TRUE(started.ok()) << started.message().toStdString();
    }

    void TearDown() override {
        if (form) form->close();
        form.reset();
        if (unit) unit->Stop();
    }

    // The preferences as the dialog saves them: a video interval, a default layout by name and
    // data type names of their own.
    void SavePreferences(uint8_t videoInterval, const QString& defaultLayout) {
        Settings settings = folders;
        settings.VideoInterval = videoInterval;
        settings.DefaultButtonTable = defaultLayout;
        settings.DataTypeName = kSurveyTypes;
        store.SaveGeneral(settings);
    }

    // Saves a layout unlike the built-in one as `name` in the buttons folder; returns it as a
    // download takes it (data types from the preferences' names).
    std::unique_ptr<ButtonTable> SaveSurveyLayout(const QString& name) {
        auto table = std::make_unique<ButtonTable>();
        BuildFallbackTable(*table, DefaultLegacyButtons(true));
        SetButtonName(table->buttons[0][0], QStringLiteral("Survey Right"));
        SetButtonName(table->buttons[0][13], QStringLiteral("Bikes"));
        SetApproachName(table->approaches[0], QStringLiteral("Main St SB"));
        EXPECT_TRUE(SaveButtonTable(*table, LayoutPath(folders.ButtonsDir, name)).ok());
        AssignDataTypes(*table, kSurveyTypes);
        return table;
    }

    CliResult Download(const QString& name, const QStringList& extra = {}) {
        return RunCli(QStringList{"download", "--port", unit->PortName(), "-o", dir.filePath(name)} + extra);
    }

    StudyHeader StoredHeader(const QString& name) {
        UnitData read;
        const ReadResult result = ReadStudyFile(dir.filePath(name), StudyFileContext{}, read);
        EXPECT_TRUE(result.status.ok()) << result.status.message().toStdString();
        return read.mainHeader;
    }

    QTemporaryDir dir;
    SettingsLocation location = testing::TempLocation(dir);
    SettingsStore store{location};
    Settings folders;
    // corvanta-cli reads the window's settings file and buttons folder (TempLocation's).
    testing_cli::ScopedConfigHome configHome{dir.filePath(QStringLiteral("config"))};
    ScopedDataHome dataHome{dir.filePath(QStringLiteral("common"))};
    std::unique_ptr<sim::PtyUnit> unit;
    std::unique_ptr<TMainForm> form;
};

TEST_F(DownloadPreferencesTest, CliDownloadTakesThePreferencesUnlessAnOptionSaysOtherwise) {
    SavePreferences(5, QStringLiteral("survey"));
    const std::unique_ptr<ButtonTable> survey = SaveSurveyLayout(QStringLiteral("survey"));
    auto example = std::make_unique<ButtonTable>();
    ASSERT_TRUE(LoadButtonTable(*example, kExampleLayout).ok());
    AssignDataTypes(*example, kSurveyTypes);

    struct Case {
        const char* what;
        QStringList options;
        const ButtonTable* layout;
        int videoInterval;
    };
    const Case cases[] = {
        {"the preferences", {}, survey.get(), 5},
        {"--layout", {"--layout", kExampleLayout}, example.get(), 5},
        {"--video-interval", {"--video-interval", "9"}, survey.get(), 9},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("count-%1.cvd").arg(++n);
        const CliResult r = Download(name, c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("default layout")) << r.err.toStdString();
        ExpectHeaderFrom(StoredHeader(name), *c.layout, c.videoInterval);
    }
}

// The default layout named in the preferences cannot be read: the download goes on with the
// built-in layout made from the settings (as a window just started does), and says so.
TEST_F(DownloadPreferencesTest, CliDownloadSaysWhenTheDefaultLayoutCannotBeRead) {
    SavePreferences(5, QStringLiteral("survey"));
    auto builtIn = std::make_unique<ButtonTable>();
    BuildFallbackTable(*builtIn, DefaultLegacyButtons(true));
    AssignDataTypes(*builtIn, kSurveyTypes);
    const QString layoutFile = LayoutPath(folders.ButtonsDir, QStringLiteral("survey"));

    struct Case {
        const char* what;
        QByteArray bytes;  // null: no file
        const char* said;
    };
    const Case cases[] = {
        {"no file", QByteArray(), "is not there"},
        {"no layout", QByteArray("not a layout"), "cannot be read"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(layoutFile);
        if (!c.bytes.isNull()) {
            QFile file(layoutFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        const QString name = QStringLiteral("count-%1.cvd").arg(++n);
        const CliResult r = Download(name);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(layoutFile) && r.err.contains(c.said) && r.err.contains("built-in layout"))
            << r.err.toStdString();
        ExpectHeaderFrom(StoredHeader(name), *builtIn, 5);
    }
}

// A first run, with no default layout ever saved: the built-in layout, as in the window, and no
// warning about a file nobody chose.
TEST_F(DownloadPreferencesTest, CliDownloadWithoutAChosenLayoutTakesTheBuiltInOneUnsaid) {
    SavePreferences(5, Settings{}.DefaultButtonTable);
    ASSERT_FALSE(QFileInfo::exists(LayoutPath(folders.ButtonsDir, Settings{}.DefaultButtonTable)));
    auto builtIn = std::make_unique<ButtonTable>();
    BuildFallbackTable(*builtIn, DefaultLegacyButtons(true));
    AssignDataTypes(*builtIn, kSurveyTypes);
    const CliResult r = Download(QStringLiteral("first.cvd"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("default layout")) << r.err.toStdString();
    ExpectHeaderFrom(StoredHeader(QStringLiteral("first.cvd")), *builtIn, 5);
}

// Options that cannot be taken are refused before the unit is asked for anything.
TEST_F(DownloadPreferencesTest, CliDownloadRefusesVideoIntervalsItCannotTake) {
    struct Case {
        QStringList options;
        int exitCode;
    };
    const Case cases[] = {
        {{"-o", "x.cvd", "--video-interval", "256"}, 2},
        {{"-o", "x.cvd", "--video-interval", "2.5"}, 2},
        {{"-o", "x.cvd", "--video-interval", ""}, 2},
        {{"--raw", "x.raw", "--video-interval", "5"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        QStringList args{"download", "--port", unit->PortName()};
        for (const QString& option : c.options)
            args << (option.endsWith(".cvd") || option.endsWith(".raw") ? dir.filePath(option) : option);
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("--video-interval")) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.cvd")) || QFileInfo::exists(dir.filePath("x.raw")));
    }
    EXPECT_EQ(unit->Counters().blocksServed, 0);
}

// The window downloads the same unit with the same settings: its main header is the one
// corvanta-cli stored, but for the moment it was made.
TEST_F(DownloadPreferencesTest, WindowDownloadStartsFromTheHeaderTheCliStores) {
    SavePreferences(5, QStringLiteral("survey"));
    const std::unique_ptr<ButtonTable> survey = SaveSurveyLayout(QStringLiteral("survey"));
    const CliResult r = Download(QStringLiteral("cli.cvd"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    StudyHeader stored = StoredHeader(QStringLiteral("cli.cvd"));
    ExpectHeaderFrom(stored, *survey, 5);

    testing::QuestionRecorder questions;
    testing::MessageRecorder messages;
    TMainForm::Options options;
    options.programVersion = QStringLiteral("2.8.0.22");
    options.location = location;
    options.extraPorts = {unit->PortName()};
    options.enumeratePorts = [] { return QStringList{}; };
    form = std::make_unique<TMainForm>(std::move(options));
    form->SetAskFunction(questions.Function());
    TProcessDataForm* data = form->ProcessDataForm();
    data->SetMessageFunction(messages.Function());
    form->show();
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return form->CommThread() && form->CommThread()->Connected() && form->UnitPanelShown(); }, 15000))
        << form->StatusPanelText().toStdString();

    std::unique_ptr<StudyHeader> shown;
    testing::WhenDialogShown<TMultiHeaderForm>([&](TMultiHeaderForm* list) {
        shown = std::make_unique<StudyHeader>(data->Document().Unit().mainHeader);
        QTimer::singleShot(200, [&] {
            testing::WhenDialogShown<TProcessDataForm>([&](TProcessDataForm* window) {
                QTest::mouseClick(testing::Child<QPushButton>(window, "ButtonClose"), Qt::LeftButton);
            });
        });
        QTest::mouseClick(testing::Child<QPushButton>(list, "ButtonContinue"), Qt::LeftButton);
    });
    QTest::mouseClick(testing::Child<QPushButton>(form.get(), "ButtonDownloadData"), Qt::LeftButton);
    ASSERT_TRUE(shown);
    // Made at another moment; the file's header names the program that wrote it, and counts no
    // per-study headers (the window's has made them for its question by now).
    shown->videoStart = stored.videoStart;
    shown->writerVersion = stored.writerVersion;
    shown->headerCount = stored.headerCount;
    EXPECT_TRUE(*shown == stored);
    ExpectHeaderFrom(*shown, *survey, 5);
}

}  // namespace
}  // namespace corvanta
