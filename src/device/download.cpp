#include "download.h"

#include "little_endian.h"
#include "unit_commands.h"

#include <cstring>
#include <new>

namespace corvanta {

bool ReadDataBlock(SerialLink& link, uint16_t blockNumber, int pageSize, uint8_t* page) {
    if (!link.SendCommand('R')) return false;
    uint8_t number[2];
    le::WriteU16(number, blockNumber);
    if (!link.WriteExact(number, 2)) return false;
    if (link.ReadUpTo(page, pageSize + 2) != pageSize + 2) return false;
    return Checksum16(page, pageSize) == le::ReadU16(page + pageSize);
}

BlockReadResult ReadDataBlockRetrying(SerialLink& link, uint16_t blockNumber, int pageSize,
                          uint8_t* destination, const std::atomic<bool>& abortRequested,
                          const std::function<void()>& notResponding, GiveUpLimit giveUp,
                          const DeviceClock& clock) {
    std::vector<uint8_t> page(static_cast<std::size_t>(pageSize) + 2);
    const int64_t firstAttempt = giveUp.active() ? clock.nowMs() : 0;
    for (long long attempts = 0;;) {
        if (attempts != 0 && attempts % 3 == 0) {
            // A whole round failed: the user hears of it once, and the retries go on.
            if (attempts == 3 && notResponding) notResponding();
            // A wake pulse that does not go out shows as the next attempt failing.
            static_cast<void>(link.WakeUnit());
        }
        const bool ok = ReadDataBlock(link, blockNumber, pageSize, page.data());
        if (!ok) {
            link.PurgeBeforeExchange();
            ++attempts;
        }
        if (abortRequested.load()) return BlockReadResult::kAborted;
        if (ok) break;
        if (giveUp.active() && clock.nowMs() - firstAttempt >= giveUp.afterMs) return BlockReadResult::kGaveUp;
    }
    std::memcpy(destination, page.data(), static_cast<std::size_t>(pageSize));
    return BlockReadResult::kOk;
}

namespace {

QString blockLine(long long block, int64_t elapsedMs, long long pagesDone) {
    QString text = QStringLiteral("[Block #%1] ").arg(block);
    if (elapsedMs > 0) {
        const double seconds = static_cast<double>(elapsedMs) / 1000.0;
        text += QStringLiteral(" in %1 secs (%2 blks/s)")
                    .arg(seconds, 0, 'f', 2)
                    .arg(static_cast<double>(pagesDone) / seconds, 0, 'f', 2);
    }
    return text;
}

}  // namespace

DownloadResult DownloadData(SerialLink& link, const UnitInfo& info, const DataPointerOverride* override,
                            RawImage& image, const std::atomic<bool>& abortRequested, CommReports& reports,
                            const DeviceClock& clock, GiveUpLimit giveUp) {
    image.downloadDone = false;
    const int64_t downloadStart = clock.nowMs();
    int64_t downloadElapsed = 0;

    const bool useOverride = override && override->active;
    const long long fullPages = useOverride ? override->pages : info.fullPages;
    const int pageSize = PageSize(info.memorySizeCode);
    // The page being filled never holds more than a page; a larger count (a corrupt status) would
    // promise bytes that no block delivers.
    long long remainder = useOverride ? override->remainder : info.lastPageBytes;
    if (remainder > pageSize) remainder = pageSize;
    const long long total = fullPages * pageSize + remainder;

    auto finish = [&](const QString& firstLine, DownloadResult result) {
        reports.ShowDownloadStatus(firstLine);
        image.downloadDone = true;
        return result;
    };

    if (total == 0) {
        image.rawImage.clear();
        image.rawImageExpected = 0;
        image.rawImageReceived = 0;
        return finish(QString::fromLatin1(kNoDataText), DownloadResult::kNothing);
    }

    image.rawImage.clear();
    image.rawImage.shrink_to_fit();
    image.rawImageExpected = 0;
    image.rawImageReceived = 0;
    bool reserved = static_cast<unsigned long long>(total) <= image.memoryLimit;
    if (reserved) {
        try {
            image.rawImage.resize(static_cast<std::size_t>(total));
        } catch (const std::bad_alloc&) {
            reserved = false;
        }
    }
    if (!reserved) return finish(QString::fromLatin1(kNoMemoryText), DownloadResult::kNoMemory);

    image.rawImageExpected = static_cast<uint32_t>(total);
    reports.SetDownloadProgressMaximum(static_cast<int>(fullPages + (remainder != 0 ? 1 : 0)));
    reports.ShowDownloadTitle(QString::fromLatin1(kDownloadingText));
    reports.ShowDownloadBlocks(QStringLiteral("Total blocks: %1").arg(fullPages + 1));

    const auto notResponding = [&reports] { reports.ShowDownloadStatus(QString::fromLatin1(kNotRespondingText)); };
    const auto gaveUp = [&](long long block) {
        return finish(QString::fromLatin1(kGaveUpText) + QStringLiteral("%1!").arg(block), DownloadResult::kGaveUp);
    };
    for (long long i = 0; i < fullPages; ++i) {
        reports.ShowDownloadStatus(blockLine(i + 1, downloadElapsed, i));
        downloadElapsed = clock.nowMs() - downloadStart;
        const BlockReadResult r = ReadDataBlockRetrying(link, static_cast<uint16_t>(i), pageSize,
                                                        image.rawImage.data() + i * pageSize, abortRequested,
                                                        notResponding, giveUp, clock);
        if (r == BlockReadResult::kGaveUp) return gaveUp(i + 1);
        if (r == BlockReadResult::kOk) {
            image.rawImageReceived += static_cast<uint32_t>(pageSize);
            if (abortRequested.load())
                return finish(QStringLiteral("Download aborted at block #%1!").arg(i + 2),
                              DownloadResult::kOk);
            reports.StepDownloadProgress();
        } else {
            return finish(QStringLiteral("Download aborted at block #%1!").arg(i + 1),
                          DownloadResult::kOk);
        }
    }

    std::vector<uint8_t> scratch(static_cast<std::size_t>(pageSize));
    const BlockReadResult r = ReadDataBlockRetrying(link, kPartialPageBlock, pageSize, scratch.data(),
                                                    abortRequested, notResponding, giveUp, clock);
    if (r == BlockReadResult::kGaveUp) return gaveUp(fullPages + 1);
    QString firstLine;
    if (r == BlockReadResult::kOk) {
        std::memcpy(image.rawImage.data() + fullPages * pageSize, scratch.data(),
                    static_cast<std::size_t>(remainder));
        image.rawImageReceived += static_cast<uint32_t>(remainder);
        firstLine = QStringLiteral("Download complete!  %1 Blocks read.").arg(fullPages + 1);
    } else {
        firstLine = QStringLiteral("[Block #%1]  Error reading block!").arg(fullPages + 1);
    }
    return finish(firstLine, DownloadResult::kOk);
}

}  // namespace corvanta
