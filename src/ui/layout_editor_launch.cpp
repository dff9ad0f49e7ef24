#include "layout_editor_launch.h"

#include "quadrelite_graphic_form.h"

namespace corvanta {

Status EditButtonLayouts(QWidget* parent, const QString& buttonsDir, const QString& defaultLayoutName,
                         const ButtonTable& defaultTable, const DataTypeNames& dataTypeNames) {
    TQuadreliteGraphicForm editor(defaultTable, parent);
    editor.SetLayoutFolder(buttonsDir, defaultLayoutName);
    editor.SetDataTypeNames(dataTypeNames);
    editor.SetLayoutMode();
    // Saved before the editor closes: a layout that cannot be written is told over the editor,
    // which stays open with the edits, to be saved under another name or cancelled.
    editor.SetSaveOnConfirm(true);
    Status declined(StatusCode::kDeclined, QStringLiteral("No layout was saved."));
    if (editor.exec() != QDialog::Accepted || editor.ChosenLayout().isEmpty()) return declined;
    return Status::Ok();
}

}  // namespace corvanta
