#include "layout_editor_launch.h"

#include "quadrelite_graphic_form.h"

namespace corvanta {

Status EditButtonLayouts(QWidget* parent, const QString& buttonsDir, const QString& defaultLayoutName,
                         const ButtonTable& defaultTable, const DataTypeNames& dataTypeNames) {
    TQuadreliteGraphicForm editor(defaultTable, parent);
    editor.SetLayoutFolder(buttonsDir, defaultLayoutName);
    editor.SetDataTypeNames(dataTypeNames);
    editor.SetLayoutMode();
    const Status declined(StatusCode::kDeclined, QStringLiteral("No layout was saved."));
    if (editor.exec() != QDialog::Accepted) return declined;
    const QString chosen = editor.ChosenLayout();
    if (chosen.isEmpty()) return declined;
    ButtonTable edited = editor.EditedTable();
    return SaveButtonTable(edited, LayoutPath(buttonsDir, chosen));
}

}  // namespace corvanta
