// The CSV writer: when a field is quoted, how its quotes are doubled, the two encodings and the
// two line ends, and how fields and rows are separated.

#include "csv_writer.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(CsvWriterTest, QuotesAFieldOnlyWhenItWouldLeaveItsCell) {
    const struct {
        const char* text;
        CsvQuoting quoting;
        const char* field;
    } cases[] = {
        {"Northbound Left", CsvQuoting::kWhenNeeded, "Northbound Left"},
        {"Left, hard", CsvQuoting::kWhenNeeded, "\"Left, hard\""},
        {"say \"hi\"", CsvQuoting::kWhenNeeded, "\"say \"\"hi\"\"\""},
        {"two\r\nlines", CsvQuoting::kWhenNeeded, "\"two\r\nlines\""},
        {"cr\ronly", CsvQuoting::kWhenNeeded, "\"cr\ronly\""},
        {"lf\nonly", CsvQuoting::kWhenNeeded, "\"lf\nonly\""},
        {"'single' ;semi\ttab", CsvQuoting::kWhenNeeded, "'single' ;semi\ttab"},
        {"", CsvQuoting::kWhenNeeded, ""},
        {"Location:", CsvQuoting::kAlways, "\"Location:\""},
        {"a \"b\"", CsvQuoting::kAlways, "\"a \"\"b\"\"\""},
        {"", CsvQuoting::kAlways, "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CsvFieldBytes(c.text, c.quoting), QByteArray(c.field));
        CsvWriter out(kDataCsvFormat);
        out.Text(QString::fromLatin1(c.text), c.quoting).EndRow();
        EXPECT_EQ(out.Bytes(), QByteArray(c.field) + "\r\n");
    }
}

TEST(CsvWriterTest, EncodesTextAndEndsLinesAsItsFormatSays) {
    const QString text = QString::fromUtf8("Café – Süd €, ☃");
    const struct {
        const char* name;
        CsvFormat format;
        QByteArray bytes;
    } cases[] = {
        {"exports", kExportCsvFormat,
         QByteArray("\"Caf\xE9 \x96 S\xFC"
                    "d \x80, ?\"\r\n")},
        {"UTDF", kUtdfCsvFormat,
         QByteArray("\"Caf\xE9 \x96 S\xFC"
                    "d \x80, ?\"\n")},
        {"peak periods and long CSV", kDataCsvFormat, ("\"" + text.toUtf8() + "\"\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvWriter out(c.format);
        out.Text(text).EndRow();
        EXPECT_EQ(out.Bytes(), c.bytes);
        // A prepared cell is the same field.
        CsvWriter prepared(c.format);
        prepared.Cell(prepared.Prepare(text)).EndRow();
        EXPECT_EQ(prepared.Bytes(), c.bytes);
    }
}

TEST(CsvWriterTest, SeparatesFieldsWithinARowOnly) {
    CsvWriter out(kExportCsvFormat);
    out.Empty(6).EndRow();
    out.Empty(2).Text(QStringLiteral("Date:")).Number(3).Number(-5).EndRow();
    out.EndRow();  // a row without fields is an empty line
    out.Text(QStringLiteral("Time")).Empty().Encoded("\xE9", CsvQuoting::kAlways).Number(1234567890123).EndRow();
    EXPECT_EQ(out.Bytes(), QByteArray(",,,,,\r\n,,Date:,3,-5\r\n\r\nTime,,\"\xE9\",1234567890123\r\n"));
    EXPECT_EQ(out.Take(), QByteArray(",,,,,\r\n,,Date:,3,-5\r\n\r\nTime,,\"\xE9\",1234567890123\r\n"));
}

}  // namespace
}  // namespace corvanta
