#pragma once
// The change log shipped beside the program ("change_log.txt") and the entries it holds since a
// given version, for the what's-new window shown after an update.
//
// The log is plain text, newest version first. A line "Version 2.8.0.22 (date)" opens the section
// of a version (anything from "(" on is ignored). Within a section an entry starts with a line
// beginning "+ ", "* ", "$ " or "! " (its kind); any other non-empty line continues the entry
// before it, joined with one space. Lines are compared after leading and trailing blanks and
// control characters are removed; empty lines and lines before the first "Version" line are
// ignored.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvanta {

// The file name of the change log in the program's folder.
inline const QString kChangeLogFileName = QStringLiteral("change_log.txt");

// The kind of a change, from the first character of its entry.
enum class ChangeKind {
    Added,      // "+ "
    Changed,    // "* "
    Noted,      // "$ "
    Important,  // "! "
};

// A colour as red, green and blue (0 to 255).
struct RgbColour {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const RgbColour&) const = default;
};

// The colour each kind is shown in: purple, black, fuchsia, red.
RgbColour ChangeKindColour(ChangeKind kind);

struct ChangeLogEntry {
    ChangeKind kind = ChangeKind::Changed;
    QString text;  // the entry without its two prefix characters, continuation lines joined

    bool operator==(const ChangeLogEntry&) const = default;
};

// A line of the log with leading and trailing white space and control characters removed.
QString TrimChangeLogLine(const QString& line);

// The change log in a program folder (`programDir` ends with "/").
QString ChangeLogPath(const QString& programDir);

// The lines of the change log at `path`; none when there is no such file or it cannot be read.
std::optional<QStringList> ReadChangeLog(const QString& path);

// Splits the log's bytes (UTF-8) into lines at CR LF, CR or LF.
QStringList ChangeLogLines(const QByteArray& bytes);

// The entries of every section newer than `previousVersion`, in the order of the log: reading
// stops at the "Version" line that names `previousVersion`; a version the log does not name
// gives every entry of the log.
std::vector<ChangeLogEntry> ChangesSince(const QStringList& lines, const QString& previousVersion);

// The heading above the entries: "Changes since version " and the previous version.
QString ChangesSinceHeading(const QString& previousVersion);

}  // namespace corvanta
