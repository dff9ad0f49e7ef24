// quadrelite-sim: serves a virtual Quadrelite unit on a pseudo-terminal. The first line on standard
// output is the port name to open; the unit is served until SIGINT or SIGTERM.

#include "firmware_image.h"
#include "platform.h"
#include "pty_unit.h"
#include "status.h"
#include "tally_script.h"
#include "unit_memory.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using corvanta::Status;
using corvanta::StatusCode;
using corvanta::StatusOr;
using corvanta::sim::UnitOptions;

const char kUsage[] =
    "Usage: quadrelite-sim [options]\n"
    "Serves a virtual Quadrelite traffic counter on a pseudo-terminal. The first line printed is\n"
    "the port to open (for example /dev/pts/7); the unit runs until interrupted (Ctrl+C).\n"
    "Without --script it holds the built-in sample studies.\n"
    "\n"
    "Unit:\n"
    "  --memory CODE           memory size code 1, 4, 8 or 16 (default 4)\n"
    "  --firmware TEXT         firmware version, e.g. V3.08 (default), V3.04, V2.07\n"
    "  --buttons 14|18         number of buttons (default 18)\n"
    "  --serial TEXT           serial number, at most 10 characters (default QL24-01873)\n"
    "  --unit-id TEXT          unit ID, at most 32 characters (default: never set)\n"
    "  --clock \"YYYY-MM-DD HH:MM:SS\"  unit clock now (default: the PC clock)\n"
    "  --start \"YYYY-MM-DD HH:MM:SS\"  when the unit's data was last cleared\n"
    "  --script FILE           tally script with the unit's studies (see docs/tally-script.md)\n"
    "  --timeout MIN           power-off timeout byte, 0 to 255 (default 15)\n"
    "  --recovery              the unit is in recovery mode and needs new firmware\n"
    "Faults:\n"
    "  --drop PERCENT          share of replies that lose one byte\n"
    "  --corrupt PERCENT       share of replies with one byte changed\n"
    "  --off-after-pages N     switch off after N data pages were served (once)\n"
    "  --off-seconds S         ... and on again after S seconds (default 2)\n"
    "  --comes-back-as SERIAL  switched on again, the unit is another unit with this serial number\n"
    "                          (less data, a later start time); once\n"
    "  --loader-silent         the firmware loader never answers\n"
    "  --loader-stuck          the firmware loader takes blocks but never leaves (\">R\" unanswered)\n"
    "  --pace                  run the line at 115,200 baud in both directions\n"
    "  --latency MS            USB latency before each reply when pacing (default 1)\n"
    "  --seed N                seed of the fault randomness (default 1)\n"
    "Other:\n"
    "  --write-firmware DIR    write the carried firmware images (Intel HEX) into DIR and exit\n"
    "  --help                  show this text\n";

int Bad(const std::string& message) {
    std::fprintf(stderr, "quadrelite-sim: %s\nTry 'quadrelite-sim --help'.\n", message.c_str());
    return 2;
}

bool ToDouble(const std::string& text, double low, double high, double* out) {
    bool ok = false;
    const double v = QString::fromStdString(text).toDouble(&ok);
    if (!ok || v < low || v > high) return false;
    *out = v;
    return true;
}

bool ToInt(const std::string& text, long long low, long long high, long long* out) {
    bool ok = false;
    const long long v = QString::fromStdString(text).toLongLong(&ok);
    if (!ok || v < low || v > high) return false;
    *out = v;
    return true;
}

bool ToDateTime(const std::string& text, QDateTime* out) {
    // Date and time apart, so that a local daylight-saving gap cannot make a wall time invalid.
    const QString value = QString::fromStdString(text);
    if (value.size() != 19 || value[10] != QLatin1Char(' ')) return false;
    const QDate date = QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(value.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) return false;
    *out = QDateTime(date, time, Qt::UTC);
    return true;
}

// Writes each carried firmware image as its own file into `dir`; stops at the first that fails.
Status WriteFirmware(const QString& dir) {
    struct Image {
        const char* file;
        const char* version;
        int buttons;
    };
    static const Image images[] = {
        {"quadrelite_g3_b14_v304.hex", "V3.04", 14},
        {"quadrelite_g3_b18_v304.hex", "V3.04", 18},
        {"quadrelite_g2_v207.hex", "V2.07", 14},
    };
    for (const Image& image : images) {
        QSaveFile file(QDir(dir).filePath(QLatin1String(image.file)));
        if (!file.open(QIODevice::WriteOnly))
            return Status(StatusCode::kCannotOpen, file.fileName() + QStringLiteral(": ") + file.errorString());
        file.write(corvanta::sim::BuildFirmwareHex(image.version, image.buttons));
        if (!file.commit()) return Status(StatusCode::kIo, file.fileName() + QStringLiteral(": ") + file.errorString());
    }
    return Status::Ok();
}

// What the command line asks for.
struct CommandLine {
    UnitOptions options;
    std::optional<std::string> scriptPath;
    std::optional<std::string> firmwareDir;
    bool firmwareGiven = false;
    bool buttonsGiven = false;
};

// Options without a value; false when `arg` is none of them.
bool TakeSwitch(const std::string& arg, UnitOptions* options) {
    auto flag = [&](const char* name) { return arg == name; };
    if (flag("--recovery")) {
        options->model = "Recovery";
        return true;
    }
    if (flag("--loader-silent")) {
        options->loaderSilent = true;
        return true;
    }
    if (flag("--loader-stuck")) {
        options->loaderStuck = true;
        return true;
    }
    if (flag("--pace")) {
        options->pace = true;
        return true;
    }
    return false;
}

bool TakesValue(const std::string& arg) {
    static const char* const valued[] = {
        "--memory",      "--firmware",      "--buttons", "--serial", "--unit-id",       "--clock",
        "--start",       "--script",        "--timeout", "--drop",   "--corrupt",       "--off-after-pages",
        "--off-seconds", "--comes-back-as", "--latency", "--seed",   "--write-firmware"};
    bool known = false;
    for (const char* v : valued) known = known || arg == v;
    return known;
}

// Checks and keeps the value of one option that takes one; 0, or the exit code of a bad value.
int TakeValue(const std::string& arg, const std::string& value, CommandLine* commandLine) {
    UnitOptions& options = commandLine->options;
    auto flag = [&](const char* name) { return arg == name; };
    long long n = 0;
    double x = 0;
    if (flag("--memory")) {
        if (!ToInt(value, 1, 16, &n) || (n != 1 && n != 4 && n != 8 && n != 16))
            return Bad("--memory must be 1, 4, 8 or 16");
        options.memorySizeCode = int(n);
    } else if (flag("--firmware")) {
        int a, b, c;
        if (!corvanta::sim::ParseFirmwareVersion(value, &a, &b, &c))
            return Bad("--firmware must look like V3.08 (a letter, major, '.', two digits)");
        options.firmwareVersion = value;
        commandLine->firmwareGiven = true;
    } else if (flag("--buttons")) {
        if (value != "14" && value != "18") return Bad("--buttons must be 14 or 18");
        options.buttonCount = std::stoi(value);
        commandLine->buttonsGiven = true;
    } else if (flag("--serial")) {
        if (value.size() > 10) return Bad("--serial takes at most 10 characters");
        options.serialNumber = value;
    } else if (flag("--unit-id")) {
        if (value.size() > 32) return Bad("--unit-id takes at most 32 characters");
        options.unitId = value;
    } else if (flag("--clock")) {
        if (!ToDateTime(value, &options.clock)) return Bad("--clock must be \"YYYY-MM-DD HH:MM:SS\"");
    } else if (flag("--start")) {
        if (!ToDateTime(value, &options.startTime)) return Bad("--start must be \"YYYY-MM-DD HH:MM:SS\"");
    } else if (flag("--script")) {
        commandLine->scriptPath = value;
    } else if (flag("--timeout")) {
        if (!ToInt(value, 0, 255, &n)) return Bad("--timeout must be 0 to 255 minutes");
        options.timeoutMinutes = uint8_t(n);
    } else if (flag("--drop")) {
        if (!ToDouble(value, 0, 100, &x)) return Bad("--drop must be a percentage 0 to 100");
        options.dropPercent = x;
    } else if (flag("--corrupt")) {
        if (!ToDouble(value, 0, 100, &x)) return Bad("--corrupt must be a percentage 0 to 100");
        options.corruptPercent = x;
    } else if (flag("--off-after-pages")) {
        if (!ToInt(value, -1, 1'000'000'000, &n)) return Bad("--off-after-pages must be -1 or more");
        options.offAfterPages = int(n);
    } else if (flag("--off-seconds")) {
        if (!ToDouble(value, 0, 86'400, &x)) return Bad("--off-seconds must be 0 to 86400");
        options.offSeconds = x;
    } else if (flag("--comes-back-as")) {
        if (value.empty() || value.size() > 10)
            return Bad("--comes-back-as takes a serial number of 1 to 10 characters");
        options.comesBackAs = value;
    } else if (flag("--latency")) {
        if (!ToDouble(value, 0, 10'000, &x)) return Bad("--latency must be 0 to 10000 ms");
        options.latencyMs = x;
    } else if (flag("--seed")) {
        if (!ToInt(value, 0, 4'294'967'295LL, &n)) return Bad("--seed must be 0 to 4294967295");
        options.seed = uint32_t(n);
    } else if (flag("--write-firmware")) {
        commandLine->firmwareDir = value;
    }
    return 0;
}

// Reads the whole command line; an exit code when the program ends here (help, a bad option).
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine* commandLine) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (TakeSwitch(arg, &commandLine->options)) continue;
        if (!TakesValue(arg)) return Bad("unknown option '" + arg + "'");
        if (i + 1 >= argc) return Bad("option '" + arg + "' needs a value");
        const std::string value = argv[++i];
        if (const int code = TakeValue(arg, value, commandLine)) return code;
    }
    return std::nullopt;
}

// The script's studies (the command line's firmware and buttons win), or the built-in samples;
// 0, or the exit code of a script that cannot be used.
int LoadStudies(const CommandLine& commandLine, corvanta::sim::PtyUnit* unit) {
    const std::optional<std::string>& scriptPath = commandLine.scriptPath;
    const UnitOptions& options = commandLine.options;
    if (!scriptPath) {
        unit->LoadSampleStudies();
        return 0;
    }
    QFile file(QString::fromStdString(*scriptPath));
    if (!file.open(QIODevice::ReadOnly)) return Bad(*scriptPath + ": " + file.errorString().toStdString());
    StatusOr<corvanta::sim::TallyScript> script = corvanta::sim::ParseTallyScript(QString::fromUtf8(file.readAll()));
    if (!script.ok()) return Bad(*scriptPath + ": " + script.message().toStdString());
    if (commandLine.firmwareGiven) script->firmware = options.firmwareVersion;
    if (commandLine.buttonsGiven) script->buttonCount = options.buttonCount;
    if (const Status loaded = unit->Unit().LoadTallyScript(*script); !loaded.ok())
        return Bad(*scriptPath + ": " + loaded.message().toStdString());
    return 0;
}

// The port on standard output (the first line, for programs that start this one), a summary of
// the unit on standard error.
void AnnounceUnit(const corvanta::sim::PtyUnit& unit) {
    std::printf("%s\n", unit.PortName().toLocal8Bit().constData());
    std::fflush(stdout);
    const corvanta::sim::UnitStatus st = unit.CurrentStatus();
    std::fprintf(stderr, "quadrelite-sim: %s %s, %d buttons, %d full pages + %d bytes; Ctrl+C stops\n",
                 st.model.c_str(), st.firmwareVersion.c_str(), st.buttonCount, st.fullPages, st.lastPageBytes);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine commandLine;
    if (const std::optional<int> code = ParseCommandLine(argc, argv, &commandLine)) return *code;

    if (commandLine.firmwareDir) {
        const Status written = WriteFirmware(QString::fromStdString(*commandLine.firmwareDir));
        if (!written.ok()) {
            std::fprintf(stderr, "quadrelite-sim: %s\n", written.message().toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }

    // Ctrl+C and a polite kill are taken here, in main; they are held before any thread starts.
    corvanta::platform::StopRequestWait stopRequest;
    corvanta::sim::PtyUnit unit(commandLine.options);
    if (const int code = LoadStudies(commandLine, &unit)) return code;
    if (const Status started = unit.Start(); !started.ok()) {
        std::fprintf(stderr, "quadrelite-sim: %s\n", started.message().toLocal8Bit().constData());
        return 1;
    }
    AnnounceUnit(unit);

    stopRequest.Wait();
    unit.Stop();
    return 0;
}
