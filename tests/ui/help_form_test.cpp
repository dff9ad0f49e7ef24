// The What's New window: the heading and entries in their colours, and its showing at start-up
// after a version change (once), with and without a change log beside the program; the change
// log found beside the program in the build tree; a picture of the window.

#include "help_form.h"
#include "main_form.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace corvanta {
namespace {

using testing::Child;
using testing::WaitUntil;

const QByteArray kLog =
    "Corvanta change log.\n"
    "Version 2.8.0.22 (16 December 2026)\n"
    "+ Preferences dialog.\n"
    "* Reports are quicker\n"
    "  on large studies.\n"
    "$ Saving keeps the location.\n"
    "! Printing needs a new driver.\n"
    "Version 2.8.0.10\n"
    "+ UTDF exports.\n"
    "Version 2.7.0.3\n"
    "+ Older entry.\n";

// Each non-empty paragraph of the text box with its colour and weight.
struct Paragraph {
    QString text;
    QColor colour;
    bool bold;
};
std::vector<Paragraph> Paragraphs(QTextEdit* box) {
    std::vector<Paragraph> paragraphs;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty()) continue;
        const QTextCharFormat format = block.begin().fragment().charFormat();
        paragraphs.push_back({block.text(), format.foreground().color(), format.fontWeight() >= QFont::Bold});
    }
    return paragraphs;
}

TEST(HelpForm, HeadingAndEntriesInTheirColours) {
    THelpForm form;
    EXPECT_EQ(form.windowTitle(), "Corvanta Help - What's New");
    EXPECT_EQ(Child<QLabel>(&form, "LabelTitle")->text(), "What's New");
    QTextEdit* box = Child<QTextEdit>(&form, "RichEditHelpText");
    EXPECT_TRUE(box->isReadOnly());

    form.ShowChanges("2.7.0.3", ChangesSince(ChangeLogLines(kLog), "2.7.0.3"));
    const std::vector<Paragraph> shown = Paragraphs(box);
    const std::vector<Paragraph> expected = {
        {"Changes since version 2.7.0.3", QColor(0, 0, 0), true},
        {"Preferences dialog.", QColor(128, 0, 128), false},
        {"Reports are quicker on large studies.", QColor(0, 0, 0), false},
        {"Saving keeps the location.", QColor(255, 0, 255), false},
        {"Printing needs a new driver.", QColor(255, 0, 0), false},
        {"UTDF exports.", QColor(128, 0, 128), false},
    };
    ASSERT_EQ(shown.size(), expected.size()) << form.Text().toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].text, expected[i].text);
        EXPECT_EQ(shown[i].colour, expected[i].colour) << expected[i].text.toStdString();
        EXPECT_EQ(shown[i].bold, expected[i].bold) << expected[i].text.toStdString();
    }
    // One empty line between paragraphs; the caret at the start.
    EXPECT_TRUE(form.Text().startsWith("Changes since version 2.7.0.3\n\nPreferences dialog.\n\nReports"));
    EXPECT_EQ(box->textCursor().position(), 0);
    EXPECT_FALSE(box->textCursor().hasSelection());

    // Filled again, nothing of the earlier text remains.
    form.ShowChanges("2.8.0.10", ChangesSince(ChangeLogLines(kLog), "2.8.0.10"));
    EXPECT_EQ(Paragraphs(box).size(), 5u);
    EXPECT_FALSE(form.Text().contains("UTDF"));
}

TEST(HelpForm, NothingWithoutAChangeLog) {
    QTemporaryDir dir;
    EXPECT_FALSE(ShowChangesSince(nullptr, dir.path() + "/", "2.7.0.3"));
}

// The change log lies beside the program in the build tree too.
TEST(HelpForm, ChangeLogBesideTheBuiltProgram) {
    const std::optional<QStringList> built = ReadChangeLog(ChangeLogPath(QStringLiteral(CORVANTA_PROGRAM_DIR "/")));
    ASSERT_TRUE(built.has_value());
    QFile source(QStringLiteral(CORVANTA_SOURCE_DIR "/resources/change_log.txt"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(*built, ChangeLogLines(source.readAll()));
}

class WhatsNewAtStartTest : public ::testing::Test {
protected:
    void SetVersion(const QString& version) {
        const SettingsLocation location = testing::TempLocation(dir);
        QDir().mkpath(QFileInfo(location.iniPath).absolutePath());
        QSettings ini(location.iniPath, QSettings::IniFormat);
        ini.setValue("CurVersion", version);
    }
    void WriteLog(const QByteArray& text) {
        testing::TempLocation(dir);  // makes the program's folder
        QFile file(dir.filePath("bin/change_log.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QString StoredVersion() {
        QSettings ini(testing::TempLocation(dir).iniPath, QSettings::IniFormat);
        return ini.value("CurVersion").toString();
    }

    // Starts the main window; returns the text of the What's New window if one was shown.
    std::optional<QString> Start() {
        std::optional<QString> shown;
        // Lives no longer than this start, so that it can answer no later one.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* help = qobject_cast<THelpForm*>(QApplication::activeModalWidget());
            if (!help) return;
            poll.stop();
            shown = help->Text();
            if (!picture.isEmpty()) help->grab().save(picture);
            Child<QPushButton>(help, "ButtonClose")->click();
        });
        poll.start(10);
        TMainForm::Options options;
        options.programVersion = "2.8.0.22";
        options.location = testing::TempLocation(dir);
        options.enumeratePorts = [] { return QStringList{}; };
        TMainForm form(std::move(options));
        form.show();
        // The start continues to the first scan either way.
        EXPECT_TRUE(WaitUntil([&] { return !form.StatusPanelText().isEmpty(); }, 5000));
        WaitUntil([] { return false; }, 50);
        return shown;
    }

    QTemporaryDir dir;
    QString picture;
};

TEST_F(WhatsNewAtStartTest, ShownOnceAfterAVersionChange) {
    WriteLog(kLog);
    SetVersion("2.8.0.10");
    const std::optional<QString> shown = Start();
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->startsWith("Changes since version 2.8.0.10\n\nPreferences dialog."));
    EXPECT_TRUE(shown->contains("Printing needs a new driver."));
    EXPECT_FALSE(shown->contains("UTDF")) << "stops at the version that ran before";
    EXPECT_EQ(StoredVersion(), "2.8.0.22");

    EXPECT_FALSE(Start().has_value()) << "the next start shows nothing";

    // Set back to a version the log does not know: every entry.
    SetVersion("2.0.0.1");
    const std::optional<QString> all = Start();
    ASSERT_TRUE(all.has_value());
    EXPECT_TRUE(all->contains("UTDF exports.") && all->contains("Older entry."));
}

TEST_F(WhatsNewAtStartTest, NotShownOnAFirstRunOrWithoutAChangeLog) {
    WriteLog(kLog);
    EXPECT_FALSE(Start().has_value()) << "first run";
    EXPECT_EQ(StoredVersion(), "2.8.0.22");

    QFile::remove(dir.filePath("bin/change_log.txt"));
    SetVersion("2.7.0.3");
    EXPECT_FALSE(Start().has_value());
    EXPECT_EQ(StoredVersion(), "2.8.0.22");
}

TEST_F(WhatsNewAtStartTest, PictureOfTheShippedLog) {
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile shipped(QStringLiteral(CORVANTA_SOURCE_DIR "/resources/change_log.txt"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    WriteLog(shipped.readAll() + "Version 2.8.0.10\n+ Earlier things.\n");
    SetVersion("2.8.0.10");
    picture = folder + "/whats_new.png";
    QFile::remove(picture);
    ASSERT_TRUE(Start().has_value());
    EXPECT_TRUE(QFileInfo::exists(picture));
}

}  // namespace
}  // namespace corvanta
