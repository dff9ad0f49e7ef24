#pragma once
// EditStudyHeader: one study header edited in the button layout editor, and the editor kept for
// it. GUI thread only.

#include "settings.h"
#include "study_header.h"

namespace corvanta {

class TQuadreliteGraphicForm;

// Opens `editor` in study mode on `header` ("Edit Header" with location and comments in
// `headerMode`, "Edit Buttons" without) and, when the user confirms, takes the edit back into the
// header with its tidying (header_editing.h). The layouts offered are those of `settings`. Returns
// whether the user confirmed; a cancelled edit leaves the header as it was. The caller re-times
// the video studies.
bool EditStudyHeader(TQuadreliteGraphicForm& editor, StudyHeader& header, bool headerMode, const Settings& settings);

}  // namespace corvanta
