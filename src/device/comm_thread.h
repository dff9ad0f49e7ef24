#pragma once
// TCommThread: the one worker that owns the serial link while a port is open. It probes the unit,
// reads its identity whenever it answers again, carries out the requests the windows set, drops
// the link after a minute without operator activity, and reports through CommReports.
//
// Protocol for the windows (GUI thread): fill the argument fields, set a request flag, then keep
// processing events (a local event loop) until the flag is cleared or `finished` is set. Reports
// are delivered by Synchronize(), which blocks the worker until the GUI thread has run them.

#include "comm_reports.h"
#include "device_clock.h"
#include "firmware.h"
#include "unit_info.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>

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
struct RawImage;
struct DataPointerOverride;

class TCommThread : public QThread {
    Q_OBJECT
public:
    // `link` must be open (OpenLink succeeded); `unitInfo`, `reports` and `clock` must outlive the
    // thread. `unitInfo` is owned by the caller (the main window) and written by the thread while it
    // reads the unit, before it calls RefreshUnitPanel.
    // Construct it on the thread that opened the link (it hands the port over to the worker) and
    // start it with start(QThread::HighPriority). The creating thread must keep processing events
    // while the worker runs: every report waits for it.
    // Destroying a running thread terminates it, aborts a running download and waits for it,
    // serving its reports meanwhile.
    TCommThread(SerialLink& link, UnitInfo& unitInfo, CommReports& reports,
                const DeviceClock& clock = DeviceClock::system(), QObject* parent = nullptr);
    ~TCommThread() override;

    // Runs `routine` on the thread that created this object (the GUI thread) and returns when it
    // has finished. Called from the worker only.
    void Synchronize(const std::function<void()>& routine);

    // Shared flags (one writer per direction).
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> connected{false};

    std::atomic<bool> requestUpgrade{false};
    std::atomic<bool> requestSetClock{false};
    std::atomic<bool> requestReset{false};
    std::atomic<bool> requestWriteUnitId{false};
    std::atomic<bool> requestDownload{false};
    std::atomic<bool> requestWriteTimeout{false};
    void ClearRequests();

    // Arguments set by the window before it raises the matching flag.
    uint8_t unitIdToWrite[33] = {};
    uint8_t clockToWrite[7] = {};
    uint8_t newTimeout = 0;

    // Filled by the info read; read by the window inside RefreshUnitPanel.
    uint8_t timeoutMinutes = 4;
    UnitHealth health;
    // Result code of the last request serviced (SetUnitClock, ResetUnit, WriteUnitId, WriteTimeout,
    // DownloadData or UpgradeFirmware), for callers that want more than the re-read shows.
    std::atomic<int> lastStatusCode{0};
    // The last status text posted.
    QString StatusText() const;

    // Where the upgrade takes its image text from; empty = the carried images. Set before start.
    std::function<QByteArray(CarriedImage)> firmwareSource;

    // Idle time-out: the thread ends this long after the last operator activity.
    static constexpr int64_t kIdleTimeoutMs = 60000;
    static constexpr int kProbesPerCycle = 3;
    static constexpr int kInfoAttempts = 3;

    // Download target and optional data pointer override (debug window); both owned by the data
    // summary window, set before requestDownload.
    RawImage* rawImage = nullptr;
    const DataPointerOverride* dataPointerOverride = nullptr;

    // Cooperative stop: takes effect at the end of the current cycle (a running download or upgrade
    // has its own stop conditions). Also honoured when set before the thread starts.
    void Terminate() {
        terminated_.store(true);
        requestInterruption();
    }
    bool Terminated() const { return terminated_.load() || isInterruptionRequested(); }

protected:
    void run() override;

private:
    std::atomic<bool> terminated_{false};
    struct Impl;
    Impl* impl_;
};

}  // namespace corvanta
