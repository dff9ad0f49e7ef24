#pragma once
// When and how Corvanta starts its updater. Two updaters may lie in the program's folder:
// "Relaynor2" (the current one) and "Relaynor" (an older one, used only to fetch the current
// one), each with the platform's executable suffix. An updater is started with four quoted
// arguments and Corvanta then ends; the updater starts Corvanta again when it is done.
//
// Everything the rules touch comes through UpdateLaunchContext, so tests give them a temporary
// settings store, fake updater files, a fixed clock and recording callbacks.

#include "status.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace corvanta {
class SettingsStore;
}

namespace corvanta::updater {

// Name and version handed to the older updater when it updates the current one.
inline const QString kUpdaterAppName = QStringLiteral("Relaynor");
inline const QString kOlderUpdaterVersion = QStringLiteral("0.0.3.13");
// Days between two automatic checks.
constexpr double kCheckIntervalDays = 7.0;

inline const QString kFurtherUpdatingTitle = QStringLiteral("Further updating required!");
inline const QString kFurtherUpdatingQuestion = QStringLiteral(
    "There is a new version of the Relaynor available, it is required to complete the Corvanta "
    "update.\r\n\r\nIt should only take a few seconds, would you like to update this now?");

// What an update check did. After kUpdaterStarted Corvanta ends (the updater starts it again when
// it is done). An updater that was to be started but could not be is not an outcome but a failure
// (kCannotOpen, naming the program and why): Corvanta then tells the user and goes on.
enum class UpdateCheck : std::uint8_t { kNothingStarted, kUpdaterStarted };

struct UpdateLaunchContext {
    QString programFile;             // full path of the running Corvanta program file
    QString programVersion;          // its dotted version
    QString updateServer;            // base address, no trailing slash
    SettingsStore* store = nullptr;  // AutoUpdate and LastChecked
    // The current date-time as days since 30 December 1899 (local time).
    std::function<double()> now;
    // Starts `program` with `arguments` and does not wait; a failure when it could not be started.
    std::function<Status(const QString& program, const QStringList& arguments)> start;
    // Asks a Yes/No question; true for Yes.
    std::function<bool(const QString& title, const QString& question)> askYesNo;
};

// program folder + "Relaynor2" / "Relaynor", with the executable suffix (".exe" on Windows).
QString CurrentUpdaterPath(const QString& programFile);
QString OlderUpdaterPath(const QString& programFile);

// The update descriptions under the base address.
QString CorvantaDescriptionAddress(const QString& updateServer);  // + "/update.txt"
QString UpdaterDescriptionAddress(const QString& updateServer);   // + "/updater_update.txt"

// The four arguments of each kind of update run.
QStringList CorvantaUpdateArguments(const UpdateLaunchContext& context);
QStringList UpdaterUpdateArguments(const UpdateLaunchContext& context);

// At start: when only the older updater is there, asks whether to fetch the current one and on
// Yes starts the older updater for that.
StatusOr<UpdateCheck> UpdateTheUpdater(const UpdateLaunchContext& context);

// At start: once every 7 days (AutoUpdate, LastChecked) writes LastChecked and starts the
// current updater, if it is there. On a first run (no settings) does nothing; when AutoUpdate is
// not stored, stores true and does nothing more this time. LastChecked is written before the
// start, so that an updater that cannot be started is told of once a week, not at every start.
StatusOr<UpdateCheck> WeeklyUpdateCheck(const UpdateLaunchContext& context);

// From the preferences: starts the current updater (writing LastChecked), or else the older one
// to fetch it, without asking.
StatusOr<UpdateCheck> StartUpdateNow(const UpdateLaunchContext& context);

// The current local date-time as days since 30 December 1899.
double NowAsDateTime();

// Starts an updater detached from this process: on Windows with exactly the quoted command
// line, elsewhere with the arguments as they are (the updater quotes them back). kCannotOpen
// when the program cannot be started.
Status StartDetached(const QString& program, const QStringList& arguments);

}  // namespace corvanta::updater
