// Decoding speed and memory of a full unit memory (memory size code 16: 8192 pages of 1056
// bytes) filled with realistic counts: peak-period studies of a few thousand to 15,000 presses,
// presses from 0.1 to 4 seconds apart, Run and Stop around each study, hours between studies.
// Prints figures; asserts nothing.

#include "decoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <vector>

using namespace corvanta;

namespace {

constexpr std::size_t kImageSize = 8192u * 1056u;  // 8,650,752 bytes

class ImageWriter {
public:
    explicit ImageWriter(std::vector<uint8_t>& out) : out_(out) {}
    // Writes a record with the changed low-order time bytes; false when it would not fit.
    bool Record(uint8_t code, uint32_t ticks) {
        int k = 1;
        if ((ticks >> 24) != (previous_ >> 24) || first_)
            k = 4;
        else if (((ticks >> 16) & 0xFF) != ((previous_ >> 16) & 0xFF))
            k = 3;
        else if (((ticks >> 8) & 0xFF) != ((previous_ >> 8) & 0xFF))
            k = 2;
        if (out_.size() + 1 + static_cast<std::size_t>(k) > kImageSize) return false;
        out_.push_back(static_cast<uint8_t>(0x80 | ((k - 1) << 5) | code));
        for (int i = 0; i < k; ++i) out_.push_back(static_cast<uint8_t>(ticks >> (8 * i)));
        previous_ = ticks;
        first_ = false;
        return true;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t previous_ = 0;
    bool first_ = true;
};

std::vector<uint8_t> RealisticImage(int& studies, long long& presses) {
    std::vector<uint8_t> image;
    image.reserve(kImageSize);
    ImageWriter writer(image);
    std::mt19937 random(20240607);
    std::uniform_int_distribution<int> gap(13, 512);  // 0.1 .. 4 s in ticks
    std::uniform_int_distribution<int> studyLength(3000, 15000);
    std::uniform_int_distribution<int> button(1, 18);
    uint32_t ticks = 128 * 3600;
    studies = 0;
    presses = 0;
    bool full = false;
    while (!full) {
        if (!writer.Record(15, ticks)) break;
        ++studies;
        const int length = studyLength(random);
        for (int i = 0; i < length; ++i) {
            ticks += static_cast<uint32_t>(gap(random));
            const int b = button(random);
            const uint8_t code = static_cast<uint8_t>(b <= 14 ? b : b + 4);  // buttons 15..18 are codes 19..22
            if (!writer.Record(code, ticks)) {
                full = true;
                break;
            }
            ++presses;
        }
        if (!full && !writer.Record(16, ticks + 256)) full = true;
        ticks += 128u * 3600u * 6u;  // the next count a few hours later
        if (ticks > 0xF0000000u) ticks = 128 * 3600;
    }
    // Fill the last bytes with neutral records of the lengths that fit.
    while (image.size() < kImageSize) {
        const std::size_t left = kImageSize - image.size();
        const int k = static_cast<int>(std::min<std::size_t>(left, 5)) - 1;
        if (k < 1) {
            image.back() = image.back();  // one byte cannot hold a record; the decoder skips it
            image.push_back(0);
            break;
        }
        image.push_back(static_cast<uint8_t>(0x80 | ((k - 1) << 5) | 25));
        for (int i = 0; i < k; ++i) image.push_back(static_cast<uint8_t>(ticks >> (8 * i)));
    }
    return image;
}

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main() {
    int studies = 0;
    long long presses = 0;
    std::vector<uint8_t> image = RealisticImage(studies, presses);
    std::printf("image: %zu bytes, %d studies, %lld key presses\n", image.size(), studies, presses);
    std::printf("peak RSS after building the image: %.1f MB\n", PeakRssMb());

    UnitInfo unit;
    std::strcpy(unit.firmwareVersion, "V3.04");
    unit.memorySizeCode = 16;
    unit.buttonCount = 18;
    unit.fullPages = 8192;
    UnitData data;
    data.unitInfo = unit;
    data.mainHeader.buttonCount = 18;
    AllocateSets(data.mainHeader);
    AllocateApproaches(data.mainHeader);

    using Clock = std::chrono::steady_clock;
    constexpr int kRuns = 7;
    std::vector<double> decodeMs;
    std::size_t events = 0;
    std::size_t decodedStudies = 0;
    for (int run = 0; run < kRuns; ++run) {
        ProcessedData out;  // a fresh holder each run, as the window has after it opens
        const auto start = Clock::now();
        const DecodeResult result = DecodeRawImage(image, data, false, out);
        RetimeVideoStudies(out.studies, out.events);
        decodeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        events = out.events.size();
        decodedStudies = out.studies.size();
        if (run == 0 && !result.messages.empty())
            std::printf("decoding message: %s\n", result.messages[0].text.toLocal8Bit().constData());
    }

    std::vector<double> sumMs;
    unsigned long long checksum = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        unsigned long long sum = 0;
        for (uint8_t b : image) sum += b;
        sumMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        checksum += sum;
    }

    const double firstRun = decodeMs.front();
    std::sort(decodeMs.begin(), decodeMs.end());
    std::sort(sumMs.begin(), sumMs.end());
    const double median = decodeMs[kRuns / 2];
    const double sumMedian = sumMs[kRuns / 2];
    const double mb = image.size() / 1e6;
    std::printf("decoded: %zu events, %zu studies\n", events, decodedStudies);
    std::printf("DecodeRawImage + RetimeVideoStudies: median %.1f ms, best %.1f ms, worst %.1f ms (%d runs)\n", median,
                decodeMs.front(), decodeMs.back(), kRuns);
    std::printf("first run (fresh process): %.1f ms\n", firstRun);
    std::printf("throughput: %.1f MB/s\n", mb / (median / 1000.0));
    std::printf("plain byte sum: median %.2f ms (%.0f MB/s, checksum %llu)\n", sumMedian, mb / (sumMedian / 1000.0),
                checksum % 1000);
    std::printf("ratio decode / byte sum: %.1f\n", median / sumMedian);
    std::printf("peak RSS: %.1f MB\n", PeakRssMb());
    return 0;
}
