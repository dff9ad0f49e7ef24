// Parses any bytes as an Intel HEX firmware image. A successful parse must describe a consistent
// image: at most 128 blocks, each a run of 1 to 64 bytes, blocksUsed counting them, and every
// byte the data records announced placed in a block; parsing the same text twice gives the same
// image.

#include "firmware.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    FirmwareImage image;
    int newBlocks = 0;
    const Status result = ParseHexImage(text, size, image, [&] { ++newBlocks; });
    if (!result.ok()) {
        if (result.code() != StatusCode::kInvalid || !result.message().startsWith(QStringLiteral("line ")))
            std::abort();
        return 0;
    }
    if (image.blocks.size() != static_cast<std::size_t>(FirmwareImage::maxBlocks)) std::abort();
    int used = 0;
    int bytes = 0;
    for (const FirmwareBlock& b : image.blocks) {
        if (b.count < 0 || b.count > FirmwareImage::blockSize) std::abort();
        if (b.count > 0) ++used;
        bytes += b.count;
        for (int k = b.count; k < FirmwareImage::blockSize; ++k)
            if (b.data[static_cast<std::size_t>(k)] != 0xFF) std::abort();
    }
    if (used != image.blocksUsed || used != newBlocks || bytes != image.dataBytes) std::abort();

    FirmwareImage again;
    if (!ParseHexImage(text, size, again).ok() || again.blocksUsed != image.blocksUsed ||
        again.dataBytes != image.dataBytes)
        std::abort();
    for (std::size_t i = 0; i < image.blocks.size(); ++i)
        if (again.blocks[i].start != image.blocks[i].start || again.blocks[i].count != image.blocks[i].count ||
            again.blocks[i].data != image.blocks[i].data)
            std::abort();
    return 0;
}
