#pragma once
// corvanta-cli's option parsing.

#include "status.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace corvanta::cli {

// Options of one command. `valued` options take the next argument ("--port NAME" or
// "--port=NAME"); `flags` take none. Anything not starting with "--" is positional; "--" ends the
// options.
struct Options {
    QMap<QString, QString> values;
    QStringList flags;
    QStringList positional;
    bool Has(const QString& name) const { return values.contains(name) || flags.contains(name); }
    QString Value(const QString& name) const { return values.value(name); }
};
// The options of `args`; kInvalid about the command line (StatusSubject::kCommandLine), saying
// which, for an unknown option or a valued option without its value. "-o" stands for "--output" where that is one of
// `valued`.
StatusOr<Options> ParseOptions(const QStringList& args, const QStringList& valued, const QStringList& flags);

}  // namespace corvanta::cli
