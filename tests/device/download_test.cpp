// The tally download against the scripted unit: block order, the raw image, the three status lines
// and progress, retries with their wake pulses, abort, nothing to download and a buffer that cannot
// be had.

#include "download.h"
#include "fake_serial_port.h"
#include "recording_reports.h"
#include "scripted_unit.h"
#include "serial_link.h"
#include "unit_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace corvanta {
namespace {

struct Fixture : test::ScriptedUnitLink {
    test::RecordingReports reports;
    RawImage image;
    std::atomic<bool> abort{false};
    UnitInfo info;

    void SetPages(int full, int last, int memoryCode = 4) {
        unit.fullPages = static_cast<uint16_t>(full);
        unit.lastPageBytes = static_cast<uint16_t>(last);
        unit.memoryCode = static_cast<uint8_t>(memoryCode);
        info.fullPages = unit.fullPages;
        info.lastPageBytes = unit.lastPageBytes;
        info.memorySizeCode = unit.memoryCode;
        // The identity as the unit was read before the download.
        const QByteArray status = unit.StatusBytes();
        ReadUnitState(reinterpret_cast<const uint8_t*>(status.constData()) + kStatusStateOffset, info);
        std::memcpy(info.serialNumber, "QL24-00042", 11);
    }
    DownloadResult Run(const DataPointerOverride* override = nullptr) {
        return DownloadData(link, info, override, image, abort, reports, clock);
    }
    QByteArray Image() const {
        return QByteArray(reinterpret_cast<const char*>(image.rawImage.data()),
                          static_cast<qsizetype>(image.rawImage.size()));
    }
    int WakePulses() const {
        int n = 0;
        for (const QByteArray& w : port->Writes()) n += w.size() == 1500;
        return n;
    }
};

// One attempt of a block says how it failed: silence (which makes the download check the unit's
// identity before the next attempt) apart from a page that came short or damaged.
TEST(ReadDataBlock, EachFailureHasItsKindAndWords) {
    using Tamper = std::function<void(char, const QByteArray&, QByteArray&)>;
    const struct {
        const char* what;
        int shortWrite;  // the write that goes out one byte short; -1 none
        Tamper tamper;
        StatusCode code;
        const char* words;
    } cases[] = {
        {"a good page", -1, {}, StatusCode::kOk, ""},
        {"the request not written", 0, {}, StatusCode::kIo, "the block request did not go out"},
        {"the block number not written", 1, {}, StatusCode::kIo, "the block number did not go out"},
        {"silence", -1, [](char, const QByteArray&, QByteArray& r) { r.clear(); }, StatusCode::kNoAnswer,
         "block 3 was not answered"},
        {"one byte short", -1, [](char, const QByteArray&, QByteArray& r) { r.chop(1); }, StatusCode::kInvalid,
         "block 3 came incomplete (529 of 530 bytes)"},
        {"a byte changed", -1, [](char, const QByteArray&, QByteArray& r) { r[10] = static_cast<char>(r[10] ^ 4); },
         StatusCode::kInvalid, "block 3 failed its checksum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.SetPages(6, 100);
        f.unit.tamper = c.tamper;
        if (c.shortWrite >= 0) {
            auto count = std::make_shared<int>(0);
            f.port->acceptWrite = [count, n = c.shortWrite](const QByteArray& b) {
                return (*count)++ == n ? int(b.size()) - 1 : int(b.size());
            };
        }
        std::vector<uint8_t> page(528 + 2);
        const Status read = ReadDataBlock(f.link, 3, 528, page.data());
        EXPECT_EQ(read.code(), c.code);
        EXPECT_EQ(read.message(), QString::fromLatin1(c.words));
    }
}

TEST(Download, PagesThenThePartialPage) {
    struct Case {
        int full, last, memoryCode;
        std::vector<int> blocks;
        int progressMax;
    };
    const Case cases[] = {
        {0, 100, 4, {0xFFFF}, 1},                                        // only the page being filled
        {3, 0, 4, {0, 1, 2, 0xFFFF}, 3},                                 // the partial page is read but adds nothing
        {2, 527, 4, {0, 1, 0xFFFF}, 3},  {2, 5, 16, {0, 1, 0xFFFF}, 3},  // 1,056-byte pages, 1,058-byte replies
        {1, 263, 1, {0, 0xFFFF}, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.SetPages(c.full, c.last, c.memoryCode);
        EXPECT_EQ(f.Run(), DownloadResult::kOk);
        EXPECT_EQ(f.unit.blockReads, c.blocks);
        EXPECT_EQ(f.image.rawImageExpected, static_cast<uint32_t>(c.full * PageSize(c.memoryCode) + c.last));
        EXPECT_EQ(f.image.rawImageReceived, f.image.rawImageExpected);
        EXPECT_TRUE(f.image.downloadDone);
        EXPECT_TRUE(f.image.Complete());
        EXPECT_EQ(f.Image(), f.unit.ExpectedImage());
        EXPECT_EQ(f.reports.With("max: "), QStringList{QString::number(c.progressMax)});
        EXPECT_EQ(f.reports.With("line3: "), QStringList{QStringLiteral("Total blocks: %1").arg(c.full + 1)});
        EXPECT_EQ(f.reports.With("line2: "), QStringList{"Downloading data..."});
        EXPECT_EQ(f.reports.Lines().count("step"), c.full);
        EXPECT_EQ(f.reports.With("line1: ").last(),
                  QStringLiteral("Download complete!  %1 Blocks read.").arg(c.full + 1));
    }
}

TEST(Download, BlockLinesShowTimeAndRate) {
    Fixture f;
    f.port->exchangeMs = 500;  // each page reply takes half a second
    f.SetPages(3, 10);
    ASSERT_EQ(f.Run(), DownloadResult::kOk);
    EXPECT_EQ(f.reports.With("line1: "), (QStringList{
                                             "[Block #1] ",
                                             "[Block #2] ",
                                             "[Block #3]  in 0.50 secs (4.00 blks/s)",
                                             "Download complete!  4 Blocks read.",
                                         }));
    // Reports in order: maximum, title, blocks, then one line and one step per page.
    const QStringList lines = f.reports.Lines();
    EXPECT_EQ(lines.mid(0, 5), (QStringList{"max: 4", "line2: Downloading data...", "line3: Total blocks: 4",
                                            "line1: [Block #1] ", "step"}));
}

TEST(Download, BadBlocksAreRetriedWithAWakePulseBeforeEveryThirdRetry) {
    struct Case {
        const char* what;
        int failures;
        int wakePulses;
        std::function<void(QByteArray&)> spoil;
    };
    const auto corrupt = [](QByteArray& r) { r[10] = char(r[10] ^ 0x40); };
    const auto shorten = [](QByteArray& r) { r.chop(1); };
    const auto silence = [](QByteArray& r) { r.clear(); };
    const auto badSum = [](QByteArray& r) { r[r.size() - 1] = char(r[r.size() - 1] + 1); };
    const Case cases[] = {
        {"two corrupted replies", 2, 0, corrupt},
        {"three short replies", 3, 1, shorten},
        {"six silent replies", 6, 2, silence},
        {"checksum off by one", 1, 0, badSum},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.SetPages(3, 20);
        int spoiled = 0;
        f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
            if (l == 'R' && args == QByteArray("\x01\x00", 2) && spoiled < c.failures) {
                ++spoiled;
                c.spoil(r);
            }
        };
        EXPECT_EQ(f.Run(), DownloadResult::kOk) << c.what;
        EXPECT_EQ(std::count(f.unit.blockReads.begin(), f.unit.blockReads.end(), 1), c.failures + 1) << c.what;
        EXPECT_EQ(f.WakePulses(), c.wakePulses) << c.what;
        EXPECT_EQ(f.Image(), f.unit.ExpectedImage()) << c.what;
    }
}

// Whatever answers after a silence may be another unit (swapped during the retries): its identity
// is read before the next block, and another unit ends the download with nothing of either kept.
// Replies that arrive damaged are no silence and cost no identity read.
TEST(Download, AUnitAnsweringAfterASilenceIsCheckedBeforeItsBlocksAreTaken) {
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> spoil;              // the first replies to block 1
        std::function<void(test::ScriptedUnit&)> whileAway;  // done to the unit meanwhile
        DownloadResult result;
        const char* lastLine;
        bool identityRead;
    };
    const auto silence = [](QByteArray& r) { r.clear(); };
    const auto corrupt = [](QByteArray& r) { r[10] = char(r[10] ^ 0x40); };
    const Case cases[] = {
        {"the same unit comes back", silence, {}, DownloadResult::kOk, "Download complete!  4 Blocks read.", true},
        {"another unit answers", silence,
         [](test::ScriptedUnit& u) { u.SetText(kSerialNumberAddress, "QL24-07777", 10); }, DownloadResult::kOtherUnit,
         "Unit QL24-00042 was replaced by unit QL24-07777 during the download; download stopped, nothing was kept.",
         true},
        {"the same serial with a new start time", silence, [](test::ScriptedUnit& u) { u.start[2] = 9; },
         DownloadResult::kOtherUnit,
         "Unit QL24-00042 came back with other data (its memory size or start time changed); download stopped, "
         "nothing was kept.",
         true},
        {"another memory size", silence, [](test::ScriptedUnit& u) { u.memoryCode = 16; }, DownloadResult::kOtherUnit,
         "Unit QL24-00042 came back with other data (its memory size or start time changed); download stopped, "
         "nothing was kept.",
         true},
        {"damaged replies", corrupt, {}, DownloadResult::kOk, "Download complete!  4 Blocks read.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.SetPages(3, 20);
        int spoiled = 0;
        f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
            if (l != 'R' || args != QByteArray("\x01\x00", 2) || spoiled >= 4) return;
            c.spoil(r);
            if (++spoiled == 4 && c.whileAway) c.whileAway(f.unit);
        };
        const DownloadResult result = f.Run();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(f.reports.With("line1: ").last(), QString::fromLatin1(c.lastLine));
        EXPECT_TRUE(f.image.downloadDone);
        EXPECT_EQ(f.unit.commands['S'] > 0, c.identityRead);
        if (result == DownloadResult::kOk) {
            EXPECT_EQ(f.Image(), f.unit.ExpectedImage());
        } else {
            EXPECT_EQ(f.image.rawImageReceived, 0u);
            EXPECT_TRUE(f.image.rawImage.empty());
            EXPECT_FALSE(f.image.Complete());
            // No block of the other unit was asked for.
            EXPECT_EQ(f.unit.blockReads, (std::vector<int>{0, 1, 1, 1, 1}));
        }
    }
}

TEST(Download, AbortDuringAPageStopsAtThatPage) {
    Fixture f;
    f.SetPages(8, 30);
    f.unit.tamper = [&](char l, const QByteArray&, QByteArray&) {
        if (l == 'R' && f.unit.blockReads.size() == 5) f.abort.store(true);
    };
    EXPECT_EQ(f.Run(), DownloadResult::kOk);
    EXPECT_EQ(f.reports.With("line1: ").last(), QStringLiteral("Download aborted at block #5!"));
    EXPECT_EQ(f.image.rawImageReceived, 4u * 528u);
    EXPECT_TRUE(f.image.downloadDone);
    EXPECT_FALSE(f.image.Complete());
    EXPECT_EQ(f.unit.blockReads.size(), 5u);
}

TEST(Download, AbortEndsTheEndlessRetriesOfASilentUnit) {
    Fixture f;
    f.SetPages(2, 0);
    int reads = 0;
    f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
        if (l != 'R') return;
        r.clear();  // switched off
        if (++reads == 10) f.abort.store(true);
    };
    EXPECT_EQ(f.Run(), DownloadResult::kOk);
    EXPECT_EQ(reads, 10);
    EXPECT_EQ(f.WakePulses(), 3);  // before attempts 4, 7 and 10
    EXPECT_EQ(f.reports.With("line1: ").last(), QStringLiteral("Download aborted at block #1!"));
    EXPECT_FALSE(f.image.Complete());
}

// A unit switched off for good: with a give-up time the retries end once a block has failed that
// long (counted from its first attempt, so a long download of a healthy unit never gives up).
TEST(Download, GiveUpLimitEndsTheRetriesOfAUnitThatStaysSilent) {
    struct Case {
        const char* what;
        int silentFromRead;  // 1-based ">R" from which on nothing answers; 0 never
        int64_t giveUpMs;
        DownloadResult result;
        const char* lastLine;
    };
    const Case cases[] = {
        {"off during page 3", 3, 5000, DownloadResult::kGaveUp, "Unit not answering, download given up at block #3!"},
        {"off at the partial page", 4, 5000, DownloadResult::kGaveUp,
         "Unit not answering, download given up at block #4!"},
        {"never off", 0, 5000, DownloadResult::kOk, "Download complete!  4 Blocks read."},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.SetPages(3, 40);
        int reads = 0;
        int64_t silentSince = 0;
        f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
            if (l != 'R' || c.silentFromRead == 0 || ++reads < c.silentFromRead) return;
            if (silentSince == 0) silentSince = f.clock.nowMs();
            r.clear();
        };
        const DownloadResult result =
            DownloadData(f.link, f.info, nullptr, f.image, f.abort, f.reports, f.clock, GiveUpLimit{c.giveUpMs});
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(f.reports.With("line1: ").last(), QString::fromLatin1(c.lastLine)) << c.what;
        EXPECT_TRUE(f.image.downloadDone) << c.what;
        if (c.result == DownloadResult::kGaveUp) {
            EXPECT_FALSE(f.image.Complete()) << c.what;
            // Ended after the give-up time, and within one more attempt and wake pulse of it.
            const int64_t silentFor = f.clock.nowMs() - silentSince;
            EXPECT_GE(silentFor, c.giveUpMs) << c.what;
            EXPECT_LT(silentFor, c.giveUpMs + 2000) << c.what;
        } else {
            EXPECT_EQ(f.Image(), f.unit.ExpectedImage()) << c.what;
        }
    }
}

TEST(Download, AbortWhileReadingThePartialPage) {
    Fixture f;
    f.SetPages(2, 40);
    f.unit.tamper = [&](char l, const QByteArray& args, QByteArray&) {
        if (l == 'R' && args == QByteArray("\xFF\xFF", 2)) f.abort.store(true);
    };
    EXPECT_EQ(f.Run(), DownloadResult::kOk);
    EXPECT_EQ(f.reports.With("line1: ").last(), QStringLiteral("[Block #3]  Error reading block!"));
    EXPECT_EQ(f.image.rawImageReceived, 2u * 528u);
    EXPECT_FALSE(f.image.Complete());
}

TEST(Download, NothingToDownload) {
    Fixture f;
    f.SetPages(0, 0);
    EXPECT_EQ(f.Run(), DownloadResult::kNothing);
    EXPECT_EQ(f.reports.Lines(), QStringList{"line1: There is no data to download!"});
    EXPECT_TRUE(f.unit.blockReads.empty());
    EXPECT_TRUE(f.image.downloadDone);
}

TEST(Download, BufferThatCannotBeHadReadsNothing) {
    Fixture f;
    f.SetPages(10, 0);
    f.image.memoryLimit = 9 * 528;
    EXPECT_EQ(f.Run(), DownloadResult::kNoMemory);
    EXPECT_EQ(f.reports.Lines(), QStringList{"line1: Fatal error: Failed to allocate memory for unit data!"});
    EXPECT_TRUE(f.unit.blockReads.empty());
    EXPECT_TRUE(f.image.downloadDone);
    EXPECT_FALSE(f.image.rawImageReceived >= 10u * 528u);
}

TEST(Download, DataPointerOverrideReplacesTheUnitsPointer) {
    Fixture f;
    f.SetPages(5, 100);
    DataPointerOverride override{true, 2, 10};
    EXPECT_EQ(f.Run(&override), DownloadResult::kOk);
    EXPECT_EQ(f.unit.blockReads, (std::vector<int>{0, 1, 0xFFFF}));
    EXPECT_EQ(f.image.rawImageExpected, 2u * 528u + 10u);
    EXPECT_EQ(f.Image(), f.unit.Page(0) + f.unit.Page(1) + f.unit.Page(0xFFFF).left(10));

    Fixture g;
    g.SetPages(1, 0);
    DataPointerOverride inactive{false, 7, 7};
    EXPECT_EQ(g.Run(&inactive), DownloadResult::kOk);
    EXPECT_EQ(g.image.rawImageExpected, 528u);
}

TEST(Download, RemainderBeyondAPageIsCutToThePage) {
    Fixture f;
    f.SetPages(1, 600);
    EXPECT_EQ(f.Run(), DownloadResult::kOk);
    EXPECT_EQ(f.image.rawImageExpected, 2u * 528u);
    EXPECT_TRUE(f.image.Complete());
}

TEST(Download, ANewDownloadReplacesTheEarlierImage) {
    Fixture f;
    f.image.rawImage.assign(5000, 0xAB);
    f.image.rawImageReceived = 5000;
    f.SetPages(1, 3);
    EXPECT_EQ(f.Run(), DownloadResult::kOk);
    EXPECT_EQ(f.image.rawImage.size(), 531u);
    EXPECT_EQ(f.image.rawImageReceived, 531u);
}

}  // namespace
}  // namespace corvanta
