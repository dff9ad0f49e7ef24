#include "preferences.h"

#include "file_association.h"

#include <QDir>

#include <memory>

namespace corvanta {

PreferencesFields PreferencesFromSettings(const Settings& settings) {
    PreferencesFields fields;
    fields.companyName = settings.CompanyName;
    fields.dataDir = QDir::toNativeSeparators(settings.DataDir);
    fields.rawDataDir = QDir::toNativeSeparators(settings.RawDataDir);
    fields.measureIndex = settings.Measure != 0 ? 1 : 0;
    fields.defaultButtonTable = settings.DefaultButtonTable;
    fields.videoInterval = QString::number(settings.VideoInterval);
    fields.saveRawData = settings.SaveRawData;
    fields.autoUpdate = settings.AutoUpdate;
    fields.alternatePortScanning = settings.AlternatePortScanning;
    fields.assocCVD = settings.AssocCVD;
    fields.reportTitle = settings.ReportTitle;
    fields.dataTypeNames = settings.DataTypeName;
    return fields;
}

QString RawDataDirFollowing(const QString& dataDirText) {
    return QDir::toNativeSeparators(JoinDir(QDir::fromNativeSeparators(dataDirText), QStringLiteral("raw_data")));
}

std::optional<uint8_t> VideoIntervalFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    // Digits only: toInt would also take a sign.
    if (trimmed.isEmpty() || trimmed.size() > 3) return std::nullopt;
    for (const QChar c : trimmed) {
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    const int minutes = trimmed.toInt();
    if (minutes > 255) return std::nullopt;
    return static_cast<uint8_t>(minutes);
}

QString VideoIntervalRefusedText(const QString& typed) {
    return QStringLiteral("The default video interval must be a whole number of minutes from 0 to 255; \"%1\" is not.")
        .arg(typed.trimmed());
}

Status CheckPreferences(const PreferencesFields& fields) {
    if (!VideoIntervalFromText(fields.videoInterval))
        return Status(StatusCode::kInvalid, VideoIntervalRefusedText(fields.videoInterval));
    return Status::Ok();
}

Status TakePreferences(const PreferencesFields& fields, Settings& settings) {
    const std::optional<uint8_t> videoInterval = VideoIntervalFromText(fields.videoInterval);
    if (!videoInterval) return CheckPreferences(fields);
    settings.Measure = fields.measureIndex == 1 ? 1 : 0;
    settings.DataDir = QDir::fromNativeSeparators(fields.dataDir.trimmed());
    settings.RawDataDir = QDir::fromNativeSeparators(fields.rawDataDir.trimmed());
    settings.CompanyName = fields.companyName.trimmed();
    settings.ReportTitle = fields.reportTitle.trimmed();
    for (std::size_t t = 0; t < settings.DataTypeName.size(); ++t) {
        settings.DataTypeName[t] = fields.dataTypeNames[t].trimmed();
    }
    settings.SaveRawData = fields.saveRawData;
    settings.AutoUpdate = fields.autoUpdate;
    settings.AlternatePortScanning = fields.alternatePortScanning;
    settings.AssocCVD = fields.assocCVD;
    settings.DefaultButtonTable = fields.defaultButtonTable;
    settings.VideoInterval = *videoInterval;
    return Status::Ok();
}

void SavePreferences(SettingsStore& store, const Settings& settings) {
    store.SaveGeneral(settings);
    for (const QString& dir : {settings.DataDir, settings.RawDataDir}) {
        if (!dir.isEmpty()) QDir().mkpath(dir);
    }
    if (!store.location().manageFileTypes) return;  // a build tree leaves the desktop alone
    // Not reported, as the start-up does not report it: it is tried again at the next start.
    if (settings.AssocCVD) {
        static_cast<void>(RegisterFileAssociation(store.location(), QStringLiteral(".cvd")));
    } else {
        static_cast<void>(UnregisterFileAssociation(store.location(), QStringLiteral(".cvd")));
    }
}

DefaultLayoutList MakeDefaultLayoutList(const QString& buttonsDir, const QString& defaultLayout) {
    DefaultLayoutList list;
    for (const QString& name : ListLayouts(buttonsDir)) {
        if (name == defaultLayout) list.defaultIndex = static_cast<int>(list.entries.size());
        list.entries.push_back({name, name});
    }
    const QString path = QDir::toNativeSeparators(LayoutPath(buttonsDir, defaultLayout));
    const QString keptText = QStringLiteral(
        "Downloads keep the layout read before (the built-in one when none could be read) until it can be "
        "read or another layout is chosen.");
    if (list.defaultIndex < 0) {
        list.entries.insert(list.entries.begin(), {defaultLayout + QStringLiteral(" (not found)"), defaultLayout});
        list.defaultIndex = 0;
        list.defaultProblem = QStringLiteral("The layout file %1 is not there.\n").arg(path) + keptText;
        return list;
    }
    auto table = std::make_unique<ButtonTable>();
    if (const Status loaded = LoadButtonTable(*table, LayoutPath(buttonsDir, defaultLayout)); !loaded.ok()) {
        const QString& error = loaded.message();
        list.entries[static_cast<std::size_t>(list.defaultIndex)].text =
            defaultLayout + QStringLiteral(" (cannot be read)");
        list.defaultProblem = QStringLiteral("The layout file %1 cannot be read").arg(path) +
                              (error.isEmpty() ? QString() : QStringLiteral(": ") + error) + QStringLiteral(".\n") +
                              keptText;
    }
    return list;
}

Status ReloadDefaultTable(const Settings& settings, ButtonTable& table) {
    // Read into a copy: a failed read leaves the table exactly as it was.
    auto loaded = std::make_unique<ButtonTable>(table);
    if (Status read = LoadButtonTable(*loaded, LayoutPath(settings.ButtonsDir, settings.DefaultButtonTable));
        !read.ok())
        return read;
    AssignDataTypes(*loaded, settings.DataTypeName);
    table = *loaded;
    return Status::Ok();
}

}  // namespace corvanta
