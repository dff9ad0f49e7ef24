#pragma once
// Study data files (.cvd): the reader `ReadStudyFile` with the rules for files of older and newer
// program versions, the writers `WriteDownloadFile` and `WriteStudyFile`, and `CleanFileName`.
//
// Layout (little-endian, no magic number, no padding):
//   87      unit information
//   12      old clock block, only when the unit's firmware is older than 2.0.0
//   1584    main header
//   (n+1)*n*86  main button sets, when the header's buttonCount n is not 0
//   8*263   main approaches, when the first writerVersion byte is not 0
//   per-study headers (when the main headerCount is 2 or more), each with its sets and approaches
//   the raw image, as long as the unit information's data pointer says

#include "status.h"
#include "study_data.h"
#include "study_message.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace corvanta {

// The values of the settings and clock the reader needs.
struct StudyFileContext {
    uint8_t videoIntervalSetting = 15;  // the VideoInterval setting, for headers that hold none
    double now = 0;                     // the current date-time, the video start of such headers
    // Asked when the file was written by a newer program version; returns true to load anyway.
    // When empty the file is loaded.
    std::function<bool(const StudyMessage& question)> confirmNewerVersion;
};

// What a read did. `status` is ok when the file was read (messages may hold the size warning);
// otherwise its code says why not and its message says why in one short line for command-line
// reports ("is a folder", "not a study data file (header cut short at byte 812)"):
//   kCannotOpen  the file cannot be opened: nothing happens, no message
//   kDeclined    newer version and the user answered No
//   kInvalid     the file's headers are cut short or impossible; messages hold the reason
struct [[nodiscard]] ReadResult {
    Status status{StatusCode::kCannotOpen, QStringLiteral("cannot be read")};
    StudyMessages messages;         // to be shown in order
    std::vector<uint8_t> rawImage;  // the raw image read (its size is the received length)
    bool sizeWarning = false;       // fewer raw bytes than the unit information promises
    bool oldUnitConverted = false;  // an old unit's image was converted to the current records
};

// The message shown when the file comes from a newer program version (Yes/No, warning icon).
StudyMessage NewerVersionQuestion();
// The warning shown when the raw image is shorter than the unit information promises.
StudyMessage FileSizeWarning();
// What a damaged file lost, after decoding: the file has headers for `namedStudies` studies but
// its data holds `found`; or, without such headers, it was cut short (`cutShort`, the size
// warning) and only `found` studies can be used. None when nothing is known to be missing.
std::optional<StudyMessage> MissingStudiesWarning(std::size_t namedStudies, std::size_t found, bool cutShort);
// The message shown when a file is refused; `reason` says why.
StudyMessage RefusedFileMessage(const QString& fileName, const QString& reason);

// Reads a study data file's bytes. When read, `unit` takes the unit information, the main header
// and the per-study headers with their sets and approaches, fromFile is set and fileName becomes
// `fileName`; the start time override is left to the caller. On a failure `unit` is left
// as it was. Never reads outside `bytes`, whatever they hold.
ReadResult ReadStudyFileBytes(const QByteArray& bytes, const QString& fileName, const StudyFileContext& context,
                              UnitData& unit);

// Whether the file at `path` can be opened for reading: ok, or kCannotOpen with the reason in a
// few words ("no such file", "is a folder", "cannot be read (Permission denied)").
Status UnreadableFileReason(const QString& path);

// Larger files are refused without being read: no study data file comes near this size.
constexpr qint64 kMaxStudyFileBytes = qint64{1} << 30;

// Opens and reads the file at `path` as ReadStudyFileBytes does (the file is mapped, not copied,
// where the system allows it).
ReadResult ReadStudyFile(const QString& path, const StudyFileContext& context, UnitData& unit);

// The writers return a Status whose message is the system's reason on failure: kCannotOpen when
// the file could not be created at all, kInvalid when there was nothing sound to write, kIo when
// writing or committing it failed.

// The bytes of a download file: the unit information, the main header with its sets and
// approaches, the per-study headers with theirs when `withStudyHeaders` (and there are two or
// more; otherwise the stored headerCount is 0), then `rawImage`. Every header carries this
// program's version.
QByteArray DownloadFileBytes(const UnitData& unit, std::span<const uint8_t> rawImage, bool withStudyHeaders);

// Sets the writer version of the headers written and writes DownloadFileBytes through
// QSaveFile: a failed write leaves an earlier file at `path` as it was.
Status WriteDownloadFile(const QString& path, UnitData& unit, std::span<const uint8_t> rawImage, bool withStudyHeaders);

// The bytes of a single-study file: the unit information with the data pointer of the new raw
// length, the study's own header (headerCount 0) with its sets and approaches, a 5-byte Run
// record carrying the study's full start stamp, then the study's records after its own Run
// record. Empty when the study does not lie within `rawImage`.
QByteArray StudyFileBytes(const UnitInfo& unitInfo, const STUDY_DATA& study, std::span<const uint8_t> rawImage);

// Sets the study header's writer version and writes StudyFileBytes through QSaveFile.
Status WriteStudyFile(const QString& path, const UnitInfo& unitInfo, STUDY_DATA& study,
                      std::span<const uint8_t> rawImage);

// Writes bytes to `path` through QSaveFile.
Status SaveFileBytes(const QString& path, const QByteArray& bytes);

// `text` with every : / \ > < | " * ? replaced by "_".
QString CleanFileName(const QString& text);

}  // namespace corvanta
