#pragma once
// TCommThread: the one worker that owns the serial link while a port is open. It probes the unit,
// reads its identity whenever it answers again, carries out the requests the windows make, drops
// the link after a minute without operator activity, and reports through CommReports.
//
// Hand-over between the two threads (nothing else is shared):
// - requests go to the worker through a queue under a mutex (Request* below); the worker takes
//   them at the end of its current cycle;
// - reports (CommReports) run on the GUI thread while the worker waits for them (Synchronize) and
//   carry copies of their data (UnitSnapshot);
// - results come back as signals emitted on the GUI thread without the worker waiting:
//   requestServiced, downloadEnded (the image is then taken with TakeDownloadedImage) and ended.
// The GUI thread never waits for the worker, except in the destructor.

#include "comm_reports.h"
#include "device_clock.h"
#include "download.h"
#include "firmware.h"
#include "unit_operations.h"

#include <QThread>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace corvanta {

// Status texts of the thread.
inline constexpr const char* kReadingInfoText = "Unit connected.  Reading device info...";
inline constexpr const char* kEepromErrorText = "Error reading EEPROM data.";
inline constexpr const char* kConnectedText = "Unit connected.";
inline constexpr const char* kRecoveryText = "Unit in Recovery Mode... upgrade forced.";
inline constexpr const char* kInfoErrorText = "Error reading device info.";
inline constexpr const char* kNotConnectedText = "Unit not connected.";
inline constexpr const char* kOperatorAbsentText = "Operator not present, connection timed out.";

class SerialLink;

// What the windows ask of the thread, in the order the thread services them within a cycle.
enum class CommRequest { Upgrade, SetClock, Reset, WriteUnitId, Download, WriteTimeout };

class TCommThread : public QThread {
    Q_OBJECT
public:
    // `link` must be open (OpenLink succeeded); `link`, `reports` and `clock` must outlive the
    // thread, and no lease of the link may be held elsewhere while the worker runs (it holds the
    // port for its whole run). Construct it on the GUI thread and start it
    // with start(QThread::HighPriority). Reports and signals are delivered by that thread's event
    // loop, so it must keep running while the worker does.
    TCommThread(SerialLink& link, CommReports& reports, const DeviceClock& clock = DeviceClock::system(),
                QObject* parent = nullptr);
    // A running thread is stopped first: reports still queued are dropped, a download is aborted,
    // and the destructor waits for the worker (at most the rest of one cycle; an upgrade runs to
    // its end).
    ~TCommThread() override;

    // --- Requests (GUI thread) ------------------------------------------------------------------
    // Each is serviced once, at the end of the worker's current cycle, in CommRequest order, and
    // answered by requestServiced (a download by downloadEnded). Asking again before it is
    // serviced replaces the arguments. The unit is read afresh after every request. The unit
    // operations run as in unit_operations.h: a reset asked for together with a clock setting is
    // not sent when the clock setting failed (it is answered with the clock's failure).
    void RequestSetClock(const std::array<uint8_t, 7>& clockBytes);
    void RequestReset();
    void RequestWriteUnitId(const std::array<uint8_t, 33>& unitId);
    void RequestWriteTimeout(uint8_t minutes);
    void RequestUpgrade();
    // The download into an image of the thread's own, at most `memoryLimit` bytes; an active
    // `dataPointer` replaces the unit's data pointer. The thread ends after it.
    void RequestDownload(const DataPointerOverride& dataPointer = {},
                         std::size_t memoryLimit = std::numeric_limits<std::size_t>::max());
    // Drops every request not yet taken by the worker (the unit went away); true if there was one.
    bool DropRequests();
    bool RequestPending(CommRequest request) const;
    // Stops a running download after its current block. A download not yet begun is withdrawn
    // instead (returns true: no downloadEnded follows).
    bool AbortDownload();
    // Cooperative stop: takes effect at the end of the current cycle (a running download or
    // upgrade has its own stop conditions). Also honoured when set before the thread starts.
    void RequestStop();
    bool StopRequested() const;

    // --- State as the GUI thread last heard of it ------------------------------------------------
    // The unit answered and was read (from the last panel report); false once the thread ended.
    bool Connected() const;
    // The last unit snapshot reported.
    const UnitSnapshot& LastUnit() const;
    // The last status text reported.
    QString StatusText() const;
    // The ended signal has been delivered: the worker is done and the object may be destroyed.
    bool Ended() const;
    // The image of the download that downloadEnded announced (moved out; empty afterwards).
    RawImage TakeDownloadedImage();

    // Where the upgrade takes its image text from; empty = the carried images. Set before start.
    std::function<QByteArray(CarriedImage)> firmwareSource;

    // Runs `routine` on the GUI thread and returns once it has run (true), or at once without
    // running it while the thread is being destroyed (false). Called from the worker.
    bool Synchronize(const std::function<void()>& routine);

    // Idle time-out: the thread ends this long after the last operator activity.
    static constexpr int64_t kIdleTimeoutMs = 60000;
    // Probes of a cycle while no unit is read; a unit that has been read is probed until it has
    // been silent for kSilenceBeforeGivingUpMs (unit_reading.h), and read by that rule as well.
    static constexpr int kProbesPerCycle = 3;

signals:
    // Emitted on the GUI thread. `status` is the operation's result code (0 for success: the
    // UnitOperationResult, or the upgrade's own code), `outcome` the operation's result in full.
    void requestServiced(corvanta::CommRequest request, int status, const corvanta::UnitOperationOutcome& outcome);
    void downloadEnded(int status);
    void ended();

public:
    // The thread's state, defined in its source file (opaque to users).
    struct Impl;

protected:
    void run() override;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvanta
