#pragma once
// The tally download: every full data page and the used part of the page being filled, copied into
// one contiguous raw image, each page checked by its 16-bit sum and retried until it arrives intact
// or the user aborts.

#include "comm_reports.h"
#include "device_clock.h"
#include "raw_image.h"
#include "serial_link.h"
#include "status.h"
#include "unit_info.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace corvanta {

// The debug window's replacement of the unit's data pointer (full pages and remainder).
struct DataPointerOverride {
    bool active = false;
    uint16_t pages = 0;
    uint16_t remainder = 0;
};

// Results of ReadDataBlockRetrying.
enum class [[nodiscard]] BlockReadResult : int{
    kOk = 0, kAborted = 3,
    kGaveUp = 4,     // no good reply within the give-up time
    kOtherUnit = 5,  // after a silence, another unit answered (see UnitCheck)
};

// What a unit that answers again after a silence turned out to be.
enum class UnitCheck {
    kSame,        // the unit of the download: the blocks go on
    kUnanswered,  // its identity could not be read: counts as one more failed attempt
    kOther,       // another unit (or the same one reset): the download must stop
};

// Results of DownloadData.
enum class [[nodiscard]] DownloadResult : int{
    kOk = 0,          // completed or aborted (see RawImage::Complete)
    kNothing = 10,    // no data recorded
    kNoMemory = 11,   // the buffer could not be reserved; nothing was read
    kGaveUp = 12,     // a block did not arrive within the give-up time; the image is incomplete
    kOtherUnit = 13,  // another unit answered after a silence; the image was emptied
};

// Texts of the download's first status line.
inline constexpr const char* kNoDataText = "There is no data to download!";
inline constexpr const char* kNoMemoryText = "Fatal error: Failed to allocate memory for unit data!";
inline constexpr const char* kDownloadingText = "Downloading data...";
// Shown once a block has failed a whole round of attempts; the download keeps trying.
inline constexpr const char* kNotRespondingText = "Unit not responding, retrying... (Abort to stop)";
// Shown instead while the port itself has gone (its USB adapter pulled out).
inline constexpr const char* kPortGoneText =
    "The port or its USB adapter is gone; waiting for it to come back... (Abort to stop)";
// The data summary window's centre while the unit is silent in the middle of a download.
inline constexpr const char* kDownloadWaitsText =
    "The unit stopped answering; the download will go on when it answers again.";
// The data summary window's centre while the port is gone in the middle of a download.
inline constexpr const char* kDownloadWaitsForPortText =
    "The port or its adapter is gone; the download will go on when it is back.";

// The first line of a download that another unit answered: names both serial numbers (or, for
// the same serial number, says that the unit's memory changed).
QString OtherUnitText(const UnitInfo& downloading, const UnitInfo& answering);

// First line of a download that gave up: this text, then the block's number and "!".
inline constexpr const char* kGaveUpText = "Unit not answering, download given up at block #";

// How long a block may go on failing before the download gives up on the unit; 0 (the window's
// way: the user has Abort) retries without limit.
struct GiveUpLimit {
    int64_t afterMs = 0;
    bool active() const { return afterMs > 0; }
};

// One attempt of ">R": purge, write ">R" and the block number, read `pageSize` + 2 bytes into `page`
// (which holds at least that many) and check the sum. Ok when `pageSize` good bytes are in `page`;
// else kIo (the request did not go out), kNoAnswer (nothing came back) or kInvalid (the page came
// short or failed its sum), said in words.
Status ReadDataBlock(SerialLink& link, uint16_t blockNumber, int pageSize, uint8_t* page);

// Reads one page, retrying without limit (a wake pulse before every third retry) until it arrives
// intact or `abortRequested` is set (checked after every attempt). Copies `pageSize` bytes to
// `destination` on success. `notResponding`, when given, is called after every round of three
// failed attempts. With an active `giveUp`, a failed attempt that ends `giveUp.afterMs` or more
// after the first attempt began (by `clock`) ends the retries with kGaveUp.
// `checkUnit`, when given, is asked before the next attempt whenever an attempt met silence
// (nothing came back: the unit was off, or the port gone), since whatever answers after a silence
// may be another unit: kOther ends the retries with kOtherUnit, kUnanswered counts as a failed
// attempt and is asked again.
BlockReadResult ReadDataBlockRetrying(SerialLink& link, uint16_t blockNumber, int pageSize, uint8_t* destination,
                                      const std::atomic<bool>& abortRequested,
                                      const std::function<void()>& notResponding = {}, GiveUpLimit giveUp = {},
                                      const DeviceClock& clock = DeviceClock::system(),
                                      const std::function<UnitCheck()>& checkUnit = {});

// The whole download (communication thread). Takes N and R from `info` or, when `override` is
// active, from it; reports into the data summary window through `reports` (status, title, blocks,
// progress). Leaves the bytes in `image` and sets image.downloadDone last. `abortRequested`,
// set by another thread, stops it after the current block. With an active `giveUp` a block that
// keeps failing that long ends the download with kGaveUp (first line kGaveUpText and the block).
// Whenever the unit answers again after a silence its identity is read again and compared with
// `info` (SameUnit); another unit ends the download with kOtherUnit (first line OtherUnitText),
// the image emptied (nothing received) so that nothing of either unit is kept, and `otherUnit`,
// when given, receives what the answering unit reported.
DownloadResult DownloadData(SerialLink& link, const UnitInfo& info, const DataPointerOverride* override,
                            RawImage& image, const std::atomic<bool>& abortRequested, CommReports& reports,
                            const DeviceClock& clock = DeviceClock::system(), GiveUpLimit giveUp = {},
                            UnitInfo* otherUnit = nullptr);

}  // namespace corvanta
