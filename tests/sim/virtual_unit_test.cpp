#include "virtual_unit.h"
#include "firmware_image.h"
#include "sim_test_util.h"

#include <QFile>

#include <gtest/gtest.h>

namespace corvanta::sim {
namespace {

using test::ManualClock;

int Word(const QByteArray& b, int at) { return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8); }

int Sum(const QByteArray& b, int from, int count) {
    int sum = 0;
    for (int i = from; i < from + count; ++i) sum = (sum + uint8_t(b[i])) & 0xFFFF;
    return sum;
}

QByteArray Addr(int address) { return QByteArray(1, char(address & 0xFF)) + char(address >> 8); }

const QDateTime kClock(QDate(2026, 10, 14), QTime(9, 30, 15), Qt::UTC);

UnitOptions Options() {
    UnitOptions o;
    o.clock = kClock;
    return o;
}

const char kShortScript[] =
    "start 2026-10-13 06:41:17\n"
    "run 07:00\n"
    "press 07:00:01 1 x400 every 0.3s\n"
    "stop 07:03:00\n";

class VirtualUnitTest : public ::testing::Test {
protected:
    VirtualUnit& Make(const UnitOptions& o = Options()) {
        unit_ = std::make_unique<VirtualUnit>(o, clock_.Fn());
        return *unit_;
    }
    QByteArray Send(const QByteArray& bytes) { return unit_->Receive(bytes); }
    QByteArray Send(const char* text) { return unit_->Receive(QByteArray(text)); }

    ManualClock clock_;
    std::unique_ptr<VirtualUnit> unit_;
};

TEST_F(VirtualUnitTest, StatusFieldsAndChecksum) {
    UnitOptions o = Options();
    o.memorySizeCode = 1;
    o.firmwareVersion = "V3.04";
    o.buttonCount = 14;
    VirtualUnit& u = Make(o);
    ASSERT_TRUE(u.LoadScript(QLatin1String(kShortScript)).ok());
    const int recorded = int(u.ExpectedRawImage().size());
    clock_.Advance(95'000);  // the clock runs on: 09:31:50
    const QByteArray s = Send(">S");
    ASSERT_EQ(s.size(), 85);
    EXPECT_EQ(Word(s, 83), Sum(s, 0, 83));
    EXPECT_EQ(s.left(16), QByteArray("Quadrelite").leftJustified(16, '\0'));
    EXPECT_EQ(s.mid(16, 7), QByteArray("V3.04\0\0", 7));
    EXPECT_EQ(s[23], 14);
    EXPECT_EQ(s[66], 50);  // second
    const int clockBytes[] = {31, 9, 14, 10, 26};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(uint8_t(s[67 + i]), clockBytes[i]) << "clock byte " << 67 + i;
    const int startBytes[] = {17, 41, 6, 13, 10, 26};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(uint8_t(s[72 + i]), startBytes[i]) << "start byte " << 72 + i;
    EXPECT_EQ(Word(s, 78), recorded / 264);
    EXPECT_EQ(Word(s, 80), recorded % 264);
    EXPECT_EQ(s[82], 1);
    EXPECT_EQ(s, u.StatusReply());

    const UnitStatus st = u.CurrentStatus();
    EXPECT_EQ(st.clock, kClock.addSecs(95));
    EXPECT_EQ(st.fullPages * 264 + st.lastPageBytes, recorded);
}

TEST_F(VirtualUnitTest, YearNeverSetUntilTheClockIsWritten) {
    UnitOptions o = Options();
    o.unitYearNeverSet = true;
    Make(o);
    EXPECT_EQ(Send(">S")[71], 1);
    // ">D": ms, second, minute, hour, day, month, year.
    EXPECT_EQ(Send(QByteArray(">D") + QByteArray("\x2C\x05\x04\x0C\x1F\x0C\x1A", 7)), QByteArray(1, char(kAck)));
    const QByteArray s = Send(">S");
    const int expected[] = {4, 12, 31, 12, 26};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(uint8_t(s[67 + i]), expected[i]);
    EXPECT_EQ(unit_->CurrentStatus().clock, QDateTime(QDate(2026, 12, 31), QTime(12, 4, 5), Qt::UTC));
    // Impossible dates and times are refused and change nothing.
    for (const char* bad :
         {"\0\0\0\0\x1F\x02\x1A", "\0\0\x3C\0\x01\x01\x1A", "\0\0\0\x18\x01\x01\x1A", "\0\0\0\0\x01\x0D\x1A"})
        EXPECT_EQ(Send(QByteArray(">D") + QByteArray(bad, 7)), QByteArray(1, char(kNak)));
    EXPECT_EQ(unit_->CurrentStatus().clock, QDateTime(QDate(2026, 12, 31), QTime(12, 4, 5), Qt::UTC));
}

TEST_F(VirtualUnitTest, EepromMapReadAndWrite) {
    UnitOptions o = Options();
    o.serialNumber = "QL99-7";
    o.timeoutMinutes = 30;
    VirtualUnit& u = Make(o);
    auto read = [&](int address) {
        const QByteArray r = Send(QByteArray(">G") + Addr(address));
        EXPECT_EQ(r.size(), 1);
        return r.isEmpty() ? -1 : int(uint8_t(r[0]));
    };
    QByteArray serial;
    for (int a = 0; a < 10; ++a) serial.append(char(read(a)));
    EXPECT_EQ(serial, QByteArray("QL99-7\xFF\xFF\xFF\xFF"));
    for (int a = 10; a < 42; ++a) EXPECT_EQ(read(a), 255) << "unit ID never written";
    EXPECT_EQ(read(58), 30);
    // Health counters: plausible wear on the movement buttons, communication minutes, study
    // hours, flash writes, page rewrites and resets all present.
    for (int b = 0; b < 12; ++b) EXPECT_GT(read(60 + 2 * b) | (read(61 + 2 * b) << 8), 0) << "button " << b + 1;
    EXPECT_GT(read(96) | (read(97) << 8), 0);
    EXPECT_GT(read(98) | (read(99) << 8), 0);
    EXPECT_GT(read(100) | (read(101) << 8), 0);
    EXPECT_LT(read(254), 255);
    EXPECT_LT(read(255), 255);
    EXPECT_EQ(read(200), 255) << "unused bytes are erased";
    EXPECT_EQ(read(4000), 255) << "outside the EEPROM";

    // Unit ID write and read back.
    const QByteArray id = QByteArray("Main & 5th").leftJustified(32, '\0');
    for (int j = 0; j < 32; ++j) EXPECT_EQ(Send(QByteArray(">E") + Addr(10 + j) + id[j]), QByteArray(1, char(kAck)));
    for (int j = 0; j < 32; ++j) EXPECT_EQ(read(10 + j), uint8_t(id[j]));
    EXPECT_EQ(Send(QByteArray(">E") + Addr(58) + char(0)), QByteArray(1, char(kAck)));
    EXPECT_EQ(u.EepromByte(58), 0);
    // The serial number is read-only; addresses outside the EEPROM cannot be written.
    EXPECT_EQ(Send(QByteArray(">E") + Addr(3) + 'x'), QByteArray(1, char(kNak)));
    EXPECT_EQ(u.EepromByte(3), '9');
    EXPECT_EQ(Send(QByteArray(">E") + Addr(kEepromSize) + 'x'), QByteArray(1, char(kNak)));
}

TEST_F(VirtualUnitTest, UnitIdFromOptionsIsPaddedWithNul) {
    UnitOptions o = Options();
    o.unitId = "North 1";
    VirtualUnit& u = Make(o);
    EXPECT_EQ(u.Eeprom().mid(10, 32), QByteArray("North 1").leftJustified(32, '\0'));
}

TEST_F(VirtualUnitTest, ResetErasesDataAndCountsResets) {
    VirtualUnit& u = Make();
    u.LoadSampleStudies();
    ASSERT_FALSE(u.ExpectedRawImage().isEmpty());
    const uint8_t resets = u.EepromByte(255);
    clock_.Advance(3'600'000);
    EXPECT_EQ(Send(">Z"), QByteArray(1, char(kAck)));
    const UnitStatus st = u.CurrentStatus();
    EXPECT_EQ(st.fullPages, 0);
    EXPECT_EQ(st.lastPageBytes, 0);
    EXPECT_EQ(st.startTime, kClock.addSecs(3600));
    EXPECT_TRUE(u.ExpectedRawImage().isEmpty());
    EXPECT_EQ(u.Page(0), QByteArray(u.PageSize(), char(0xFF)));
    EXPECT_EQ(u.EepromByte(255), resets + 1);
}

TEST_F(VirtualUnitTest, WakePulsesAndUnknownLettersAreHarmless) {
    VirtualUnit& u = Make();
    EXPECT_TRUE(Send(QByteArray(1502, '>')).isEmpty());
    EXPECT_EQ(Send("C"), QByteArray(1, char(kAck))) << "the letter after a pulse is still a command";
    EXPECT_EQ(u.Counters().wakeCharacters, 1501);
    EXPECT_TRUE(Send(">Q>x>\x01").isEmpty());
    EXPECT_TRUE(Send("C junk").isEmpty()) << "no prefix, no command";
    EXPECT_EQ(Send(">>>>C>C"), QByteArray(2, char(kAck)));
    EXPECT_EQ(u.CommandCount('C'), 3);
    EXPECT_EQ(u.CommandCount('Q'), 1);
}

TEST_F(VirtualUnitTest, CommandCutShortIsForgotten) {
    Make();
    EXPECT_TRUE(Send(">G\x0A").isEmpty());  // one of two address bytes
    clock_.Advance(600);
    EXPECT_EQ(Send(">C"), QByteArray(1, char(kAck)));
    // Without the pause the next bytes complete the address instead.
    EXPECT_TRUE(Send(">G\x0A").isEmpty());
    EXPECT_EQ(Send(">C").size(), 1);  // ">" ends the address; "C" is then no command
    EXPECT_EQ(Send(">C"), QByteArray(1, char(kAck)));
}

// Walks the records of an image: returns the offsets at which records start.
std::vector<int> RecordStarts(const QByteArray& image) {
    std::vector<int> starts;
    for (int at = 0; at < image.size();) {
        starts.push_back(at);
        at += 2 + ((uint8_t(image[at]) >> 5) & 3);
    }
    return starts;
}

TEST_F(VirtualUnitTest, PagesAndThePageBeingFilled) {
    UnitOptions o = Options();
    o.memorySizeCode = 1;
    VirtualUnit& u = Make(o);
    ASSERT_TRUE(u.LoadScript(QLatin1String(kShortScript)).ok());
    const QByteArray image = u.ExpectedRawImage();
    const int P = u.PageSize();
    const int N = int(image.size()) / P;
    const int R = int(image.size()) % P;
    ASSERT_GE(N, 2);
    ASSERT_GT(R, 0);

    QByteArray downloaded;
    for (int i = 0; i < N; ++i) {
        const QByteArray reply = Send(QByteArray(">R") + Addr(i));
        ASSERT_EQ(reply.size(), P + 2);
        EXPECT_EQ(Word(reply, P), Sum(reply, 0, P));
        downloaded += reply.left(P);
    }
    const QByteArray partial = Send(QByteArray(">R") + Addr(0xFFFF));
    ASSERT_EQ(partial.size(), P + 2);
    EXPECT_EQ(Word(partial, P), Sum(partial, 0, P));
    EXPECT_EQ(partial.mid(R, P - R), QByteArray(P - R, char(0xFF)));
    downloaded += partial.left(R);
    EXPECT_EQ(downloaded, image);
    EXPECT_EQ(u.Counters().blocksServed, N + 1);

    // Records run on across page boundaries: some record starts before a page end and ends after.
    bool crosses = false;
    for (int at : RecordStarts(image)) {
        const int end = at + 2 + ((uint8_t(image[at]) >> 5) & 3);
        crosses = crosses || (at / P != (end - 1) / P);
    }
    EXPECT_TRUE(crosses);
    // A page past the data is erased.
    const QByteArray beyond = Send(QByteArray(">R") + Addr(N + 1));
    EXPECT_EQ(beyond.left(P), QByteArray(P, char(0xFF)));
    EXPECT_EQ(Word(beyond, P), (0xFF * P) & 0xFFFF);
}

TEST_F(VirtualUnitTest, PageBeingFilledWhenPagesAreExactlyFull) {
    VirtualUnit& u = Make();
    u.SetRecordedBytes(QByteArray(2 * 528, '\x41'));
    EXPECT_EQ(u.CurrentStatus().fullPages, 2);
    EXPECT_EQ(u.CurrentStatus().lastPageBytes, 0);
    EXPECT_EQ(Send(QByteArray(">R") + Addr(0xFFFF)).left(528), QByteArray(528, char(0xFF)));
}

TEST_F(VirtualUnitTest, ScriptEncodingByFirmware) {
    struct Case {
        const char* firmware;
        const char* presses;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"V3.08",
         "press 07:00 15\npress 07:01 16\npress 07:02 17\npress 07:03 18\nneutral 07:04\n",
         {19, 20, 21, 22, 25}},
        {"V3.03",
         "press 07:00 14\npress 07:01 17\npress 07:02 18\nneutral 07:03\ndisconnect 07:04\n",
         {14, 21, 22, 20, 19}},
        {"V2.07", "serial 07:00\ntimeout 07:01\ncode 0 07:02\n", {18, 17, 0}},
    };
    for (const Case& c : cases) {
        VirtualUnit& u = Make();
        const Status loaded = u.LoadScript(QStringLiteral("start 2026-10-13 06:00:00\nfirmware %1\n%2")
                                               .arg(QLatin1String(c.firmware), QLatin1String(c.presses)));
        ASSERT_TRUE(loaded.ok()) << loaded.message().toStdString();
        EXPECT_EQ(u.FirmwareVersion(), c.firmware);
        const QByteArray image = u.ExpectedRawImage();
        std::vector<int> codes;
        for (int at : RecordStarts(image)) {
            codes.push_back(uint8_t(image[at]) & 0x1F);
            EXPECT_EQ(uint8_t(image[at]) & 0x80, 0) << "unit-written records have bit 7 clear";
        }
        EXPECT_EQ(codes, c.codes) << c.firmware;
        // First record: 4 time bytes, one hour after the start = 460,800 ticks.
        EXPECT_EQ((uint8_t(image[0]) >> 5) & 3, 3);
        EXPECT_EQ(uint8_t(image[1]) | (uint8_t(image[2]) << 8) | (uint8_t(image[3]) << 16), 460800);
    }
}

TEST_F(VirtualUnitTest, RecordingStopsWhenMemoryIsFull) {
    UnitOptions o = Options();
    o.memorySizeCode = 1;
    VirtualUnit& u = Make(o);
    ASSERT_TRUE(u.LoadScript(QStringLiteral("start 2026-10-13 06:00:00\npress 06:00 1 x300000 every 0.1s\n")).ok());
    const int capacity = 264 * 2048;
    const QByteArray image = u.ExpectedRawImage();
    EXPECT_LE(image.size(), capacity);
    EXPECT_GT(image.size(), capacity - 5);
    const std::vector<int> starts = RecordStarts(image);
    EXPECT_LT(starts.size(), 300000u);
    const int last = starts.back();
    EXPECT_EQ(last + 2 + ((uint8_t(image[last]) >> 5) & 3), image.size()) << "no record is cut";
    const UnitStatus st = u.CurrentStatus();
    EXPECT_EQ(st.fullPages * 264 + st.lastPageBytes, image.size());
}

TEST_F(VirtualUnitTest, ScriptStartTimeAndFailures) {
    UnitOptions o = Options();
    o.startTime = QDateTime(QDate(2026, 10, 13), QTime(6, 50, 0), Qt::UTC);
    VirtualUnit& u = Make(o);
    ASSERT_TRUE(u.LoadScript(QLatin1String(kShortScript)).ok());
    EXPECT_EQ(u.CurrentStatus().startTime, o.startTime) << "a fixed start time wins over the script's";
    const QByteArray image = u.ExpectedRawImage();
    EXPECT_EQ(uint8_t(image[1]) | (uint8_t(image[2]) << 8) | (uint8_t(image[3]) << 16), 600 * 128)
        << "run 10 minutes after the start";

    const Status early = u.LoadScript(QStringLiteral("start 2026-10-13 06:00:00\nrun 06:30\n"));
    EXPECT_FALSE(early.ok());
    EXPECT_EQ(early.code(), StatusCode::kInvalid);
    EXPECT_EQ(early.message(), QStringLiteral("line 2: event before the start time"));
    const Status bogus = u.LoadScript(QStringLiteral("start 2026-10-13 07:00:00\nbogus\n"));
    EXPECT_FALSE(bogus.ok());
    EXPECT_EQ(bogus.code(), StatusCode::kInvalid);
    EXPECT_EQ(bogus.message(), QStringLiteral("line 2: unknown keyword \"bogus\""));
    EXPECT_EQ(u.ExpectedRawImage(), image) << "a failed load changes nothing";

    // A script built in code may lack a start line; with no fixed start time either, the stamps
    // have nothing to count from.
    VirtualUnit& unfixed = Make();
    ASSERT_TRUE(unfixed.LoadScript(QLatin1String(kShortScript)).ok());
    const QByteArray loaded = unfixed.ExpectedRawImage();
    TallyScript noStart;
    noStart.events.push_back(ScriptEvent{RecordKind::Run, 0, 0, 1});
    const Status refused = unfixed.LoadTallyScript(noStart);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.code(), StatusCode::kInvalid);
    EXPECT_EQ(refused.message(), QStringLiteral("the script has no start time"));
    EXPECT_EQ(unfixed.ExpectedRawImage(), loaded) << "a refused script changes nothing";
}

TEST_F(VirtualUnitTest, SampleStudies) {
    VirtualUnit& u = Make();
    u.LoadSampleStudies();
    EXPECT_EQ(u.FirmwareVersion(), "V3.08");
    EXPECT_EQ(u.ButtonCount(), 18);
    const QByteArray image = u.ExpectedRawImage();
    int runs = 0, stops = 0, presses = 0;
    for (int at : RecordStarts(image)) {
        const int code = uint8_t(image[at]) & 0x1F;
        runs += code == 15;
        stops += code == 16;
        presses += (code >= 1 && code <= 14) || (code >= 19 && code <= 22);
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(stops, 2);
    EXPECT_GT(presses, 8000);
    EXPECT_EQ(u.CurrentStatus().startTime, QDateTime(QDate(2026, 10, 13), QTime(6, 41, 17), Qt::UTC));

    // A 14-button unit gets a sample it can record.
    UnitOptions o = Options();
    o.buttonCount = 14;
    VirtualUnit& small = Make(o);
    small.LoadSampleStudies();
    EXPECT_EQ(small.ButtonCount(), 14);
    EXPECT_FALSE(small.ExpectedRawImage().isEmpty());
}

// Programming through the loader, as the PC does it.
class LoaderTest : public VirtualUnitTest {
protected:
    QByteArray WriteBlock(const test::LoaderBlock& block) {
        const QByteArray ack = Send(QByteArray(">W") + Addr(block.address));
        if (ack != QByteArray(1, char(kAck))) return ack;
        return Send(test::BlockPayload(block));
    }
    std::vector<test::LoaderBlock> Blocks(const char* file) {
        QFile f(QStringLiteral(CORVANTA_SOURCE_DIR "/resources/firmware/") + QLatin1String(file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        std::vector<test::LoaderBlock> blocks;
        EXPECT_TRUE(test::HexBlocks(f.readAll(), &blocks));
        return blocks;
    }
};

TEST_F(LoaderTest, ProgrammingInstallsTheImagesFirmware) {
    VirtualUnit& u = Make();
    u.LoadSampleStudies();
    EXPECT_EQ(Send(">("), QByteArray(1, char(kAck)));
    EXPECT_TRUE(Send(">B").isEmpty());
    EXPECT_TRUE(Send(">S").isEmpty()) << "the loader does not answer the status";
    EXPECT_TRUE(u.CurrentStatus().inLoader);
    EXPECT_EQ(Send(">C"), QByteArray(1, char(kAck)));
    for (const auto& block : Blocks("quadrelite_g2_v207.hex")) {
        const QByteArray reply = WriteBlock(block);
        ASSERT_EQ(reply.size(), 3);
        EXPECT_EQ(reply[0], char(kAck));
    }
    EXPECT_EQ(Send(">R"), QByteArray(1, char(kAck)));
    EXPECT_EQ(Send(">)"), QByteArray(1, char(kAck)));
    const UnitStatus st = u.CurrentStatus();
    EXPECT_FALSE(st.inLoader);
    EXPECT_EQ(st.model, "Quadrelite");
    EXPECT_EQ(st.firmwareVersion, "V2.07");
    EXPECT_EQ(st.buttonCount, 14);
    EXPECT_EQ(st.clockYearByte, 1);
    EXPECT_EQ(st.fullPages + st.lastPageBytes, 0);
    EXPECT_TRUE(u.ExpectedRawImage().isEmpty());
    EXPECT_EQ(u.ProgramMemory(), BuildProgramMemory("V2.07", 14));
    EXPECT_EQ(u.Counters().firmwareBlocksWritten, int(Blocks("quadrelite_g2_v207.hex").size()));
    const QByteArray s = Send(">S");
    EXPECT_EQ(s.mid(16, 5), QByteArray("V2.07"));
    EXPECT_EQ(s[71], 1);
}

TEST_F(LoaderTest, LoaderChecksEveryBlock) {
    VirtualUnit& u = Make();
    Send(">B");
    test::LoaderBlock block{0x100, 64};
    block.data.fill('\x5A');
    QByteArray payload = test::BlockPayload(block);
    payload[64] = char(payload[64] + 1);  // checksum off by one
    EXPECT_EQ(Send(QByteArray(">W") + Addr(0x100)), QByteArray(1, char(kAck)));
    const QByteArray reply = Send(payload);
    ASSERT_EQ(reply.size(), 3);
    EXPECT_EQ(reply[0], char(kNak));
    EXPECT_NE(u.ProgramMemory().mid(0x100, 64), block.data) << "a refused block is not written";
    EXPECT_EQ(Send(QByteArray(">W") + Addr(8192)), QByteArray(1, char(kNak))) << "outside program memory";
    EXPECT_EQ(u.Counters().firmwareBlocksRejected, 2);
    EXPECT_EQ(WriteBlock(block).left(1), QByteArray(1, char(kAck)));
    EXPECT_EQ(u.ProgramMemory().mid(0x100, 64), block.data);
    EXPECT_TRUE(Send(QByteArray(">Z>G\0\0>D", 9)).isEmpty()) << "normal commands are not answered in the loader";
}

TEST_F(LoaderTest, LeavingWithoutProgrammingKeepsEverything) {
    VirtualUnit& u = Make();
    u.LoadSampleStudies();
    const QByteArray image = u.ExpectedRawImage();
    Send(">B");
    EXPECT_EQ(Send(">R"), QByteArray(1, char(kAck)));
    EXPECT_EQ(u.ExpectedRawImage(), image);
    EXPECT_EQ(u.CurrentStatus().firmwareVersion, "V3.08");
    EXPECT_EQ(Send(">S").size(), 85);
}

TEST_F(LoaderTest, ProgrammingCutShortLeavesARecoveryUnit) {
    VirtualUnit& u = Make();
    const auto blocks = Blocks("quadrelite_g3_b18_v304.hex");
    Send(">B");
    for (size_t i = 0; i < 10; ++i) WriteBlock(blocks[i]);
    u.SwitchOff();
    u.SwitchOn();
    EXPECT_EQ(u.CurrentStatus().model, "Recovery");
    EXPECT_EQ(Send(">S").left(8), QByteArray("Recovery"));
    // Programming it completely brings it back.
    Send(">B");
    for (const auto& block : blocks) EXPECT_EQ(WriteBlock(block).left(1), QByteArray(1, char(kAck)));
    Send(">R");
    EXPECT_EQ(u.CurrentStatus().model, "Quadrelite");
    EXPECT_EQ(u.CurrentStatus().firmwareVersion, "V3.04");
    EXPECT_EQ(u.CurrentStatus().buttonCount, 18);
}

TEST_F(LoaderTest, ImageWithoutSignatureLeavesARecoveryUnit) {
    VirtualUnit& u = Make();
    Send(">B");
    test::LoaderBlock block{kSignatureAddress, 64};  // erased bytes over the signature
    WriteBlock(block);
    Send(">R");
    EXPECT_EQ(u.CurrentStatus().model, "Recovery");
}

TEST_F(LoaderTest, RecoveryUnitFromOptions) {
    UnitOptions o = Options();
    o.model = "Recovery";
    VirtualUnit& u = Make(o);
    EXPECT_EQ(Send(">S").left(9), QByteArray("Recovery\0", 9));
    FirmwareSignature sig;
    EXPECT_FALSE(ReadSignature(u.ProgramMemory(), &sig));
}

TEST_F(LoaderTest, SilentLoader) {
    UnitOptions o = Options();
    o.loaderSilent = true;
    VirtualUnit& u = Make(o);
    EXPECT_EQ(Send(">C"), QByteArray(1, char(kAck)));
    Send(">B");
    EXPECT_TRUE(Send(">C").isEmpty());
    EXPECT_TRUE(Send(QByteArray(">W") + Addr(0)).isEmpty());
    EXPECT_TRUE(Send(">R").isEmpty());
    EXPECT_TRUE(u.CurrentStatus().inLoader);
    // Switched off and on, the unit runs its old firmware again (nothing was written).
    u.SwitchOff();
    u.SwitchOn();
    EXPECT_EQ(Send(">C"), QByteArray(1, char(kAck)));
    EXPECT_EQ(u.CurrentStatus().model, "Quadrelite");
}

TEST_F(LoaderTest, StuckLoaderTakesBlocksButNeverLeaves) {
    UnitOptions o = Options();
    o.loaderStuck = true;
    VirtualUnit& u = Make(o);
    const auto blocks = Blocks("quadrelite_g3_b18_v304.hex");
    Send(">B");
    EXPECT_EQ(Send(">C"), QByteArray(1, char(kAck)));
    for (const auto& block : blocks) EXPECT_EQ(WriteBlock(block).left(1), QByteArray(1, char(kAck)));
    EXPECT_TRUE(Send(">R").isEmpty());
    EXPECT_TRUE(u.CurrentStatus().inLoader);
    EXPECT_TRUE(Send(">S").isEmpty()) << "still the loader";
    // Switched off and on, the fully programmed unit still starts in recovery mode: it never left
    // the loader.
    u.SwitchOff();
    u.SwitchOn();
    EXPECT_EQ(u.CurrentStatus().model, "Recovery");
}

TEST_F(VirtualUnitTest, DropAndCorruptFaults) {
    UnitOptions o = Options();
    o.dropPercent = 100;
    VirtualUnit& u = Make(o);
    EXPECT_EQ(Send(">S").size(), 84);
    EXPECT_TRUE(Send(">C").isEmpty()) << "a one-byte reply that loses its byte";
    EXPECT_EQ(u.Counters().repliesDropped, 2);

    Faults f;
    f.corruptPercent = 100;
    u.SetFaults(f);
    const QByteArray s = Send(">S");
    ASSERT_EQ(s.size(), 85);
    EXPECT_NE(Word(s, 83), Sum(s, 0, 83)) << "exactly one byte changed, so the checksum fails";
    int differences = 0;
    const QByteArray clean = u.StatusReply();
    for (int i = 0; i < 85; ++i) differences += s[i] != clean[i];
    EXPECT_EQ(differences, 1);
    EXPECT_NE(Send(">C"), QByteArray(1, char(kAck)));

    u.SetFaults(Faults{});
    EXPECT_EQ(Send(">S"), u.StatusReply());
}

TEST_F(VirtualUnitTest, FaultsAreReproducibleBySeed) {
    auto run = [&](uint32_t seed) {
        UnitOptions o = Options();
        o.dropPercent = 30;
        o.corruptPercent = 30;
        o.seed = seed;
        Make(o);
        QByteArray all;
        for (int i = 0; i < 40; ++i) all += Send(">C") + '|';
        return all;
    };
    const QByteArray a = run(7);
    EXPECT_EQ(run(7), a);
    EXPECT_NE(run(8), a);
    EXPECT_NE(a, (QByteArray(1, char(kAck)) + '|').repeated(40)) << "some replies were damaged";
}

TEST_F(VirtualUnitTest, SwitchedOffAfterPagesAndOnAgain) {
    UnitOptions o = Options();
    o.offAfterPages = 2;
    o.offSeconds = 3;
    VirtualUnit& u = Make(o);
    u.LoadSampleStudies();
    EXPECT_EQ(Send(QByteArray(">R") + Addr(0)).size(), 530);
    EXPECT_EQ(Send(QByteArray(">R") + Addr(1)).size(), 530);
    EXPECT_TRUE(Send(QByteArray(">R") + Addr(2)).isEmpty());
    EXPECT_FALSE(u.IsOn());
    EXPECT_TRUE(Send(">C").isEmpty());
    clock_.Advance(2'900);
    EXPECT_TRUE(Send(">C").isEmpty());
    clock_.Advance(200);
    u.Poll();
    EXPECT_TRUE(u.IsOn());
    EXPECT_EQ(Send(">C"), QByteArray(1, char(kAck)));
    for (int i = 2; i < 6; ++i) EXPECT_EQ(Send(QByteArray(">R") + Addr(i)).size(), 530) << "once only";
    EXPECT_EQ(u.GetFaults().offAfterPages, -1);
    EXPECT_GT(u.Counters().bytesIgnored, 0);
}

// The swapped unit: switched on again (by the off fault or by hand) it is another unit, with its
// own serial number, less data, a later start time and no unit ID; once only.
TEST_F(VirtualUnitTest, ComesBackAsAnotherUnit) {
    for (const bool byFault : {true, false}) {
        SCOPED_TRACE(byFault ? "off after pages" : "switched by hand");
        UnitOptions o = Options();
        o.unitId = "Main St";
        o.comesBackAs = "QL24-02946";
        if (byFault) {
            o.offAfterPages = 1;
            o.offSeconds = 1;
        }
        VirtualUnit& u = Make(o);
        u.LoadSampleStudies();
        const UnitStatus before = u.CurrentStatus();
        const QByteArray memory = u.ExpectedRawImage();
        ASSERT_GT(before.fullPages, 2);
        EXPECT_EQ(Send(QByteArray(">G") + Addr(6)), QByteArray("1")) << "the first unit answers as itself (QL24-01873)";
        if (byFault) {
            EXPECT_EQ(Send(QByteArray(">R") + Addr(0)).size(), 530);
            EXPECT_TRUE(Send(QByteArray(">R") + Addr(1)).isEmpty());
            clock_.Advance(1'100);
            u.Poll();
        } else {
            u.SwitchOff();
            u.SwitchOn();
        }
        ASSERT_TRUE(u.IsOn());
        QByteArray serial;
        for (int a = 0; a < 10; ++a) serial += Send(QByteArray(">G") + Addr(a));
        EXPECT_EQ(serial, QByteArray("QL24-02946"));
        EXPECT_EQ(Send(QByteArray(">G") + Addr(10)), QByteArray(1, char(0xFF))) << "its unit ID is erased";
        const UnitStatus after = u.CurrentStatus();
        EXPECT_EQ(after.fullPages, before.fullPages / 2);
        EXPECT_EQ(after.lastPageBytes, 0);
        EXPECT_EQ(after.startTime, before.startTime.addDays(1));
        EXPECT_EQ(after.memorySizeCode, before.memorySizeCode);
        EXPECT_EQ(u.ExpectedRawImage(), memory.left(after.fullPages * u.PageSize()));
        // Once only: switched off and on again, it stays the second unit.
        u.SwitchOff();
        u.SwitchOn();
        EXPECT_EQ(u.CurrentStatus().fullPages, after.fullPages);
        EXPECT_EQ(u.EepromByte(0), uint8_t('Q'));
        EXPECT_EQ(u.EepromByte(5), uint8_t('0'));
        EXPECT_EQ(u.EepromByte(6), uint8_t('2'));
    }
}

TEST_F(VirtualUnitTest, SwitchedOffUnitAnswersNothing) {
    VirtualUnit& u = Make();
    Send(">G\x0A");  // half a command when the power goes
    u.SwitchOff();
    EXPECT_TRUE(Send(">C>S").isEmpty());
    clock_.Advance(60'000);
    u.Poll();
    EXPECT_FALSE(u.IsOn()) << "switched off by hand stays off";
    u.SwitchOn();
    EXPECT_EQ(Send(">C"), QByteArray(1, char(kAck)));
}

}  // namespace
}  // namespace corvanta::sim
