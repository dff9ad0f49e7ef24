#pragma once
// TQuadreliteGraphicForm: the button layout editor. It edits one button table: a picture of the
// unit on which buttons are clicked, a second picture for the buttons of a shifted set, a grid of
// every button and shifted button in use, a grid of approach names, a panel for the selected
// button and one for the selected shifted button, the video panel of a study, and the list of
// stored layouts with its menu (save, save as new, delete, rename).
//
// Layout mode works on the layout files of a buttons folder; study mode edits a study's own table,
// which stands in the layout list as "*CUSTOM*". The caller reads the results after exec().
// Rules that need no widget live in layout_editing.h. GUI thread only.

#include "button_table.h"
#include "layout_editing.h"
#include "message_presenter.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class QBoxLayout;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QAction;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;

namespace corvanta {

class TBitmapButton;
class TUnitPictureBox;

class TQuadreliteGraphicForm : public QDialog {
    Q_OBJECT
public:
    // Asks for a text: title, prompt, offered text; nullopt when cancelled.
    using AskTextFunction =
        std::function<std::optional<QString>(QWidget*, const QString&, const QString&, const QString&)>;

    // `defaultTable` replaces a layout file that cannot be read; it must outlive the form.
    TQuadreliteGraphicForm(const ButtonTable& defaultTable, QWidget* parent = nullptr);
    ~TQuadreliteGraphicForm() override;

    // --- Before showing ----------------------------------------------------------------------
    // Where the layouts are and which one is the default; the data type names offered.
    void SetLayoutFolder(const QString& buttonsDir, const QString& defaultLayoutName);
    void SetDataTypeNames(const DataTypeNames& names) { dataTypeNames_ = names; }
    // Layout mode: "Button Layouts", 18 buttons, no location and comments, no "*CUSTOM*", no video.
    void SetLayoutMode();
    // Study mode on a study's own table of `buttonCount` buttons, "*CUSTOM*" in the list; with
    // `headerMode` ("Edit Header") location and comments are shown, else ("Edit Buttons") not.
    // `dayFirst` shows the video start as "dd/MM/yyyy", else "MM/dd/yyyy".
    void SetStudyMode(const ButtonTable& customTable, int buttonCount, bool headerMode, const QString& location,
                      const QString& comments, const QString& videoIntervalText, double videoStart, bool dayFirst);
    // The text of the confirm button ("Save", or "OK" where the header editing asks for it).
    void SetConfirmText(const QString& text);
    // How texts are asked for (an input box unless replaced).
    void SetAskTextFunction(AskTextFunction function) { askText_ = std::move(function); }
    // How a layout file that cannot be saved, deleted or renamed is told (a message box unless
    // replaced).
    void SetMessageFunction(MessageFunction function) { message_ = std::move(function); }
    // With `save`, the confirm button first saves the edited table to the chosen layout, as the
    // menu's Save does: a layout that cannot be written is told and the form stays open with its
    // edits.
    void SetSaveOnConfirm(bool save) { saveOnConfirm_ = save; }

    // --- After exec() --------------------------------------------------------------------------
    const ButtonTable& EditedTable() const { return edited_; }
    QString ChosenLayout() const;
    QString Location() const;
    QString Comments() const;
    QString VideoIntervalText() const;
    double VideoStart() const;
    bool VideoPanelShown() const;

    // --- State, for tests ---------------------------------------------------------------------
    int SelectedButton() const { return selected_; }
    int SelectedShiftedButton() const { return selectedShifted_; }
    int HoveredButton() const { return hovered_; }
    int ButtonCount() const { return buttonCount_; }
    const HotSpots& Spots() const { return spots_; }
    // The grid row of each table row below the heading.
    const std::vector<ButtonGridRow>& GridRows() const { return gridRows_; }

public slots:
    // Fills the lists and applies the layout choice (also run whenever the form is shown).
    void FormShow();
    // A click on the main or shifted picture at a point of the picture.
    void PaintBoxQuadreliteClick(QPoint at);
    void PaintBoxQuadreliteShiftedClick(QPoint at);
    void ComboBoxLayoutsChange();
    void MenuSaveClick();
    void MenuSaveAsNewClick();
    void MenuDeleteClick();
    void MenuRenameClick();

    // Closes as accepted, unless a save on confirm fails.
    void accept() override;
    // However the form closes: selections and hovers are cleared and the panels reset.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    QLayout* buildHeaderTexts();
    void buildLayoutList(QBoxLayout* left);
    QWidget* buildButtonGrid();
    QWidget* buildApproachGrid();
    void buildPicturesAndPanels(QBoxLayout* middle);
    QLayout* buildActions();
    void connectControls();
    QWidget* buildButtonPanel();
    QWidget* buildShiftedPanel();
    QWidget* buildVideoPanel();

    // The buttons' colours and highlights on a picture.
    QImage drawPicture(bool shifted) const;
    void redraw();
    void selectButton(int button, bool fromGrid);
    void selectShifted(int button, bool fromGrid);
    void hoverButton(int button, bool shifted);
    void setShiftedPictureVisible(bool visible);

    void fillApproachList(QComboBox* list, int approach);
    void fillDataTypeList(QComboBox* list, int dataType);
    void fillButtonPanel();
    void fillShiftedPanel();
    void resetPanels();
    void updateVideoPanel();

    void ButtonTypeChange();
    void ButtonApproachChange();
    void ButtonDataTypeChange();
    void ButtonNameChange(const QString& text);
    void ShiftedTypeChange();
    void ShiftedApproachChange();
    void ShiftedDataTypeChange();
    void ShiftedNameChange(const QString& text);

    void rebuildGrid();
    void refreshGridRow(int row);
    int gridRowOf(int set, int button) const;
    void GridItemChanged(QTableWidgetItem* item);
    void GridCurrentCellChanged(int row);
    void GridCellEntered(int row);
    void rebuildApproachGrid();
    void ApproachItemChanged(QTableWidgetItem* item);

    void refillLayouts(const QString& wanted);
    void applyLayoutChoice();
    // Tells a failed layout file operation; true when it failed.
    bool told(const Status& status);
    // Writes the edited table to the layout chosen in the list (nothing to do for none or
    // "*CUSTOM*").
    Status saveChosenLayout();
    QString layoutPath(const QString& name) const;

    const ButtonTable& defaultTable_;
    ButtonTable edited_;
    ButtonTable custom_;
    int buttonCount_ = kMaxButtons;
    bool studyMode_ = false;
    bool customEntry_ = false;
    int selected_ = 0;
    int hovered_ = 0;
    int selectedShifted_ = 0;
    int hoveredShifted_ = 0;
    HotSpots spots_;
    QImage picture_;
    DataTypeNames dataTypeNames_;
    QString buttonsDir_;
    QString defaultLayoutName_;
    std::vector<ButtonGridRow> gridRows_;
    AskTextFunction askText_;
    MessageFunction message_;
    bool saveOnConfirm_ = false;
    bool filling_ = false;  // panels and grids are being filled: their change signals are ours

    // Controls; tests find them by object name.
    QLabel* LabelLocation = nullptr;
    QLineEdit* EditLocation = nullptr;
    QLabel* LabelComments = nullptr;
    QLineEdit* EditComments = nullptr;
    TUnitPictureBox* PaintBoxQuadrelite = nullptr;
    TUnitPictureBox* PaintBoxQuadreliteShifted = nullptr;
    QStackedWidget* PanelButton = nullptr;
    QStackedWidget* PanelButtonShifted = nullptr;
    QComboBox* ComboBoxButtonType = nullptr;
    QComboBox* ComboBoxApproach = nullptr;
    QComboBox* ComboBoxDataType = nullptr;
    QLineEdit* EditButtonName = nullptr;
    QComboBox* ComboBoxShiftedType = nullptr;
    QComboBox* ComboBoxShiftedApproach = nullptr;
    QComboBox* ComboBoxShiftedDataType = nullptr;
    QLineEdit* EditShiftedName = nullptr;
    QLabel* StaticTextSameButton = nullptr;
    QWidget* AdvPanelVideo = nullptr;
    QDateTimeEdit* DateTimePickerVideoStart = nullptr;
    QLineEdit* EditVideoInterval = nullptr;
    QTableWidget* AdvStringGridButtonNames = nullptr;
    QTableWidget* AdvStringGridApproachNames = nullptr;
    QComboBox* ComboBoxLayouts = nullptr;
    TBitmapButton* ButtonLayoutMenu = nullptr;
    QMenu* PopupMenuLayouts = nullptr;
    QAction* MenuSave = nullptr;
    QAction* MenuSaveAsNew = nullptr;
    QAction* MenuDelete = nullptr;
    QAction* MenuRename = nullptr;
    TBitmapButton* ButtonSave = nullptr;
    TBitmapButton* ButtonCancel = nullptr;
};

// A picture of the unit that reports the button under the mouse and clicks on it.
class TUnitPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TUnitPictureBox(QWidget* parent = nullptr);
    void SetImage(const QImage& image);
    const QImage& Image() const { return image_; }
    QSize sizeHint() const override { return image_.size(); }

signals:
    void hovered(QPoint at);
    void left();
    void clicked(QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage image_;
};

}  // namespace corvanta
