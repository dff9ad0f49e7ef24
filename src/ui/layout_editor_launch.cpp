#include "layout_editor_launch.h"

#include "quadrelite_graphic_form.h"

namespace corvanta {

bool EditButtonLayouts(QWidget* parent, const QString& buttonsDir, const QString& defaultLayoutName,
                       const ButtonTable& defaultTable, const DataTypeNames& dataTypeNames) {
    TQuadreliteGraphicForm editor(defaultTable, parent);
    editor.SetLayoutFolder(buttonsDir, defaultLayoutName);
    editor.SetDataTypeNames(dataTypeNames);
    editor.SetLayoutMode();
    if (editor.exec() != QDialog::Accepted) return false;
    const QString chosen = editor.ChosenLayout();
    if (chosen.isEmpty()) return false;
    ButtonTable edited = editor.EditedTable();
    return SaveButtonTable(edited, LayoutPath(buttonsDir, chosen)).ok();
}

}  // namespace corvanta
