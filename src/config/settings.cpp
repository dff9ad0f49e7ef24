#include "settings.h"

#include "little_endian.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace corvanta {

namespace {

const QString kReportsGroup = QStringLiteral("Reports");
const QString kExportsGroup = QStringLiteral("Exports");
const QString kChecksGroup = QStringLiteral("Checks");

// The settings file, opened for one operation. Names are matched without regard to case.
class Store {
public:
    explicit Store(const SettingsLocation& location) {
#ifdef Q_OS_WIN
        if (location.iniPath.startsWith(QLatin1String("HKEY_"), Qt::CaseInsensitive)) {
            settings_ = std::make_unique<QSettings>(location.iniPath, QSettings::NativeFormat);
            return;
        }
#endif
        settings_ = std::make_unique<QSettings>(location.iniPath, QSettings::IniFormat);
    }

    // The value stored under `name` in `group` ("" for the main values), if any.
    std::optional<QVariant> Value(const QString& group, const QString& name) {
        const std::optional<QString> actualGroup = FindGroup(group);
        if (!actualGroup) return std::nullopt;
        if (!actualGroup->isEmpty()) settings_->beginGroup(*actualGroup);
        std::optional<QVariant> result;
        if (const std::optional<QString> key = FindKey(name)) result = settings_->value(*key);
        if (!actualGroup->isEmpty()) settings_->endGroup();
        return result;
    }

    // Stores `value` under exactly `name`, replacing the same name in any other case.
    void SetValue(const QString& group, const QString& name, const QVariant& value) {
        const QString actualGroup = FindGroup(group).value_or(group);
        if (!actualGroup.isEmpty()) settings_->beginGroup(actualGroup);
        const QStringList keys = settings_->childKeys();
        for (const QString& key : keys) {
            if (key != name && key.compare(name, Qt::CaseInsensitive) == 0) settings_->remove(key);
        }
        settings_->setValue(name, value);
        if (!actualGroup.isEmpty()) settings_->endGroup();
    }

    QSettings& settings() { return *settings_; }

private:
    std::optional<QString> FindGroup(const QString& group) {
        if (group.isEmpty()) return QString();
        const QStringList groups = settings_->childGroups();
        if (groups.contains(group)) return group;
        for (const QString& g : groups) {
            if (g.compare(group, Qt::CaseInsensitive) == 0) return g;
        }
        return std::nullopt;
    }

    std::optional<QString> FindKey(const QString& name) {
        const QStringList keys = settings_->childKeys();
        if (keys.contains(name)) return name;
        for (const QString& key : keys) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) return key;
        }
        return std::nullopt;
    }

    std::unique_ptr<QSettings> settings_;
};

bool IsIntegerType(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

// An integer in [lo, hi], or none for anything else (text that is no decimal number included).
std::optional<long long> AsInteger(const QVariant& v, long long lo, long long hi) {
    long long value = 0;
    if (IsIntegerType(v)) {
        bool ok = false;
        value = v.toLongLong(&ok);
        if (!ok) return std::nullopt;
    } else if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        value = v.toString().trimmed().toLongLong(&ok, 10);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

// A boolean stored as a number (true when not 0), or as true/false text.
std::optional<bool> AsBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    }
    const std::optional<long long> n =
        AsInteger(v, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
    if (!n) return std::nullopt;
    return *n != 0;
}

// Text. An unquoted INI value with commas reads as a list; it is the text as written.
std::optional<QString> AsText(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    if (IsIntegerType(v)) return v.toString();
    return std::nullopt;
}

bool ReadBool(Store& store, const QString& group, const QString& name, bool fallback) {
    const std::optional<QVariant> v = store.Value(group, name);
    return v ? AsBool(*v).value_or(fallback) : fallback;
}

long long ReadInt(Store& store, const QString& group, const QString& name, long long fallback, long long lo,
                  long long hi) {
    const std::optional<QVariant> v = store.Value(group, name);
    return v ? AsInteger(*v, lo, hi).value_or(fallback) : fallback;
}

QString ReadText(Store& store, const QString& group, const QString& name, const QString& fallback) {
    const std::optional<QVariant> v = store.Value(group, name);
    return v ? AsText(*v).value_or(fallback) : fallback;
}

// Loads a stored boolean into `target`; true when the value was there and well formed.
bool LoadBool(Store& store, const QString& group, const QString& name, bool& target) {
    const std::optional<QVariant> v = store.Value(group, name);
    if (!v) return false;
    const std::optional<bool> b = AsBool(*v);
    if (!b) return false;
    target = *b;
    return true;
}

void LoadInt(Store& store, const QString& group, const QString& name, int& target, int lo, int hi) {
    target = static_cast<int>(ReadInt(store, group, name, target, lo, hi));
}

}  // namespace

QString JoinDir(const QString& dir, const QString& tail) {
    if (dir.isEmpty()) return QString();
    return dir.endsWith(u'/') ? dir + tail : dir + u'/' + tail;
}

QString RawDataDirOf(const QString& dataDir) { return dataDir + QStringLiteral("/raw_data"); }

SettingsLocation SettingsLocation::System() {
    SettingsLocation location;
#ifdef Q_OS_WIN
    location.iniPath = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Corvanta");
#else
    location.iniPath = JoinDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                               QStringLiteral("Corvanta/Corvanta.ini"));
#endif
    location.programFile = QCoreApplication::applicationFilePath();
    location.commonAppDataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    location.documentsDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    location.xdgDataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    location.runDesktopDatabaseTools = true;
    location.manageFileTypes = !RunsFromBuildTree(location.programFile);
    return location;
}

bool RunsFromBuildTree(const QString& programFile) {
    if (programFile.isEmpty()) return false;
    QDir dir = QFileInfo(programFile).absoluteDir();
    for (int level = 0; level < 5; ++level) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("CMakeCache.txt")))) return true;
        if (!dir.cdUp()) break;
    }
    return false;
}

int IntervalFromText(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 15;
}

DateConvention DateConventionFor(int measure) {
    DateConvention c;
    c.dayFirst = measure != 0;
    c.shortDatePattern = c.dayFirst ? QStringLiteral("dd/mm/yyyy") : QStringLiteral("mm/dd/yyyy");
    c.dateTimePattern = c.shortDatePattern + QStringLiteral(" hh:nn");
    c.qtDateFormat = c.dayFirst ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("MM/dd/yyyy");
    c.qtDateTimeFormat = c.qtDateFormat + QStringLiteral(" HH:mm");
    c.dateSeparator = u'/';
    return c;
}

SettingsStore::SettingsStore(SettingsLocation location) : location_(std::move(location)) {}

bool SettingsStore::MainKeyExists() const {
#ifdef Q_OS_WIN
    if (location_.iniPath.startsWith(QLatin1String("HKEY_"), Qt::CaseInsensitive)) {
        Store store(location_);
        return !store.settings().childKeys().isEmpty() || !store.settings().childGroups().isEmpty();
    }
#endif
    return !location_.iniPath.isEmpty() && QFileInfo(location_.iniPath).isFile();
}

void SettingsStore::ComputeFolders(Settings& settings) const {
    settings.ProgramDir.clear();
    if (!location_.programFile.isEmpty()) {
        settings.ProgramDir = QFileInfo(location_.programFile).absolutePath() + u'/';
    }
    settings.CommonDataDir = JoinDir(location_.commonAppDataDir, QStringLiteral("Stelvora/Corvanta"));
    settings.DefaultDataDir = JoinDir(location_.documentsDir, QStringLiteral("Corvanta Data"));
    const QString programButtons =
        settings.ProgramDir.isEmpty() ? QString() : settings.ProgramDir + QStringLiteral("buttons");
    if (!programButtons.isEmpty() && QFileInfo(programButtons + QStringLiteral("/default.cvb")).isFile()) {
        settings.ButtonsDir = programButtons;
    } else {
        settings.ButtonsDir = JoinDir(settings.CommonDataDir, QStringLiteral("buttons"));
    }
}

void SettingsStore::LoadMain(Settings& settings) const {
    const Settings defaults;
    settings.keyExisted = MainKeyExists();
    if (!settings.keyExisted) {
        settings.ComPort = defaults.ComPort;
        settings.PortName.clear();
        settings.DataDir = settings.DefaultDataDir;
        settings.RawDataDir = settings.DefaultDataDir.isEmpty() ? QString() : RawDataDirOf(settings.DefaultDataDir);
        settings.SaveRawData = defaults.SaveRawData;
        settings.AutoUpdate = defaults.AutoUpdate;
        settings.LastChecked.reset();
        settings.AlternatePortScanning = defaults.AlternatePortScanning;
        settings.AssocCVD = defaults.AssocCVD;
        settings.CompanyName.clear();
        settings.Measure = defaults.Measure;
        settings.BelkinAdapter = defaults.BelkinAdapter;
        settings.CurVersion.clear();
        settings.ReportTitle = defaults.ReportTitle;
        settings.DefaultButtonTable = defaults.DefaultButtonTable;
        settings.VideoInterval = defaults.VideoInterval;
        settings.DataTypeName = defaults.DataTypeName;
        settings.portPreferred = false;
        settings.legacyButtons = DefaultLegacyButtons(false);
        return;
    }

    Store store(location_);
    const QString top;
    settings.ComPort = static_cast<int>(ReadInt(store, top, QStringLiteral("ComPort"), defaults.ComPort, 0, 256));
    settings.PortName = ReadText(store, top, QStringLiteral("PortName"), QString());
    settings.portPreferred = true;
    settings.DataDir = ReadText(store, top, QStringLiteral("DataDir"), QString());
    if (store.Value(top, QStringLiteral("RawDataDir"))) {
        settings.RawDataDir = ReadText(store, top, QStringLiteral("RawDataDir"), RawDataDirOf(settings.DataDir));
        settings.SaveRawData = ReadBool(store, top, QStringLiteral("SaveRawData"), defaults.SaveRawData);
    } else {
        settings.RawDataDir = RawDataDirOf(settings.DataDir);
        settings.SaveRawData = true;
    }
    settings.AutoUpdate = ReadBool(store, top, QStringLiteral("AutoUpdate"), defaults.AutoUpdate);
    settings.LastChecked = ReadLastChecked();
    settings.AlternatePortScanning =
        ReadBool(store, top, QStringLiteral("AlternatePortScanning"), defaults.AlternatePortScanning);
    settings.AssocCVD = ReadBool(store, top, QStringLiteral("AssocCVD"), defaults.AssocCVD);
    settings.CompanyName = ReadText(store, top, QStringLiteral("CompanyName"), QString());
    settings.Measure = static_cast<int>(ReadInt(store, top, QStringLiteral("Measure"), defaults.Measure, 0, 1));
    settings.BelkinAdapter = ReadBool(store, top, QStringLiteral("BelkinAdapter"), defaults.BelkinAdapter);
    settings.CurVersion = ReadText(store, top, QStringLiteral("CurVersion"), QString());
    settings.ReportTitle = ReadText(store, top, QStringLiteral("ReportTitle"), defaults.ReportTitle);
    settings.DefaultButtonTable =
        ReadText(store, top, QStringLiteral("DefaultButtonTable"), defaults.DefaultButtonTable);
    settings.VideoInterval =
        static_cast<uint8_t>(ReadInt(store, top, QStringLiteral("VideoInterval"), defaults.VideoInterval, 0, 255));
    for (int t = 0; t < 4; ++t) {
        settings.DataTypeName[t] =
            ReadText(store, top, QStringLiteral("DataTypeName%1").arg(t + 1), defaults.DataTypeName[t]);
    }

    settings.legacyButtons = DefaultLegacyButtons(true);
    for (int b = 0; b < kMaxButtons; ++b) {
        ButtonRecord& record = settings.legacyButtons[b];
        const QString prefix = QStringLiteral("Button%1").arg(b + 1);
        if (const std::optional<QVariant> v = store.Value(top, prefix + QStringLiteral("Name"))) {
            if (const std::optional<QString> name = AsText(*v)) SetButtonName(record, *name);
        }
        record.exportOrder = static_cast<uint16_t>(ReadInt(store, top, prefix + QStringLiteral("ExportOrder"),
                                                           record.exportOrder, 1, kMaxButtons * (kMaxButtons + 1LL)));
        record.type = static_cast<uint8_t>(
            ReadInt(store, top, prefix + QStringLiteral("Type"), record.type, kButtonTally, kButtonVideoInterval));
        record.enabled = ReadBool(store, top, prefix + QStringLiteral("Enabled"), record.enabled != 0) ? 1 : 0;
    }
}

void SettingsStore::LoadReportOptions(ReportOptions& report) const {
    Store store(location_);
    const QString& g = kReportsGroup;
    LoadBool(store, g, QStringLiteral("GroupByApproach"), report.GroupByApproach);
    LoadBool(store, g, QStringLiteral("OnePage"), report.OnePage);
    LoadBool(store, g, QStringLiteral("Peak"), report.Peak);
    if (!LoadBool(store, g, QStringLiteral("PeakHourFactor"), report.PeakHourFactor)) {
        report.PeakHourFactor = report.Peak;
    }
    LoadBool(store, g, QStringLiteral("ColumnTotals"), report.ColumnTotals);
    LoadBool(store, g, QStringLiteral("RowTotals"), report.RowTotals);
    if (!LoadBool(store, g, QStringLiteral("TotalPercent"), report.TotalPercent)) {
        report.TotalPercent = report.RowTotals;
    }
    if (!LoadBool(store, g, QStringLiteral("IntersectionPercent"), report.IntersectionPercent)) {
        report.IntersectionPercent = report.RowTotals;
    }
    if (!LoadBool(store, g, QStringLiteral("ApproachPercent"), report.ApproachPercent)) {
        report.ApproachPercent = report.RowTotals;
    }
    if (!LoadBool(store, g, QStringLiteral("OverallApproachPercent"), report.OverallApproachPercent)) {
        report.OverallApproachPercent = report.RowTotals;
    }
    LoadBool(store, g, QStringLiteral("MainIncludeType2"), report.MainIncludeType2);
    LoadBool(store, g, QStringLiteral("MainIncludeType3"), report.MainIncludeType3);
    LoadBool(store, g, QStringLiteral("MainIncludeType4"), report.MainIncludeType4);
    LoadBool(store, g, QStringLiteral("Subtotals"), report.Subtotals);
    LoadInt(store, g, QStringLiteral("SubtotalInterval"), report.SubtotalInterval, 1, 1000);
    LoadInt(store, g, QStringLiteral("ColumnWidth"), report.ColumnWidth, kMinColumnWidth, kMaxColumnWidth);
    LoadInt(store, g, QStringLiteral("ReportInterval"), report.ReportInterval, 1, 1440);
    LoadInt(store, g, QStringLiteral("PhfDecimals"), report.PhfDecimals, 1, 3);
    LoadBool(store, g, QStringLiteral("SummaryPages"), report.SummaryPages);
    LoadBool(store, g, QStringLiteral("Diagram"), report.Diagram);
    LoadBool(store, g, QStringLiteral("Chart"), report.Chart);
    report.PeakPeriods = ReadText(store, g, QStringLiteral("PeakPeriods"), report.PeakPeriods);
}

void SettingsStore::LoadExportOptions(ExportOptions& exportOptions) const {
    Store store(location_);
    const QString& g = kExportsGroup;
    LoadInt(store, g, QStringLiteral("ExportType"), exportOptions.ExportType, 0, kExportTypeCount - 1);
    LoadBool(store, g, QStringLiteral("SplitShifted"), exportOptions.SplitShifted);
    LoadBool(store, g, QStringLiteral("ColumnTotals"), exportOptions.ColumnTotals);
    LoadBool(store, g, QStringLiteral("UtdfAllClasses"), exportOptions.UtdfAllClasses);
}

CheckSettings SettingsStore::LoadCheckSettings() const {
    Store store(location_);
    const QString& g = kChecksGroup;
    CheckSettings c;
    LoadInt(store, g, QStringLiteral("GapMinutes"), c.GapMinutes, 1, 1440);
    LoadInt(store, g, QStringLiteral("StuckMinutes"), c.StuckMinutes, 1, 1440);
    LoadInt(store, g, QStringLiteral("StuckApproachVehicles"), c.StuckApproachVehicles, 0, 1000000);
    LoadInt(store, g, QStringLiteral("SpikeVehicles"), c.SpikeVehicles, 0, 1000000);
    const auto real = [&store](const QString& name, double& target, double above, double atMost) {
        bool ok = false;
        const double value =
            ReadText(store, kChecksGroup, name, QString()).trimmed().toDouble(&ok);  // a point, any locale
        if (ok && value > above && value <= atMost) target = value;
    };
    real(QStringLiteral("SpikeRatio"), c.SpikeRatio, 1.0, 1000.0);
    real(QStringLiteral("LowPhf"), c.LowPhf, 0.0, 1.0);
    return c;
}

void SettingsStore::SaveReportAndExportOptions(const ReportOptions& report, const ExportOptions& exportOptions) {
    Store store(location_);
    const QString& g = kReportsGroup;
    auto b = [](bool v) { return QVariant(v ? 1 : 0); };
    store.SetValue(g, QStringLiteral("GroupByApproach"), b(report.GroupByApproach));
    store.SetValue(g, QStringLiteral("OnePage"), b(report.OnePage));
    store.SetValue(g, QStringLiteral("Peak"), b(report.Peak));
    store.SetValue(g, QStringLiteral("PeakHourFactor"), b(report.PeakHourFactor));
    store.SetValue(g, QStringLiteral("ColumnTotals"), b(report.ColumnTotals));
    store.SetValue(g, QStringLiteral("RowTotals"), b(report.RowTotals));
    store.SetValue(g, QStringLiteral("TotalPercent"), b(report.TotalPercent));
    store.SetValue(g, QStringLiteral("IntersectionPercent"), b(report.IntersectionPercent));
    store.SetValue(g, QStringLiteral("ApproachPercent"), b(report.ApproachPercent));
    store.SetValue(g, QStringLiteral("OverallApproachPercent"), b(report.OverallApproachPercent));
    store.SetValue(g, QStringLiteral("MainIncludeType2"), b(report.MainIncludeType2));
    store.SetValue(g, QStringLiteral("MainIncludeType3"), b(report.MainIncludeType3));
    store.SetValue(g, QStringLiteral("MainIncludeType4"), b(report.MainIncludeType4));
    store.SetValue(g, QStringLiteral("Subtotals"), b(report.Subtotals));
    store.SetValue(g, QStringLiteral("SubtotalInterval"), report.SubtotalInterval);
    store.SetValue(g, QStringLiteral("ColumnWidth"), report.ColumnWidth);
    store.SetValue(g, QStringLiteral("ReportInterval"), report.ReportInterval);
    store.SetValue(g, QStringLiteral("PhfDecimals"), report.PhfDecimals);
    store.SetValue(g, QStringLiteral("SummaryPages"), b(report.SummaryPages));
    store.SetValue(g, QStringLiteral("Diagram"), b(report.Diagram));
    store.SetValue(g, QStringLiteral("Chart"), b(report.Chart));
    store.SetValue(g, QStringLiteral("PeakPeriods"), report.PeakPeriods);
    store.SetValue(kExportsGroup, QStringLiteral("UtdfAllClasses"), b(exportOptions.UtdfAllClasses));
    store.SetValue(kExportsGroup, QStringLiteral("ExportType"), exportOptions.ExportType);
    store.SetValue(kExportsGroup, QStringLiteral("SplitShifted"), b(exportOptions.SplitShifted));
    store.SetValue(kExportsGroup, QStringLiteral("ColumnTotals"), b(exportOptions.ColumnTotals));
    store.SetValue(kExportsGroup, QStringLiteral("ReportInterval"), exportOptions.ReportInterval);
}

void SettingsStore::SaveGeneral(const Settings& settings) {
    Store store(location_);
    const QString top;
    store.SetValue(top, QStringLiteral("DataDir"), settings.DataDir);
    store.SetValue(top, QStringLiteral("RawDataDir"), settings.RawDataDir);
    store.SetValue(top, QStringLiteral("SaveRawData"), settings.SaveRawData ? 1 : 0);
    store.SetValue(top, QStringLiteral("CompanyName"), settings.CompanyName);
    store.SetValue(top, QStringLiteral("Measure"), settings.Measure);
    store.SetValue(top, QStringLiteral("AutoUpdate"), settings.AutoUpdate ? 1 : 0);
    store.SetValue(top, QStringLiteral("assocCVD"), settings.AssocCVD ? 1 : 0);
    store.SetValue(top, QStringLiteral("ReportTitle"), settings.ReportTitle);
    store.SetValue(top, QStringLiteral("DefaultButtonTable"), settings.DefaultButtonTable);
    store.SetValue(top, QStringLiteral("VideoInterval"), static_cast<int>(settings.VideoInterval));
    store.SetValue(top, QStringLiteral("AlternatePortScanning"), settings.AlternatePortScanning ? 1 : 0);
    for (int t = 0; t < 4; ++t) {
        store.SetValue(top, QStringLiteral("DataTypeName%1").arg(t + 1), settings.DataTypeName[t]);
    }
}

void SettingsStore::SavePort(const QString& portName) {
    Store store(location_);
    store.SetValue(QString(), QStringLiteral("PortName"), portName);
    static const QRegularExpression comPort(QStringLiteral("^COM([0-9]{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPort.match(portName);
    if (match.hasMatch()) {
        const int number = match.captured(1).toInt();
        if (number >= 1 && number <= 256) store.SetValue(QString(), QStringLiteral("ComPort"), number);
    }
}

void SettingsStore::SaveVersion(const QString& version) {
    Store store(location_);
    store.SetValue(QString(), QStringLiteral("CurVersion"), version);
}

std::optional<bool> SettingsStore::ReadAutoUpdate() const {
    Store store(location_);
    const std::optional<QVariant> v = store.Value(QString(), QStringLiteral("AutoUpdate"));
    if (!v) return std::nullopt;
    return AsBool(*v).value_or(true);
}

void SettingsStore::SaveAutoUpdate(bool autoUpdate) {
    Store store(location_);
    store.SetValue(QString(), QStringLiteral("AutoUpdate"), autoUpdate ? 1 : 0);
}

std::optional<double> SettingsStore::ReadLastChecked() const {
    Store store(location_);
    const std::optional<QVariant> v = store.Value(QString(), QStringLiteral("LastChecked"));
    if (!v || v->typeId() != QMetaType::QByteArray) return std::nullopt;
    const QByteArray bytes = v->toByteArray();
    if (bytes.size() != 8) return std::nullopt;
    const double value = le::ReadF64(reinterpret_cast<const uint8_t*>(bytes.constData()));
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

void SettingsStore::SaveLastChecked(double dateTime) {
    QByteArray bytes(8, '\0');
    le::WriteF64(reinterpret_cast<uint8_t*>(bytes.data()), dateTime);
    Store store(location_);
    store.SetValue(QString(), QStringLiteral("LastChecked"), bytes);
}

}  // namespace corvanta
