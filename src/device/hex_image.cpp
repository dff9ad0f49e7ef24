#include "hex_image.h"

namespace corvanta {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

class HexParser {
public:
    HexParser(const char* text, std::size_t length, FirmwareImage& image, const std::function<void()>& onNewBlock)
        : text_(text), length_(length), image_(image), onNewBlock_(onNewBlock) {}

    Status Parse() {
        image_.Clear();
        image_.blocks.assign(FirmwareImage::maxBlocks, FirmwareBlock());
        for (;;) {
            for (int k = 0; k < 2 && pos_ < length_ && isLineEnd(text_[pos_]); ++k) ++pos_;
            if (pos_ >= length_) return Status::Ok();
            if (text_[pos_] != ':') {
                while (pos_ < length_ && !isLineEnd(text_[pos_])) ++pos_;
                if (pos_ >= length_) {
                    fail("a line without a record runs to the end of the text");
                    return Status(StatusCode::kInvalid, error_);
                }
                continue;
            }
            ++pos_;
            if (!record()) return Status(StatusCode::kInvalid, error_);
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

    // Says what is wrong, and on which line.
    void fail(const char* why) { error_ = QStringLiteral("line %1: %2").arg(lineNumber()).arg(QLatin1String(why)); }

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
    QString error_;
    std::size_t pos_ = 0;
    int current_ = 0;
};

}  // namespace

Status ParseHexImage(const char* text, std::size_t length, FirmwareImage& image,
                     const std::function<void()>& onNewBlock) {
    if (!text) length = 0;
    return HexParser(text, length, image, onNewBlock).Parse();
}

}  // namespace corvanta
