#pragma once
// The tally download: every full data page and the used part of the page being filled, copied into
// one contiguous raw image, each page checked by its 16-bit sum and retried until it arrives intact
// or the user aborts.

#include "comm_reports.h"
#include "device_clock.h"
#include "serial_link.h"
#include "unit_info.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace corvanta {

// The unit's recorded bytes as downloaded: page 0 .. N-1 without their checksums, then the first R
// bytes of the page being filled. Owned by the data summary window (or a tool); written by the
// download on the communication thread. rawImageReceived and downloadDone are written by the
// download and read by the owner while it runs; downloadDone is set last. The owner sets
// abortRequested to stop a running download.
struct RawImage {
    std::vector<uint8_t> rawImage;
    uint32_t rawImageExpected = 0;
    std::atomic<uint32_t> rawImageReceived{0};
    std::atomic<bool> downloadDone{false};
    std::atomic<bool> abortRequested{false};
    // The most bytes the holder lets a download reserve; a larger download fails as if memory
    // could not be allocated.
    std::size_t memoryLimit = std::numeric_limits<std::size_t>::max();

    // True when a download ended with every expected byte (and was not aborted).
    bool Complete() const {
        return downloadDone.load() && rawImageReceived.load() >= rawImageExpected;
    }
};

// The debug window's replacement of the unit's data pointer (full pages and remainder).
struct DataPointerOverride {
    bool active = false;
    uint16_t pages = 0;
    uint16_t remainder = 0;
};

// Results of ReadDataBlockRetrying.
enum class [[nodiscard]] BlockReadResult : int {
    kOk = 0,
    kAborted = 3,
};

// Results of DownloadData.
enum class [[nodiscard]] DownloadResult : int {
    kOk = 0,            // completed or aborted (see RawImage::Complete)
    kNothing = 10,      // no data recorded
    kNoMemory = 11,     // the buffer could not be reserved; nothing was read
};

// Texts of the download's first status line.
inline constexpr const char* kNoDataText = "There is no data to download!";
inline constexpr const char* kNoMemoryText = "Fatal error: Failed to allocate memory for unit data!";
inline constexpr const char* kDownloadingText = "Downloading data...";

// One attempt of ">R": purge, write ">R" and the block number, read `pageSize` + 2 bytes and check
// the sum. True when `pageSize` good bytes are in `page` (which holds at least pageSize + 2).
[[nodiscard]] bool ReadDataBlock(SerialLink& link, uint16_t blockNumber, int pageSize, uint8_t* page);

// Reads one page, retrying without limit (a wake pulse before every third retry) until it arrives
// intact or `abortRequested` is set (checked after every attempt). Copies `pageSize` bytes to
// `destination` on success.
BlockReadResult ReadDataBlockRetrying(SerialLink& link, uint16_t blockNumber, int pageSize,
                          uint8_t* destination, const std::atomic<bool>& abortRequested);

// The whole download (communication thread). Takes N and R from `info` or, when `override` is
// active, from it; reports into the data summary window through `reports` (status, title, blocks,
// progress). Leaves the bytes in `image` and sets image.downloadDone last.
DownloadResult DownloadData(SerialLink& link, const UnitInfo& info, const DataPointerOverride* override,
                 RawImage& image, CommReports& reports,
                 const DeviceClock& clock = DeviceClock::system());

}  // namespace corvanta
