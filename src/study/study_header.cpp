#include "study_header.h"

#include "corvanta_version.h"
#include "little_endian.h"
#include "windows1252.h"

#include <algorithm>
#include <new>

namespace corvanta {

namespace {

// Offsets of the stored header.
constexpr std::size_t kLocationAt = 0;
constexpr std::size_t kCommentsAt = 128;
constexpr std::size_t kReserved1At = 256;
constexpr std::size_t kHeaderCountAt = 1470;
constexpr std::size_t kButtonCountAt = 1474;
constexpr std::size_t kReferencesAt = 1475;  // 8 bytes: in-memory references, no information
constexpr std::size_t kWriterVersionAt = 1483;
constexpr std::size_t kVideoModeAt = 1487;
constexpr std::size_t kVideoIntervalAt = 1488;
constexpr std::size_t kVideoStartAt = 1489;
constexpr std::size_t kVideoStopAt = 1497;
constexpr std::size_t kReserved2At = 1505;

static_assert(kReserved2At + kHeaderReserved2Size == kStudyHeaderSize);
static_assert(kReserved1At + kHeaderReserved1Size == kHeaderCountAt);

// Gives `header` sets shaped by its buttonCount, filled from `from` where it holds records.
bool ShapeSetsFrom(StudyHeader& header, const std::vector<std::vector<ButtonRecord>>& from) {
    const int n = header.buttonCount;
    std::vector<std::vector<ButtonRecord>> sets;
    try {
        if (n >= 1) {
            sets.resize(static_cast<std::size_t>(n) + 1);
            for (std::size_t s = 0; s < sets.size(); ++s) {
                sets[s].resize(static_cast<std::size_t>(n));
                if (s < from.size()) {
                    const std::size_t count = std::min(from[s].size(), sets[s].size());
                    std::copy_n(from[s].begin(), count, sets[s].begin());
                }
            }
        }
    } catch (const std::bad_alloc&) {
        header.sets.clear();
        header.buttonCount = 0;
        return false;
    }
    header.sets = std::move(sets);
    return true;
}

void ShapeApproachesFrom(StudyHeader& header, const std::vector<ApproachRecord>& from) {
    std::vector<ApproachRecord> approaches(kApproachCount);
    std::copy_n(from.begin(), std::min<std::size_t>(from.size(), kApproachCount), approaches.begin());
    header.approaches = std::move(approaches);
}

}  // namespace

WriterVersion ProgramWriterVersion() {
    return {static_cast<uint8_t>(CORVANTA_VERSION_MAJOR), static_cast<uint8_t>(CORVANTA_VERSION_MINOR),
            static_cast<uint8_t>(CORVANTA_VERSION_PATCH), static_cast<uint8_t>(CORVANTA_VERSION_BUILD)};
}

int CompareWriterVersion(const WriterVersion& a, const WriterVersion& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

void WriteStudyHeaderBlock(const StudyHeader& header, uint8_t out[kStudyHeaderSize]) {
    using namespace le;
    std::memcpy(out + kLocationAt, header.location, kHeaderTextSize);
    std::memcpy(out + kCommentsAt, header.comments, kHeaderTextSize);
    std::memcpy(out + kReserved1At, header.reserved1, kHeaderReserved1Size);
    WriteI32(out + kHeaderCountAt, header.headerCount);
    out[kButtonCountAt] = header.buttonCount;
    std::memset(out + kReferencesAt, 0, 8);
    std::copy(header.writerVersion.begin(), header.writerVersion.end(), out + kWriterVersionAt);
    out[kVideoModeAt] = header.videoMode;
    out[kVideoIntervalAt] = header.videoInterval;
    WriteF64(out + kVideoStartAt, header.videoStart);
    WriteF64(out + kVideoStopAt, header.videoStop);
    std::memcpy(out + kReserved2At, header.reserved2, kHeaderReserved2Size);
}

void ReadStudyHeaderBlock(const uint8_t in[kStudyHeaderSize], StudyHeader& header) {
    using namespace le;
    std::memcpy(header.location, in + kLocationAt, kHeaderTextSize);
    header.location[kHeaderTextSize - 1] = '\0';
    std::memcpy(header.comments, in + kCommentsAt, kHeaderTextSize);
    header.comments[kHeaderTextSize - 1] = '\0';
    std::memcpy(header.reserved1, in + kReserved1At, kHeaderReserved1Size);
    header.headerCount = ReadI32(in + kHeaderCountAt);
    header.buttonCount = in[kButtonCountAt];
    std::copy_n(in + kWriterVersionAt, 4, header.writerVersion.begin());
    header.videoMode = in[kVideoModeAt];
    header.videoInterval = in[kVideoIntervalAt];
    header.videoStart = ReadF64(in + kVideoStartAt);
    header.videoStop = ReadF64(in + kVideoStopAt);
    std::memcpy(header.reserved2, in + kReserved2At, kHeaderReserved2Size);
}

bool AllocateSets(StudyHeader& header) { return ShapeSetsFrom(header, {}); }

void AllocateApproaches(StudyHeader& header) { header.approaches.assign(kApproachCount, ApproachRecord{}); }

bool HasCompleteSets(const StudyHeader& header) {
    const std::size_t n = header.buttonCount;
    if (n == 0) return header.sets.empty();
    if (header.sets.size() != n + 1) return false;
    return std::all_of(header.sets.begin(), header.sets.end(), [n](const auto& set) { return set.size() == n; });
}

bool CopyHeaderForStudy(const StudyHeader& source, StudyHeader& copy) {
    const bool ok = TakeHeaderFields(copy, source);
    copy.headerCount = 0;
    return ok;
}

bool TakeHeaderFields(StudyHeader& target, const StudyHeader& source) {
    if (&target == &source) return HasCompleteSets(target);
    const int32_t keptCount = target.headerCount;
    std::memcpy(target.location, source.location, kHeaderTextSize);
    std::memcpy(target.comments, source.comments, kHeaderTextSize);
    std::memcpy(target.reserved1, source.reserved1, kHeaderReserved1Size);
    target.buttonCount = source.buttonCount;
    target.writerVersion = source.writerVersion;
    target.videoMode = source.videoMode;
    target.videoInterval = source.videoInterval;
    target.videoStart = source.videoStart;
    target.videoStop = source.videoStop;
    std::memcpy(target.reserved2, source.reserved2, kHeaderReserved2Size);
    target.headerCount = keptCount;
    ShapeApproachesFrom(target, source.approaches);
    return ShapeSetsFrom(target, source.sets);
}

const ButtonRecord* BaseRecord(const StudyHeader& header, int button) {
    if (button < 1 || button > header.buttonCount || header.sets.empty()) return nullptr;
    const auto& base = header.sets[0];
    return static_cast<std::size_t>(button) <= base.size() ? &base[static_cast<std::size_t>(button) - 1] : nullptr;
}

QString HeaderLocation(const StudyHeader& header) { return FromWindows1252Field(header.location, kHeaderTextSize); }
QString HeaderComments(const StudyHeader& header) { return FromWindows1252Field(header.comments, kHeaderTextSize); }
void SetHeaderLocation(StudyHeader& header, const QString& text) {
    SetWindows1252Field(header.location, kHeaderTextSize, text);
}
void SetHeaderComments(StudyHeader& header, const QString& text) {
    SetWindows1252Field(header.comments, kHeaderTextSize, text);
}

}  // namespace corvanta
