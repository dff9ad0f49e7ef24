#pragma once
// The commands of the unit's loader, the small program that writes new firmware into the unit's
// program memory. Called by the upgrade run on the communication thread (or a tool's thread).

#include "hex_image.h"
#include "serial_link.h"

namespace corvanta {

// Results of the loader commands.
enum class [[nodiscard]] LoaderResult : int{
    kOk = 0,
    kNoReply = 1,
    kWrongReply = 2,
    kNotWritten = -2,         // EnterLoader
    kCommandNotWritten = -1,  // LeaveLoader
};

// Results of WriteFirmwareBlock. The number appears in the message of a failed upgrade.
enum class [[nodiscard]] BlockWriteResult : int{
    kOk = 0,
    kAddressNotAcked = 1,  // a byte other than ACK after the address
    kShortFinalReply = 2,  // fewer than 3 bytes after the data
    kFinalNotAcked = 3,    // the first of the 3 bytes was not ACK
    kAddressNoReply = 4,   // nothing after the address
    kCommandNotWritten = -1,
    kAddressNotWritten = -2,
    kDataNotWritten = -3,
    kChecksumNotWritten = -4,
};

// ">B": switches the unit to its loader (no reply): kOk, or kNotWritten.
LoaderResult EnterLoader(SerialLink& link);
// ">S" with a one-byte read: true when any byte came back (or the command did not go out), that is
// when the unit has not entered its loader.
[[nodiscard]] bool UnitAnswersStatus(SerialLink& link);
// ">W": one block (its start address, its 64 bytes, their sum).
BlockWriteResult WriteFirmwareBlock(SerialLink& link, const FirmwareBlock& block);
// Loader ">R": ends programming: kOk, kNoReply, kWrongReply or kCommandNotWritten.
LoaderResult LeaveLoader(SerialLink& link);

}  // namespace corvanta
