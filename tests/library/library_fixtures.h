#pragma once
// Study data files for the count library's tests and benchmark: the virtual unit's recordings
// (its two sample peak-period studies, or a tally script) written as a download file, with the
// unit serial, the day and the locations each test needs; and the study counts a script implies.

#include "decoder.h"
#include "library_url.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace corvanta::testing_library {

struct CountFileSpec {
    QString serial = QStringLiteral("QL24-01873");
    QDate day = QDate(2026, 10, 13);  // the day the unit's clock started (the script's time of day kept)
    // One location names every study; two or more give each study its own header.
    QStringList locations = {QStringLiteral("Main St & 1st Ave")};
    QString script;  // a tally script; empty: the unit's sample studies
    QString comments;
};

// The bytes of the download file of `spec`.
QByteArray CountFileBytes(const CountFileSpec& spec);

// Writes CountFileBytes to `path`; returns `path` (empty when it could not be written).
QString WriteCountFile(const QString& path, const CountFileSpec& spec);

// Damaged copies of a download file's bytes, as a bad cable or a failing disk leaves them.
// Cut half-way through the records of its last study (empty when it holds no study).
QByteArray CutInLastStudy(const QByteArray& bytes);
// One bit of the raw image flipped: the first flip (from the image's start) after which the
// decoding shows `wanted`; none when no flip does.
using DecodedDamage = std::function<bool(const DecodeResult&, const UnitData&, const ProcessedData&)>;
std::optional<QByteArray> FlippedCopy(const QByteArray& bytes, const DecodedDamage& wanted);

// Writes `bytes` to `path`; returns `path` (empty when it could not be written).
QString WriteBytes(const QString& path, const QByteArray& bytes);

// Runs `statements` on a connection of its own to the library at `url`, as another program (or an
// earlier version of this one) would; returns the first column of the last one's first row.
QVariant SideSql(const LibraryUrl& url, const QStringList& statements);

// Adds `files` files of two studies each (units QL-D000, QL-D001, ... at "Main St & 1st Ave",
// a day apart) to the library at `url`, made when it is not there. Empty, or why not.
QString FillLibrary(const QString& url, int files);

// Overwrites `count` pages in the middle of the pages of `table` of type `pageType` ("leaf",
// "internal", "overflow", as SQLite's dbstat names them) in the closed SQLite file `path` with
// garbage, so that a full read of the table fails part way. Returns how many were overwritten.
int DamagePages(const QString& path, const QString& table, const QString& pageType, int count = 1);

// The statements that take a library of the current version back to version 4: without its
// sites and its studies' findings (the version update left to the caller).
QStringList WithoutVersionFive();

}  // namespace corvanta::testing_library
