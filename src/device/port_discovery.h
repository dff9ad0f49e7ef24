#pragma once
// Port discovery: which serial ports may hold a unit, in which order they are tried, and the scan
// that opens them one after the other until a unit answers and the communication thread runs.
//
// Ports are named by their system name ("COM4" on Windows, a device path such as /dev/ttyUSB0
// elsewhere). The scan itself knows nothing of windows or threads: the caller hands it the
// operations it needs (open the link, start the thread, show the
// two status texts, remember the port), so it runs in tests against fakes.

#include "serial_link.h"
#include "status.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace corvanta {

// Largest number of ports the enumeration lists; further ones are ignored.
constexpr int kMaxPortListSize = 256;

// Status bar texts of a scan.
QString PortOpenedText(const QString& portName);  // "<name> Opened."
inline constexpr const char* kNoUnitText = "Com ports scanned... No unit connected.";
inline constexpr const char* kThreadStartProblemText = "Problem initializing comm thread.  Please try again.";

// The serial ports present on this machine, by system name, in the order the operating system
// lists them (not sorted), at most kMaxPortListSize of them.
QStringList EnumeratePorts();

// Every port name the alternate scan tries: COM1 to COM256 on Windows; /dev/ttyS0-31,
// /dev/ttyUSB0-255 and /dev/ttyACM0-255 elsewhere. Longer than kMaxPortListSize on purpose:
// the alternate scan covers every name a unit can appear under.
QStringList AlternatePortList();

// "COM" followed by `number` in decimal.
QString ComPortName(int number);
// The number of a "COMn" name (case ignored, n from 1 upward), else 0.
int ComPortNumber(const QString& portName);

// The port the scan starts with: `portName` when it is not empty; on Windows otherwise "COM" +
// `comPort` when `comPort` is at least 1; else empty (the scan starts with the first port).
QString RememberedPort(const QString& portName, int comPort);

// Splits a list of port names separated by ":" or ";" (the form of CORVANTA_PORTS); empty items
// and surrounding spaces are dropped.
QStringList SplitPortList(const QString& text);

// The ports the user named: the `--port` values in their order, then the items of `envValue`
// (CORVANTA_PORTS), each name once.
QStringList ExtraPorts(const QStringList& commandLinePorts, const QString& envValue);

// The order in which a scan visits the ports: first `extraPorts`, then `portList` starting at
// `remembered` (index 0 when it is empty or not in the list) and wrapping from its last entry to
// its first. A name already tried is not tried twice.
QStringList ScanOrder(const QStringList& portList, const QString& remembered, const QStringList& extraPorts = {});

// The scan of one port list. Lives on the GUI thread; not thread-safe.
class PortScanner {
public:
    // What the scan asks of its owner. Every member must be set.
    struct Hooks {
        // Opens and configures the port, wakes and probes the unit; kOk when a unit answered (the
        // link then stays open), any other value when the port is to be passed over.
        std::function<OpenLinkResult(const QString& portName)> openLink;
        // Creates the communication thread on the open link, clears the window's start time
        // override and starts the thread; true when it runs (a thread that cannot start says so at
        // once, so nothing waits for it).
        std::function<bool()> startThread;
        // Status bar: first panel (the opened port) and second panel (link state).
        std::function<void(const QString&)> showPort;
        std::function<void(const QString&)> showStatus;
        // Stores the port on which the unit answered, at once.
        std::function<void(const QString& portName)> rememberPort;
    };

    explicit PortScanner(Hooks hooks);

    // Ports tried before every list (from --port and CORVANTA_PORTS).
    void SetExtraPorts(const QStringList& ports) { extraPorts_ = ports; }
    const QStringList& ExtraPortList() const { return extraPorts_; }

    // A scan tries the ports of ScanOrder(portList, remembered, extra ports) one by one, in three
    // steps so that the owner's thread keeps running while the ports are tried on another:
    // BeginScan and FinishScan on the owner's thread, FindUnit anywhere.
    // BeginScan: false when a scan is already running; otherwise the scan runs from now on.
    bool BeginScan();
    // The ports in the order the scan visits them.
    QStringList Order(const QStringList& portList, const QString& remembered) const {
        return ScanOrder(portList, remembered, extraPorts_);
    }
    // Opens the ports of `order` one by one with `openLink` until one answers, and returns its
    // name (the link then stays open), or empty when none did or `stop` (optional, asked before
    // every port) said so. Uses nothing of a scanner.
    static QString FindUnit(const QStringList& order,
                            const std::function<OpenLinkResult(const QString& portName)>& openLink,
                            const std::function<bool()>& stop = {});
    // The rest of the scan for the port FindUnit found (empty: none): the texts, the thread and
    // the remembered port. Ends the scan. Ok when a unit answered and the thread runs (the port
    // is shown and remembered); kNotFound when no port answered (also for an empty list); kFailed
    // when the thread did not start (the port is then not remembered). The message is the status
    // text shown.
    Status FinishScan(const QString& found);

    bool Scanning() const { return scanning_; }

private:
    Hooks hooks_;
    QStringList extraPorts_;
    bool scanning_ = false;
};

}  // namespace corvanta
