// The button layout editor driven as a user would: clicks on the picture, the panels, the grid,
// and the layout menu on a buttons folder of its own.

#include "header_editing.h"
#include "layout_editor_launch.h"
#include "quadrelite_graphic_form.h"
#include "study_document.h"
#include "study_header_editor.h"
#include "ui_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

using testing::Child;

// The centre of button b on the picture.
QPoint Centre(const TQuadreliteGraphicForm& editor, int b) {
    const HotSpot& s = editor.Spots()[b - 1];
    return {(s.left + s.right) / 2, (s.top + s.bottom) / 2};
}

class LayoutEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaultTable = BuiltInButtonTable();
        buttonsDir = dir.filePath("buttons");
        QDir().mkpath(buttonsDir);
        editor = std::make_unique<TQuadreliteGraphicForm>(defaultTable);
        editor->SetLayoutFolder(buttonsDir, "default");
        editor->SetAskTextFunction(
            [this](QWidget*, const QString& title, const QString& prompt, const QString& offered) {
                asked.push_back(title + "|" + prompt + "|" + offered);
                if (answers.empty()) return std::optional<QString>();
                return std::optional<QString>(answers.takeFirst());
            });
    }
    void TearDown() override {
        if (editor->isVisible()) editor->done(QDialog::Rejected);
    }

    // A layout file named `name` whose button 1 is called `button1`.
    void WriteLayout(const QString& name, const QString& button1) {
        ButtonTable table = defaultTable;
        SetButtonName(table.buttons[0][0], button1);
        ASSERT_EQ(SaveButtonTable(table, LayoutPath(buttonsDir, name)).code(), StatusCode::kOk);
    }

    void Show() {
        editor->show();
        QApplication::processEvents();
    }

    void Click(int button, bool shifted = false) {
        auto* box = Child<TUnitPictureBox>(editor.get(), shifted ? "PaintBoxQuadreliteShifted" : "PaintBoxQuadrelite");
        QTest::mouseClick(box, Qt::LeftButton, {}, Centre(*editor, button));
    }

    QTableWidget* Grid() const { return Child<QTableWidget>(editor.get(), "AdvStringGridButtonNames"); }
    QComboBox* Layouts() const { return Child<QComboBox>(editor.get(), "ComboBoxLayouts"); }
    QAction* Menu(const char* name) const { return editor->findChild<QAction*>(name); }
    QStringList LayoutEntries() const {
        QStringList entries;
        for (int i = 0; i < Layouts()->count(); ++i) entries << Layouts()->itemText(i);
        return entries;
    }
    void ChooseType(const char* list, const QString& text) {
        auto* combo = Child<QComboBox>(editor.get(), list);
        combo->setCurrentIndex(combo->findText(text));
    }

    QTemporaryDir dir;
    QString buttonsDir;
    ButtonTable defaultTable;
    std::unique_ptr<TQuadreliteGraphicForm> editor;
    QStringList asked;
    QStringList answers;
};

TEST_F(LayoutEditorTest, LayoutModeWithoutLayoutFilesShowsTheDefaultTable) {
    editor->SetLayoutMode();
    Show();
    EXPECT_EQ(editor->windowTitle(), "Button Layouts");
    EXPECT_TRUE(LayoutEntries().isEmpty());
    EXPECT_FALSE(Menu("MenuDelete")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(editor.get(), "EditLocation")->isVisible());
    EXPECT_FALSE(Child<QWidget>(editor.get(), "AdvPanelVideo")->isVisible());
    for (int b = 0; b < kMaxButtons; ++b) EXPECT_EQ(editor->EditedTable().buttons[0][b], defaultTable.buttons[0][b]);
    EXPECT_EQ(Grid()->rowCount(), 18);
    EXPECT_EQ(Grid()->item(12, kColumnLabel)->text(), "A");
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "Right");
    EXPECT_EQ(Child<QTableWidget>(editor.get(), "AdvStringGridApproachNames")->item(0, 0)->text(), "Southbound");
}

TEST_F(LayoutEditorTest, ClicksSelectButtonsAndNothingBetweenThem) {
    editor->SetLayoutMode();
    Show();
    auto* panel = Child<QStackedWidget>(editor.get(), "PanelButton");
    auto* box = Child<TUnitPictureBox>(editor.get(), "PaintBoxQuadrelite");

    Click(2);
    EXPECT_EQ(editor->SelectedButton(), 2);
    EXPECT_EQ(panel->currentIndex(), 1);
    EXPECT_EQ(Child<QLineEdit>(editor.get(), "EditButtonName")->text(), "Thru");
    EXPECT_EQ(Child<QComboBox>(editor.get(), "ComboBoxApproach")->currentText(), "Southbound");
    EXPECT_EQ(Grid()->currentRow(), 1);
    // The selected button is yellow on the picture.
    EXPECT_EQ(box->Image().pixelColor(Centre(*editor, 2)), QColor(255, 255, 0));
    EXPECT_EQ(box->Image().pixelColor(Centre(*editor, 5)), QColor(255, 0, 0));

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(74, 106));  // between 1 and 2
    EXPECT_EQ(editor->SelectedButton(), 2);

    Click(2);  // the selected button again clears the selection
    EXPECT_EQ(editor->SelectedButton(), 0);
    EXPECT_EQ(panel->currentIndex(), 0);
    EXPECT_EQ(
        Child<QLabel>(editor.get(), "StaticTextButtonHint")->text(),
        "Click on a button on the picture above to view or change the button settings.  Or use the grid on the left.");
    EXPECT_FALSE(Child<QWidget>(editor.get(), "PaintBoxQuadreliteShifted")->isVisible());

    // Hovering lights the button in the tooltip colour.
    QTest::mouseMove(box, Centre(*editor, 7));
    QApplication::processEvents();
    EXPECT_EQ(editor->HoveredButton(), 7);
}

TEST_F(LayoutEditorTest, ShiftedRowsComeAndGoWithShiftFromThePanel) {
    editor->SetLayoutMode();
    Show();
    Click(5);
    ChooseType("ComboBoxButtonType", "Shift");
    EXPECT_EQ(editor->EditedTable().buttons[0][4].type, kButtonShift);
    ASSERT_EQ(Grid()->rowCount(), 18 + 17);
    for (int r = 18; r < 35; ++r) EXPECT_EQ(Grid()->item(r, kColumnType)->text(), "Shifted-5");
    EXPECT_TRUE(Child<QWidget>(editor.get(), "PaintBoxQuadreliteShifted")->isVisible());
    // Shift buttons take only a name.
    EXPECT_FALSE(Child<QComboBox>(editor.get(), "ComboBoxApproach")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(editor.get(), "EditButtonName")->isEnabled());

    // The shifted picture: the same button only shows the notice; another one its record.
    Click(5, true);
    EXPECT_EQ(Child<QStackedWidget>(editor.get(), "PanelButtonShifted")->currentWidget(),
              Child<QLabel>(editor.get(), "StaticTextSameButton"));
    Click(1, true);
    EXPECT_EQ(editor->SelectedShiftedButton(), 1);
    EXPECT_EQ(Child<QComboBox>(editor.get(), "ComboBoxShiftedType")->currentText(), "Button Disabled");
    ChooseType("ComboBoxShiftedType", "Tally");
    EXPECT_EQ(editor->EditedTable().buttons[5][0].enabled, 1);
    EXPECT_EQ(Grid()->item(18, kColumnEnabled)->checkState(), Qt::Checked);
    EXPECT_EQ(Grid()->currentRow(), 18);

    ChooseType("ComboBoxButtonType", "Shift Lock");
    EXPECT_EQ(Grid()->rowCount(), 35);
    ChooseType("ComboBoxButtonType", "Tally");
    EXPECT_EQ(Grid()->rowCount(), 18);
    EXPECT_FALSE(Child<QWidget>(editor.get(), "PaintBoxQuadreliteShifted")->isVisible());
    ChooseType("ComboBoxButtonType", "Shift");
    EXPECT_EQ(Grid()->rowCount(), 35);
    ChooseType("ComboBoxButtonType", "Button Disabled");
    EXPECT_EQ(Grid()->rowCount(), 18);
    EXPECT_EQ(editor->EditedTable().buttons[0][4].enabled, 0);
}

TEST_F(LayoutEditorTest, ShiftedRowsComeAndGoWithShiftFromTheGrid) {
    editor->SetLayoutMode();
    Show();
    Grid()->item(12, kColumnType)->setText("Shift Lock");  // button A
    ASSERT_EQ(Grid()->rowCount(), 35);
    EXPECT_EQ(Grid()->item(34, kColumnType)->text(), "Shifted-A");
    EXPECT_EQ(Grid()->item(18, kColumnLabel)->text(), "1");
    EXPECT_EQ(Grid()->item(18, kColumnLabel)->data(Qt::UserRole).toInt(), 13 * 18 + 0);

    // Choosing a shifted row selects the shift button and the shifted button.
    Grid()->setCurrentCell(19, kColumnName);
    EXPECT_EQ(editor->SelectedButton(), 13);
    EXPECT_EQ(editor->SelectedShiftedButton(), 2);

    Grid()->item(12, kColumnEnabled)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Grid()->rowCount(), 18);
    Grid()->item(12, kColumnEnabled)->setCheckState(Qt::Checked);
    EXPECT_EQ(Grid()->rowCount(), 35);
    Grid()->item(12, kColumnType)->setText("Tally");
    EXPECT_EQ(Grid()->rowCount(), 18);

    // Undo and Video Interval show their fixed names and lock name and order.
    Grid()->item(3, kColumnType)->setText("Undo Last Tally");
    EXPECT_EQ(Grid()->item(3, kColumnName)->text(), "Undo");
    EXPECT_FALSE(Grid()->item(3, kColumnName)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(Grid()->item(3, kColumnName)->background().color(), QColor(192, 192, 192));
    Grid()->item(3, kColumnType)->setText("Tally");
    EXPECT_EQ(Grid()->item(3, kColumnName)->text(), "Right");
    EXPECT_EQ(Grid()->item(3, kColumnName)->background().color(), QColor(0, 255, 0));  // approach 2
}

TEST_F(LayoutEditorTest, GridNamesSetDataTypesAndOrdersAreHeldInRange) {
    editor->SetLayoutMode();
    Show();
    Grid()->item(0, kColumnName)->setText("bikes");
    EXPECT_EQ(editor->EditedTable().buttons[0][0].dataType, 3);
    Grid()->item(1, kColumnName)->setText("Bike path");
    EXPECT_EQ(editor->EditedTable().buttons[0][1].dataType, defaultTable.buttons[0][1].dataType);
    EXPECT_EQ(ButtonName(editor->EditedTable().buttons[0][1]), "Bike path");

    Grid()->item(0, kColumnOrder)->setText("0");
    EXPECT_EQ(Grid()->item(0, kColumnOrder)->text(), "1");
    Grid()->item(0, kColumnOrder)->setText("500");
    EXPECT_EQ(Grid()->item(0, kColumnOrder)->text(), "342");
    EXPECT_EQ(editor->EditedTable().buttons[0][0].exportOrder, 342);

    auto* approaches = Child<QTableWidget>(editor.get(), "AdvStringGridApproachNames");
    approaches->item(0, 0)->setText("North leg");
    EXPECT_EQ(ApproachName(editor->EditedTable().approaches[0]), "North leg");
    Click(1);
    EXPECT_EQ(Child<QComboBox>(editor.get(), "ComboBoxApproach")->currentText(), "North leg");
}

TEST_F(LayoutEditorTest, LayoutMenuSavesAddsRenamesAndDeletesFiles) {
    WriteLayout("default", "From default");
    WriteLayout("other", "From other");
    editor->SetLayoutMode();
    Show();
    EXPECT_EQ(LayoutEntries(), (QStringList{"default", "other"}));
    EXPECT_EQ(Layouts()->currentText(), "default");
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "From default");
    EXPECT_TRUE(Menu("MenuDelete")->isEnabled());

    Layouts()->setCurrentIndex(1);
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "From other");

    // Save writes the edited table to the chosen layout.
    Grid()->item(0, kColumnName)->setText("Edited");
    Menu("MenuSave")->trigger();
    ButtonTable reread;
    ASSERT_EQ(LoadButtonTable(reread, LayoutPath(buttonsDir, "other")).code(), StatusCode::kOk);
    EXPECT_EQ(ButtonName(reread.buttons[0][0]), "Edited");

    // Save As New with a name that needs cleaning; an empty answer or Cancel does nothing.
    answers = {"", "Main: 5th/Oak?"};
    Menu("MenuSaveAsNew")->trigger();
    Menu("MenuSaveAsNew")->trigger();
    Menu("MenuSaveAsNew")->trigger();
    EXPECT_EQ(asked.first(), "Save as...|Name of layout|");
    EXPECT_EQ(LayoutEntries(), (QStringList{"default", "Main_ 5th_Oak_", "other"}));
    EXPECT_EQ(Layouts()->currentText(), "Main_ 5th_Oak_");
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "Edited");

    // Rename offers the current name.
    answers = {"Elm|Pine"};
    Menu("MenuRename")->trigger();
    EXPECT_EQ(asked.last(), "Rename layout|New name|Main_ 5th_Oak_");
    EXPECT_EQ(LayoutEntries(), (QStringList{"default", "Elm_Pine", "other"}));
    EXPECT_EQ(Layouts()->currentText(), "Elm_Pine");
    EXPECT_FALSE(QFile::exists(LayoutPath(buttonsDir, "Main_ 5th_Oak_")));

    // Delete: the default layout is chosen again.
    Menu("MenuDelete")->trigger();
    EXPECT_FALSE(QFile::exists(LayoutPath(buttonsDir, "Elm_Pine")));
    EXPECT_EQ(Layouts()->currentText(), "default");
    QFile::remove(LayoutPath(buttonsDir, "other"));
    editor->FormShow();
    EXPECT_EQ(LayoutEntries(), QStringList{"default"});
    EXPECT_FALSE(Menu("MenuDelete")->isEnabled());
    EXPECT_TRUE(Menu("MenuRename")->isEnabled());
}

// A layout file that cannot be written, renamed or deleted is told, and the edits stay in the
// editor: no other layout is loaded over them.
TEST_F(LayoutEditorTest, AFailedLayoutFileOperationIsToldAndKeepsTheEdits) {
    WriteLayout("default", "From default");
    WriteLayout("taken", "From taken");
    // A folder where the new layout's file would go: it cannot be written there, even as root.
    ASSERT_TRUE(QDir(buttonsDir).mkdir("blocked.cvb"));
    QStringList told;
    editor->SetMessageFunction([&](QWidget*, const StudyMessage& m) {
        told << m.title + "|" + m.text;
        return QMessageBox::Ok;
    });
    editor->SetLayoutMode();
    Show();
    Grid()->item(0, kColumnName)->setText("Edited");

    answers = {"blocked"};
    Menu("MenuSaveAsNew")->trigger();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Button Layouts|The layout file")) << told[0].toStdString();
    EXPECT_EQ(LayoutEntries(), (QStringList{"default", "taken"}));
    EXPECT_EQ(Layouts()->currentText(), "default");
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "Edited");

    answers = {"taken"};
    Menu("MenuRename")->trigger();
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1], "Button Layouts|A layout named \"taken\" exists already.");
    EXPECT_EQ(Layouts()->currentText(), "default");
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "Edited");
    ButtonTable reread;
    ASSERT_TRUE(LoadButtonTable(reread, LayoutPath(buttonsDir, "taken")).ok());
    EXPECT_EQ(ButtonName(reread.buttons[0][0]), "From taken");

    // The file went away behind the editor's back: deleting it is told, the list stays.
    ASSERT_TRUE(QFile::remove(LayoutPath(buttonsDir, "default")));
    Menu("MenuDelete")->trigger();
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(told[2].contains("cannot be deleted")) << told[2].toStdString();
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "Edited");

    // Saving it again puts it back.
    Menu("MenuSave")->trigger();
    EXPECT_EQ(told.size(), 3);
    ASSERT_TRUE(LoadButtonTable(reread, LayoutPath(buttonsDir, "default")).ok());
    EXPECT_EQ(ButtonName(reread.buttons[0][0]), "Edited");
}

TEST_F(LayoutEditorTest, UnreadableLayoutShowsTheDefaultTable) {
    QFile broken(LayoutPath(buttonsDir, "default"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no");
    broken.close();
    editor->SetLayoutMode();
    Show();
    EXPECT_EQ(Layouts()->currentText(), "default");
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "Right");
}

TEST_F(LayoutEditorTest, StudyModeOffersCustomAndTheVideoPanel) {
    WriteLayout("default", "From default");
    ButtonTable custom = defaultTable;
    SetButtonName(custom.buttons[0][0], "Custom one");
    editor->SetStudyMode(custom, 14, true, "Main St", "AM", "15", EncodeDateTime(2026, 10, 13, 7, 0), true);
    Show();
    EXPECT_EQ(editor->windowTitle(), "Edit Header");
    EXPECT_EQ(LayoutEntries(), (QStringList{"*CUSTOM*", "default"}));
    EXPECT_EQ(Layouts()->currentText(), "*CUSTOM*");
    EXPECT_FALSE(Menu("MenuSave")->isEnabled());
    EXPECT_FALSE(Menu("MenuDelete")->isEnabled());
    EXPECT_FALSE(Menu("MenuRename")->isEnabled());
    EXPECT_EQ(Grid()->rowCount(), 14);
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "Custom one");
    EXPECT_TRUE(Child<QLineEdit>(editor.get(), "EditLocation")->isVisible());
    EXPECT_EQ(Child<QLineEdit>(editor.get(), "EditLocation")->text(), "Main St");
    EXPECT_EQ(Child<QDateTimeEdit>(editor.get(), "DateTimePickerVideoStart")->displayFormat(), "dd/MM/yyyy HH:mm");
    // Only 14 buttons: the corner buttons are not on the picture.
    QTest::mouseClick(Child<TUnitPictureBox>(editor.get(), "PaintBoxQuadrelite"), Qt::LeftButton, {},
                      Centre(*editor, 15));
    EXPECT_EQ(editor->SelectedButton(), 0);

    EXPECT_FALSE(Child<QWidget>(editor.get(), "AdvPanelVideo")->isVisible());
    Grid()->item(4, kColumnType)->setText("Video Interval");
    EXPECT_TRUE(Child<QWidget>(editor.get(), "AdvPanelVideo")->isVisible());
    EXPECT_TRUE(editor->VideoPanelShown());

    // Choosing a layout reads its file; "*CUSTOM*" brings the study's table back.
    Layouts()->setCurrentIndex(1);
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "From default");
    EXPECT_TRUE(Menu("MenuSave")->isEnabled());
    Layouts()->setCurrentIndex(0);
    EXPECT_EQ(Grid()->item(0, kColumnName)->text(), "Custom one");

    // The same table in layout mode never shows the video panel.
    editor->done(QDialog::Rejected);
    custom.buttons[0][4].type = kButtonVideoInterval;
    editor->SetStudyMode(custom, 18, false, {}, {}, "5", 0, false);
    Show();
    EXPECT_EQ(editor->windowTitle(), "Edit Buttons");
    EXPECT_FALSE(Child<QLineEdit>(editor.get(), "EditLocation")->isVisible());
    EXPECT_TRUE(Child<QWidget>(editor.get(), "AdvPanelVideo")->isVisible());
    editor->done(QDialog::Rejected);
    editor->SetLayoutMode();
    Show();
    Grid()->item(4, kColumnType)->setText("Video Interval");
    EXPECT_FALSE(Child<QWidget>(editor.get(), "AdvPanelVideo")->isVisible());
}

TEST_F(LayoutEditorTest, EditStudyHeaderTakesBackATidiedHeader) {
    StudyHeader header;
    header.buttonCount = 18;
    ASSERT_TRUE(AllocateSets(header));
    AllocateApproaches(header);
    const ButtonTable source = BuiltInButtonTable();
    for (int s = 0; s <= 18; ++s)
        for (int b = 0; b < 18; ++b) header.sets[s][b] = source.buttons[s][b];
    for (int a = 0; a < 8; ++a) header.approaches[a] = source.approaches[a];
    SetHeaderLocation(header, "Before");
    Settings settings;
    settings.ButtonsDir = buttonsDir;
    settings.Measure = 0;

    // Cancel leaves the header as it was.
    const StudyHeader before = header;
    testing::WhenDialogShown<TQuadreliteGraphicForm>([](TQuadreliteGraphicForm* shown) {
        QTest::mouseClick(Child<QPushButton>(shown, "ButtonCancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(EditStudyHeader(*editor, header, true, settings));
    EXPECT_EQ(header, before);

    testing::WhenDialogShown<TQuadreliteGraphicForm>([](TQuadreliteGraphicForm* shown) {
        auto* grid = Child<QTableWidget>(shown, "AdvStringGridButtonNames");
        grid->item(4, kColumnType)->setText("Video Interval");
        Child<QLineEdit>(shown, "EditVideoInterval")->setText("5");
        Child<QLineEdit>(shown, "EditLocation")->setText("After");
        EXPECT_EQ(Child<QDateTimeEdit>(shown, "DateTimePickerVideoStart")->displayFormat(), "MM/dd/yyyy HH:mm");
        QTest::mouseClick(Child<QPushButton>(shown, "ButtonSave"), Qt::LeftButton);
    });
    ASSERT_TRUE(EditStudyHeader(*editor, header, false, settings));  // buttons mode
    EXPECT_EQ(header.videoMode, 1);
    EXPECT_EQ(header.videoInterval, 5);
    EXPECT_EQ(ButtonName(header.sets[0][4]), "Video Interval");
    EXPECT_EQ(HeaderLocation(header), "Before");
}

TEST_F(LayoutEditorTest, EditButtonLayoutsSavesTheChosenLayout) {
    WriteLayout("default", "Old");
    testing::WhenDialogShown<TQuadreliteGraphicForm>([](TQuadreliteGraphicForm* shown) {
        EXPECT_EQ(shown->windowTitle(), "Button Layouts");
        Child<QTableWidget>(shown, "AdvStringGridButtonNames")->item(0, kColumnName)->setText("New");
        // The data type names typed in the preferences are offered.
        auto* types = Child<QComboBox>(shown, "ComboBoxDataType");
        QStringList names;
        for (int i = 0; i < types->count(); ++i) names << types->itemText(i);
        EXPECT_EQ(names, (QStringList{"Autos", "Bikes", "Peds", "Trucks"}));
        QTest::mouseClick(Child<QPushButton>(shown, "ButtonSave"), Qt::LeftButton);
    });
    EXPECT_TRUE(
        EditButtonLayouts(nullptr, buttonsDir, "default", defaultTable, {"Trucks", "Peds", "Bikes", "Autos"}).ok());
    ButtonTable reread;
    ASSERT_EQ(LoadButtonTable(reread, LayoutPath(buttonsDir, "default")).code(), StatusCode::kOk);
    EXPECT_EQ(ButtonName(reread.buttons[0][0]), "New");
}

// A layout that cannot be written when Save is pressed is told over the editor, which stays open
// with the edits: they can be saved once the place is writable again.
TEST_F(LayoutEditorTest, EditButtonLayoutsKeepsTheEditorOpenWhileTheLayoutCannotBeSaved) {
    WriteLayout("default", "Old");
    QStringList told;
    bool stayedOpen = false;
    testing::WhenDialogShown<TQuadreliteGraphicForm>([&](TQuadreliteGraphicForm* shown) {
        shown->SetMessageFunction([&](QWidget*, const StudyMessage& m) {
            told << m.text;
            return QMessageBox::Ok;
        });
        Child<QTableWidget>(shown, "AdvStringGridButtonNames")->item(0, kColumnName)->setText("New");
        // The layout's file becomes a folder while the editor is open.
        ASSERT_TRUE(QFile::remove(LayoutPath(buttonsDir, "default")));
        ASSERT_TRUE(QDir(buttonsDir).mkdir("default.cvb"));
        QTest::mouseClick(Child<QPushButton>(shown, "ButtonSave"), Qt::LeftButton);
        stayedOpen = shown->isVisible();
        // Writable again: the same Save now writes the edits and closes the editor.
        ASSERT_TRUE(QDir(buttonsDir).rmdir("default.cvb"));
        QTest::mouseClick(Child<QPushButton>(shown, "ButtonSave"), Qt::LeftButton);
    });
    EXPECT_TRUE(EditButtonLayouts(nullptr, buttonsDir, "default", defaultTable, {}).ok());
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("The layout file")) << told[0].toStdString();
    ButtonTable reread;
    ASSERT_TRUE(LoadButtonTable(reread, LayoutPath(buttonsDir, "default")).ok());
    EXPECT_EQ(ButtonName(reread.buttons[0][0]), "New");

    testing::WhenDialogShown<TQuadreliteGraphicForm>([](TQuadreliteGraphicForm* shown) { shown->reject(); });
    EXPECT_EQ(EditButtonLayouts(nullptr, buttonsDir, "default", defaultTable, {}).code(), StatusCode::kDeclined);
}

TEST_F(LayoutEditorTest, Screenshot) {
    const QString folder = QStringLiteral(CORVANTA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteLayout("default", "Right");
    ButtonTable custom = defaultTable;
    custom.buttons[0][4].type = kButtonShift;
    SetButtonName(custom.buttons[0][4], "Trucks");
    for (int b = 0; b < 18; ++b)
        if (b != 4) custom.buttons[5][b].enabled = 1;
    custom.buttons[0][13].type = kButtonVideoInterval;
    editor->SetStudyMode(custom, 18, true, "Main St & 5th Ave", "AM peak", "15", EncodeDateTime(2026, 10, 13, 7, 0),
                         false);
    editor->resize(1000, 720);
    Show();
    Click(5);
    Click(2, true);
    QTest::mouseMove(Child<TUnitPictureBox>(editor.get(), "PaintBoxQuadrelite"), Centre(*editor, 9));
    QApplication::processEvents();
    const QImage picture = editor->grab().toImage();
    EXPECT_GE(picture.width(), 900);
    ASSERT_TRUE(picture.save(folder + "/layout_editor.png"));
    // The drawing itself, at both sizes.
    ASSERT_TRUE(Child<TUnitPictureBox>(editor.get(), "PaintBoxQuadrelite")->Image().save(folder + "/unit_picture.png"));
}

}  // namespace
}  // namespace corvanta
