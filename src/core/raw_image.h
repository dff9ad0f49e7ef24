#pragma once
// RawImage: the unit's recorded bytes as they came from a download or a study data file.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace corvanta {

// The unit's recorded bytes as downloaded: page 0 .. N-1 without their checksums, then the first R
// bytes of the page being filled. A plain value: the download fills one on its own thread and
// hands it over complete (or cut short) when it ends.
struct RawImage {
    std::vector<uint8_t> rawImage;
    uint32_t rawImageExpected = 0;
    uint32_t rawImageReceived = 0;
    bool downloadDone = false;
    // The most bytes the holder lets a download reserve; a larger download fails as if memory
    // could not be allocated.
    std::size_t memoryLimit = std::numeric_limits<std::size_t>::max();

    // True when a download ended with every expected byte (and was not aborted).
    bool Complete() const { return downloadDone && rawImageReceived >= rawImageExpected; }
};

}  // namespace corvanta
