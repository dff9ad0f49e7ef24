#pragma once
// Firmware programming: the Intel HEX image parsed into 64-byte blocks, the loader commands, the
// choice of the carried image for a unit, and the whole upgrade run with its retries, limits and
// texts. Runs on the communication thread (or a tool's thread holding the link).

#include "comm_reports.h"
#include "device_clock.h"
#include "serial_link.h"
#include "unit_info.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace corvanta {

// One run of up to 64 consecutive bytes, starting at the address of its first byte.
struct FirmwareBlock {
    uint32_t start = 0;
    int count = 0;  // 0 = empty
    std::array<uint8_t, 64> data;
    FirmwareBlock() { data.fill(0xFF); }
};

struct FirmwareImage {
    static constexpr int blockSize = 64;
    static constexpr int addressLimit = 8192;
    static constexpr int maxBlocks = addressLimit / blockSize;  // 128

    std::vector<FirmwareBlock> blocks;  // maxBlocks entries after a parse
    int blocksUsed = 0;                 // blocks that received data
    int dataBytes = 0;                  // sum of the lengths of all data records

    void Clear() {
        blocks.clear();
        blocksUsed = 0;
        dataBytes = 0;
    }
};

namespace hex_result {
constexpr int kOk = 0;
constexpr int kError = 1;
}  // namespace hex_result

// Parses Intel HEX text into `image` (any earlier content is dropped). `onNewBlock` (optional) is
// called whenever a block receives its first byte; the upgrade sends a probe there to keep the unit
// awake. On failure returns kError and, when `error` is given, says what and on which line.
int ParseHexImage(const char* text, std::size_t length, FirmwareImage& image,
                  const std::function<void()>& onNewBlock = {}, QString* error = nullptr);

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
// The version of the carried image for a firmware generation: 3 → 3.04, 2 → 2.07. False for the
// generations without an image.
bool CarriedVersion(int generation, int& major, int& minor, int& patch);

// Loader commands.
namespace loader_result {
constexpr int kOk = 0;
constexpr int kNoReply = 1;
constexpr int kWrongReply = 2;
constexpr int kNotWritten = -2;        // EnterLoader
constexpr int kCommandNotWritten = -1; // LeaveLoader
}  // namespace loader_result

// WriteFirmwareBlock.
namespace block_write_result {
constexpr int kOk = 0;
constexpr int kAddressNotAcked = 1;   // a byte other than ACK after the address
constexpr int kShortFinalReply = 2;   // fewer than 3 bytes after the data
constexpr int kFinalNotAcked = 3;     // the first of the 3 bytes was not ACK
constexpr int kAddressNoReply = 4;    // nothing after the address
constexpr int kCommandNotWritten = -1;
constexpr int kAddressNotWritten = -2;
constexpr int kDataNotWritten = -3;
constexpr int kChecksumNotWritten = -4;
}  // namespace block_write_result

// ">B": switches the unit to its loader (no reply). 0, or -2 when not written.
int EnterLoader(SerialLink& link);
// ">S" with a one-byte read: true when any byte came back (or the command did not go out), that is
// when the unit has not entered its loader.
bool UnitAnswersStatus(SerialLink& link);
// ">W": one block (its start address, its 64 bytes, their sum). block_write_result codes.
int WriteFirmwareBlock(SerialLink& link, const FirmwareBlock& block);
// Loader ">R": ends programming. loader_result codes.
int LeaveLoader(SerialLink& link);

// UpgradeFirmware results.
namespace upgrade_result {
constexpr int kOk = 0;                   // ran to an end the window shows
constexpr int kBadImage = 1;             // the image could not be parsed; nothing programmed
constexpr int kTerminatedProgramming = 2;
constexpr int kTerminatedWaitingLoader = 3;
constexpr int kTerminatedLeavingLoader = 4;
constexpr int kNoImage = 5;              // no carried image fits the unit; nothing sent
constexpr int kNoAnswer = 20;            // the unit did not answer before programming
}  // namespace upgrade_result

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

    // UpgradeFirmware: returns an upgrade_result code.
    int Run();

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
    void status(const char* text);
    void status(const QString& text);

    SerialLink& link_;
    const UnitInfo& info_;
    CommReports& reports_;
    const DeviceClock& clock_;
};

}  // namespace corvanta
