#pragma once
// The peak hour of one period in UTDF's combined "[Lanes]" form, as signal-timing models merge it:
// per movement NBL .. WBR the hour's volume (every class), the conflicting pedestrians and
// bicycles, the PHF and the heavy-vehicle percentage. Written in kUtdfCsvFormat like the UTDF
// volume file.

#include "peak_periods.h"
#include "status.h"

#include <QByteArray>
#include <QString>

namespace corvanta {

// The period of `periods` named `name`, compared without regard to case; kInvalid naming the
// known periods otherwise.
StatusOr<PeakPeriod> FindPeakPeriod(const PeakPeriodList& periods, const QString& name);

// The file of `period` (a counted period of `summary`) for intersection `nodeNumber`:
//   [Lanes]
//   Lane Group Data
//   RECORDNAME,INTID,NBL,NBT,NBR,SBL,SBT,SBR,EBL,EBT,EBR,WBL,WBT,WBR,PED,HOLD
// then the records Volume, Peds, Bicycles, PHF (two decimals) and HeavyVehicles (whole percent),
// each ended by LF. A movement no button counts stays empty; so do a movement's PHF and HV% when
// it had no volume, and every HV% when the layout counts no heavy class. PED and HOLD are empty.
//
// Signal-timing models take pedestrians and bicycles as the ones that conflict with a turn:
//   - Peds: a left or right turn yields to the pedestrians on the crosswalk of the leg it turns
//     into (EBR and WBL both leave by the south leg and cross its crosswalk); through movements
//     have none.
//   - Bicycles: a right turn crosses the bicycles going on along its own approach; left and
//     through movements have none.
// A field is empty where the turn or the crosswalk or the approach's bicycles are not counted.
QByteArray UtdfLanesBytes(const PeakPeriodSummary& summary, const PeriodResult& period, int nodeNumber);

// The summary of the request's selection for the one period `periodName` of the request's periods
// (every column counted, 15-minute peaks) and its file. Refused (kInvalid) for an unknown period,
// what PeakPeriodsOfSelection refuses, and a period of which the selection holds no whole hour.
StatusOr<QByteArray> UtdfLanesOfSelection(const StudySource& source, const ExportRequest& request);

}  // namespace corvanta
