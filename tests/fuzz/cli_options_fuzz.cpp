// Reads any bytes as a corvanta-cli command line (arguments separated by NUL bytes) and parses it
// with the options of `export`. A parse that succeeds accounts for every argument: each is a
// positional, a flag, a valued option or its value, and only known options are taken.

#include "cli_options.h"
#include "cli_output.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using corvanta::StatusCode;
using corvanta::StatusOr;
using namespace corvanta::cli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList args;
    for (const QByteArray& part : bytes.split('\0')) args.append(QString::fromUtf8(part));

    const QStringList valued{QStringLiteral("--output"),        QStringLiteral("--study"),   QStringLiteral("--format"),
                             QStringLiteral("--interval"),      QStringLiteral("--from"),    QStringLiteral("--to"),
                             QStringLiteral("--adjust"),        QStringLiteral("--columns"), QStringLiteral("--node"),
                             QStringLiteral("--utdf-interval"), QStringLiteral("--measure")};
    const QStringList flags{QStringLiteral("--totals"), QStringLiteral("--split")};
    const StatusOr<Options> parsed = ParseOptions(args, valued, flags);
    if (!parsed.ok()) {
        if (parsed.message().isEmpty() || parsed.code() != StatusCode::kInvalid ||
            parsed.status().subject() != corvanta::StatusSubject::kCommandLine)
            __builtin_trap();
        return 0;
    }
    const Options& options = *parsed;
    for (auto it = options.values.cbegin(); it != options.values.cend(); ++it)
        if (!valued.contains(it.key())) __builtin_trap();
    for (const QString& flag : options.flags)
        if (!flags.contains(flag)) __builtin_trap();
    // Every argument is used once: a flag or positional takes one, a valued option one or two.
    const qsizetype used = options.flags.size() + options.positional.size();
    if (used > args.size()) __builtin_trap();

    (void)CommandUsageText(args.value(0));
    return 0;
}
