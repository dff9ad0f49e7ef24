#pragma once
// What the export and report fuzz targets share. An input is a block of option bytes followed by
// a study data file. The file is written to a scratch folder and read and decoded by
// corvanta-cli's own loader; the option bytes become the texts of --interval, --from, --to,
// --adjust, --measure, --columns (and the export's --node) and go through the command line's own
// reading and its own request building (ReadSelectionChoices, RequestFor), so a study's
// selection is made exactly as `corvanta-cli export` and `report` make it.

#include "cli_output.h"
#include "cli_selection.h"

#include "data_selection.h"
#include "export.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvanta::fuzz {

// The option bytes in front of the study data file.
//   0       target's own choices (format, flags)
//   1       which options are given: bit 0 --from, 1 --to, 2 --adjust, 3 --interval, 4 --node,
//           5 --columns, 6 --measure (bit 7 of byte 0 picks metric), 7 the texts garbled
//   2..3    interval, minutes
//   4..5    --from, minutes from the study's start (signed)
//   6..7    --to, minutes from the study's stop (signed)
//   8..10   --adjust, minutes (signed, 24 bits: a year is 527,040, so values beyond are refused)
//   11..12  --node (signed)
//   13      --columns: which of the first eight columns are named
//   14..15  target's own choices
constexpr std::size_t kOptionBytes = 16;

struct OptionBytes {
    uint8_t b[kOptionBytes] = {};
    int Signed16(std::size_t at) const { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }
    int Unsigned16(std::size_t at) const { return b[at] | (b[at + 1] << 8); }
    int Signed24(std::size_t at) const {
        const int v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
        return v >= 0x800000 ? v - 0x1000000 : v;
    }
    bool Given(int bit) const { return (b[1] >> bit) & 1; }
};

// The scratch folder of the run: the study data file and the outputs of one input.
inline const QString& ScratchFolder() {
    static QTemporaryDir dir;
    if (!dir.isValid()) __builtin_trap();
    static const QString path = dir.path();
    return path;
}

// Every file in `folder`, hidden ones (a save's temporary file) included.
inline QSet<QString> FilesIn(const QString& folder) {
    QSet<QString> files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(dir.filePath(name));
    return files;
}

inline void EmptyFolder(const QString& folder) {
    for (const QString& file : FilesIn(folder)) QFile::remove(file);
}

// Writes `bytes` as the input study data file and loads it as corvanta-cli does. False when the
// file is refused or holds no study.
inline bool LoadInput(const uint8_t* data, std::size_t size, StudyDocument& document, QString& inputPath) {
    const QString in = ScratchFolder() + QStringLiteral("/in");
    EmptyFolder(in);
    QDir().mkpath(in);
    inputPath = in + QStringLiteral("/study.cvd");
    QFile file(inputPath);
    if (!file.open(QIODevice::WriteOnly)) __builtin_trap();
    if (file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        __builtin_trap();
    file.close();
    if (!cli::LoadStudyFile(inputPath, document).ok()) return false;
    return document.Data().studyCount() > 0;
}

inline QString PointText(const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// A value as a user might mistype it: a stray letter, a sign, blanks.
inline QString Garbled(const QString& text, uint8_t how) {
    switch (how & 3) {
        case 0:
            return text + QLatin1Char('x');
        case 1:
            return QStringLiteral(" ") + text + QStringLiteral(" ");
        case 2:
            return QStringLiteral("+") + text;
        default:
            return text.left(text.size() / 2);
    }
}

// The command line's selection options for `source`'s study, as texts in `options`.
inline void AddSelectionOptions(const OptionBytes& o, const StudySource& source, cli::Options& options) {
    const ExportRequest proposal = ProposeExportRequest(source, ExportOptions{}, 0);
    const QDateTime start = SelectionDateTime(proposal.from);
    const QDateTime stop = SelectionDateTime(proposal.to);
    auto set = [&](const char* name, const QString& value) {
        options.values.insert(QString::fromLatin1(name), o.Given(7) ? Garbled(value, o.b[14]) : value);
    };
    if (o.Given(0) && start.isValid()) set("--from", PointText(start.addSecs(60LL * o.Signed16(4))));
    if (o.Given(1) && stop.isValid()) set("--to", PointText(stop.addSecs(60LL * o.Signed16(6))));
    if (o.Given(2)) set("--adjust", QString::number(o.Signed24(8)));
    if (o.Given(3)) set("--interval", QString::number(o.Unsigned16(2)));
    if (o.Given(6))
        options.values.insert(QStringLiteral("--measure"),
                              (o.b[0] & 0x80) ? QStringLiteral("metric") : QStringLiteral("english"));
    if (o.Given(5)) {
        // Named as --columns takes them: "\," is a comma inside a name and "\\" a backslash.
        QStringList names;
        for (std::size_t i = 0; i < proposal.columns.size() && i < 8; ++i) {
            if (!((o.b[13] >> i) & 1)) continue;
            QString name = proposal.columns[i].label.trimmed();
            name.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
                .replace(QStringLiteral(","), QStringLiteral("\\,"));
            names << name;
        }
        options.values.insert(QStringLiteral("--columns"), names.join(u','));
    }
}

// The most intervals one input bins. A file's time stamps may put its stop years after its start;
// such a selection is allowed (the study's own times are its bounds) but binning it tells the
// fuzzer nothing, so its stop is brought in to keep every input fast. The selection is still run.
// `intervalMinutes` is the length the writer bins with.
inline void BoundSelection(ExportRequest& request, int intervalMinutes, int maxIntervals) {
    const QDateTime from = SelectionDateTime(request.from);
    const QDateTime to = SelectionDateTime(request.to);
    if (!from.isValid() || !to.isValid()) return;
    const int interval = std::max(intervalMinutes, 1);
    const qint64 limit = static_cast<qint64>(maxIntervals) * interval - 1;
    if (from.secsTo(to) / 60 <= limit) return;
    const QDateTime bounded = from.addSecs(60 * limit);
    request.to = SelectionPoint{bounded.date(), bounded.time().hour(), bounded.time().minute()};
}

// A CSV file as records of fields (RFC 4180 quoting; CR LF or LF line ends). None when a quote is
// left open, a quoted field runs into other text, or the last line has no line end.
inline std::optional<std::vector<std::vector<QByteArray>>> ParseCsv(const QByteArray& bytes) {
    std::vector<std::vector<QByteArray>> records;
    std::vector<QByteArray> record;
    QByteArray field;
    bool quoted = false;     // inside quotes
    bool wasQuoted = false;  // the field's quotes are closed
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
                wasQuoted = true;
            }
        } else if (c == '"') {
            if (!field.isEmpty() || wasQuoted) return std::nullopt;
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')) return std::nullopt;
            if (c == '\r') ++i;
            record.push_back(field);
            records.push_back(std::move(record));
            record.clear();
            field.clear();
            wasQuoted = false;
        } else {
            if (wasQuoted) return std::nullopt;
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !record.empty() || wasQuoted) return std::nullopt;
    return records;
}

inline bool IsInteger(const QByteArray& text) {
    bool ok = false;
    text.toLongLong(&ok);
    return ok && !text.startsWith('+') && text.trimmed() == text;
}

inline QByteArray ReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) __builtin_trap();
    return file.readAll();
}

// One input: its option bytes, then its study file loaded as the command line loads it, and
// `each(options, study, number)` for each of its first `maxStudies` studies.
template <typename Each>
void ForEachInputStudy(const uint8_t* data, std::size_t size, int maxStudies, Each each) {
    if (size <= kOptionBytes) return;
    OptionBytes o;
    std::copy(data, data + kOptionBytes, o.b);
    StudyDocument document;
    QString input;
    if (!LoadInput(data + kOptionBytes, size - kOptionBytes, document, input)) return;
    const int studies = std::min(document.Data().studyCount(), maxStudies);
    for (int n = 1; n <= studies; ++n) {
        const StudySource source{document.Unit(), document.Data().events,
                                 document.Data().studies[static_cast<std::size_t>(n - 1)]};
        each(o, source, n);
    }
}

}  // namespace corvanta::fuzz
