// The loader: the mode in which the unit takes a new firmware. ">B" enters it; there the unit
// answers ">C" (ACK), ">W" (an address, then one block of program memory with its sum) and ">R"
// (leave and start what was programmed), and nothing else. The first accepted block erases
// program memory, so a programming cut short leaves no runnable firmware: the unit then comes
// back in recovery mode.

#include "virtual_unit_state.h"

#include "firmware_image.h"

#include <algorithm>
#include <cstring>

namespace corvanta::sim {

void VirtualUnit::State::EnterLoader() {
    inLoader = true;
    loaderWrites = 0;
}

void VirtualUnit::State::DispatchLoader(char letter, QByteArray* reply) {
    if (faults.loaderSilent) return;
    switch (letter) {
        case 'C':
            reply->append(char(kAck));
            return;
        case 'W':
            Expect(letter, 2);
            return;
        case 'R':
            if (faults.loaderStuck) return;
            reply->append(char(kAck));
            LeaveLoader();
            return;
        default:
            return;  // the loader answers nothing else, ">S" included
    }
}

// ">W" comes in two parts: its address, and after the unit accepted it, the block with its sum.
void VirtualUnit::State::ExecuteLoader(QByteArray* reply) {
    if (command != 'W') return;
    const int address = ArgumentAddress();
    if (arguments.size() == 2)
        AcceptBlockAddress(address, reply);
    else if (arguments.size() == 2 + kLoaderBlockSize + 2)
        WriteBlock(address, reply);
}

void VirtualUnit::State::AcceptBlockAddress(int address, QByteArray* reply) {
    if (address >= kProgramMemorySize) {
        ++counters.firmwareBlocksRejected;
        reply->append(char(kNak));
        return;
    }
    reply->append(char(kAck));
    parse = Parse::LoaderData;
    needed = kLoaderBlockSize + 2;
}

// Answers ACK (written) or NAK (wrong sum, nothing written), then the sum the unit computed.
void VirtualUnit::State::WriteBlock(int address, QByteArray* reply) {
    const char* data = arguments.constData() + 2;
    const uint16_t sum = Sum16(data, kLoaderBlockSize);
    const uint16_t sent = ReadLe16(data + kLoaderBlockSize);
    if (sum != sent) {
        ++counters.firmwareBlocksRejected;
        reply->append(char(kNak));
    } else {
        // The loader erases the whole application area before its first write.
        if (loaderWrites == 0) program.fill(char(0xFF));
        // Bytes beyond the end of program memory (padding of a last short block) are dropped.
        std::memcpy(program.data() + address, data, size_t(std::min(kLoaderBlockSize, kProgramMemorySize - address)));
        ++loaderWrites;
        ++counters.firmwareBlocksWritten;
        reply->append(char(kAck));
    }
    AppendLe16(reply, sum);
}

void VirtualUnit::State::LeaveLoader() {
    inLoader = false;
    if (loaderWrites == 0) return;  // nothing programmed: the old firmware runs on
    loaderWrites = 0;
    FirmwareSignature sig;
    if (ReadSignature(program, &sig)) {
        model = "Quadrelite";
        firmware = sig.version;
        buttons = sig.buttonCount;
    } else {
        model = "Recovery";
    }
    // The new firmware starts with erased data memory and a clock that was never set.
    SetUnitClock(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EraseData();
}

void VirtualUnit::State::AbandonLoader() {
    inLoader = false;
    // A programming cut short leaves no runnable firmware: the unit starts in recovery mode.
    if (loaderWrites > 0) model = "Recovery";
    loaderWrites = 0;
}

}  // namespace corvanta::sim
