// The data type the library gives a study's columns, and the vehicle total it keeps, for every
// byte a button record may hold.

#include "button_table.h"
#include "library_fixtures.h"
#include "library_study.h"
#include "study_file.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

constexpr qsizetype kRecordDataTypeOffset = 69;  // the dataType field of an 86-byte button record

using testing_library::CountFileBytes;
using testing_library::CountFileSpec;

LibraryFile Decoded(const QByteArray& bytes) {
    LibraryFile file;
    const Status s = DecodeLibraryBytes(bytes, QStringLiteral("types.cvd"), file);
    EXPECT_TRUE(s.ok()) << s.message().toStdString();
    return file;
}

int64_t ColumnVolume(const LibraryStudy& study, int column) {
    int64_t volume = 0;
    for (const MinuteVolume& v : study.volumes)
        if (v.column == column) volume += v.volume;
    return volume;
}

// `bytes` with the dataType byte of base button `button`'s stored record set to `dataType`.
QByteArray WithDataType(const QByteArray& bytes, int button, uint8_t dataType) {
    UnitData unit;
    if (!ReadStudyFileBytes(bytes, QStringLiteral("types.cvd"), StudyFileContext{}, unit).status.ok()) return {};
    ButtonRecord record = unit.mainHeader.sets[0][static_cast<std::size_t>(button - 1)];
    QByteArray result = bytes;
    for (const uint8_t stored : {record.dataType, kDataTypeUnassigned}) {  // the reader turns 0 into 1
        record.dataType = stored;
        uint8_t raw[kButtonRecordSize];
        WriteButtonRecord(record, raw);
        const QByteArray found(reinterpret_cast<const char*>(raw), kButtonRecordSize);
        const qsizetype at = result.indexOf(found);
        if (at < 0) continue;
        result[at + kRecordDataTypeOffset] = static_cast<char>(dataType);
        return result;
    }
    return {};
}

TEST(LibraryDataType, ColumnsTakeTheRecordsTypeAndOnlyVehiclesCountAsVehicles) {
    const QByteArray original = CountFileBytes(CountFileSpec{});
    const LibraryFile plain = Decoded(original);
    ASSERT_FALSE(plain.studies.empty());
    const LibraryStudy& before = plain.studies[0];
    // A counted vehicle column of the base set.
    const LibraryColumn* counted = nullptr;
    for (const LibraryColumn& c : before.columns)
        if (c.slot < before.buttonCount && c.dataType == 1 && ColumnVolume(before, c.number) > 0) {
            counted = &c;
            break;
        }
    ASSERT_NE(counted, nullptr);
    const int button = counted->slot + 1;
    const int64_t volume = ColumnVolume(before, counted->number);

    struct Case {
        uint8_t byte;
        int columnType;
        bool countsAsVehicles;
    };
    const Case cases[] = {
        {0, 1, true},                                 // not yet assigned: the main type
        {2, 2, false},  {4, 4, false}, {5, 1, true},  // no data type has this number: kept with the main type
        {255, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        const QByteArray changed = WithDataType(original, button, c.byte);
        ASSERT_FALSE(changed.isEmpty()) << "the button's record is not in the file";
        const LibraryFile file = Decoded(changed);
        ASSERT_FALSE(file.studies.empty());
        const LibraryStudy& after = file.studies[0];
        ASSERT_EQ(after.columns.size(), before.columns.size());
        EXPECT_EQ(after.columns[static_cast<std::size_t>(counted->number)].dataType, c.columnType);
        EXPECT_EQ(after.vehicles, before.vehicles - (c.countsAsVehicles ? 0 : volume));
        EXPECT_EQ(after.volumeTotal, before.volumeTotal);
    }
}

}  // namespace
}  // namespace corvanta
