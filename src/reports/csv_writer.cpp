#include "csv_writer.h"

#include "windows1252.h"

namespace corvanta {

namespace {

bool NeedsQuotes(const QByteArray& bytes) {
    for (char c : bytes)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

}  // namespace

QByteArray CsvFieldBytes(const QByteArray& bytes, CsvQuoting quoting) {
    if (quoting == CsvQuoting::kWhenNeeded && !NeedsQuotes(bytes)) return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (char c : bytes) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QByteArray CsvWriter::Encode(const QString& text) const {
    return format_.encoding == CsvEncoding::kUtf8 ? text.toUtf8() : ToWindows1252(text);
}

void CsvWriter::Separate() {
    if (inRow_) out_ += ',';
    inRow_ = true;
}

CsvWriter& CsvWriter::Text(const QString& text, CsvQuoting quoting) { return Encoded(Encode(text), quoting); }

CsvWriter& CsvWriter::Encoded(const QByteArray& bytes, CsvQuoting quoting) {
    Separate();
    out_ += CsvFieldBytes(bytes, quoting);
    return *this;
}

CsvWriter& CsvWriter::Number(int64_t n) {
    Separate();
    out_ += QByteArray::number(static_cast<qlonglong>(n));
    return *this;
}

CsvWriter& CsvWriter::Cell(const CsvCell& cell) {
    Separate();
    out_ += cell.bytes_;
    return *this;
}

CsvWriter& CsvWriter::Empty(int count) {
    for (int i = 0; i < count; ++i) Separate();
    return *this;
}

void CsvWriter::EndRow() {
    out_ += format_.lineEnd == CsvLineEnd::kCrLf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    inRow_ = false;
}

CsvCell CsvWriter::Prepare(const QString& text) const { return CsvCell(CsvFieldBytes(Encode(text))); }

}  // namespace corvanta
