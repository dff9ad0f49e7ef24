#pragma once
// The button layout editor on the stored layouts, as the preferences open it.

#include "button_table.h"

#include <QString>

class QWidget;

namespace corvanta {

// Opens the layout editor in layout mode ("Button Layouts", 18 buttons) on the layout files of
// `buttonsDir`, with `defaultLayoutName` chosen first, `defaultTable` standing in for a layout
// file that cannot be read, and `dataTypeNames` (as typed in the preferences) offered as data
// types. On "Save" the edited table is written to the layout chosen in the editor's list before the
// editor closes; a layout that cannot be written is told over the editor, which stays open. Ok once
// saved; kDeclined on "Cancel" or when no layout is chosen. GUI thread only.
Status EditButtonLayouts(QWidget* parent, const QString& buttonsDir, const QString& defaultLayoutName,
                         const ButtonTable& defaultTable, const DataTypeNames& dataTypeNames);

}  // namespace corvanta
