#pragma once
// Corvanta's command line: at most one study data file to open, plus the options of this build.
//
//   corvanta [--demo] [--port NAME]... [FILE]
//   corvanta --help | --version
//   corvanta --register-file-types    associate .cvd files with this program file, then end
//
// --demo starts a virtual unit in the program and tries its port first; --port NAME (or
// --port=NAME) adds a port that is tried before the ports found on the machine.

#include "status.h"

#include <QString>
#include <QStringList>

namespace corvanta {

struct CommandLine {
    QStringList files;   // every argument that is not an option, in order
    QString fileToOpen;  // the file, when exactly one was named; empty otherwise
    QStringList ports;   // the --port values, in order
    bool demo = false;
    bool help = false;
    bool version = false;
    bool registerFileTypes = false;
};

// Parses the arguments after the program name (Qt's own options already removed). kInvalid, with
// the reason, when the command line cannot be used (an unknown option, --port without a name).
StatusOr<CommandLine> ParseCommandLine(const QStringList& arguments);

// The usage text printed for --help and after an error.
QString UsageText();

// What --help or --version print, read straight from the program's arguments (argv without the
// program name) before anything needs a display; empty when the program is to start normally.
QString EarlyAnswer(const QStringList& arguments, const QString& programVersion);

// Whether the program's arguments (argv without the program name) can be used, read before
// anything needs a display: ParseCommandLine's refusal once the windowing system's own
// options (the ones Qt takes itself, with one dash or two) are set aside.
Status CheckArgumentsEarly(const QStringList& arguments);

}  // namespace corvanta
