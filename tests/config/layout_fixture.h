#pragma once
// Builds layout file bytes by hand, independently of the writer under test.

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <vector>

namespace corvanta::testing {

class LayoutFixture {
public:
    LayoutFixture(uint32_t version, int32_t buttonCount, bool withApproaches)
        : version_(version),
          count_(buttonCount),
          withApproaches_(withApproaches),
          records_(static_cast<std::size_t>((buttonCount + 1) * buttonCount), std::vector<uint8_t>(86, 0)),
          approaches_(8, std::vector<uint8_t>(263, 0)) {}

    // Record of button b (1-based) in set s.
    std::vector<uint8_t>& Record(int s, int b) { return records_[static_cast<std::size_t>(s * count_ + b - 1)]; }
    LayoutFixture& Button(int s, int b, const char* name, uint8_t enabled = 1, uint8_t type = 0,
                          uint16_t exportOrder = 0, uint8_t approach = 0, uint8_t dataType = 0) {
        std::vector<uint8_t>& r = Record(s, b);
        r[0] = enabled;
        r[1] = type;
        std::memset(r.data() + 2, 0, 64);
        std::memcpy(r.data() + 2, name, std::strlen(name));
        r[66] = static_cast<uint8_t>(exportOrder & 0xFF);
        r[67] = static_cast<uint8_t>(exportOrder >> 8);
        r[68] = approach;
        r[69] = dataType;
        return *this;
    }
    LayoutFixture& Approach(int a, const char* name, uint8_t enabled) {
        std::vector<uint8_t>& r = approaches_[static_cast<std::size_t>(a - 1)];
        r[0] = enabled;
        std::memset(r.data() + 69, 0, 64);
        std::memcpy(r.data() + 69, name, std::strlen(name));
        return *this;
    }
    LayoutFixture& Spare(uint32_t word, uint8_t blockFill) {
        spareWord_ = word;
        blockFill_ = blockFill;
        return *this;
    }

    QByteArray Bytes() const {
        QByteArray out;
        auto u32 = [&out](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        u32(version_);
        u32(spareWord_);
        u32(static_cast<uint32_t>(count_));
        u32(1);
        u32(1);
        out.append(QByteArray(128, static_cast<char>(blockFill_)));
        for (const auto& r : records_) out.append(reinterpret_cast<const char*>(r.data()), 86);
        if (withApproaches_) {
            for (const auto& r : approaches_) out.append(reinterpret_cast<const char*>(r.data()), 263);
        }
        return out;
    }

private:
    uint32_t version_;
    int32_t count_;
    bool withApproaches_;
    uint32_t spareWord_ = 0;
    uint8_t blockFill_ = 0;
    std::vector<std::vector<uint8_t>> records_;
    std::vector<std::vector<uint8_t>> approaches_;
};

}  // namespace corvanta::testing
