#pragma once
// Firmware upgrades: the choice of the carried image for a unit, and the whole upgrade run with its
// retries, limits and texts. Runs on the communication thread (or a tool's thread holding the link).

#include "comm_reports.h"
#include "device_clock.h"
#include "hex_image.h"
#include "serial_link.h"
#include "status.h"
#include "unit_info.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace corvanta {

// The images carried with the program.
enum class CarriedImage { None, Gen3Buttons14, Gen3Buttons18, Gen2 };

// The image for a unit: generation 3 with 14 or 18 buttons, or generation 2 (any button count);
// None for every other unit (generation 4 or 0, or generation 3 with another button count).
CarriedImage ChooseImage(const UnitInfo& info);
// The Intel HEX text of a carried image (empty for None, or when the build carried no such file).
QByteArray CarriedImageText(CarriedImage image);
// The file name in resources/firmware the image is built from ("quadrelite_g3_b14_v304.hex", ...);
// empty for None.
const char* CarriedImageFileName(CarriedImage image);
// A firmware version as (major, minor, patch): 3.04 is (3, 0, 4).
struct FirmwareVersionNumber {
    int major = 0;
    int minor = 0;
    int patch = 0;

    friend bool operator==(const FirmwareVersionNumber&, const FirmwareVersionNumber&) = default;
};

// The version of the carried image for a firmware generation: 3 → 3.04, 2 → 2.07. None for the
// generations without an image.
std::optional<FirmwareVersionNumber> CarriedVersion(int generation);

// Programming a unit erases the counts it holds. True when the unit holds counts that would be
// lost: it has recorded data (RecordedBytes above 0) and is not in recovery mode (a unit in
// recovery mode has no runnable firmware to download them with, so it is programmed regardless).
// A caller programs such a unit only when the user has agreed to lose them.
bool ProgrammingErasesCounts(const UnitInfo& info);

// Results of an upgrade run.
enum class [[nodiscard]] UpgradeResult : int{
    kOk = 0,        // ran to an end the window shows
    kBadImage = 1,  // the image could not be parsed; nothing programmed
    kTerminatedProgramming = 2,
    kTerminatedWaitingLoader = 3,
    kTerminatedLeavingLoader = 4,
    kNoImage = 5,    // no carried image fits the unit; nothing sent
    kNoAnswer = 20,  // the unit did not answer before programming
};

// Texts of the programming run.
inline constexpr const char* kUpgradingUnitText = "Upgrading unit...";
inline constexpr const char* kUpgradingDeviceText = "Upgrading device...";
inline constexpr const char* kDeviceGoneText = "Error: Device no longer connected, upgrade aborted!";
inline constexpr const char* kDeviceNotConnectedText = "Device not connected, upgrade aborted!";
inline constexpr const char* kRetryingText = "Writing block failed, retrying...";
inline constexpr const char* kUpgradeCompleteText = "Upgrade complete.";
inline constexpr const char* kNeedsReset3Text = "Upgrade complete.  Unit needs to be reset before use (3)!";
inline constexpr const char* kNeedsReset1Text = "Upgrade complete.  Unit needs to be reset before use (1)!";
inline constexpr const char* kNoImageText = "No firmware image fits this unit; nothing was programmed.";

// One upgrade run. Reports go to `reports` (wrap them for the GUI thread when called from a
// worker). All references must outlive the object.
class FirmwareUpgrade {
public:
    FirmwareUpgrade(SerialLink& link, const UnitInfo& info, CommReports& reports,
                    const DeviceClock& clock = DeviceClock::system());

    // Polled between the steps that may stop; empty = never.
    std::function<bool()> terminationRequested;
    // Where the image text comes from; empty = the carried images.
    std::function<QByteArray(CarriedImage)> imageSource;

    // The whole run: choose and check the image, wake and prepare the unit, program every block
    // through the loader, then leave the loader and finish (or reset and set the clock).
    UpgradeResult Run();

    // State of the run, readable afterwards.
    int blocksWritten = 0;
    int bytesWritten = 0;
    FirmwareImage image;
    uint8_t clockToWrite[7] = {};
    QString statusText;
    // True when every block was written (the unit then runs the new firmware).
    bool programmed = false;

private:
    bool terminated() const { return terminationRequested && terminationRequested(); }
    bool wake();
    QByteArray imageText() const;
    bool prepare();
    // Writes the blocks of `image`; a value when the run was told to stop.
    std::optional<UpgradeResult> programBlocks();
    // Waits for the loader after ">B": ok when it answered, kNoAnswer when it stayed silent,
    // kDeclined when the run was told to stop.
    Status awaitLoader();
    UpgradeResult finish(bool prepared);
    void status(const char* text);
    void status(const QString& text);

    SerialLink& link_;
    const UnitInfo& info_;
    CommReports& reports_;
    const DeviceClock& clock_;
};

}  // namespace corvanta
