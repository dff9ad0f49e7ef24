#pragma once
// The persistent settings: one Settings record for the main values, the report and export options
// of the data selection dialog, the folders, the date convention, and the store that reads and
// writes them.
//
// Where Windows keeps them under HKEY_CURRENT_USER\SOFTWARE\Corvanta, this store uses an INI file
// (Corvanta/Corvanta.ini in the user's configuration folder): main values at the top level, report
// options in the group "Reports", export options in "Exports", the count checks' thresholds in
// "Checks". Value names are matched without regard to case, as registry names are. Booleans are stored as 0/1, integers
// as decimal text, LastChecked as the 8-byte little-endian double. A value of the wrong type or out of range reads as
// its default; a missing value is never an error. Writes are not checked (a failed write is silent), except where a
// function returns a result.

#include "button_table.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace corvanta {

// Where the store lives and where the folders come from. Tests point every member at a
// temporary folder; System() fills them for the running program.
struct SettingsLocation {
    QString iniPath;                       // the settings file
    QString programFile;                   // the running program file (ProgramDir is its folder)
    QString commonAppDataDir;              // shared application data; CommonDataDir is this + "/Stelvora/Corvanta"
    QString documentsDir;                  // the user's documents; DefaultDataDir is this + "/Corvanta Data"
    QString xdgDataHome;                   // where the desktop entry and MIME type of .cvd files go
    bool runDesktopDatabaseTools = false;  // refresh the MIME/desktop caches after (un)registering
    // Whether the start-up may register (or unregister) the .cvd association with the desktop. A
    // program run from a build tree leaves the installed program's association alone.
    bool manageFileTypes = true;

    // The running program's locations from QStandardPaths (configuration, generic data and
    // documents folders) and QCoreApplication. Needs a QCoreApplication.
    static SettingsLocation System();
};

// True when `programFile` lies in a CMake build tree (a CMakeCache.txt in its folder or one of
// the folders above it, four levels up at most).
bool RunsFromBuildTree(const QString& programFile);

// The main values, named as they are stored.
struct Settings {
    int ComPort = 1;   // number of the COM port that answered last (0: none)
    QString PortName;  // system name of the port that answered last, any kind
    QString DataDir;
    QString RawDataDir;
    bool SaveRawData = true;
    bool AutoUpdate = true;
    std::optional<double> LastChecked;  // days since 30 Dec 1899; none: a check is due
    bool AlternatePortScanning = false;
    bool AssocCVD = true;  // stored as "assocCVD"
    QString CompanyName;
    int Measure = 0;  // 0 English, 1 Metric
    bool BelkinAdapter = true;
    QString CurVersion;
    QString ReportTitle = QStringLiteral("Standard Report");
    QString DefaultButtonTable = QStringLiteral("default");
    uint8_t VideoInterval = 15;  // minutes
    DataTypeNames DataTypeName = {QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"), QStringLiteral("Bicycles"),
                                  QStringLiteral("Other")};

    // Folders, computed from the SettingsLocation (not stored). Each is empty when its base
    // folder is unknown; ProgramDir ends with "/".
    QString ProgramDir;
    QString CommonDataDir;
    QString DefaultDataDir;
    QString ButtonsDir;

    // Outside the stored values.
    bool keyExisted = false;     // the settings existed when loaded (false on a first run)
    bool portPreferred = false;  // discovery starts with ComPort/PortName (false on a first run)
    std::array<ButtonRecord, kMaxButtons> legacyButtons = {};  // set 0 of the fallback table
};

// Options of the data selection dialog's report page, with the dialog's initial state.
struct ReportOptions {
    bool GroupByApproach = true;
    bool OnePage = false;
    bool Peak = true;
    bool PeakHourFactor = true;
    bool ColumnTotals = true;
    bool RowTotals = true;
    bool TotalPercent = true;
    bool IntersectionPercent = true;
    bool ApproachPercent = true;
    bool OverallApproachPercent = true;
    bool MainIncludeType2 = false;
    bool MainIncludeType3 = false;
    bool MainIncludeType4 = false;
    bool Subtotals = true;
    int SubtotalInterval = 4;  // intervals per subtotal
    int ColumnWidth = 40;      // pixels, 10..120
    int ReportInterval = 15;   // minutes
    int PhfDecimals = 1;       // decimals of the tables' PHF, 1..3
    // The engineer's pages after the tables ("Peak period summary", "Intersection diagram",
    // "Volume chart"), off until ticked, and the periods they use, as NAME=HH:MM-HH:MM items.
    bool SummaryPages = false;
    bool Diagram = false;
    bool Chart = false;
    QString PeakPeriods = QStringLiteral("AM=06:00-10:00,Midday=10:00-15:00,PM=15:00-19:00");

    bool operator==(const ReportOptions&) const = default;
};

// Options of the data selection dialog's export page, with the dialog's initial state.
struct ExportOptions {
    int ExportType = 0;  // index into the five export types
    bool SplitShifted = true;
    bool ColumnTotals = false;    // "Include totals"
    int ReportInterval = 15;      // written with the report interval, never read back
    bool UtdfAllClasses = false;  // UTDF "Include shifted classes in volumes"

    bool operator==(const ExportOptions&) const = default;
};

// The thresholds of the count checks, in the group "Checks" (CountChecks in src/reports reads them).
struct CheckSettings {
    int GapMinutes = 15;             // no vehicle press for this many whole minutes
    int StuckMinutes = 60;           // a movement at zero this long ...
    int StuckApproachVehicles = 50;  // ... while the rest of its approach counted this many
    double SpikeRatio = 3.0;         // an interval over this many times its neighbours' median ...
    int SpikeVehicles = 30;          // ... and over this many vehicles
    double LowPhf = 0.70;            // a period's intersection PHF below this

    bool operator==(const CheckSettings&) const = default;
};

// Number of entries of the export type list.
constexpr int kExportTypeCount = 7;
constexpr int kMinColumnWidth = 10;
constexpr int kMaxColumnWidth = 120;

// The decimal value of an interval text box, 15 when the text is not a number.
int IntervalFromText(const QString& text);

// `dir` + "/" + `tail`, without doubling a slash at the end of `dir`; empty when `dir` is.
QString JoinDir(const QString& dir, const QString& tail);
// The raw data folder inside a data folder.
QString RawDataDirOf(const QString& dataDir);

// Date convention chosen by Measure: day first when Measure is not 0, else month first.
struct DateConvention {
    bool dayFirst = false;
    QString shortDatePattern;  // "dd/mm/yyyy" or "mm/dd/yyyy" (d day, m month, y year)
    QString dateTimePattern;   // the same followed by " hh:nn" (n minutes, 24-hour clock)
    QString qtDateFormat;      // the same as a QDate format: "dd/MM/yyyy" or "MM/dd/yyyy"
    QString qtDateTimeFormat;  // "dd/MM/yyyy HH:mm" or "MM/dd/yyyy HH:mm"
    QChar dateSeparator = u'/';
};
DateConvention DateConventionFor(int measure);

// The settings file. One instance per caller; every call opens, reads or writes and closes.
class SettingsStore {
public:
    explicit SettingsStore(SettingsLocation location);

    const SettingsLocation& location() const { return location_; }

    // True when the settings exist at all (the file is there); false on a first run.
    bool MainKeyExists() const;

    // Computes ProgramDir, CommonDataDir, DefaultDataDir and ButtonsDir into `settings`.
    void ComputeFolders(Settings& settings) const;

    // Reads every main value into `settings` (the first read of LoadAllSettings), the legacy button
    // values into settings.legacyButtons, and sets keyExisted and portPreferred. Folders must
    // have been computed first (DataDir falls back to DefaultDataDir on a first run).
    void LoadMain(Settings& settings) const;

    // Loads the report and export options that are stored into `report`/`export_`, leaving the
    // others as they are, and applies the fallbacks (PeakHourFactor from Peak, the four
    // percentage values from RowTotals).
    void LoadReportOptions(ReportOptions& report) const;
    void LoadExportOptions(ExportOptions& exportOptions) const;

    // Writes every report and export option (only the "Exit" button calls this).
    void SaveReportAndExportOptions(const ReportOptions& report, const ExportOptions& exportOptions);

    // The count checks' thresholds: each stored value that reads replaces the default in the
    // result, one out of range (a minute count below 1, a ratio not above 1, a PHF outside 0..1)
    // keeps its default.
    // SpikeRatio and LowPhf are written with a decimal point ("0.70"), whatever the locale.
    CheckSettings LoadCheckSettings() const;

    // Writes every main value the preferences dialog edits.
    void SaveGeneral(const Settings& settings);

    // Remembers the port a unit answered on: PortName always, ComPort when the name is a COM
    // port ("COM4" gives 4).
    void SavePort(const QString& portName);

    // Writes CurVersion.
    void SaveVersion(const QString& version);

    // Update-check state, read and written by the start-up check and the update request.
    std::optional<bool> ReadAutoUpdate() const;  // none when not stored
    void SaveAutoUpdate(bool autoUpdate);
    std::optional<double> ReadLastChecked() const;  // none when not stored or malformed
    void SaveLastChecked(double dateTime);

private:
    SettingsLocation location_;
};

}  // namespace corvanta
