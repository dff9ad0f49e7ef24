#include "study_fixtures.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace corvanta::testing {

RawImageBuilder& RawImageBuilder::Record(uint8_t code, uint32_t ticks, int timeBytes, bool bit7) {
    if (timeBytes == 0) {
        timeBytes = 1;
        if ((ticks >> 24) != (previous_ >> 24) || offsets_.empty())
            timeBytes = 4;
        else if (((ticks >> 16) & 0xFF) != ((previous_ >> 16) & 0xFF))
            timeBytes = 3;
        else if (((ticks >> 8) & 0xFF) != ((previous_ >> 8) & 0xFF))
            timeBytes = 2;
    }
    offsets_.push_back(bytes_.size());
    bytes_.push_back(static_cast<uint8_t>((bit7 ? 0x80 : 0) | ((timeBytes - 1) << 5) | (code & 0x1F)));
    for (int i = 0; i < timeBytes; ++i) bytes_.push_back(static_cast<uint8_t>(ticks >> (8 * i)));
    // What the decoder's accumulator holds after this record.
    const uint32_t mask = timeBytes == 4 ? 0xFFFFFFFFu : ((1u << (8 * timeBytes)) - 1);
    previous_ = (previous_ & ~mask) | (ticks & mask);
    return *this;
}

RawImageBuilder& RawImageBuilder::Bytes(std::initializer_list<uint8_t> bytes) {
    offsets_.push_back(bytes_.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

UnitInfo MakeUnit(const char* firmware, int buttonCount, int memorySizeCode) {
    UnitInfo unit;
    auto text = [](char* field, std::size_t size, const char* value) {
        std::memset(field, 0, size);
        std::memcpy(field, value, std::min(std::strlen(value), size - 1));
    };
    text(unit.model, sizeof unit.model, "Quadrelite");
    text(unit.firmwareVersion, sizeof unit.firmwareVersion, firmware);
    text(unit.serialNumber, sizeof unit.serialNumber, "1234567890");
    text(unit.unitId, sizeof unit.unitId, "Test unit");
    unit.startSecond = 59;
    unit.startMinute = 41;
    unit.startHour = 9;
    unit.startDay = 5;
    unit.startMonth = 3;
    unit.startYear = 15;
    unit.memorySizeCode = static_cast<uint8_t>(memorySizeCode);
    unit.buttonCount = static_cast<uint8_t>(buttonCount);
    return unit;
}

StudyHeader MakeHeader(int buttonCount, const char* location) {
    StudyHeader header;
    SetHeaderLocation(header, QString::fromLatin1(location));
    SetHeaderComments(header, QStringLiteral("AM peak"));
    header.buttonCount = static_cast<uint8_t>(buttonCount);
    AllocateSets(header);
    for (int b = 0; b < buttonCount; ++b) {
        ButtonRecord& record = header.sets[0][static_cast<std::size_t>(b)];
        record.enabled = 1;
        record.dataType = 1;
        record.exportOrder = static_cast<uint16_t>(b + 1);
        record.approach = static_cast<uint8_t>(b < 12 ? b / 3 + 1 : 0);
        SetButtonName(record, QStringLiteral("B%1").arg(b + 1));
    }
    for (int s = 1; s <= buttonCount; ++s)
        SetButtonName(header.sets[static_cast<std::size_t>(s)][0], QStringLiteral("S%1").arg(s));
    for (auto& set : header.sets)
        for (ButtonRecord& record : set) record.dataType = 1;  // as a file read back holds them
    AllocateApproaches(header);
    for (std::size_t a = 0; a < 4; ++a) {
        header.approaches[a].enabled = 1;
        SetApproachName(header.approaches[a], QString::fromLatin1(kDefaultApproachNames[a]));
    }
    header.videoInterval = 15;
    header.videoStart = 42068.5;
    return header;
}

UnitData MakeUnitData(const UnitInfo& unit, int buttonCount) {
    UnitData data;
    data.unitInfo = unit;
    data.mainHeader = MakeHeader(buttonCount);
    return data;
}

void SetDataPointer(UnitInfo& unit, std::size_t length) {
    const std::size_t page = static_cast<std::size_t>(PageSize(unit.memorySizeCode));
    unit.fullPages = static_cast<uint16_t>(length / page);
    unit.lastPageBytes = static_cast<uint16_t>(length % page);
}

QByteArray HeaderBytes(const StudyHeader& header, int32_t headerCount, uint8_t buttonCountByte) {
    QByteArray out(1584, '\0');
    char* p = out.data();
    std::memcpy(p + 0, header.location, 128);
    std::memcpy(p + 128, header.comments, 128);
    std::memcpy(p + 256, header.reserved1, 1214);
    qToLittleEndian<int32_t>(headerCount, p + 1470);
    p[1474] = static_cast<char>(buttonCountByte);
    std::memset(p + 1475, 0xAB, 8);  // in-memory references of the writer: no information
    std::memcpy(p + 1483, header.writerVersion.data(), 4);
    p[1487] = static_cast<char>(header.videoMode);
    p[1488] = static_cast<char>(header.videoInterval);
    qToLittleEndian<double>(header.videoStart, p + 1489);
    qToLittleEndian<double>(header.videoStop, p + 1497);
    std::memcpy(p + 1505, header.reserved2, 79);
    return out;
}

namespace {

void AppendPart(QByteArray& out, const CvdHeaderPart& part, int32_t headerCount) {
    const int n = part.writtenButtonCount.value_or(part.header.buttonCount);
    out += HeaderBytes(part.header, headerCount, static_cast<uint8_t>(n));
    if (part.writeSets) {
        const int sets = part.header.buttonCount;  // records come from the held sets
        uint8_t record[kButtonRecordSize];
        for (int s = 0; s <= sets; ++s)
            for (int b = 0; b < sets; ++b) {
                const bool held = static_cast<std::size_t>(s) < part.header.sets.size() &&
                                  static_cast<std::size_t>(b) < part.header.sets[static_cast<std::size_t>(s)].size();
                WriteButtonRecord(
                    held ? part.header.sets[static_cast<std::size_t>(s)][static_cast<std::size_t>(b)] : ButtonRecord{},
                    record);
                out.append(reinterpret_cast<const char*>(record), kButtonRecordSize);
            }
    }
    if (part.writeApproaches) {
        uint8_t record[kApproachRecordSize];
        for (std::size_t a = 0; a < 8; ++a) {
            WriteApproachRecord(a < part.header.approaches.size() ? part.header.approaches[a] : ApproachRecord{},
                                record);
            out.append(reinterpret_cast<const char*>(record), kApproachRecordSize);
        }
    }
}

}  // namespace

QByteArray CvdBuilder::Build() const {
    QByteArray out;
    UnitInfo info = unit;
    if (setDataPointer) {
        const bool old = CompareFirmwareVersion(info, 2, 0, 0) < 0;
        const std::size_t page = old ? 256 : static_cast<std::size_t>(PageSize(info.memorySizeCode));
        info.fullPages = static_cast<uint16_t>(raw.size() / page);
        info.lastPageBytes = static_cast<uint16_t>(raw.size() % page);
    }
    uint8_t block[kUnitInfoBlockSize];
    WriteUnitInfoBlock(info, block);
    out.append(reinterpret_cast<const char*>(block), kUnitInfoBlockSize);
    if (oldClockBlock) out.append(reinterpret_cast<const char*>(oldClockBlock->data()), 12);
    AppendPart(out, main, headerCount);
    for (const CvdHeaderPart& part : studyHeaders) AppendPart(out, part, 0);
    out.append(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size()));
    return out;
}

}  // namespace corvanta::testing
