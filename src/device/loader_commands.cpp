#include "loader_commands.h"

#include "little_endian.h"
#include "unit_commands.h"

namespace corvanta {

LoaderResult EnterLoader(SerialLink& link) {
    return link.SendCommand('B') ? LoaderResult::kOk : LoaderResult::kNotWritten;
}

bool UnitAnswersStatus(SerialLink& link) {
    if (!link.SendCommand('S')) return true;
    uint8_t reply = 0;
    return link.ReadUpTo(&reply, 1) > 0;
}

BlockWriteResult WriteFirmwareBlock(SerialLink& link, const FirmwareBlock& block) {
    using enum BlockWriteResult;
    if (!link.SendCommand('W')) return kCommandNotWritten;
    uint8_t address[2];
    le::WriteU16(address, static_cast<uint16_t>(block.start));
    if (!link.WriteExact(address, 2)) return kAddressNotWritten;
    uint8_t reply[3] = {};
    if (link.ReadUpTo(reply, 1) != 1) return kAddressNoReply;
    if (reply[0] != SerialLink::kAck) return kAddressNotAcked;
    if (!link.WriteExact(block.data.data(), FirmwareImage::blockSize)) return kDataNotWritten;
    uint8_t sumBytes[2];
    le::WriteU16(sumBytes, Checksum16(block.data.data(), FirmwareImage::blockSize));
    if (!link.WriteExact(sumBytes, 2)) return kChecksumNotWritten;
    if (link.ReadUpTo(reply, 3) != 3) return kShortFinalReply;
    if (reply[0] != SerialLink::kAck) return kFinalNotAcked;
    return kOk;
}

LoaderResult LeaveLoader(SerialLink& link) {
    if (!link.SendCommand('R')) return LoaderResult::kCommandNotWritten;
    uint8_t reply = 0;
    if (link.ReadUpTo(&reply, 1) != 1) return LoaderResult::kNoReply;
    return reply == SerialLink::kAck ? LoaderResult::kOk : LoaderResult::kWrongReply;
}

}  // namespace corvanta
