#pragma once
// The update launch as Corvanta uses it: the two checks made at start, before any window exists,
// and the preferences' request to look for updates now. Each says whether it has started the
// updater, in which case Corvanta ends (at once at start; from the preferences as soon as control
// returns to the event loop). An updater that could not be started is a failure: the caller shows
// it (UpdateFailureMessage) and Corvanta goes on. The rules are in src/updater (update_launch.h);
// this file gives them the program's file, version, settings, clock and the question box.
//
// The update server's base address is the setting "Updater/UpdateServer" in the settings file
// (see updater_settings.h).

#include "settings.h"
#include "status.h"
#include "study_message.h"
#include "update_launch.h"

#include <QString>

class QWidget;

namespace corvanta {

// Before anything else at start: finishes or rolls back an update that was interrupted in the
// program's folder (see startup_recovery.h), and says what it did on stderr and in a message box.
// False when an update is being installed into the folder right now: Corvanta then ends, and the
// updater starts it again when it is done.
bool RecoverInterruptedUpdate(const QString& programFile);

// When only the older updater is in the program's folder, asks whether to fetch the current one
// and on Yes starts the older updater for that.
StatusOr<updater::UpdateCheck> UpdateTheUpdater(const SettingsLocation& location);

// Once a week (AutoUpdate, LastChecked) starts the current updater to look for a newer version.
StatusOr<updater::UpdateCheck> WeeklyUpdateCheck(const SettingsLocation& location, const QString& programVersion);

// Starts the current updater now (or the older one to fetch it), whatever AutoUpdate says.
StatusOr<updater::UpdateCheck> StartUpdateNow(const SettingsLocation& location, const QString& programVersion);

// The warning that an updater could not be started, with the reason.
StudyMessage UpdateFailureMessage(const Status& failure);

// At start, before any window: the warning on stderr and in a message box.
void ShowUpdateFailure(const Status& failure);

}  // namespace corvanta
