// Firmware programming: the Intel HEX parser (a table of images), the carried images and their
// choice, and the upgrade run against the scripted unit's loader.

#include "firmware.h"
#include "fake_serial_port.h"
#include "loader_commands.h"
#include "recording_reports.h"
#include "scripted_unit.h"
#include "serial_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace corvanta {
namespace {

// One Intel HEX record with its checksum (`checksumDelta` spoils it), upper-case, without line end.
QByteArray Record(int address, const QByteArray& data, int type = 0, int checksumDelta = 0) {
    QByteArray bytes;
    bytes.append(static_cast<char>(data.size()));
    bytes.append(static_cast<char>((address >> 8) & 0xFF));
    bytes.append(static_cast<char>(address & 0xFF));
    bytes.append(static_cast<char>(type));
    bytes.append(data);
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<uint8_t>(c);
    bytes.append(static_cast<char>((0x100 - (sum & 0xFF) + checksumDelta) & 0xFF));
    return ":" + bytes.toHex().toUpper();
}

QByteArray Fill(int count, int seed) {
    QByteArray data(count, '\0');
    for (int i = 0; i < count; ++i) data[i] = static_cast<char>((seed + i * 3) & 0xFF);
    return data;
}

QByteArray Lines(std::initializer_list<QByteArray> lines, const char* end = "\r\n") {
    QByteArray text;
    for (const QByteArray& line : lines) text += line + end;
    return text;
}

int Parse(const QByteArray& text, FirmwareImage& image, int* newBlocks = nullptr) {
    int blocks = 0;
    const Status r = ParseHexImage(text.constData(), static_cast<std::size_t>(text.size()), image, [&] { ++blocks; });
    if (newBlocks) *newBlocks = blocks;
    if (r.ok()) return 0;
    EXPECT_EQ(r.code(), StatusCode::kInvalid);
    return 1;
}

struct BlockShape {
    uint32_t start;
    int count;
};

std::vector<BlockShape> Shapes(const FirmwareImage& image) {
    std::vector<BlockShape> shapes;
    for (const FirmwareBlock& b : image.blocks)
        if (b.count) shapes.push_back({b.start, b.count});
    return shapes;
}

bool operator==(const BlockShape& a, const BlockShape& b) { return a.start == b.start && a.count == b.count; }
std::ostream& operator<<(std::ostream& os, const BlockShape& b) { return os << b.start << "+" << b.count; }

TEST(ParseHexImage, Table) {
    const QByteArray eof = ":00000001FF";
    struct Case {
        const char* what;
        QByteArray text;
        int result;
        std::vector<BlockShape> blocks;
        int dataBytes;
    };
    const Case cases[] = {
        {"contiguous from address 0",
         Lines(
             {Record(0, Fill(32, 1)), Record(32, Fill(32, 2)), Record(64, Fill(32, 3)), Record(96, Fill(16, 4)), eof}),
         0,
         {{0, 64}, {64, 48}},
         112},
        {"a gap opens a block at the record's own address",
         Lines({Record(0, Fill(32, 1)), Record(0x50, Fill(16, 2)), Record(0x60, Fill(64 - 16 + 8, 3)), eof}),
         0,
         {{0, 32}, {0x50, 64}, {0x90, 8}},
         32 + 16 + 56},
        {"a record continuing an earlier block goes back to it",
         Lines({Record(0, Fill(16, 1)), Record(200, Fill(16, 2)), Record(16, Fill(16, 3)), eof}),
         0,
         {{0, 32}, {200, 16}},
         48},
        {"address 0x2001 is beyond the memory",
         Lines({Record(0, Fill(16, 1)), Record(0x2001, Fill(1, 2)), eof}),
         1,
         {},
         0},
        {"address 0x2000 is still accepted", Lines({Record(0x2000, Fill(1, 2)), eof}), 0, {{0x2000, 1}}, 1},
        {"checksum off by one", Lines({Record(0, Fill(16, 1)), Record(16, Fill(16, 2), 0, 1), eof}), 1, {}, 0},
        {"lower-case digits", Lines({Record(0, Fill(16, 0xA0)).toLower(), eof}), 0, {{0, 16}}, 16},
        {"blank lines between records",
         Record(0, Fill(16, 1)) + "\r\n\r\n" + Record(16, Fill(16, 1)) + "\r\n\r\n" + eof,
         0,
         {{0, 32}},
         32},
        {"line feeds only", Lines({Record(0, Fill(16, 1)), eof}, "\n"), 0, {{0, 16}}, 16},
        {"no line end after the last record", Lines({Record(0, Fill(16, 1))}) + eof, 0, {{0, 16}}, 16},
        {"a comment line is skipped", Lines({"; image for tests", Record(0, Fill(16, 1)), eof}), 0, {{0, 16}}, 16},
        {"an unterminated comment line at the end", Lines({Record(0, Fill(16, 1)), eof}) + "; end", 1, {}, 0},
        {"the end-of-file record does not end the parse",
         Lines({Record(0, Fill(16, 1)), eof, Record(16, Fill(16, 1))}),
         0,
         {{0, 32}},
         32},
        {"extended address records are checked and ignored",
         Lines({Record(0, "\x00\x00", 4), Record(0, Fill(8, 1)), eof}),
         0,
         {{0, 8}},
         8},
        {"an extended address record with a bad checksum", Lines({Record(0, "\x00\x00", 4, -1), eof}), 1, {}, 0},
        {"record cut short", Lines({Record(0, Fill(16, 1))}) + Record(16, Fill(16, 1)).left(20), 1, {}, 0},
        {"not a hex digit", Lines({Record(0, Fill(16, 1)).replace(9, 1, "G"), eof}), 1, {}, 0},
        {"empty text", "", 0, {}, 0},
    };
    for (const Case& c : cases) {
        FirmwareImage image;
        EXPECT_EQ(Parse(c.text, image), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(Shapes(image), c.blocks) << c.what;
            EXPECT_EQ(image.blocksUsed, static_cast<int>(c.blocks.size())) << c.what;
            EXPECT_EQ(image.dataBytes, c.dataBytes) << c.what;
        }
    }
}

TEST(ParseHexImage, BlocksHoldTheBytesAndErasedFill) {
    FirmwareImage image;
    int newBlocks = 0;
    const QByteArray first = Fill(40, 7);
    const QByteArray second = Fill(30, 9);
    ASSERT_EQ(Parse(Lines({Record(0x10, first), Record(0x38, second)}), image, &newBlocks), 0);
    // 0x10..0x37 (40 bytes) then 0x38..0x55 continue the same run: 64 bytes in block 0, 6 in block 1.
    ASSERT_EQ(Shapes(image), (std::vector<BlockShape>{{0x10, 64}, {0x50, 6}}));
    EXPECT_EQ(newBlocks, 2);
    const QByteArray all = first + second;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.blocks[0].data.data()), 64), all.left(64));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.blocks[1].data.data()), 64),
              all.mid(64) + QByteArray(58, '\xFF'));
}

TEST(ParseHexImage, MoreThan128BlocksIsAnError) {
    QByteArray text;
    for (int i = 0; i < 128; ++i) text += Record(i * 64 + (i % 2), Fill(1, i)) + "\r\n";
    FirmwareImage image;
    ASSERT_EQ(Parse(text, image), 0);
    EXPECT_EQ(image.blocksUsed, 128);
    text += Record(8190, Fill(1, 1)) + "\r\n";
    EXPECT_EQ(Parse(text, image), 1);
}

TEST(ParseHexImage, ErrorsNameTheLine) {
    FirmwareImage image;
    const QByteArray text = Lines({Record(0, Fill(16, 1)), Record(16, Fill(16, 2), 0, 1)});
    const Status parsed = ParseHexImage(text.constData(), static_cast<std::size_t>(text.size()), image);
    EXPECT_EQ(parsed.code(), StatusCode::kInvalid);
    EXPECT_TRUE(parsed.message().startsWith(QStringLiteral("line 2:"))) << parsed.message().toStdString();
}

TEST(CarriedImages, ChoiceByGenerationAndButtons) {
    struct Case {
        const char* firmware;
        int buttons;
        CarriedImage image;
    };
    const Case cases[] = {
        {"V3.08", 18, CarriedImage::Gen3Buttons18}, {"V3.01", 14, CarriedImage::Gen3Buttons14},
        {"V3.06", 16, CarriedImage::None},          {"V2.05", 18, CarriedImage::Gen2},
        {"V2.07", 14, CarriedImage::Gen2},          {"V4.00", 18, CarriedImage::None},
        {"V1.20", 14, CarriedImage::None},          {"", 14, CarriedImage::None},
    };
    for (const Case& c : cases) {
        UnitInfo info;
        std::strcpy(info.firmwareVersion, c.firmware);
        info.buttonCount = static_cast<uint8_t>(c.buttons);
        EXPECT_EQ(ChooseImage(info), c.image) << c.firmware << " " << c.buttons;
    }
    EXPECT_EQ(CarriedVersion(3), (FirmwareVersionNumber{3, 0, 4}));
    EXPECT_EQ(CarriedVersion(2), (FirmwareVersionNumber{2, 0, 7}));
    EXPECT_EQ(CarriedVersion(4), std::nullopt);
    EXPECT_EQ(CarriedVersion(0), std::nullopt);
}

TEST(CarriedImages, EveryImageIsBuiltInAndParses) {
    const struct {
        CarriedImage image;
        const char* signature;
    } cases[] = {
        {CarriedImage::Gen3Buttons14, "QLFW V3.04 B14"},
        {CarriedImage::Gen3Buttons18, "QLFW V3.04 B18"},
        {CarriedImage::Gen2, "QLFW V2.07"},
    };
    for (const auto& c : cases) {
        const QByteArray text = CarriedImageText(c.image);
        ASSERT_FALSE(text.isEmpty()) << CarriedImageFileName(c.image);
        FirmwareImage image;
        ASSERT_EQ(Parse(text, image), 0) << CarriedImageFileName(c.image);
        EXPECT_GT(image.blocksUsed, 0);
        EXPECT_LE(image.blocksUsed, FirmwareImage::maxBlocks);
        int bytes = 0;
        bool signature = false;
        for (const FirmwareBlock& b : image.blocks) {
            bytes += b.count;
            if (b.count && b.start <= 0x1FC0 && 0x1FC0 < b.start + static_cast<uint32_t>(b.count)) {
                const char* text0 = reinterpret_cast<const char*>(b.data.data()) + (0x1FC0 - b.start);
                signature = std::strncmp(text0, c.signature, std::strlen(c.signature)) == 0;
            }
        }
        EXPECT_EQ(bytes, image.dataBytes);
        EXPECT_TRUE(signature) << c.signature;
    }
    EXPECT_TRUE(CarriedImageText(CarriedImage::None).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The upgrade run

struct UpgradeFixture {
    FakeClock clock;
    FakeSerialPort* port;
    SerialLink link;
    test::ScriptedUnit unit;
    test::RecordingReports reports;
    UnitInfo info;
    QByteArray hex =
        Lines({Record(0, Fill(64, 1)), Record(64, Fill(40, 2)), Record(0x200, Fill(10, 3)), ":00000001FF"});
    bool terminate = false;

    UpgradeFixture() : port(new FakeSerialPort(&clock)), link(std::unique_ptr<SerialPortIo>(port), clock) {
        EXPECT_TRUE(port->Open(QStringLiteral("/dev/ttyUSB0")).ok());
        EXPECT_TRUE(port->SetTimeouts(SerialLink::kTimeouts).ok());
        unit.Attach(*port);
        std::strcpy(info.firmwareVersion, "V3.02");
        info.buttonCount = 14;
        unit.firmwareAfterLoader = "V3.04";
    }
    UpgradeResult Run(FirmwareUpgrade* keep = nullptr) {
        FirmwareUpgrade up(link, info, reports, clock);
        up.imageSource = [this](CarriedImage image) {
            EXPECT_EQ(image, CarriedImage::Gen3Buttons14);
            return hex;
        };
        up.terminationRequested = [this] { return terminate; };
        const UpgradeResult r = up.Run();
        if (keep) {
            keep->blocksWritten = up.blocksWritten;
            keep->bytesWritten = up.bytesWritten;
            keep->statusText = up.statusText;
            keep->programmed = up.programmed;
        }
        return r;
    }
    QStringList UpgradeLines() const {
        QStringList out;
        for (const QString& l : reports.Lines())
            if (l.startsWith("upgrade") || l.startsWith("progress")) out.append(l);
        return out;
    }
};

TEST(UpgradeFirmware, ProgramsEveryBlockAndFinishes) {
    UpgradeFixture f;
    EXPECT_EQ(f.Run(), UpgradeResult::kOk);
    EXPECT_EQ(f.UpgradeLines(), (QStringList{
                                    "upgrade start: Upgrading unit... 3 114",
                                    "upgrade: Upgrading device...",
                                    "progress: 1 64",
                                    "progress: 2 104",
                                    "progress: 3 114",
                                    "upgrade: Upgrade complete.",
                                    "upgrade done",
                                }));
    ASSERT_EQ(f.unit.programmedOrder, (std::vector<int>{0, 64, 0x200}));
    EXPECT_EQ(f.unit.programmed[0], Fill(64, 1));
    EXPECT_EQ(f.unit.programmed[64], Fill(40, 2) + QByteArray(24, '\xFF'));
    EXPECT_EQ(f.unit.programmed[0x200], Fill(10, 3) + QByteArray(54, '\xFF'));
    EXPECT_EQ(f.unit.commands['('], 1);
    EXPECT_EQ(f.unit.commands[')'], 1);
    EXPECT_EQ(f.unit.commands['Z'], 0);  // the finishing command made the reset unnecessary
    EXPECT_EQ(f.unit.firmware, "V3.04");
    // One keep-awake probe per block while parsing, between ">(" and the first ">B".
    const QByteArray written = f.port->Written();
    const QByteArray parsing = written.mid(written.indexOf(">("), written.indexOf(">B") - written.indexOf(">("));
    EXPECT_EQ(parsing.count(">C"), 3 + 1);  // three blocks, then the probe of the first pass
}

TEST(UpgradeFirmware, WithoutThePrepareCommandTheUnitIsResetAndGivenTheClock) {
    struct Case {
        const char* what;
        std::function<void(test::ScriptedUnit&)> setUp;
        const char* finalText;
        int finishCommands;
    };
    const Case cases[] = {
        {"prepare not acknowledged",
         [](test::ScriptedUnit& u) {
             u.tamper = [](char l, const QByteArray&, QByteArray& r) {
                 if (l == '(') r.clear();
             };
         },
         "Upgrade complete.", 0},
        {"finish never acknowledged",
         [](test::ScriptedUnit& u) {
             u.tamper = [](char l, const QByteArray&, QByteArray& r) {
                 if (l == ')') r.clear();
             };
         },
         "Upgrade complete.", 30},
        {"reset refused",
         [](test::ScriptedUnit& u) {
             u.tamper = [](char l, const QByteArray&, QByteArray& r) {
                 if (l == '(' || l == 'Z') r = "?";
             };
         },
         "Upgrade complete.  Unit needs to be reset before use (1)!", 0},
        {"clock refused",
         [](test::ScriptedUnit& u) {
             u.tamper = [](char l, const QByteArray&, QByteArray& r) {
                 if (l == '(' || l == 'D') r.clear();
             };
         },
         "Upgrade complete.  Unit needs to be reset before use (1)!", 0},
    };
    for (const Case& c : cases) {
        UpgradeFixture f;
        c.setUp(f.unit);
        EXPECT_EQ(f.Run(), UpgradeResult::kOk) << c.what;
        EXPECT_EQ(f.unit.commands[')'], c.finishCommands) << c.what;
        EXPECT_EQ(f.unit.commands['Z'], 1) << c.what;
        const QStringList lines = f.UpgradeLines();
        EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("upgrade: ") + c.finalText, "upgrade done"}))
            << c.what;
        if (f.unit.commands['D'] > 0 && f.unit.clockWrites.size() == 1) {
            uint8_t expected[7];
            MakeClockBytes(f.clock.localNow(), expected);
            // Minute to year of the PC clock (the seconds move on while the reply is awaited).
            EXPECT_EQ(f.unit.clockWrites[0].mid(2, 5), QByteArray(reinterpret_cast<char*>(expected) + 2, 5)) << c.what;
        }
    }
}

TEST(UpgradeFirmware, UnitThatCannotLeaveItsLoader) {
    UpgradeFixture f;
    f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
        if (l == 'R') {
            r.clear();
            f.unit.inLoader = true;  // still in the loader
        }
    };
    EXPECT_EQ(f.Run(), UpgradeResult::kOk);
    EXPECT_EQ(f.unit.commands['R'], 11);  // ten attempts and one more whose answer is ignored
    EXPECT_EQ(f.UpgradeLines().last(), "upgrade: Upgrade complete.  Unit needs to be reset before use (3)!");
    EXPECT_FALSE(f.reports.Lines().contains("upgrade done"));
    EXPECT_FALSE(f.reports.Lines().contains("upgrade failed"));
}

TEST(UpgradeFirmware, BlockWriteFailures) {
    struct Case {
        const char* what;
        int failures;  // of the second block's write
        bool programmed;
    };
    for (const Case& c : {Case{"three failures are retried", 3, true}, Case{"the fourth failure is fatal", 4, false}}) {
        UpgradeFixture f;
        int spoiled = 0;
        f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
            if (l == 'W' && args.size() == 68 && args.left(2) == QByteArray("\x40\x00", 2) && spoiled < c.failures) {
                ++spoiled;
                r = QByteArray("\x15\0\0", 3);
            }
        };
        FirmwareUpgrade result(f.link, f.info, f.reports, f.clock);
        EXPECT_EQ(f.Run(&result), UpgradeResult::kOk) << c.what;
        EXPECT_EQ(result.programmed, c.programmed) << c.what;
        const QStringList lines = f.UpgradeLines();
        EXPECT_EQ(lines.count("upgrade: Writing block failed, retrying..."), c.failures) << c.what;
        if (!c.programmed) {
            EXPECT_EQ(lines.mid(lines.size() - 2),
                      (QStringList{"upgrade: Fatal error: Writing block 1 failed! (error: 3)  Upgrade aborted.",
                                   "upgrade failed"}))
                << c.what;
            EXPECT_EQ(f.unit.commands['B'], 1 + 4) << c.what << ": every retry re-enters the loader";
            EXPECT_EQ(f.unit.commands[')'], 0) << c.what;
        } else {
            EXPECT_EQ(lines.last(), "upgrade done") << c.what;
        }
    }
}

TEST(UpgradeFirmware, BlockWriteCodes) {
    struct Case {
        const char* what;
        std::function<void(QByteArray& args, QByteArray& reply)> spoil;
        BlockWriteResult code;
    };
    const Case cases[] = {
        {"no reply to the address",
         [](QByteArray& a, QByteArray& r) {
             if (a.size() == 2) r.clear();
         },
         BlockWriteResult::kAddressNoReply},
        {"wrong reply to the address",
         [](QByteArray& a, QByteArray& r) {
             if (a.size() == 2) r = "\x15";
         },
         BlockWriteResult::kAddressNotAcked},
        {"short final reply",
         [](QByteArray& a, QByteArray& r) {
             if (a.size() == 68) r.chop(1);
         },
         BlockWriteResult::kShortFinalReply},
        {"final reply not ACK",
         [](QByteArray& a, QByteArray& r) {
             if (a.size() == 68) r[0] = 0x15;
         },
         BlockWriteResult::kFinalNotAcked},
    };
    for (const Case& c : cases) {
        UpgradeFixture f;
        f.unit.inLoader = true;
        f.unit.tamper = [&](char l, const QByteArray& args, QByteArray& r) {
            QByteArray a = args;
            if (l == 'W') c.spoil(a, r);
        };
        FirmwareBlock block;
        block.start = 0x0123;
        block.count = 10;
        EXPECT_EQ(WriteFirmwareBlock(f.link, block), c.code) << c.what;
    }
    UpgradeFixture f;
    f.unit.inLoader = true;
    FirmwareBlock block;
    block.start = 0x0123;
    block.data.fill(0x11);
    ASSERT_EQ(WriteFirmwareBlock(f.link, block), BlockWriteResult::kOk);
    const QByteArray sent = f.port->Written();
    EXPECT_EQ(sent.left(4), QByteArray(">W\x23\x01", 4));
    EXPECT_EQ(sent.mid(4, 64), QByteArray(64, '\x11'));
    EXPECT_EQ(sent.mid(68), QByteArray("\x40\x04", 2));  // 64 x 0x11 = 0x0440
    for (int n = 0; n < 4; ++n) {
        UpgradeFixture g;
        g.unit.inLoader = true;
        auto count = std::make_shared<int>(0);
        g.port->acceptWrite = [count, n](const QByteArray& b) { return (*count)++ == n ? 0 : int(b.size()); };
        EXPECT_EQ(ResultCode(WriteFirmwareBlock(g.link, block)), -1 - n) << "write " << n;
    }
}

TEST(UpgradeFirmware, UnitStillAnsweringStatusAfterTheLoaderCommandIsAFailedPass) {
    UpgradeFixture f;
    f.unit.loaderAnswersStatus = true;
    EXPECT_EQ(f.Run(), UpgradeResult::kOk);
    EXPECT_TRUE(f.unit.programmed.empty());
    EXPECT_EQ(f.unit.commands['B'], 1001);  // 1,001 failed passes, then the limit
    const QStringList lines = f.UpgradeLines();
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{"upgrade: Error: Device no longer connected, upgrade aborted!", "upgrade failed"}));
    EXPECT_FALSE(lines.contains("upgrade: Writing block failed, retrying..."));
}

TEST(UpgradeFirmware, LoaderThatStopsAnswering) {
    UpgradeFixture f;
    f.unit.tamper = [&](char l, const QByteArray&, QByteArray& r) {
        if (l == 'C' && f.unit.inLoader) r.clear();
    };
    EXPECT_EQ(f.Run(), UpgradeResult::kOk);
    const QStringList lines = f.UpgradeLines();
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{"upgrade: Device not connected, upgrade aborted!", "upgrade failed"}));
    EXPECT_EQ(f.port->Written().mid(f.port->Written().lastIndexOf(">B")).count(">C"), 16);
}

TEST(UpgradeFirmware, RunsThatShowNothing) {
    struct Case {
        const char* what;
        std::function<void(UpgradeFixture&)> setUp;
        UpgradeResult result;
        bool anythingSent;
    };
    const Case cases[] = {
        {"unit silent before programming", [](UpgradeFixture& f) { f.unit.on = false; }, UpgradeResult::kNoAnswer,
         true},
        {"address 0x2001 in the image", [](UpgradeFixture& f) { f.hex += Record(0x2001, Fill(4, 1)) + "\r\n"; },
         UpgradeResult::kBadImage, false},
        {"checksum error in the image", [](UpgradeFixture& f) { f.hex = Lines({Record(0, Fill(4, 1), 0, 1)}); },
         UpgradeResult::kBadImage, false},
        {"image without data", [](UpgradeFixture& f) { f.hex = ":00000001FF\r\n"; }, UpgradeResult::kBadImage, false},
        {"terminated while programming",
         [](UpgradeFixture& f) {
             f.reports.onReport = [&f](const QString& l) {
                 if (l.startsWith("progress: 1")) f.terminate = true;
             };
         },
         UpgradeResult::kTerminatedProgramming, true},
    };
    for (const Case& c : cases) {
        UpgradeFixture f;
        c.setUp(f);
        EXPECT_EQ(f.Run(), c.result) << c.what;
        EXPECT_EQ(!f.port->Written().isEmpty(), c.anythingSent) << c.what;
        const QStringList lines = f.UpgradeLines();
        EXPECT_FALSE(lines.contains("upgrade failed")) << c.what;
        EXPECT_FALSE(lines.contains("upgrade done")) << c.what;
        if (c.result != UpgradeResult::kTerminatedProgramming) {
            EXPECT_TRUE(lines.isEmpty()) << c.what;
        }
    }
    UpgradeFixture f;
    f.unit.on = false;
    EXPECT_EQ(f.Run(), UpgradeResult::kNoAnswer);
    int pulses = 0;
    for (const QByteArray& w : f.port->Writes()) pulses += w.size() == 1500;
    EXPECT_EQ(pulses, 10);
    EXPECT_EQ(f.port->Written().count(">C"), 30);
}

TEST(UpgradeFirmware, NoImageForTheUnitMeansNothingIsSent) {
    for (const auto& [firmware, buttons] : {std::pair{"V4.00", 18}, std::pair{"V3.06", 16}, std::pair{"V0.99", 14}}) {
        UpgradeFixture f;
        std::strcpy(f.info.firmwareVersion, firmware);
        f.info.buttonCount = static_cast<uint8_t>(buttons);
        FirmwareUpgrade up(f.link, f.info, f.reports, f.clock);
        EXPECT_EQ(up.Run(), UpgradeResult::kNoImage) << firmware;
        EXPECT_TRUE(f.port->Written().isEmpty()) << firmware;
        EXPECT_EQ(f.reports.Lines(), QStringList{QStringLiteral("status: ") + kNoImageText}) << firmware;
    }
}

}  // namespace
}  // namespace corvanta
