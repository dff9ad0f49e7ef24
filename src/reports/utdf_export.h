#pragma once
// The UTDF turning-movement volume file: one line per interval with the twelve movement volumes
// NBL .. WBR, the buttons that counted them found from the button and approach names. Written in
// kUtdfCsvFormat (csv_writer.h: LF line ends).

#include "binning.h"
#include "study_header.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

namespace corvanta {

// The twelve movement fields in file order.
constexpr int kUtdfFields = 12;
extern const std::array<const char*, kUtdfFields> kUtdfFieldNames;  // "NBL" .. "WBR"

// For each field, the base-set button (1-based) that counts it, or 0.
using UtdfFieldButtons = std::array<int, kUtdfFields>;

// Assigns buttons to fields. Each enabled base-set Tally button, in button order, is matched by
// its name in upper case, compared whole: a field code ("NBT") assigns it; otherwise, when it
// has no named approach, the button-name table ("NORTH THRU", "NT" ...); otherwise the approach
// name must give the direction ("NORTHBOUND", "NB" ...) and the button name the movement
// ("LEFT", "L" ...). A later button replaces an earlier one in the same field.
UtdfFieldButtons AssignUtdfFields(const StudyHeader& header);

// The direction an approach name gives, by the same names the field assignment reads
// ("NORTHBOUND", "NB", "NORTH", "N" ... compared whole, in upper case): 0 north, 1 south, 2 east,
// 3 west (the order of the fields), -1 for a name that gives none.
int UtdfApproachDirection(const QString& approachName);

// For each field, the counter slots whose sum is its volume: none for an unassigned field, the
// base-set slot of its button, and with `allClasses` also the slot of every shifted set in which
// that button is a column (trucks and buses counted with a shift).
using UtdfFieldSlots = std::array<std::vector<int>, kUtdfFields>;
UtdfFieldSlots UtdfSlotsOf(const StudyHeader& header, const UtdfFieldButtons& fields, bool allClasses);

// The file for `chain` (binned with 15 or 60 minutes): the four header lines, one line per
// interval (date mm/dd/yy, time hhnn, node number, the sum of each assigned field's slots or
// nothing), and a closing line of fifteen commas, each line ended by LF.
QByteArray UtdfVolumeBytes(const IntervalChain& chain, const UtdfFieldSlots& fields, int nodeNumber);
// The same with the base-set counter of each field's button alone.
QByteArray UtdfVolumeBytes(const IntervalChain& chain, const UtdfFieldButtons& fields, int nodeNumber);

}  // namespace corvanta
