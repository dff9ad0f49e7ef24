// Keyboard and desktop conventions: Ctrl+O, Ctrl+S and F1, Enter on the focused button, Tab out
// of a table, message boxes over their window, the program's icon, and no file type registration
// from a build tree.

#include "main_form.h"
#include "message_presenter.h"
#include "process_data_form.h"
#include "settings.h"
#include "startup_load.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"
#include "widget_helpers.h"

#include "corvanta_version.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>

#ifdef CORVANTA_HAVE_SIM

namespace corvanta {
namespace {

using testing::WaitUntil;

std::unique_ptr<TMainForm> MakeMainForm(const QTemporaryDir& dir) {
    TMainForm::Options options;
    options.programVersion = QStringLiteral("2.8.0.22");
    options.location = testing::TempLocation(dir);
    options.enumeratePorts = [] { return QStringList{}; };
    return std::make_unique<TMainForm>(std::move(options));
}

TEST(KeyboardConventions, MainWindowOpensWithCtrlOAndEnterAndShowsHelpOnF1) {
    QTemporaryDir dir;
    auto form = MakeMainForm(dir);
    int openDialogs = 0;
    FileDialogs dialogs;
    dialogs.openStudyFile = [&](QWidget*, const QString&) {
        ++openDialogs;
        return QString();  // cancelled
    };
    form->ProcessDataForm()->SetFileDialogs(dialogs);
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(WaitUntil([&] { return !form->StatusPanelText().isEmpty(); }, 10000));

    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(openDialogs, 1);

    // Enter presses the button that has the focus.
    auto* open = testing::Child<QPushButton>(form.get(), "ButtonOpenFile");
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Return);
    EXPECT_EQ(openDialogs, 2);

    QString helpText;
    testing::WhenDialogShown<QMessageBox>([&](QMessageBox* box) {
        helpText = box->text();
        EXPECT_EQ(box->parentWidget(), form.get());
        const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        EXPECT_TRUE(box->grab().save(folder + "/help_box.png"));
        box->accept();
    });
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_TRUE(helpText.startsWith(QStringLiteral("Corvanta " CORVANTA_VERSION_TEXT))) << helpText.toStdString();
    for (const char* key : {"Ctrl+O", "Ctrl+S", "Ctrl+C", "F1", "Enter", "Escape"})
        EXPECT_TRUE(helpText.contains(QString::fromLatin1(key))) << key;
}

TEST(KeyboardConventions, DataSummarySavesWithCtrlSAndTabLeavesTheGrid) {
    QTemporaryDir dir;
    const Settings settings = testing::TempSettings(dir);
    StudyDocument document;
    TProcessDataForm form(document, settings);
    testing::MessageRecorder messages;
    form.SetMessageFunction(messages.Function());
    QStringList proposed;
    FileDialogs dialogs;
    dialogs.saveStudyFile = [&](QWidget*, const QString&, const QString& name) {
        proposed << name;
        return QString();
    };
    form.SetFileDialogs(dialogs);
    const QString path = testing::WriteDownload(
        dir.filePath("one.cvd"),
        testing::MakeDownload(
            QStringLiteral("start 2026-10-13 06:00:00\nrun 07:00:00\npress 07:00:05 3 x6\nstop 08:00:00\n")),
        {"Elm"});
    ASSERT_EQ(document.ReadFile(path, StudyFileContext{}).status.code(), StatusCode::kOk);
    {
        UnitData probe;
        ReadResult read = ReadStudyFile(path, StudyFileContext{}, probe);
        form.SetFileImage(std::move(read.rawImage));
    }
    form.FormShow();
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(WaitUntil([&] { return testing::Child<QLabel>(&form, "StaticTextStatus2")->text() == "Done."; }, 5000));

    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(proposed, QStringList{"Elm"});

    auto* grid = testing::Child<QTableWidget>(&form, "AdvStringGridButtons");
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_FALSE(grid->hasFocus());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    form.done(QDialog::Rejected);
}

// The letter after the single "&" of a button's text (null without one).
QChar Mnemonic(const QString& text) {
    const qsizetype at = text.indexOf(u'&');
    return at < 0 || at + 1 >= text.size() ? QChar() : text[at + 1].toLower();
}

TEST(KeyboardConventions, EveryButtonOfEveryWindowHasItsOwnMnemonic) {
    QTemporaryDir dir;
    auto form = MakeMainForm(dir);
    // The main window owns every other window and dialog of the program.
    QList<QWidget*> windows{form.get()};
    for (QWidget* child : form->findChildren<QWidget*>())
        if (child->isWindow() && !windows.contains(child)) windows << child;
    int checked = 0;
    for (QWidget* window : windows) {
        QSet<QChar> letters;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->window() != window) continue;
            SCOPED_TRACE((window->objectName() + " " + button->objectName() + " " + button->text()).toStdString());
            const QChar letter = Mnemonic(button->text());
            EXPECT_FALSE(letter.isNull());
            EXPECT_FALSE(letters.contains(letter));
            letters.insert(letter);
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);

    // Alt and the letter press the button.
    int openDialogs = 0;
    FileDialogs dialogs;
    dialogs.openStudyFile = [&](QWidget*, const QString&) {
        ++openDialogs;
        return QString();
    };
    form->ProcessDataForm()->SetFileDialogs(dialogs);
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(WaitUntil([&] { return !form->StatusPanelText().isEmpty(); }, 10000));
    const QChar open = Mnemonic(testing::Child<QPushButton>(form.get(), "ButtonOpenFile")->text());
    ASSERT_FALSE(open.isNull());
    QTest::keyClick(form.get(), Qt::Key(Qt::Key_A + (open.unicode() - u'a')), Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([&] { return openDialogs == 1; }, 2000));  // a mnemonic clicks after a short press
}

TEST(DesktopConventions, MessageBoxOfAHiddenWindowGoesOverItsVisibleWindow) {
    QWidget window;
    window.setGeometry(300, 200, 600, 400);
    window.show();
    QWidget hiddenChild(&window, Qt::Dialog);  // like the data summary window before it shows
    QPoint boxCentre;
    QWidget* boxParent = nullptr;
    testing::WhenDialogShown<QMessageBox>([&](QMessageBox* box) {
        boxParent = box->parentWidget();
        boxCentre = box->frameGeometry().center();
        box->accept();
    });
    ShowStudyMessageBox(&hiddenChild, {QStringLiteral("text"), QStringLiteral("title")});
    EXPECT_EQ(boxParent, &window);
    const QPoint windowCentre = window.frameGeometry().center();
    EXPECT_LE((boxCentre - windowCentre).manhattanLength(), 40)
        << boxCentre.x() << "," << boxCentre.y() << " vs " << windowCentre.x() << "," << windowCentre.y();
}

TEST(DesktopConventions, TheProgramsOwnIconIsBuiltIn) {
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(image.isNull());
    // Drawn, not blank: the counter's body has colour in the middle.
    EXPECT_GT(qAlpha(image.pixel(32, 32)), 0);
}

TEST(DesktopConventions, ABuildTreeRegistersNoFileTypes) {
    QTemporaryDir dir;
    // A build tree: the program two folders below the CMake cache.
    QDir().mkpath(dir.filePath("build/apps/corvanta"));
    QFile cache(dir.filePath("build/CMakeCache.txt"));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.close();
    EXPECT_TRUE(RunsFromBuildTree(dir.filePath("build/apps/corvanta/corvanta")));
    EXPECT_FALSE(RunsFromBuildTree(dir.filePath("usr/bin/corvanta")));

    for (const bool manage : {false, true}) {
        SCOPED_TRACE(manage);
        QTemporaryDir home;
        SettingsLocation location = testing::TempLocation(home);
        location.manageFileTypes = manage;
        SettingsStore store(location);
        Settings settings;
        ReportOptions report;
        ExportOptions exportOptions;
        ButtonTable table;
        LoadAllSettings(store, QStringLiteral("2.8.0.22"), settings, report, exportOptions, table);
        EXPECT_EQ(QFile::exists(home.filePath("share/applications/corvanta.desktop")), manage);
        EXPECT_EQ(QFile::exists(home.filePath("share/mime/packages/corvanta-cvd.xml")), manage);
    }
}

}  // namespace
}  // namespace corvanta

#endif  // CORVANTA_HAVE_SIM
