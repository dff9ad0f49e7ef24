#include "study_file.h"

#include "file_compat.h"
#include "little_endian.h"
#include "save_target.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace corvanta {

namespace {

constexpr std::size_t kOldClockBlockSize = 12;
constexpr std::size_t kApproachesSize = kApproachCount * kApproachRecordSize;  // 2104
constexpr int kOldUnitPageSize = 256;

// Sequential reading of a file's bytes that never runs past their end.
class ByteReader {
public:
    explicit ByteReader(const QByteArray& bytes)
        : data_(reinterpret_cast<const uint8_t*>(bytes.constData())), size_(static_cast<std::size_t>(bytes.size())) {}

    std::size_t remaining() const { return size_ - pos_; }
    bool has(std::size_t count) const { return count <= remaining(); }
    // The next `count` bytes, or nullptr (and nothing consumed) when fewer remain.
    const uint8_t* take(std::size_t count) {
        if (!has(count)) return nullptr;
        const uint8_t* p = data_ + pos_;
        pos_ += count;
        return p;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::size_t SetsSize(int buttonCount) {
    return buttonCount < 1
               ? 0
               : static_cast<std::size_t>(buttonCount + 1) * static_cast<std::size_t>(buttonCount) * kButtonRecordSize;
}

void ReadSets(const uint8_t* in, StudyHeader& header) {
    for (auto& set : header.sets)
        for (ButtonRecord& record : set) {
            ReadButtonRecord(in, record);
            in += kButtonRecordSize;
        }
}

void ReadApproaches(const uint8_t* in, StudyHeader& header) {
    AllocateApproaches(header);
    for (ApproachRecord& approach : header.approaches) {
        ReadApproachRecord(in, approach);
        in += kApproachRecordSize;
    }
}

// The header's video timing when the file holds none.
void DefaultVideoTiming(StudyHeader& header, const StudyFileContext& context) {
    if (header.videoInterval != 0) return;
    header.videoInterval = context.videoIntervalSetting;
    header.videoStart = context.now;
}

bool IsVersion2Release02Before25(const WriterVersion& v) { return v[0] == 2 && v[1] < 5 && v[2] == 0 && v[3] == 2; }
bool IsVersion20To22(const WriterVersion& v) { return v[0] == 2 && v[1] < 3; }

QString CutShortReason() {
    return QStringLiteral(
        "The file ends before its header information is complete.  It is damaged or is not a "
        "Corvanta data file.");
}

QString TooManyButtonsReason(int count) {
    return QStringLiteral(
               "The file states %1 buttons per set; a study has at most %2.  It is damaged or is not a "
               "Corvanta data file.")
        .arg(count)
        .arg(kMaxButtons);
}

// The first sentence of a refusal, for one-line reports: "not a study data file (the file states
// 40 buttons per set; a study has at most 18)".
QString BriefReason(const QString& reason) {
    QString first = reason.section(QStringLiteral(".  "), 0, 0);
    if (!first.isEmpty()) first[0] = first[0].toLower();
    return QStringLiteral("not a study data file (%1)").arg(first);
}

// What the main header says about the header parts that follow it.
struct HeaderLayout {
    WriterVersion version;  // of the program that wrote the file
    bool noSetsStored;      // the main header's button count was 0: no part stores sets
    bool approachesStored;  // every part stores its approaches
};

// The main header block. `noSetsStored` tells whether its button count was 0 (then read as 14).
// Empty on success, else the reason to refuse the file.
QString readMainHeaderBlock(ByteReader& reader, const StudyFileContext& context, StudyHeader& main,
                            bool& noSetsStored) {
    const uint8_t* headerBlock = reader.take(kStudyHeaderSize);
    if (!headerBlock) return CutShortReason();
    ReadStudyHeaderBlock(headerBlock, main);
    DefaultVideoTiming(main, context);
    noSetsStored = main.buttonCount == 0;
    if (noSetsStored) main.buttonCount = 14;
    if (main.buttonCount > kMaxButtons) return TooManyButtonsReason(main.buttonCount);
    return {};
}

// The sets (when `setsStored`) and approaches (when the layout stores them, else the defaults)
// that follow a header block. False when the file ends first.
bool readSetsAndApproaches(ByteReader& reader, const HeaderLayout& layout, bool setsStored, StudyHeader& header) {
    AllocateSets(header);
    if (setsStored) {
        const uint8_t* sets = reader.take(SetsSize(header.buttonCount));
        if (!sets) return false;
        ReadSets(sets, header);
    }
    if (layout.approachesStored) {
        const uint8_t* approaches = reader.take(kApproachesSize);
        if (!approaches) return false;
        ReadApproaches(approaches, header);
    } else {
        AllocateApproaches(header);
        ApplyDefaultApproaches(header);
    }
    return true;
}

// One per-study header with its sets and approaches. A header without a button count takes the
// main header's sets (14 buttons with sets of its own for files of 2.x.0.2 before 2.5). Empty on
// success, else the reason to refuse the file.
QString readStudyHeaderPart(ByteReader& reader, const HeaderLayout& layout, const StudyHeader& main,
                            const StudyFileContext& context, StudyHeader& header) {
    const uint8_t* studyBlock = reader.take(kStudyHeaderSize);
    if (!studyBlock) return CutShortReason();
    ReadStudyHeaderBlock(studyBlock, header);
    bool setsStored = true;
    if (header.buttonCount == 0) {
        if (IsVersion2Release02Before25(layout.version)) {
            header.buttonCount = 14;
        } else {
            header.buttonCount = main.buttonCount;
            setsStored = false;
        }
    }
    if (header.buttonCount > kMaxButtons) return TooManyButtonsReason(header.buttonCount);
    DefaultVideoTiming(header, context);
    if (!readSetsAndApproaches(reader, layout, setsStored && !layout.noSetsStored, header)) return CutShortReason();
    if (!layout.noSetsStored && !setsStored) header.sets = main.sets;
    header.headerCount = 0;
    return {};
}

void AppendSets(QByteArray& out, const StudyHeader& header) {
    const int n = header.buttonCount;
    if (n < 1) return;
    uint8_t record[kButtonRecordSize];
    const ButtonRecord empty{};
    for (int s = 0; s <= n; ++s)
        for (int b = 0; b < n; ++b) {
            const bool held = static_cast<std::size_t>(s) < header.sets.size() &&
                              static_cast<std::size_t>(b) < header.sets[static_cast<std::size_t>(s)].size();
            WriteButtonRecord(held ? header.sets[static_cast<std::size_t>(s)][static_cast<std::size_t>(b)] : empty,
                              record);
            out.append(reinterpret_cast<const char*>(record), kButtonRecordSize);
        }
}

void AppendApproaches(QByteArray& out, const StudyHeader& header) {
    uint8_t record[kApproachRecordSize];
    const ApproachRecord empty{};
    for (std::size_t a = 0; a < static_cast<std::size_t>(kApproachCount); ++a) {
        WriteApproachRecord(a < header.approaches.size() ? header.approaches[a] : empty, record);
        out.append(reinterpret_cast<const char*>(record), kApproachRecordSize);
    }
}

void AppendHeader(QByteArray& out, const StudyHeader& header, int32_t headerCount) {
    uint8_t block[kStudyHeaderSize];
    WriteStudyHeaderBlock(header, block);
    le::WriteI32(block + 1470, headerCount);
    const WriterVersion version = ProgramWriterVersion();
    std::copy(version.begin(), version.end(), block + 1483);
    out.append(reinterpret_cast<const char*>(block), kStudyHeaderSize);
    AppendSets(out, header);
    AppendApproaches(out, header);
}

void AppendUnitInfo(QByteArray& out, const UnitInfo& info) {
    uint8_t block[kUnitInfoBlockSize];
    WriteUnitInfoBlock(info, block);
    out.append(reinterpret_cast<const char*>(block), kUnitInfoBlockSize);
}

}  // namespace

StudyMessage NewerVersionQuestion() {
    return {QStringLiteral("The file you are attempting to load was saved with a NEWER version of Corvanta than the "
                           "version you are currently using.\r\n\r\nIt is advised that you upgrade this copy of "
                           "Corvanta to the latest version.\r\nIf you choose to continue and load this file anyway it "
                           "may cause the software to behave strangely, it may show incorrect data, and it may corrupt "
                           "the data file if saved.\r\n\r\nWould you like to continue and load the file anyway?"),
            QStringLiteral("WARNING: File version is newer!"), MessageIcon::Warning, MessageButtons::YesNo};
}

StudyMessage FileSizeWarning() {
    return {QStringLiteral("WARNING: The file's header information does not agree with the size of the file!\r\n\r\n"
                           "Your data file may have been corrupted!"),
            QStringLiteral("Data file may be corrupt")};
}

std::optional<StudyMessage> MissingStudiesWarning(std::size_t namedStudies, std::size_t found, bool cutShort) {
    const QString title = QStringLiteral("Studies missing");
    if (namedStudies > found)
        return StudyMessage{
            QStringLiteral("The file has headers for %1 studies, but its data holds only %2; the others "
                           "are missing.")
                .arg(namedStudies)
                .arg(found),
            title};
    if (cutShort)
        return StudyMessage{QStringLiteral("The file is cut short: any study recorded after the cut is missing, and "
                                           "only %1 %2 can be used.")
                                .arg(found)
                                .arg(found == 1 ? QStringLiteral("study") : QStringLiteral("studies")),
                            title};
    return std::nullopt;
}

StudyMessage RefusedFileMessage(const QString& fileName, const QString& reason) {
    return {QStringLiteral("Error!  Could not open data file:\n") + fileName + QStringLiteral("\n\n") + reason,
            QStringLiteral("Error: Could not open data file!"), MessageIcon::Error};
}

ReadResult ReadStudyFileBytes(const QByteArray& bytes, const QString& fileName, const StudyFileContext& context,
                              UnitData& unit) {
    ReadResult result;
    ByteReader reader(bytes);
    auto refuse = [&](const QString& reason) {
        result.status =
            Status(StatusCode::kInvalid,
                   reason == CutShortReason()
                       ? QStringLiteral("not a study data file (header cut short at byte %1)").arg(bytes.size())
                       : BriefReason(reason));
        result.messages.push_back(RefusedFileMessage(fileName, reason));
        return result;
    };

    UnitInfo info;
    const uint8_t* block = reader.take(kUnitInfoBlockSize);
    if (!block) return refuse(CutShortReason());
    ReadUnitInfoBlock(block, info);
    const bool oldUnit = CompareFirmwareVersion(info, 2, 0, 0) < 0;
    std::optional<std::array<uint8_t, kOldClockBlockSize>> oldClockBytes;
    if (oldUnit) {
        const uint8_t* clock = reader.take(kOldClockBlockSize);
        if (!clock) return refuse(CutShortReason());
        oldClockBytes.emplace();
        std::copy_n(clock, kOldClockBlockSize, oldClockBytes->begin());
    }

    StudyHeader main;
    bool noSetsStored = false;
    if (const QString reason = readMainHeaderBlock(reader, context, main, noSetsStored); !reason.isEmpty())
        return refuse(reason);
    if (CompareWriterVersion(main.writerVersion, ProgramWriterVersion()) > 0 && context.confirmNewerVersion &&
        !context.confirmNewerVersion(NewerVersionQuestion())) {
        result.status =
            Status(StatusCode::kDeclined, QStringLiteral("written by a newer version of Corvanta; not read"));
        return result;
    }
    const HeaderLayout layout{main.writerVersion, noSetsStored, main.writerVersion[0] != 0};
    if (!readSetsAndApproaches(reader, layout, !noSetsStored, main)) return refuse(CutShortReason());
    if (!noSetsStored)
        for (auto& set : main.sets)
            for (ButtonRecord& record : set)
                if (record.dataType == kDataTypeUnassigned) record.dataType = DataTypeCode(DataType::Vehicles);

    std::vector<StudyHeader> perStudy;
    if (main.headerCount < 2) main.headerCount = 0;  // 1 reads as 0; a negative count holds nothing
    const std::size_t headerCount = static_cast<std::size_t>(main.headerCount);
    if (headerCount > reader.remaining() / kStudyHeaderSize) return refuse(CutShortReason());
    perStudy.resize(headerCount);
    for (StudyHeader& header : perStudy)
        if (const QString reason = readStudyHeaderPart(reader, layout, main, context, header); !reason.isEmpty())
            return refuse(reason);

    const std::size_t pageSize = oldUnit ? kOldUnitPageSize : static_cast<std::size_t>(PageSize(info.memorySizeCode));
    const std::size_t stated = static_cast<std::size_t>(info.fullPages) * pageSize + info.lastPageBytes;
    const std::size_t available = std::min(stated, reader.remaining());
    const uint8_t* raw = reader.take(available);
    result.rawImage.assign(raw, raw + available);
    if (available < stated) {
        result.sizeWarning = true;
        result.messages.push_back(FileSizeWarning());
    }

    if (oldUnit && oldClockBytes) {
        if (ConvertOldUnitImage(result.rawImage, info, ReadOldClockBlock(oldClockBytes->data()))) {
            result.oldUnitConverted = true;
            oldClockBytes.reset();
        }
    }

    if (IsVersion20To22(layout.version)) {
        MigrateApproachNames(main);
        for (StudyHeader& header : perStudy) MigrateApproachNames(header);
    }

    info.buttonCount = main.buttonCount;
    unit.unitInfo = info;
    unit.mainHeader = std::move(main);
    unit.studyHeaders = std::move(perStudy);
    unit.fromFile = true;
    unit.fileName = fileName;
    unit.showAgain = false;
    unit.oldClockBlock = oldClockBytes;
    result.status = Status::Ok();
    return result;
}

Status UnreadableFileReason(const QString& path) {
    const QFileInfo target(path);
    auto cannot = [](QString reason) { return Status(StatusCode::kCannotOpen, std::move(reason)); };
    if (target.isDir()) return cannot(QStringLiteral("is a folder"));
    if (!target.exists()) return cannot(QStringLiteral("no such file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return cannot(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    return Status::Ok();
}

ReadResult ReadStudyFile(const QString& path, const StudyFileContext& context, UnitData& unit) {
    auto refuse = [&](const QString& reason, const QString& brief) {
        ReadResult result;
        result.status = Status(StatusCode::kInvalid, brief);
        result.messages.push_back(RefusedFileMessage(path, reason));
        return result;
    };
    const QString notAFile = QStringLiteral("It is not a file.  It is not a Corvanta data file.");
    const QString notAFileBrief = QStringLiteral("not a regular file");
    // Devices and pipes could hand out bytes without end, and opening a pipe waits for a writer:
    // they are refused before they are opened. A folder fails to open like a missing file.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) return refuse(notAFile, notAFileBrief);
    QFile file(path);
    if (target.isDir() || !file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        if (Status reason = UnreadableFileReason(path); !reason.ok()) result.status = std::move(reason);
        return result;
    }
    // Replaced by something else between the look and the open.
    if (!QFileInfo(path).isFile()) return refuse(notAFile, notAFileBrief);
    const qint64 size = file.size();
    if (size > kMaxStudyFileBytes)
        return refuse(
            QStringLiteral("The file is far larger than any Corvanta data file.  It is not a Corvanta data file."),
            QStringLiteral("not a study data file (far larger than any study data file)"));
    if (size > 0) {
        if (uchar* mapped = file.map(0, size)) {
            // The reader copies what it keeps; the mapping ends with the file.
            const QByteArray view =
                QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(size));
            return ReadStudyFileBytes(view, path, context, unit);
        }
    }
    return ReadStudyFileBytes(file.readAll(), path, context, unit);
}

QByteArray DownloadFileBytes(const UnitData& unit, std::span<const uint8_t> rawImage, bool withStudyHeaders) {
    QByteArray out;
    const bool writeStudyHeaders = withStudyHeaders && unit.studyHeaders.size() >= 2;
    const std::size_t headers = writeStudyHeaders ? unit.studyHeaders.size() : 0;
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): size_t and qsizetype have the same width, nothing is lost
    out.reserve(static_cast<qsizetype>(kUnitInfoBlockSize + kOldClockBlockSize +
                                       (headers + 1) * (kStudyHeaderSize + SetsSize(kMaxButtons) + kApproachesSize) +
                                       rawImage.size()));
    AppendUnitInfo(out, unit.unitInfo);
    if (CompareFirmwareVersion(unit.unitInfo, 2, 0, 0) < 0) {
        // An old unit's file keeps its clock block, or the reader would take the header for it.
        const std::array<uint8_t, kOldClockBlockSize> clock =
            unit.oldClockBlock.value_or(std::array<uint8_t, kOldClockBlockSize>{});
        out.append(reinterpret_cast<const char*>(clock.data()), kOldClockBlockSize);
    }
    AppendHeader(out, unit.mainHeader, static_cast<int32_t>(headers));
    for (std::size_t i = 0; i < headers; ++i) AppendHeader(out, unit.studyHeaders[i], 0);
    out.append(reinterpret_cast<const char*>(rawImage.data()), static_cast<qsizetype>(rawImage.size()));
    return out;
}

Status WriteDownloadFile(const QString& path, UnitData& unit, std::span<const uint8_t> rawImage,
                         bool withStudyHeaders) {
    const WriterVersion version = ProgramWriterVersion();
    unit.mainHeader.writerVersion = version;
    if (withStudyHeaders)
        for (StudyHeader& header : unit.studyHeaders) header.writerVersion = version;
    return SaveFileBytes(path, DownloadFileBytes(unit, rawImage, withStudyHeaders));
}

QByteArray StudyFileBytes(const UnitInfo& unitInfo, const STUDY_DATA& study, std::span<const uint8_t> rawImage) {
    if (CompareFirmwareVersion(unitInfo, 2, 0, 0) < 0) return {};
    if (study.rawOffset < 0 || study.startRecordLength < 0 || study.startRecordLength > study.rawLength) return {};
    const std::size_t from =
        static_cast<std::size_t>(study.rawOffset) + static_cast<std::size_t>(study.startRecordLength);
    const std::size_t length = static_cast<std::size_t>(study.rawLength - study.startRecordLength);
    if (static_cast<std::size_t>(study.rawOffset) + static_cast<std::size_t>(study.rawLength) > rawImage.size())
        return {};

    UnitInfo info = unitInfo;
    const std::size_t newLength = length + 5;
    const std::size_t pageSize = static_cast<std::size_t>(PageSize(info.memorySizeCode));
    if (newLength / pageSize > 0xFFFF) return {};
    info.fullPages = static_cast<uint16_t>(newLength / pageSize);
    info.lastPageBytes = static_cast<uint16_t>(newLength % pageSize);

    QByteArray out;
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): size_t and qsizetype have the same width, nothing is lost
    out.reserve(static_cast<qsizetype>(kUnitInfoBlockSize + kStudyHeaderSize + SetsSize(kMaxButtons) + kApproachesSize +
                                       newLength));
    AppendUnitInfo(out, info);
    AppendHeader(out, study.header, 0);
    // A Run record with all four time bytes, so that the records after it decode on their own.
    out.append(static_cast<char>(0xEF));
    out.append(reinterpret_cast<const char*>(study.startStamp.data()), 4);
    out.append(reinterpret_cast<const char*>(rawImage.data() + from), static_cast<qsizetype>(length));
    return out;
}

Status WriteStudyFile(const QString& path, const UnitInfo& unitInfo, STUDY_DATA& study,
                      std::span<const uint8_t> rawImage) {
    const QByteArray bytes = StudyFileBytes(unitInfo, study, rawImage);
    if (bytes.isEmpty()) {
        return Status(StatusCode::kInvalid, QStringLiteral("The study does not lie within the raw data."));
    }
    study.header.writerVersion = ProgramWriterVersion();
    return SaveFileBytes(path, bytes);
}

Status SaveFileBytes(const QString& path, const QByteArray& bytes) {
    if (Status problem = SaveTargetProblem(path); !problem.ok()) return problem;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Status(StatusCode::kCannotOpen, file.errorString());
    return WriteAndCommit(file, bytes);
}

QString CleanFileName(const QString& text) {
    QString cleaned = text;
    for (QChar& c : cleaned) {
        switch (c.unicode()) {
            case u':':
            case u'/':
            case u'\\':
            case u'>':
            case u'<':
            case u'|':
            case u'"':
            case u'*':
            case u'?':
                c = u'_';
                break;
            default:
                break;
        }
    }
    return cleaned;
}

}  // namespace corvanta
