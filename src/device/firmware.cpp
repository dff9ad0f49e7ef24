#include "firmware.h"

#include "embedded_firmware.h"
#include "unit_commands.h"

#include <cstring>

namespace corvanta {

// ---------------------------------------------------------------------------------------------
// Intel HEX

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

class HexParser {
public:
    HexParser(const char* text, std::size_t length, FirmwareImage& image,
              const std::function<void()>& onNewBlock, QString* error)
        : text_(text), length_(length), image_(image), onNewBlock_(onNewBlock), error_(error) {}

    int Parse() {
        image_.Clear();
        image_.blocks.assign(FirmwareImage::maxBlocks, FirmwareBlock());
        for (;;) {
            for (int k = 0; k < 2 && pos_ < length_ && isLineEnd(text_[pos_]); ++k) ++pos_;
            if (pos_ >= length_) return hex_result::kOk;
            if (text_[pos_] != ':') {
                while (pos_ < length_ && !isLineEnd(text_[pos_])) ++pos_;
                if (pos_ >= length_) return fail("a line without a record runs to the end of the text");
                continue;
            }
            ++pos_;
            if (!record()) return hex_result::kError;
        }
    }

private:
    static bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

    int lineNumber() const {
        int line = 1;
        for (std::size_t i = 0; i < pos_ && i < length_; ++i)
            if (text_[i] == '\n') ++line;
        return line;
    }

    int fail(const char* why) {
        if (error_) *error_ = QStringLiteral("line %1: %2").arg(lineNumber()).arg(QLatin1String(why));
        return hex_result::kError;
    }

    bool byte(uint8_t& out) {
        if (pos_ + 2 > length_) {
            fail("record cut short by the end of the text");
            return false;
        }
        const int high = hexDigit(text_[pos_]);
        const int low = hexDigit(text_[pos_ + 1]);
        if (high < 0 || low < 0) {
            fail("not a hexadecimal digit");
            return false;
        }
        pos_ += 2;
        out = static_cast<uint8_t>(high * 16 + low);
        return true;
    }

    bool record() {
        uint8_t length = 0, addressHigh = 0, addressLow = 0, type = 0;
        if (!byte(length) || !byte(addressHigh) || !byte(addressLow) || !byte(type)) return false;
        uint8_t data[255];
        unsigned sum = length + addressHigh + addressLow + type;
        for (int i = 0; i < length; ++i) {
            if (!byte(data[i])) return false;
            sum += data[i];
        }
        uint8_t checksum = 0;
        if (!byte(checksum)) return false;
        if (static_cast<uint8_t>(0x100 - (sum & 0xFF)) != checksum) {
            fail("checksum does not match");
            return false;
        }
        const uint32_t address = static_cast<uint32_t>(addressHigh) << 8 | addressLow;
        if (type == 0) {
            image_.dataBytes += length;
            if (!place(address, data, length)) return false;
        }
        if (address > static_cast<uint32_t>(FirmwareImage::addressLimit)) {
            fail("address beyond the program memory");
            return false;
        }
        return true;
    }

    static bool continues(const FirmwareBlock& b, uint32_t address) {
        return b.start + static_cast<uint32_t>(b.count) == address && b.count < FirmwareImage::blockSize;
    }

    int firstEmpty(int from) const {
        for (int i = from; i < FirmwareImage::maxBlocks; ++i)
            if (image_.blocks[static_cast<std::size_t>(i)].count == 0) return i;
        return FirmwareImage::maxBlocks;
    }

    bool place(uint32_t address, const uint8_t* data, int length) {
        if (length == 0) return true;
        auto& blocks = image_.blocks;
        if (!(current_ < FirmwareImage::maxBlocks && continues(blocks[static_cast<std::size_t>(current_)], address))) {
            int found = FirmwareImage::maxBlocks;
            for (int i = 0; i < FirmwareImage::maxBlocks; ++i)
                if (continues(blocks[static_cast<std::size_t>(i)], address)) {
                    found = i;
                    break;
                }
            current_ = found < FirmwareImage::maxBlocks ? found : firstEmpty(0);
        }
        for (int k = 0; k < length; ++k) {
            if (current_ >= FirmwareImage::maxBlocks) {
                fail("the image needs more than 128 blocks");
                return false;
            }
            FirmwareBlock& b = blocks[static_cast<std::size_t>(current_)];
            if (b.count == 0) {
                b.start = address + static_cast<uint32_t>(k);
                ++image_.blocksUsed;
                if (onNewBlock_) onNewBlock_();
            }
            b.data[static_cast<std::size_t>(b.count++)] = data[k];
            if (b.count == FirmwareImage::blockSize) current_ = firstEmpty(current_ + 1);
        }
        return true;
    }

    const char* text_;
    std::size_t length_;
    FirmwareImage& image_;
    const std::function<void()>& onNewBlock_;
    QString* error_;
    std::size_t pos_ = 0;
    int current_ = 0;
};

}  // namespace

int ParseHexImage(const char* text, std::size_t length, FirmwareImage& image,
                  const std::function<void()>& onNewBlock, QString* error) {
    if (!text) length = 0;
    return HexParser(text, length, image, onNewBlock, error).Parse();
}

// ---------------------------------------------------------------------------------------------
// Carried images

CarriedImage ChooseImage(const UnitInfo& info) {
    switch (FirmwareGeneration(info)) {
    case 3:
        if (info.buttonCount == 14) return CarriedImage::Gen3Buttons14;
        if (info.buttonCount == 18) return CarriedImage::Gen3Buttons18;
        return CarriedImage::None;
    case 2: return CarriedImage::Gen2;
    default: return CarriedImage::None;
    }
}

const char* CarriedImageFileName(CarriedImage image) {
    switch (image) {
    case CarriedImage::Gen3Buttons14: return "quadrelite_g3_b14_v304.hex";
    case CarriedImage::Gen3Buttons18: return "quadrelite_g3_b18_v304.hex";
    case CarriedImage::Gen2: return "quadrelite_g2_v207.hex";
    case CarriedImage::None: break;
    }
    return "";
}

QByteArray CarriedImageText(CarriedImage image) {
    const char* name = CarriedImageFileName(image);
    if (!*name) return {};
    for (const EmbeddedFile* f = EmbeddedFirmwareFiles(); f && f->name; ++f)
        if (std::strcmp(f->name, name) == 0)
            return QByteArray(reinterpret_cast<const char*>(f->data), static_cast<qsizetype>(f->size));
    return {};
}

bool CarriedVersion(int generation, int& major, int& minor, int& patch) {
    if (generation == 3) {
        major = 3, minor = 0, patch = 4;
        return true;
    }
    if (generation == 2) {
        major = 2, minor = 0, patch = 7;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Loader commands

namespace {

bool sendCommand(SerialLink& link, char letter) {
    link.Purge();
    const uint8_t command[2] = {SerialLink::kCommandPrefix, static_cast<uint8_t>(letter)};
    return link.WriteExact(command, 2);
}

}  // namespace

int EnterLoader(SerialLink& link) {
    return sendCommand(link, 'B') ? loader_result::kOk : loader_result::kNotWritten;
}

bool UnitAnswersStatus(SerialLink& link) {
    if (!sendCommand(link, 'S')) return true;
    uint8_t reply = 0;
    return link.ReadUpTo(&reply, 1) > 0;
}

int WriteFirmwareBlock(SerialLink& link, const FirmwareBlock& block) {
    using namespace block_write_result;
    if (!sendCommand(link, 'W')) return kCommandNotWritten;
    const uint8_t address[2] = {static_cast<uint8_t>(block.start & 0xFF),
                                static_cast<uint8_t>((block.start >> 8) & 0xFF)};
    if (!link.WriteExact(address, 2)) return kAddressNotWritten;
    uint8_t reply[3] = {};
    if (link.ReadUpTo(reply, 1) != 1) return kAddressNoReply;
    if (reply[0] != SerialLink::kAck) return kAddressNotAcked;
    if (!link.WriteExact(block.data.data(), FirmwareImage::blockSize)) return kDataNotWritten;
    const uint16_t sum = Checksum16(block.data.data(), FirmwareImage::blockSize);
    const uint8_t sumBytes[2] = {static_cast<uint8_t>(sum & 0xFF), static_cast<uint8_t>(sum >> 8)};
    if (!link.WriteExact(sumBytes, 2)) return kChecksumNotWritten;
    if (link.ReadUpTo(reply, 3) != 3) return kShortFinalReply;
    if (reply[0] != SerialLink::kAck) return kFinalNotAcked;
    return kOk;
}

int LeaveLoader(SerialLink& link) {
    if (!sendCommand(link, 'R')) return loader_result::kCommandNotWritten;
    uint8_t reply = 0;
    if (link.ReadUpTo(&reply, 1) != 1) return loader_result::kNoReply;
    return reply == SerialLink::kAck ? loader_result::kOk : loader_result::kWrongReply;
}

// ---------------------------------------------------------------------------------------------
// The upgrade run

namespace {
constexpr int kWakeTries = 10;
constexpr int kProbesPerTry = 3;
constexpr int kPrepareAttempts = 5;
constexpr int kMaxFailedPasses = 1000;
constexpr int kLoaderProbes = 15;
constexpr int kBlockRetries = 3;
constexpr int kLeaveAttempts = 10;
constexpr int kFinishTries = 10;
constexpr int kFinishAttemptsPerTry = 3;
}  // namespace

FirmwareUpgrade::FirmwareUpgrade(SerialLink& link, const UnitInfo& info, CommReports& reports,
                                 const DeviceClock& clock)
    : link_(link), info_(info), reports_(reports), clock_(clock) {}

bool FirmwareUpgrade::wake() {
    for (int attempt = 0; attempt < kWakeTries; ++attempt) {
        for (int p = 0; p < kProbesPerTry; ++p)
            if (link_.Probe() == probe_result::kAck) return true;
        link_.WakeUnit();
    }
    return false;
}

void FirmwareUpgrade::status(const QString& text) {
    statusText = text;
    reports_.ShowUpgradeStatus(statusText);
}

void FirmwareUpgrade::status(const char* text) { status(QString::fromLatin1(text)); }

int FirmwareUpgrade::Run() {
    using namespace upgrade_result;
    blocksWritten = 0;
    bytesWritten = 0;
    programmed = false;
    image.Clear();

    // Which image, and whether it is sound, is settled before anything is sent: a unit for which
    // no image fits is left alone, and a damaged image never gets as far as ">(".
    const CarriedImage choice = ChooseImage(info_);
    const QByteArray text = choice == CarriedImage::None
                                ? QByteArray()
                                : (imageSource ? imageSource(choice) : CarriedImageText(choice));
    if (text.isEmpty()) {
        statusText = QString::fromLatin1(kNoImageText);
        reports_.PostStatus(statusText);
        return kNoImage;
    }
    {
        FirmwareImage check;
        if (ParseHexImage(text.constData(), static_cast<std::size_t>(text.size()), check) != hex_result::kOk ||
            check.blocksUsed == 0)
            return kBadImage;
    }

    if (!wake()) return kNoAnswer;

    link_.Purge();
    bool prepared = false;
    for (int i = 0; i < kPrepareAttempts && !prepared; ++i)
        prepared = PrepareUpgrade(link_) == cmd_result::kOk;

    link_.Purge();
    if (ParseHexImage(text.constData(), static_cast<std::size_t>(text.size()), image,
                      [this] { link_.Probe(); }) != hex_result::kOk)
        return kBadImage;

    statusText = QString::fromLatin1(kUpgradingUnitText);
    reports_.ShowUpgradeStart(statusText, image.blocksUsed, image.dataBytes);
    status(kUpgradingDeviceText);

    int failures = 0;
    int retries = 0;
    int index = 0;
    while (blocksWritten < image.blocksUsed) {
        if (terminated()) return kTerminatedProgramming;
        if (failures > kMaxFailedPasses) {
            status(kDeviceGoneText);
            break;
        }
        if (link_.Probe() != probe_result::kAck) {
            ++failures;
            continue;
        }
        if (retries == 0)
            while (index < FirmwareImage::maxBlocks && image.blocks[static_cast<std::size_t>(index)].count == 0)
                ++index;
        if (index >= FirmwareImage::maxBlocks) break;  // blocksUsed counts only filled blocks

        EnterLoader(link_);
        if (UnitAnswersStatus(link_)) {
            ++failures;
            continue;
        }
        failures = 0;

        bool lost = false;
        for (int unanswered = 0; link_.Probe() != probe_result::kAck;) {
            if (++unanswered >= kLoaderProbes) {
                link_.Probe();
                lost = true;
                break;
            }
            if (terminated()) return kTerminatedWaitingLoader;
        }
        if (lost) {
            status(kDeviceNotConnectedText);
            break;
        }

        const FirmwareBlock& block = image.blocks[static_cast<std::size_t>(index)];
        const int r = WriteFirmwareBlock(link_, block);
        if (r == block_write_result::kOk) {
            bytesWritten += block.count;
            ++blocksWritten;
            reports_.ShowUpgradeProgress(blocksWritten, bytesWritten);
            retries = 0;
            ++index;
            continue;
        }
        status(kRetryingText);
        if (++retries > kBlockRetries) {
            status(QStringLiteral("Fatal error: Writing block %1 failed! (error: %2)  Upgrade aborted.")
                       .arg(blocksWritten)
                       .arg(r));
            break;
        }
    }

    if (blocksWritten < image.blocksUsed) {
        reports_.ShowUpgradeFailed();
        return kOk;
    }
    programmed = true;

    bool left = false;
    for (int i = 0; i < kLeaveAttempts && !left; ++i) {
        if (i > 0 && terminated()) return kTerminatedLeavingLoader;
        left = LeaveLoader(link_) == loader_result::kOk;
    }
    if (!left) {
        LeaveLoader(link_);
        status(kNeedsReset3Text);
        return kOk;
    }

    wake();
    bool finished = false;
    if (prepared)
        for (int t = 0; t < kFinishTries && !finished; ++t)
            for (int a = 0; a < kFinishAttemptsPerTry && !finished; ++a)
                finished = FinishUpgrade(link_) == cmd_result::kOk;
    if (finished) {
        statusText = QString::fromLatin1(kUpgradeCompleteText);
    } else {
        MakeClockBytes(clock_.localNow(), clockToWrite);
        int r = ResetUnit(link_);
        if (r == cmd_result::kOk) r = SetUnitClock(link_, clockToWrite);
        statusText = QString::fromLatin1(r == cmd_result::kOk ? kUpgradeCompleteText : kNeedsReset1Text);
    }
    reports_.ShowUpgradeStatus(statusText);
    reports_.ShowUpgradeDone();
    return kOk;
}

}  // namespace corvanta
