#pragma once
// Relaynor's inputs: its four-argument command line, the update description fetched from the
// server, and the rule that decides whether a newer version is available.

#include "status.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvanta::updater {

// The four arguments Relaynor is started with; missing ones are empty.
struct UpdateArguments {
    QString appName;
    QString currentVersion;
    QString programPath;         // the program started again afterwards; its folder is updated
    QString descriptionAddress;  // address of the update description
};

// Splits a command line: a double quote switches the inside-quotes state and is dropped, a space
// outside quotes ends an argument, every other character is kept. The first four arguments fill
// `UpdateArguments` in order; an empty line splits into nothing.
UpdateArguments SplitCommandLine(const QString& commandLine);

// The command line that SplitCommandLine reads back as `arguments`: each one enclosed in double
// quotes, separated by single spaces.
QString QuotedCommandLine(const QStringList& arguments);

// One file of an update: downloaded from `address` and installed as `fileName` in the install
// folder. `sha256` is the expected SHA-256 of the installed file (lower-case hex), empty when the
// description gives none; `checksumField` is the third field as written, to report a malformed one.
struct UpdateEntry {
    QString address;
    QString fileName;
    QString checksumField;
    QByteArray sha256;  // 32 bytes when checksumField holds 64 hex digits, else empty
};

struct UpdateDescription {
    QString version;                    // after the first "Version: ", up to the next LF
    QString released;                   // after the first "Released: ", up to the next LF
    std::vector<UpdateEntry> archives;  // every "Archive: " entry, in text order
    std::vector<UpdateEntry> rawFiles;  // every "Raw: " entry, in text order
};

// Reads an update description. Entries are found by searching for their keywords anywhere in the
// text; a value runs up to the next LF (a CR before it stays part of the value). A raw-file
// entry's value starts at the second character after "Raw: ". Text around entries is ignored;
// nothing here fails.
UpdateDescription ParseDescription(const QString& text);

// True when `latestVersion` is newer than `currentVersion` by Relaynor's rule: the dotted
// components are compared from the left while both texts still have a dot, and an update is
// needed as soon as a component of the current version is smaller; a greater one does not end
// the comparison. What remains of both texts is then compared as numbers. A component that is
// not a decimal number counts as 0 (so 2.9.0.5 against 2.8.1.0 gives true).
bool needUpdate(const QString& currentVersion, const QString& latestVersion);

// Whether a file name from a description can be installed: it must name a file directly inside
// the install folder (no separator, drive, "..", absolute path or control character, not empty);
// otherwise kInvalid with the reason.
Status CheckFileName(const QString& fileName);

// Whether an entry's address may be downloaded: an absolute http or https address with a host;
// otherwise kInvalid with the reason.
Status CheckAddress(const QString& address);

}  // namespace corvanta::updater
