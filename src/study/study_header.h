#pragma once
// StudyHeader: the descriptive header of a study (location, comments, button meanings, video
// timing) and its 1584-byte stored form.

#include "button_table.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvanta {

constexpr std::size_t kStudyHeaderSize = 1584;
constexpr std::size_t kHeaderTextSize = 128;        // location and comments, NUL included
constexpr std::size_t kHeaderReserved1Size = 1214;  // offsets 256..1469
constexpr std::size_t kHeaderReserved2Size = 79;    // offsets 1505..1583

// Four-part version of a program that wrote a file: major, minor, release, build.
using WriterVersion = std::array<uint8_t, 4>;

// This program's version as written into every header it stores (2.8.0.22).
WriterVersion ProgramWriterVersion();

// Compares two versions part by part: negative, 0 or positive.
int CompareWriterVersion(const WriterVersion& a, const WriterVersion& b);

struct StudyHeader {
    char location[kHeaderTextSize] = {};  // Windows-1252, 127 characters at most
    char comments[kHeaderTextSize] = {};
    uint8_t reserved1[kHeaderReserved1Size] = {};  // preserved as read, zero in new headers
    // In the main header of a file: the number of per-study headers that follow it (0, or 2 and
    // more); 0 in every other header.
    int32_t headerCount = 0;
    uint8_t buttonCount = 0;  // 14 or 18 (0 only in the oldest files)
    // The button sets owned by this header: buttonCount + 1 sets of buttonCount records each
    // (sets[0] the base set, sets[s] the meanings while base button s is held as a shift), or
    // no sets at all. Stored in files after the header, not inside it.
    std::vector<std::vector<ButtonRecord>> sets;
    // The 8 approach records owned by this header, or none.
    std::vector<ApproachRecord> approaches;
    WriterVersion writerVersion = {};
    uint8_t videoMode = 0;      // 1: the study is timed by video intervals
    uint8_t videoInterval = 0;  // minutes per video interval
    double videoStart = 0;      // date-time at which the video starts
    double videoStop = 0;       // date-time at which the last interval ends
    uint8_t reserved2[kHeaderReserved2Size] = {};

    bool operator==(const StudyHeader&) const = default;
};

// The stored block, field by field. The 8 bytes at 1475..1482 (in-memory references in the
// original layout) are written as zero and ignored when read.
void WriteStudyHeaderBlock(const StudyHeader& header, uint8_t out[kStudyHeaderSize]);
// Fills the stored fields of `header` (not its sets or approaches) from a 1584-byte block. The
// texts are closed with a NUL in their last byte.
void ReadStudyHeaderBlock(const uint8_t in[kStudyHeaderSize], StudyHeader& header);

// Gives the header buttonCount + 1 zeroed sets of buttonCount records (none when buttonCount is
// below 1). When memory runs out the header is left with buttonCount 0 and no sets, and false
// is returned.
bool AllocateSets(StudyHeader& header);
// Gives the header 8 zeroed approach records.
void AllocateApproaches(StudyHeader& header);

// True when the header holds exactly buttonCount + 1 sets of buttonCount records.
bool HasCompleteSets(const StudyHeader& header);

// The header a study receives: a copy of every field of `source`, with sets of the copy's own
// buttonCount (taken from the source's, zero where the source holds fewer) and 8 approaches of
// its own, and headerCount 0. Returns false when the sets could not be allocated; the copy then
// has buttonCount 0 and no sets.
bool CopyHeaderForStudy(const StudyHeader& source, StudyHeader& copy);

// `target` takes every field of `source` but its own headerCount; its sets and approaches take
// the contents of the source's (shaped by the new buttonCount). Returns false when the sets
// could not be allocated (buttonCount 0, no sets).
bool TakeHeaderFields(StudyHeader& target, const StudyHeader& source);

// The base-set record of button 1..buttonCount, or nullptr when the header holds none for it.
const ButtonRecord* BaseRecord(const StudyHeader& header, int button);

// Location and comments as text (Windows-1252 decoded); setting cuts them to 127 bytes.
QString HeaderLocation(const StudyHeader& header);
QString HeaderComments(const StudyHeader& header);
void SetHeaderLocation(StudyHeader& header, const QString& text);
void SetHeaderComments(StudyHeader& header, const QString& text);

}  // namespace corvanta
