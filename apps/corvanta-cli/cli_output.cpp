// corvanta-cli's output: lines on standard output and standard error, failures, the usage text.

#include "cli_output.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>

namespace corvanta::cli {

namespace {
thread_local OutputCapture* capture = nullptr;
}  // namespace

void CaptureOutput(OutputCapture* into) { capture = into; }

void Out(const QString& text) {
    if (capture != nullptr) {
        capture->lines.push_back({false, text});
        return;
    }
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void Err(const QString& text) {
    if (capture != nullptr) {
        capture->lines.push_back({true, text});
        return;
    }
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

namespace {

bool jsonErrors = false;

void jsonError(const QString& text, const QString& path = {}) {
    if (!jsonErrors) return;
    QJsonObject object;
    object[QStringLiteral("error")] = text;
    if (!path.isEmpty()) object[QStringLiteral("file")] = path;
    Out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Each command's lines of the usage text.
struct CommandUsage {
    const char* command;
    const char* text;
};
constexpr CommandUsage kCommandUsage[] = {
    {"unit",
     "  corvanta-cli unit --port NAME info [--json]     show the unit's identity, clocks, memory, timeout, health\n"
     "  corvanta-cli unit --port NAME set-clock          set the unit clock from this computer's clock\n"
     "  corvanta-cli unit --port NAME reset              set the clock and reset the unit (erases its data)\n"
     "  corvanta-cli unit --port NAME set-id TEXT        write the unit ID (at most 32 characters)\n"
     "  corvanta-cli unit --port NAME set-timeout MIN    power-off timeout: 0 (none), 4, 15, 30, 60, 120, 240\n"},
    {"download",
     "  corvanta-cli download --port NAME --raw FILE    download the recorded data as the unit holds it\n"
     "  corvanta-cli download --port NAME -o FILE.cvd [--split DIR]\n"
     "                                                  download into a study data file; with --split also\n"
     "                                                  each study to DIR/FILE-01.cvd, DIR/FILE-02.cvd, ...\n"
     "                                                  (DIR must exist, as the folder of FILE.cvd must);\n"
     "                                                  the studies' headers start from the preferences\n"
     "                                                  the window's downloads take (Corvanta.ini): their\n"
     "                                                  default layout and video interval, unless given:\n"
     "      --layout FILE.cvb    the button layout of the studies (default the preferences' default\n"
     "                           layout; when that cannot be read the built-in one, said on stderr)\n"
     "      --video-interval MIN  minutes of a video interval, 0 to 255 (default the preferences')\n"
     "      --location TEXT, --comments TEXT  the location and comments of every study (at most\n"
     "                           127 Windows-1252 characters; a text that does not fit is refused)\n"
     "      --give-up-after SECONDS  end without data when the unit has not answered for that long\n"
     "                           (default 60; 0 keeps trying until Ctrl+C)\n"
     "      --overwrite          replace files that are there already (FILE, FILE.cvd, the parts);\n"
     "                           without it an existing one is refused (exit 2) before the download\n"},
    {"info", "  corvanta-cli info FILE.cvd [--json]              show a study data file's unit and studies\n"},
    {"header",
     "  corvanta-cli header FILE.cvd [--study N|all] [--location TEXT] [--comments TEXT]\n"
     "                                                  set the labels of a study data file's studies, as\n"
     "                                                  Edit Headers does, writing the file whole or not at\n"
     "                                                  all; without --location and --comments print them\n"
     "      --study N|all        the study to change (needed when the file holds several)\n"
     "      --location TEXT, --comments TEXT  at most 127 Windows-1252 characters each; a text that\n"
     "                           does not fit is refused (exit 2), never cut short\n"},
    {"check",
     "  corvanta-cli check FILE.cvd [--study N] [--json]\n"
     "                                                  the count checks of each study: gap (no vehicle\n"
     "                                                  for 15 minutes), stuck (a movement at zero for 60\n"
     "                                                  minutes while its approach counted 50), spike (a\n"
     "                                                  15-minute interval over 3 times the median of the\n"
     "                                                  8 around it and over 30), low-phf (a peak period's\n"
     "                                                  PHF below 0.70), partial (a short first or last\n"
     "                                                  interval), weekend, damaged (the file's reading\n"
     "                                                  warnings, given with every study); thresholds from\n"
     "                                                  the settings' [Checks] group, periods from the\n"
     "                                                  preferences; exit 0 whatever is found\n"
     "      --study N            only study N (default every study)\n"
     "      --json               per study its number, start and flags {code, severity, start,\n"
     "                           end, message}\n"},
    {"export",
     "  corvanta-cli export FILE.cvd --format csv|csv-var1|timestamps|utdf|periods -o OUT [options]\n"
     "  corvanta-cli export FILE.cvd --format utdf-lanes --period NAME [--node N] -o OUT.csv\n"
     "                                                  export a study as the Export button does:\n"
     "      --study N|all        study number (default 1); all: each study to OUT-01, OUT-02, ...\n"
     "                           with the format's extension (.csv, .vol)\n"
     "      --interval MIN       interval of the CSV lines, 1 to 1440 minutes (default 15)\n"
     "      --from \"YYYY-MM-DD HH:MM\", --to \"YYYY-MM-DD HH:MM\"\n"
     "                           first and last minute (default the study's start and stop);\n"
     "                           the last minute counts whole: --to \"... 18:59\" takes presses\n"
     "                           up to 18:59:59;\n"
     "                           within a day of the study and overlapping it\n"
     "      --adjust MIN         shift the study's times by whole minutes, at most a year\n"
     "                           either way (default 0)\n"
     "      --totals, --split    add a Total column; one file per shifted set\n"
     "      --node N             UTDF node number, 0 or more (default the study's comments)\n"
     "      --utdf-interval 15|60  UTDF interval (default 15)\n"
     "      --utdf-all-classes   UTDF volumes include the shifted classes (trucks, buses)\n"
     "      --periods LIST       periods: the peak periods CSV's \"AM=06:00-10:00,PM=15:00-19:00\"\n"
     "                           (default the preferences' periods)\n"
     "      --period NAME        utdf-lanes: the period (one of the periods, any case) whose\n"
     "                           peak hour is written as UTDF [Lanes] Volume, Peds, Bicycles,\n"
     "                           PHF and HeavyVehicles records; INTID is --node\n"
     "      --measure english|metric  dates month or day first (default the Measure setting)\n"
     "      --columns LIST       only these columns, by name, separated by \",\" (\"\\,\" in a name)\n"
     "      --format pdf         the report's PDF, as `report --format pdf` (takes its options)\n"
     "  corvanta-cli export FILE.cvd... --format FORMAT --output-dir DIR [--jobs N] [options]\n"
     "                                                  each file to DIR/FILE.csv (.vol), N at a time\n"
     "                                                  (default the cores); a failed file is named and\n"
     "                                                  the others go on (exit 2)\n"},
    {"report",
     "  corvanta-cli report FILE.cvd --format pdf|text -o OUT [options]\n"
     "                                                  the turning-movement report of Print and PDF export;\n"
     "                                                  text: each table as tab-separated printed texts\n"
     "  corvanta-cli report FILE.cvd... --format pdf|text --output-dir DIR [--jobs N] [options]\n"
     "                                                  each file to DIR/FILE.pdf (.txt), as export does\n"
     "      --study, --interval (1..60), --from, --to, --adjust, --measure, --columns  as for export\n"
     "      --one-page           print everything on one page\n"
     "      --no-peak, --no-phf  leave out the peak hour rows, the PHF row\n"
     "      --subtotal N         a subtotal row every N intervals (default 4, 0 for none)\n"
     "      --no-by-approach     columns not grouped by approach\n"
     "      --no-column-totals   no approach and grand total columns\n"
     "      --summary            add the intersection summary (with grouping by approach)\n"
     "      --include-types LIST data types 2, 3, 4 merged into the main table (\"2,3\")\n"
     "      --column-width PX    column width, 10 to 120 pixels (default 40)\n"
     "      --no-rows LIST       leave out statistic rows: total, table, intersection, approach,\n"
     "                           overall-approach, peak, phf\n"
     "      --title TEXT, --company TEXT  report title and company (default the settings)\n"
     "      --phf-decimals 1|2|3 decimals of the tables' PHF (default 1)\n"
     "      --summary-pages, --diagram, --chart  add the peak period summary, the intersection\n"
     "                           diagram, the volume chart after the tables\n"
     "      --periods LIST       their periods, \"AM=06:00-10:00,PM=15:00-19:00\" (default the\n"
     "                           preferences' periods)\n"},
    {"chart",
     "  corvanta-cli chart FILE.cvd -o OUT.png|OUT.svg [options]\n"
     "                                                  the volume chart alone: vehicles per interval\n"
     "                                                  stacked by approach, each period's peak hour shaded\n"
     "      --study N            study number (default 1)\n"
     "      --interval (1..60), --from, --to, --adjust  the selection, as for export\n"
     "      --periods LIST       the periods whose peak hours are shaded (default the\n"
     "                           preferences' periods)\n"},
    {"upgrade",
     "  corvanta-cli upgrade --port NAME [--force] [--erase-data]\n"
     "                                                  program the carried firmware where the window\n"
     "                                                  offers it (older firmware, 3.06) and to a unit in\n"
     "                                                  recovery mode; otherwise says why, programs nothing\n"
     "      --force              program the carried image also over the same or newer firmware\n"
     "      --erase-data         program a unit that holds counts (programming erases them; download\n"
     "                           them first); without it such a unit is refused with exit 2\n"},
    {"library",
     "  corvanta-cli library add FILE.cvd|FOLDER... [--jobs N]\n"
     "                                                  add study data files to the count library, a\n"
     "                                                  folder's .cvd files with its subfolders' (decoded\n"
     "                                                  on N threads, default the cores)\n"
     "  corvanta-cli library list [--location TEXT] [--from DATE] [--to DATE] [--unit SERIAL] [--site ID]\n"
     "                          [--json]                the library's studies, newest first (--json: each\n"
     "                                                  with its site and its count checks' flags)\n"
     "  corvanta-cli library sites [--json]              the sites (intersections) and their studies; a\n"
     "                                                  study joins the site whose name or alias matches\n"
     "                                                  its location in any spelling (St/Street, the\n"
     "                                                  streets in either order, & and / at)\n"
     "  corvanta-cli library site set ID [--name TEXT] [--lat X --lon Y] [--node N] [--alias TEXT]...\n"
     "                                                  name a site, place it (WGS 84), give its node\n"
     "                                                  number (UTDF INTID), add other spellings\n"
     "  corvanta-cli library site merge ID ID            the second site's studies and names join the first\n"
     "  corvanta-cli library assign STUDY_ID SITE_ID     place a study at another site\n"
     "  corvanta-cli library export (--id N... | --location TEXT [--from DATE] [--to DATE])\n"
     "                          [--interval MIN] -o OUT.csv   the long CSV of the chosen studies\n"
     "  corvanta-cli library get ID -o FILE.cvd          the stored file of study ID, byte for byte\n"
     "  corvanta-cli library report ID -o OUT --format pdf|text [options of report]\n"
     "  corvanta-cli library check                       SQLite's integrity check (PostgreSQL: every\n"
     "                                                  table's rows and keys), every study complete\n"
     "  corvanta-cli library backup FILE                 a consistent copy of a SQLite library in one\n"
     "                                                  file, while others go on using it\n"
     "      --db URL             sqlite:PATH, postgresql://user@host:port/dbname or\n"
     "                           postgresql://user@/dbname?host=SOCKET_DIR (default: the setting\n"
     "                           [Library] Database, else the library file in the data folder);\n"
     "                           a password comes from PGPASSWORD, ~/.pgpass or a service file;\n"
     "                           only add makes a library that is not there\n"},
};
constexpr const char* kUsageFooter =
    "NAME is the port's system name (COM4, /dev/ttyUSB0, a pseudo-terminal path).\n"
    "Exit codes: 0 ok, 1 usage, 2 bad input file or option, 3 unit not found or not answering,\n"
    "4 the library or its database cannot be opened, read or written.";

}  // namespace

void SetJsonErrors(bool on) { jsonErrors = on; }

int ExitCodeFor(const Status& status) {
    if (status.ok()) return kExitOk;
    // Only the unit ever fails to answer, whoever passed the failure on.
    if (status.code() == StatusCode::kNoAnswer) return kExitNoUnit;
    switch (status.subject()) {
        case StatusSubject::kCommandLine:
            return kExitUsage;
        case StatusSubject::kUnit:
            return kExitNoUnit;
        case StatusSubject::kLibrary:
            switch (status.code()) {
                case StatusCode::kInvalid:
                case StatusCode::kNotFound:
                case StatusCode::kRefused:
                    return kExitBadInput;
                default:
                    return kExitLibrary;
            }
        case StatusSubject::kInput:
            break;
    }
    return kExitBadInput;
}

Status UsageFailure(const QString& text) { return Status(StatusCode::kInvalid, text, StatusSubject::kCommandLine); }

Status BadInput(const QString& text, StatusCode code) { return Status(code, text, StatusSubject::kInput); }

Status UnitFailure(const QString& text, StatusCode code) { return Status(code, text, StatusSubject::kUnit); }

Status LibraryFailure(const Status& status) { return status.About(StatusSubject::kLibrary); }

Status LibraryUnavailable(const Status& status, StatusCode code) {
    if (status.ok()) return status;
    return Status(code, status.message(), StatusSubject::kLibrary);
}

void ReportFailure(const Status& status, bool prefixed) {
    if (status.ok()) return;
    Err(prefixed ? QStringLiteral("corvanta-cli: ") + status.message() : status.message());
    if (status.subject() == StatusSubject::kCommandLine) Err(UsageText());
    jsonError(status.message(), status.file());
}

QString UsageText() {
    QString text = QStringLiteral("Usage:\n");
    for (const CommandUsage& usage : kCommandUsage) text += QString::fromUtf8(usage.text);
    text += QStringLiteral("  corvanta-cli --help | --version | COMMAND --help\n");
    return text + QString::fromUtf8(kUsageFooter);
}

QString CommandUsageText(const QString& command) {
    for (const CommandUsage& usage : kCommandUsage)
        if (command == QLatin1String(usage.command))
            return QStringLiteral("Usage:\n") + QString::fromUtf8(usage.text) + QString::fromUtf8(kUsageFooter);
    return {};
}

}  // namespace corvanta::cli
