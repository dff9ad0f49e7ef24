#pragma once
// The one way a CSV file is written. A field is quoted when it holds a comma, a double quote, CR
// or LF, so that it keeps its own cell, or when the file's layout always quotes it; inside quotes a
// double quote is doubled. The text encoding and the line end are the file's format.
//
// The files differ in two ways only:
//   - the exports a spreadsheet on the counter's PC opens (standard, variation #1, time stamps)
//     are single-byte Windows-1252, as the unit's own texts are; the peak-period CSV and the
//     library's long CSV, meant for databases, are UTF-8;
//   - the UTDF volume file ends its lines with LF, every other file with CR LF.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>

namespace corvanta {

enum class CsvEncoding { kWindows1252, kUtf8 };
enum class CsvLineEnd { kCrLf, kLf };

struct CsvFormat {
    CsvEncoding encoding;
    CsvLineEnd lineEnd;
};

// The standard, variation #1 and time-stamp exports.
inline constexpr CsvFormat kExportCsvFormat = {CsvEncoding::kWindows1252, CsvLineEnd::kCrLf};
// The UTDF volume file (numbers and dates only).
inline constexpr CsvFormat kUtdfCsvFormat = {CsvEncoding::kWindows1252, CsvLineEnd::kLf};
// The peak-period CSV and the library's long CSV.
inline constexpr CsvFormat kDataCsvFormat = {CsvEncoding::kUtf8, CsvLineEnd::kCrLf};

enum class CsvQuoting {
    kWhenNeeded,  // only a field that holds a comma, a double quote, CR or LF
    kAlways,      // the layout's always-quoted fields (labels and values of the export headers)
};

// A field made ready once, for a text that many rows repeat (the long CSV's columns).
class CsvCell {
public:
    CsvCell() = default;

private:
    friend class CsvWriter;
    explicit CsvCell(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QByteArray bytes_;
};

// Builds a CSV file row by row: fields are separated by commas, EndRow ends a row.
class CsvWriter {
public:
    explicit CsvWriter(CsvFormat format) : format_(format) {}

    // A text, encoded in the file's encoding.
    CsvWriter& Text(const QString& text, CsvQuoting quoting = CsvQuoting::kWhenNeeded);
    // Bytes already in the file's encoding (a unit's text fields, kept as the unit wrote them).
    CsvWriter& Encoded(const QByteArray& bytes, CsvQuoting quoting = CsvQuoting::kWhenNeeded);
    CsvWriter& Number(int64_t n);
    CsvWriter& Cell(const CsvCell& cell);
    // `count` empty fields.
    CsvWriter& Empty(int count = 1);
    void EndRow();

    // `text` as a field of this format, to be given to Cell on many rows.
    CsvCell Prepare(const QString& text) const;

    void Reserve(qsizetype bytes) { out_.reserve(bytes); }
    const QByteArray& Bytes() const { return out_; }
    QByteArray Take() { return std::move(out_); }

private:
    QByteArray Encode(const QString& text) const;
    void Separate();

    CsvFormat format_;
    QByteArray out_;
    bool inRow_ = false;
};

// `bytes` as a field: between double quotes with inner quotes doubled when `quoting` asks or the
// bytes hold a comma, a double quote, CR or LF; otherwise as they are.
QByteArray CsvFieldBytes(const QByteArray& bytes, CsvQuoting quoting = CsvQuoting::kWhenNeeded);

}  // namespace corvanta
