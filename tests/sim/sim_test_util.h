#pragma once
// Helpers shared by the sim tests: a hand-driven steady clock, and Intel HEX images cut into the
// 64-byte loader blocks the PC sends.

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace corvanta::sim::test {

// A steady clock that moves only when told to.
class ManualClock {
public:
    std::chrono::steady_clock::time_point Now() const {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(1'000'000 + ms_.load()));
    }
    void Advance(int64_t ms) { ms_ += ms; }
    std::function<std::chrono::steady_clock::time_point()> Fn() {
        return [this] { return Now(); };
    }

private:
    std::atomic<int64_t> ms_{0};
};

struct LoaderBlock {
    int address = 0;
    int count = 0;
    QByteArray data = QByteArray(64, char(0xFF));
};

// Cuts the data records of an Intel HEX text into loader blocks: a run of consecutive bytes fills
// blocks of 64 from the address of its first byte; a gap starts a new block. Returns false on a
// malformed record or checksum.
inline bool HexBlocks(const QByteArray& hex, std::vector<LoaderBlock>* blocks) {
    blocks->clear();
    for (const QByteArray& rawLine : hex.split('\n')) {
        QByteArray line = rawLine.trimmed();
        if (line.isEmpty()) continue;
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return false;
        const QByteArray b = QByteArray::fromHex(line.mid(1));
        if (b.size() != (line.size() - 1) / 2) return false;
        const int length = uint8_t(b[0]);
        if (b.size() != length + 5) return false;
        uint8_t sum = 0;
        for (char c : b) sum = uint8_t(sum + uint8_t(c));
        if (sum != 0) return false;
        if (b[3] != 0) continue;
        const int address = (uint8_t(b[1]) << 8) | uint8_t(b[2]);
        for (int k = 0; k < length; ++k) {
            const int a = address + k;
            if (blocks->empty() || blocks->back().count == 64 || blocks->back().address + blocks->back().count != a)
                blocks->push_back(LoaderBlock{a, 0});
            LoaderBlock& block = blocks->back();
            block.data[block.count++] = b[4 + k];
        }
    }
    return true;
}

// The ">W" request of one block after its address was acknowledged: 64 data bytes and their sum.
inline QByteArray BlockPayload(const LoaderBlock& block) {
    QByteArray payload = block.data;
    uint16_t sum = 0;
    for (char c : block.data) sum = uint16_t(sum + uint8_t(c));
    payload.append(char(sum & 0xFF));
    payload.append(char(sum >> 8));
    return payload;
}

}  // namespace corvanta::sim::test
