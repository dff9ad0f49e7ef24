/*
 * Supplies the shared pieces of the command-line tool: output, option parsing, Windows-1252
 * conversion, connecting to the unit, Ctrl-C handling, progress display and texts made from the
 * unit's data. Messages go through Err to stderr, leaving stdout to Out. Connect opens the link
 * and then calls ReadUnit, turning failures into a message and an exit code. InterruptGuard and
 * its signal handler share file-level state, and StderrReports remembers whether an unfinished
 * progress line is on the terminal so that the next full line can replace it.
 */
#include "cli_common.h"

#include "unit_commands.h"

#include <cstdio>

#include <signal.h>
#include <unistd.h>

namespace corvanta::cli {

// ---------------------------------------------------------------------------------------------
// Output

void Out(const QString& text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    // Flushed per line, so a reader on a pipe sees the text at once and it keeps its order
    // relative to stderr.
    std::fflush(stdout);
}

void Err(const QString& text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// Hands the code back so that a caller can report and leave in one statement: return Fail(code,
// text).
int Fail(int code, const QString& text) {
    Err(QStringLiteral("corvanta-cli: ") + text);
    return code;
}

int UsageError(const QString& text) {
    Err(QStringLiteral("corvanta-cli: ") + text);
    Err(UsageText());
    return kExitUsage;
}

QString UsageText() {
    return QStringLiteral(
        "Usage:\n"
        "  corvanta-cli unit --port NAME info [--json]     show the unit's identity, clocks, memory, timeout, health\n"
        "  corvanta-cli unit --port NAME set-clock          set the unit clock from this computer's clock\n"
        "  corvanta-cli unit --port NAME reset              set the clock and reset the unit (erases its data)\n"
        "  corvanta-cli unit --port NAME set-id TEXT        write the unit ID (at most 32 characters)\n"
        "  corvanta-cli unit --port NAME set-timeout MIN    power-off timeout: 0 (none), 4, 15, 30, 60, 120, 240\n"
        "  corvanta-cli download --port NAME --raw FILE    download the recorded data as the unit holds it\n"
        "  corvanta-cli download --port NAME -o FILE.cvd [--split DIR]\n"
        "                                                  download into a study data file; with --split also\n"
        "                                                  each study to DIR/FILE-01.cvd, DIR/FILE-02.cvd, ...\n"
        "  corvanta-cli info FILE.cvd [--json]              show a study data file's unit and studies\n"
        "  corvanta-cli upgrade --port NAME                 program the carried firmware for the unit\n"
        "NAME is the port's system name (COM4, /dev/ttyUSB0, a pseudo-terminal path).\n"
        "Exit codes: 0 ok, 1 usage, 2 bad input file or option, 3 unit not found or not answering.");
}

// ---------------------------------------------------------------------------------------------
// Options

bool ParseOptions(const QStringList& args, const QStringList& valued, const QStringList& flags,
                  Options& options, QString& error) {
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // After a bare "--" everything is positional, even an argument that starts with dashes.
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            options.positional.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Split at the first "=", so "--raw=a=b" gives the name "--raw" and the value "a=b".
        const int eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        if (valued.contains(name)) {
            QString value;
            if (eq >= 0) {
                // "--port=" is accepted with an empty value; rejecting that is left to the
                // command.
                value = arg.mid(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value whatever it looks like, even with
                // leading dashes, and ++i keeps it from being parsed again.
                value = args[++i];
            } else {
                error = QStringLiteral("option %1 needs a value").arg(name);
                return false;
            }
            options.values.insert(name, value);
        } else if (flags.contains(name) && eq < 0) {
            options.flags.append(name);
        } else {
            // A flag written with "=" also ends here, because flags take no value. Options read
            // before the error stay in `options`.
            error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Windows-1252

namespace {
// 0x80..0x9F; 0 marks the five bytes the code page leaves undefined (kept as the control
// character of the same value).
const char16_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};
}  // namespace

QString FromWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const uint8_t b = static_cast<uint8_t>(c);
        // Byte 0x80 becomes U+20AC through entry 0; byte 0x81 has a 0 entry and stays U+0081.
        // Bytes outside the table's range equal their Unicode value.
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0) text.append(QChar(kHigh[b - 0x80]));
        else text.append(QChar(b));
    }
    return text;
}

bool ToWindows1252(const QString& text, QByteArray& out) {
    out.clear();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // These ranges have the same value in both encodings; what is left has to be found in
        // kHigh.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == u && u != 0) found = i;
        // A character without a byte ends the conversion. `out` then holds just the part before
        // it, so use it only after true.
        if (found < 0) return false;
        // The table index is the offset from 0x80: U+20AC is found at 0 and gives byte 0x80.
        out.append(static_cast<char>(0x80 + found));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Connecting

bool ReadUnit(SerialLink& link, ConnectedUnit& unit) {
    // Starts as a failure value so that the loop is entered. The information read gets up to three
    // attempts, the timeout read one. Both write straight into `unit`, so its contents count only
    // when true is returned.
    InfoResult r = InfoResult::kCommandNotWritten;
    for (int attempt = 0; attempt < 3 && r != InfoResult::kOk; ++attempt)
        r = ReadUnitInfo(link, unit.info, unit.health);
    if (r != InfoResult::kOk) return false;
    return ReadTimeout(link, unit.timeoutMinutes);
}

// Each failure ends as kExitNoUnit, with a message for its cause. The unit is read only once the
// link has opened.
int Connect(SerialLink& link, const QString& port, ConnectedUnit& unit) {
    const OpenLinkResult r = link.OpenLink(port);
    switch (r) {
    case OpenLinkResult::kOk: break;
    case OpenLinkResult::kBadPortName:
        return Fail(kExitNoUnit, QStringLiteral("\"%1\" is not a port name").arg(port));
    case OpenLinkResult::kOpenFailed:
        return Fail(kExitNoUnit, QStringLiteral("cannot open port %1 (absent or in use)").arg(port));
    case OpenLinkResult::kNoProbeAck:
        return Fail(kExitNoUnit, QStringLiteral("no unit answers on %1 (switch the unit on and off again, then retry)").arg(port));
    default:
        return Fail(kExitNoUnit, QStringLiteral("cannot set up port %1 (error %2)").arg(port).arg(ResultCode(r)));
    }
    if (!ReadUnit(link, unit))
        return Fail(kExitNoUnit, QStringLiteral("the unit on %1 answers but its information could not be read").arg(port));
    return kExitOk;
}

// ---------------------------------------------------------------------------------------------
// Ctrl-C

namespace {
std::atomic<bool> gInterrupted{false};
// The caller's own flag, which the handler sets along with gInterrupted; null when there is none.
std::atomic<std::atomic<bool>*> gExtra{nullptr};
// One slot for the SIGINT action to restore, so guards must not be nested: an inner one would
// overwrite what the outer one saved.
struct sigaction gPrevious;

extern "C" void onInterrupt(int) {
    // exchange returns the old value, so the first Ctrl-C just sets the flags and lets the command
    // stop in its own time; the next one takes this branch.
    if (gInterrupted.exchange(true)) {
        // Second Ctrl-C: the default action.
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        return;
    }
    if (std::atomic<bool>* extra = gExtra.load()) extra->store(true);
}
}  // namespace

std::atomic<bool>& Interrupted() { return gInterrupted; }

// Both flags are set before the handler is installed, so a Ctrl-C arriving right away can't find
// state from an earlier guard. `extra` must outlive the guard.
InterruptGuard::InterruptGuard(std::atomic<bool>* extra) {
    gInterrupted.store(false);
    gExtra.store(extra);
    // Zeroed, so SA_RESTART is not set and a blocking system call can return with EINTR on Ctrl-C.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &gPrevious);
}

// The old action comes back before the pointer is cleared. gInterrupted keeps its value, so it can
// still be read after the guard is gone.
InterruptGuard::~InterruptGuard() {
    ::sigaction(SIGINT, &gPrevious, nullptr);
    gExtra.store(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Progress

StderrReports::StderrReports() : tty_(::isatty(STDERR_FILENO) != 0) {}

StderrReports::~StderrReports() {
    // Ends an unfinished progress line, so whatever is printed next starts on a line of its own.
    if (pending_) std::fputc('\n', stderr);
}

void StderrReports::line(const QString& text) {
    if (pending_) {
        // Carriage return plus "erase to end of line" removes the progress text before the full
        // line is written.
        std::fputs("\r\033[K", stderr);
        pending_ = false;
    }
    Err(text);
}

// Overwrites the current terminal line and leaves it without a newline; pending_ tells line() and
// the destructor to deal with it. When stderr isn't a terminal, nothing is written.
void StderrReports::transient(const QString& text) {
    if (!tty_) return;
    const QByteArray bytes = text.toUtf8();
    std::fputs("\r\033[K", stderr);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    pending_ = true;
}

void StderrReports::PostStatus(const QString& text) { line(text); }

void StderrReports::ShowDownloadStatus(const QString& text) {
    // Routine block messages are numerous and get thinned out; one that mentions an error is
    // printed as a full line. Off a terminal a routine message appears when the counter is a
    // multiple of 50.
    if (text.startsWith(QLatin1String("[Block #")) && !text.contains(QLatin1String("Error"))) {
        if (tty_) transient(text);
        else if (lineCount_++ % 50 == 0) line(text);
        return;
    }
    line(text);
}

void StderrReports::ShowDownloadTitle(const QString& text) { line(text); }
void StderrReports::ShowDownloadBlocks(const QString& text) { line(text); }
// Nothing to draw here; the block messages in ShowDownloadStatus already show progress.
void StderrReports::StepDownloadProgress() {}

// Keeps the totals that ShowUpgradeProgress divides by and prints, so it must be called first.
void StderrReports::ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) {
    blocksTotal_ = blocksTotal;
    bytesTotal_ = bytesTotal;
    line(QStringLiteral("%1 %2 blocks, %3 bytes").arg(caption).arg(blocksTotal).arg(bytesTotal));
}

void StderrReports::ShowUpgradeStatus(const QString& text) { line(text); }

void StderrReports::ShowUpgradeProgress(int blocksWritten, int bytesWritten) {
    // The percentage is rounded down: 37 of 120 blocks is 3700 / 120, shown as 30%. With no total
    // it is 0, which avoids a division by zero.
    const QString text = QStringLiteral("Block: %1 of %2  %3 of %4 Bytes  %5%")
                             .arg(blocksWritten)
                             .arg(blocksTotal_)
                             .arg(bytesWritten)
                             .arg(bytesTotal_)
                             .arg(blocksTotal_ > 0 ? blocksWritten * 100 / blocksTotal_ : 0);
    // Off a terminal, a line appears at multiples of 25 blocks and at the last block, so a log
    // still shows the end.
    if (tty_) transient(text);
    else if (blocksWritten % 25 == 0 || blocksWritten == blocksTotal_) line(text);
}

// ---------------------------------------------------------------------------------------------
// Texts

QString ModelText(const UnitInfo& info) {
    const QString model = FromWindows1252(QByteArray(info.model));
    // Trimmed before the suffix is added, so padding can't come between the model and "-18".
    return info.buttonCount == 18 ? model.trimmed() + QStringLiteral("-18") : model.trimmed();
}

QString TimeoutText(int minutes) {
    // 0 is divisible by 60 and so gets past this test to its own text. 15 gives "15 Minutes", 240
    // gives "4 Hours".
    if (minutes % 60 != 0) return QStringLiteral("%1 Minutes").arg(minutes);
    if (minutes == 0) return QStringLiteral("No Timeout");
    if (minutes == 60) return QStringLiteral("1 Hour");
    return QStringLiteral("%1 Hours").arg(minutes / 60);
}

QString UnitClockText(const UnitInfo& info) {
    // Year 1 is taken as a clock that was never set; other years count from 2000, so 24 prints as
    // 2024.
    if (info.unitYear == 1) return QStringLiteral("not set");
    return QString::asprintf("20%02d-%02d-%02d %02d:%02d", info.unitYear, info.unitMonth, info.unitDay,
                             info.unitHour, info.unitMinute);
}

// Checks each field by itself, not the calendar: day 31 passes in any month.
bool StartTimeValid(const UnitInfo& info) {
    return info.startMonth >= 1 && info.startMonth <= 12 && info.startDay >= 1 && info.startDay <= 31 &&
           info.startYear <= 99 && info.startHour <= 23 && info.startMinute <= 59 && info.startSecond <= 59;
}

QString StartTimeText(const UnitInfo& info) {
    const QString text = QString::asprintf("20%02d-%02d-%02d %02d:%02d:%02d", info.startYear, info.startMonth,
                                           info.startDay, info.startHour, info.startMinute, info.startSecond);
    // An invalid time is still shown with its values, so the user can see what the unit holds.
    return StartTimeValid(info) ? text : text + QStringLiteral(" (invalid)");
}

int MemoryUsePercent(const UnitInfo& info) {
    // Widened before multiplying, so the product is computed in 64 bits. The capacity is the
    // divisor below and must not be 0.
    const long long capacity = static_cast<long long>(PageSize(info.memorySizeCode)) * PageCount(info.memorySizeCode);
    const long long used = RecordedBytes(info);
    // Rounds up, so a little data never shows as 0%: 1 byte of 1000 gives (100 + 999) / 1000 = 1,
    // while 0 bytes give 0.
    return static_cast<int>((used * 100 + capacity - 1) / capacity);
}

}  // namespace corvanta::cli
