// Plays any bytes as a unit's replies: each command the link writes is answered with the next
// chunk of the input, whose length is the chunk's first byte. Drives the composite info read and
// a page read (once directly, once with the retrying reader, which the input's end stops). A read
// that succeeds must have taken what it reports from the replies.

#include "download.h"
#include "fake_clock.h"
#include "fake_serial_port.h"
#include "serial_link.h"
#include "unit_commands.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace corvanta;

namespace {

// Hands out the input in chunks; once it is used up the unit stays silent.
class ReplyStream {
public:
    ReplyStream(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool exhausted() const { return at_ >= size_; }
    QByteArray Next() {
        if (exhausted()) return {};
        std::size_t length = data_[at_++];
        if (length == 255 && at_ + 1 < size_) length = (std::size_t{data_[at_]} << 8 | data_[at_ + 1]), at_ += 2;
        length = std::min(length, size_ - at_);
        QByteArray chunk(reinterpret_cast<const char*>(data_ + at_), static_cast<qsizetype>(length));
        at_ += length;
        return chunk;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int pageSize = (data[0] & 1) ? 256 : 64;
    ReplyStream replies(data + 1, size - 1);

    FakeClock clock;
    auto* port = new FakeSerialPort(&clock);
    SerialLink link(std::unique_ptr<SerialPortIo>(port), clock);
    if (!port->Open(QStringLiteral("/dev/ttyFUZZ")).ok() || !port->SetTimeouts(SerialLink::kTimeouts).ok()) return 0;
    port->onWrite = [&](const QByteArray&) { port->Reply(replies.Next()); };

    // A failed read says why; a read's texts always end within their fields.
    const StatusOr<UnitInfoRead> read = ReadUnitInfo(link, clock);
    if (!read.ok() && read.message().isEmpty()) __builtin_trap();
    if (read.ok() && (read->info.firmwareVersion[sizeof read->info.firmwareVersion - 1] != '\0' ||
                      read->info.unitId[sizeof read->info.unitId - 1] != '\0'))
        __builtin_trap();

    std::vector<uint8_t> page(static_cast<std::size_t>(pageSize) + 2, 0);
    if (ReadDataBlock(link, 7, pageSize, page.data()).ok()) {
        // The two bytes after the page hold its sum, low byte first.
        const std::size_t n = static_cast<std::size_t>(pageSize);
        if (Checksum16(page.data(), pageSize) != static_cast<uint16_t>(page[n] | page[n + 1] << 8)) __builtin_trap();
    }

    // The retrying reader: the input running out aborts it, so every run ends.
    std::atomic<bool> abort{false};
    port->onWrite = [&](const QByteArray&) {
        if (replies.exhausted()) abort = true;
        port->Reply(replies.Next());
    };
    std::vector<uint8_t> destination(static_cast<std::size_t>(pageSize), 0);
    (void)ReadDataBlockRetrying(link, 8, pageSize, destination.data(), abort);
    return 0;
}
