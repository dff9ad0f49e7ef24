#include "download.h"

#include "little_endian.h"
#include "unit_commands.h"
#include "unit_panel_text.h"

#include <cstring>
#include <new>

namespace corvanta {

Status ReadDataBlock(SerialLink& link, uint16_t blockNumber, int pageSize, uint8_t* page) {
    if (!link.SendCommand('R')) return Status(StatusCode::kIo, QStringLiteral("the block request did not go out"));
    uint8_t number[2];
    le::WriteU16(number, blockNumber);
    if (!link.WriteExact(number, 2)) return Status(StatusCode::kIo, QStringLiteral("the block number did not go out"));
    const int received = link.ReadUpTo(page, pageSize + 2);
    if (received == 0)
        return Status(StatusCode::kNoAnswer, QStringLiteral("block %1 was not answered").arg(blockNumber));
    if (received != pageSize + 2)
        return Status(StatusCode::kInvalid, QStringLiteral("block %1 came incomplete (%2 of %3 bytes)")
                                                .arg(blockNumber)
                                                .arg(received)
                                                .arg(pageSize + 2));
    if (Checksum16(page, pageSize) != le::ReadU16(page + pageSize))
        return Status(StatusCode::kInvalid, QStringLiteral("block %1 failed its checksum").arg(blockNumber));
    return {};
}

namespace {

// A failed attempt that met no answer at all: the unit off, or the port gone (nothing went out).
bool metSilence(const Status& attempt) {
    return attempt.code() == StatusCode::kNoAnswer || attempt.code() == StatusCode::kIo;
}

}  // namespace

BlockReadResult ReadDataBlockRetrying(SerialLink& link, uint16_t blockNumber, int pageSize, uint8_t* destination,
                                      const std::atomic<bool>& abortRequested,
                                      const std::function<void()>& notResponding, GiveUpLimit giveUp,
                                      const DeviceClock& clock, const std::function<UnitCheck()>& checkUnit) {
    std::vector<uint8_t> page(static_cast<std::size_t>(pageSize) + 2);
    const int64_t firstAttempt = giveUp.active() ? clock.nowMs() : 0;
    // An attempt met silence: whatever answers next must first show that it is the same unit.
    bool unconfirmed = false;
    for (long long attempts = 0;;) {
        if (attempts != 0 && attempts % 3 == 0) {
            // A whole round failed: the user hears of it, and the retries go on.
            if (notResponding) notResponding();
            // A wake pulse that does not go out shows as the next attempt failing.
            static_cast<void>(link.WakeUnit());
        }
        bool ok = false;
        if (unconfirmed && checkUnit) {
            switch (checkUnit()) {
                case UnitCheck::kOther:
                    return BlockReadResult::kOtherUnit;
                case UnitCheck::kSame:
                    unconfirmed = false;
                    break;
                case UnitCheck::kUnanswered:
                    break;
            }
        }
        if (!unconfirmed || !checkUnit) {
            const Status attempt = ReadDataBlock(link, blockNumber, pageSize, page.data());
            ok = attempt.ok();
            if (metSilence(attempt)) unconfirmed = true;
        }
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

QString OtherUnitText(const UnitInfo& downloading, const UnitInfo& answering) {
    const QString was = SerialNumberText(downloading).trimmed();
    const QString now = SerialNumberText(answering).trimmed();
    if (was != now)
        return QStringLiteral(
                   "Unit %1 was replaced by unit %2 during the download; download stopped, "
                   "nothing was kept.")
            .arg(was, now);
    return QStringLiteral(
               "Unit %1 came back with other data (its memory size or start time changed); "
               "download stopped, nothing was kept.")
        .arg(was);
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

// Empties `image` and makes room for `total` bytes; false when that passes the image's memory limit
// or the allocator refuses it.
bool ReserveImage(RawImage& image, long long total) {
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
    return reserved;
}

}  // namespace

DownloadResult DownloadData(SerialLink& link, const UnitInfo& info, const DataPointerOverride* override,
                            RawImage& image, const std::atomic<bool>& abortRequested, CommReports& reports,
                            const DeviceClock& clock, GiveUpLimit giveUp, UnitInfo* otherUnit) {
    const PortLease lease(link);  // the port stays with this thread for the whole download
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

    if (!ReserveImage(image, total)) return finish(QString::fromLatin1(kNoMemoryText), DownloadResult::kNoMemory);

    image.rawImageExpected = static_cast<uint32_t>(total);
    reports.SetDownloadProgressMaximum(static_cast<int>(fullPages + (remainder != 0 ? 1 : 0)));
    reports.ShowDownloadTitle(QString::fromLatin1(kDownloadingText));
    reports.ShowDownloadBlocks(QStringLiteral("Total blocks: %1").arg(fullPages + 1));

    // Said again only when it changes: the unit silent, or the port itself gone.
    const char* shownSilence = nullptr;
    const auto notResponding = [&] {
        const char* text = link.PortLost() ? kPortGoneText : kNotRespondingText;
        if (text == shownSilence) return;
        shownSilence = text;
        reports.ShowDownloadStatus(QString::fromLatin1(text));
    };
    const auto gaveUp = [&](long long block) {
        return finish(QString::fromLatin1(kGaveUpText) + QStringLiteral("%1!").arg(block), DownloadResult::kGaveUp);
    };
    UnitInfo answering;
    const auto checkUnit = [&] {
        const StatusOr<UnitInfo> now = ReadUnitIdentity(link, info);
        if (!now.ok()) return UnitCheck::kUnanswered;
        if (SameUnit(*now, info)) return UnitCheck::kSame;
        answering = *now;
        return UnitCheck::kOther;
    };
    // Nothing of either unit is kept: the image holds no received byte.
    const auto otherUnitAnswered = [&] {
        image.rawImage.clear();
        image.rawImage.shrink_to_fit();
        image.rawImageReceived = 0;
        if (otherUnit) *otherUnit = answering;
        return finish(OtherUnitText(info, answering), DownloadResult::kOtherUnit);
    };
    for (long long i = 0; i < fullPages; ++i) {
        reports.ShowDownloadStatus(blockLine(i + 1, downloadElapsed, i));
        downloadElapsed = clock.nowMs() - downloadStart;
        const BlockReadResult r =
            ReadDataBlockRetrying(link, static_cast<uint16_t>(i), pageSize, image.rawImage.data() + i * pageSize,
                                  abortRequested, notResponding, giveUp, clock, checkUnit);
        if (r == BlockReadResult::kGaveUp) return gaveUp(i + 1);
        if (r == BlockReadResult::kOtherUnit) return otherUnitAnswered();
        if (r == BlockReadResult::kOk) {
            shownSilence = nullptr;
            image.rawImageReceived += static_cast<uint32_t>(pageSize);
            if (abortRequested.load())
                return finish(QStringLiteral("Download aborted at block #%1!").arg(i + 2), DownloadResult::kOk);
            reports.StepDownloadProgress();
        } else {
            return finish(QStringLiteral("Download aborted at block #%1!").arg(i + 1), DownloadResult::kOk);
        }
    }

    std::vector<uint8_t> scratch(static_cast<std::size_t>(pageSize));
    const BlockReadResult r = ReadDataBlockRetrying(link, kPartialPageBlock, pageSize, scratch.data(), abortRequested,
                                                    notResponding, giveUp, clock, checkUnit);
    if (r == BlockReadResult::kGaveUp) return gaveUp(fullPages + 1);
    if (r == BlockReadResult::kOtherUnit) return otherUnitAnswered();
    QString firstLine;
    if (r == BlockReadResult::kOk) {
        std::memcpy(image.rawImage.data() + fullPages * pageSize, scratch.data(), static_cast<std::size_t>(remainder));
        image.rawImageReceived += static_cast<uint32_t>(remainder);
        firstLine = QStringLiteral("Download complete!  %1 Blocks read.").arg(fullPages + 1);
    } else {
        firstLine = QStringLiteral("[Block #%1]  Error reading block!").arg(fullPages + 1);
    }
    return finish(firstLine, DownloadResult::kOk);
}

}  // namespace corvanta
