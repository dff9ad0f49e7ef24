#include "study_header_editor.h"

#include "header_editing.h"
#include "quadrelite_graphic_form.h"

namespace corvanta {

bool EditStudyHeader(TQuadreliteGraphicForm& editor, StudyHeader& header, bool headerMode, const Settings& settings) {
    editor.SetLayoutFolder(settings.ButtonsDir, settings.DefaultButtonTable);
    editor.SetDataTypeNames(settings.DataTypeName);
    editor.SetStudyMode(TableFromHeader(header), header.buttonCount, headerMode, HeaderLocation(header),
                        HeaderComments(header), QString::number(header.videoInterval), header.videoStart,
                        settings.Measure != 0);
    if (editor.exec() != QDialog::Accepted) return false;
    HeaderEditResult edit;
    edit.table = editor.EditedTable();
    edit.videoIntervalText = editor.VideoIntervalText();
    edit.videoStart = editor.VideoStart();
    edit.videoPanelShown = editor.VideoPanelShown();
    edit.location = editor.Location();
    edit.comments = editor.Comments();
    return ApplyHeaderEdit(header, edit, headerMode);
}

}  // namespace corvanta
