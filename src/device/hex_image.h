#pragma once
// Intel HEX firmware images parsed into the 64-byte blocks the unit's loader programs.

#include "status.h"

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

// Parses Intel HEX text into `image` (any earlier content is dropped). `onNewBlock` (optional) is
// called whenever a block receives its first byte; the upgrade sends a probe there to keep the unit
// awake. On failure returns kInvalid, saying what and on which line ("line 2: checksum does not
// match").
Status ParseHexImage(const char* text, std::size_t length, FirmwareImage& image,
                     const std::function<void()>& onNewBlock = {});

}  // namespace corvanta
