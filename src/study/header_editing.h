#pragma once
// Header editing and study merge without windows: a study header handed to the button layout
// editor and taken back with its tidying, the header list applied to the studies and per-study
// headers, one header given to every study, and the merge pass that joins neighbouring studies
// by rewriting the raw image.

#include "button_table.h"
#include "study_data.h"
#include "study_message.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace corvanta {

// The editor's working table for a header: its buttonCount + 1 sets of buttonCount records and
// its 8 approaches, every other record zero; buttonCount the header's.
ButtonTable TableFromHeader(const StudyHeader& header);

// What the editor hands back when it is confirmed.
struct HeaderEditResult {
    ButtonTable table;          // the edited table
    QString videoIntervalText;  // the interval field
    double videoStart = 0;      // the video start picker
    bool videoPanelShown = false;
    QString location;  // read in header mode only
    QString comments;
};

// The video interval typed: its decimal number, 0 when it holds none, held to 0..255 (the
// header keeps one byte).
uint8_t ClampedVideoInterval(const QString& text);

// Tidies the button sets of a header: in the base set an undo record is named "Undo" and a
// video-interval record "Video Interval"; in each shifted set s the record of button s is
// disabled, and every record of the set is disabled unless base button s is an enabled Shift or
// Shift Lock button.
void TidyHeaderSets(StudyHeader& header);

// Takes a confirmed edit into `header`: the edited sets and approaches (tidied), the video
// interval, start and mode (1 while the video panel showed), and in `headerMode` the location and
// comments (cut to 127 characters). Returns false when the header's sets could not be allocated.
bool ApplyHeaderEdit(StudyHeader& header, const HeaderEditResult& edit, bool headerMode);

// "Edit for All Studies": every study's header takes all fields of `mainHeader` while keeping its
// own sets and approaches, which take the contents of the main header's.
void ApplyHeaderToAllStudies(StudyList& studies, const StudyHeader& mainHeader);

// One row of the confirmed header list.
struct HeaderListRow {
    QString location;
    QString comments;
};

// The confirmed header list, row i for study i: the study's location and comments become the
// row's (cut to 127 characters); then with a single study the main header takes that study's
// header, otherwise per-study header i does (per-study headers are added for studies beyond
// those held, so every study keeps its header). Rows beyond the studies are ignored.
void ApplyHeaderList(UnitData& unit, StudyList& studies, const std::vector<HeaderListRow>& rows);

// The merge marks of ticked rows: study r (counted from 0) is marked when rows r and r + 1 are
// both ticked, so that a run of ticked neighbours becomes one study; a lone tick marks nothing.
std::vector<uint8_t> MergeMarksFromTicks(const std::vector<bool>& ticked);

struct MergePassResult {
    StudyMessages messages;  // to be shown in order
    bool invalid = false;    // the walk met invalid data and stopped
    bool oldUnit = false;    // firmware older than 2.0.0: nothing was walked
    bool dataPointerMoved = false;
    bool clearSaved = false;  // the data did not come from a file: it counts as not saved
    int neutralised = 0;      // records whose key code became the neutral code
};

// Joins each marked study (marks[k - 1] for study k, counted as the decoding counts them) with
// the study after it: the marked study's closing record and the next study's Run record take the
// neutral code, so that the two decode as one study. Invalid data stops the walk with the
// invalid-data message, or with `dataPointerOverrideActive` sets the unit's data pointer to the
// whole length of `raw`.
MergePassResult MergePass(std::span<uint8_t> raw, UnitData& unit, const std::vector<uint8_t>& marks,
                          bool dataPointerOverrideActive);

}  // namespace corvanta
