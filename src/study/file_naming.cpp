#include "file_naming.h"

#include "windows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace corvanta {

QString NumberedFileName(const QString& base, int row) {
    return (base.isEmpty() ? QStringLiteral("file") : base) + QString::asprintf("-%02d", row);
}

QStringList NumberedFileNames(const QString& base, int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i) names << NumberedFileName(base, i);
    return names;
}

QStringList LocationFileNames(const StudyList& studies) {
    QStringList names;
    for (const STUDY_DATA& study : studies) names << CleanFileName(HeaderLocation(study.header));
    return names;
}

namespace {

// The file a name gives, for comparing names within one save.
QString FileKey(const QString& name) { return ApplyCvdExtension(name).toCaseFolded(); }

}  // namespace

QStringList UniqueFileNames(const QStringList& names, const std::vector<bool>& inSave) {
    const auto counts = [&](qsizetype i) {
        return inSave.empty() || (static_cast<std::size_t>(i) < inSave.size() && inSave[static_cast<std::size_t>(i)]);
    };
    QHash<QString, int> uses;  // how many rows of the save give each file
    for (qsizetype i = 0; i < names.size(); ++i)
        if (counts(i)) ++uses[FileKey(names[i])];
    // The files of the names that stay are taken; the shared ones are numbered around them.
    QSet<QString> taken;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (counts(i) && uses.value(FileKey(names[i])) == 1) taken.insert(FileKey(names[i]));
    QStringList unique = names;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!counts(i) || uses.value(FileKey(names[i])) == 1) continue;
        QString base = ApplyCvdExtension(names[i]);
        base.chop(4);
        int number = static_cast<int>(i) + 1;
        QString numbered = NumberedFileName(base, number);
        while (taken.contains(FileKey(numbered))) numbered = NumberedFileName(base, ++number);
        taken.insert(FileKey(numbered));
        unique[i] = numbered;
    }
    return unique;
}

QString ApplyCvdExtension(const QString& name) {
    static const QString kExtension = QStringLiteral(".cvd");
    qsizetype lastSeparator = -1;
    for (QChar separator : {QChar(u'\\'), QChar(u'/'), QChar(u':')})
        lastSeparator = std::max(lastSeparator, name.lastIndexOf(separator));
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > lastSeparator) {
        if (name.mid(dot) == kExtension) return name;
        return name.left(dot) + kExtension;
    }
    return name + kExtension;
}

QString JoinPath(const QString& directory, const QString& name) {
    if (directory.isEmpty()) return name;
#ifdef Q_OS_WIN
    const QChar separator = directory.contains(u'\\') && !directory.contains(u'/') ? u'\\' : u'/';
#else
    const QChar separator = u'/';
#endif
    if (directory.endsWith(u'/') || directory.endsWith(u'\\')) return directory + name;
    return directory + separator + name;
}

QString RawDataFileName(const QString& rawDataDir, const UnitInfo& unit) {
    const QString serial = FromWindows1252Field(unit.serialNumber, sizeof unit.serialNumber);
    const QString stamp = QString::asprintf("%02d%02d%02d_%02d%02d", unit.startYear, unit.startMonth, unit.startDay,
                                            unit.startHour, unit.startMinute);
    return ApplyCvdExtension(JoinPath(rawDataDir, serial + u'_' + stamp));
}

StudyMessage OverwriteQuestion(const QString& fileName) {
    return {QStringLiteral("A file already exists with that name:\n%1\nWould you like to overwrite it?")
                .arg(QDir::toNativeSeparators(fileName)),
            QStringLiteral("Overwrite file?"), MessageIcon::None, MessageButtons::YesNo};
}

StudyMessage SaveDataError(const QString& fileName) {
    return {QStringLiteral("Error!  Could not save data to file:\n") + fileName,
            QStringLiteral("Error: Could not save data!"), MessageIcon::Error};
}

StudyMessage SaveRawDataError(const QString& fileName) {
    return {QStringLiteral("Error!  Could not save raw data to file:\n") + fileName,
            QStringLiteral("Error: Could not save raw data!"), MessageIcon::Error};
}

bool IsUsableFileName(const QString& name) {
    if (name.trimmed().isEmpty() || CleanFileName(name) != name) return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    QString base = ApplyCvdExtension(name);
    base.chop(4);
    base = base.trimmed();
    return !base.isEmpty() && base != QStringLiteral(".") && base != QStringLiteral("..");
}

std::optional<StudyMessage> CheckSaveNames(const SaveRequest& request) {
    for (std::size_t i = 0; i < request.rows.size(); ++i) {
        const SaveRow& row = request.rows[i];
        if (!row.save || IsUsableFileName(row.fileName)) continue;
        const int number = static_cast<int>(i) + 1;
        const QString text =
            row.fileName.trimmed().isEmpty()
                ? QStringLiteral("Study %1 has no file name.\nType a name in its Filename cell, or untick it.")
                      .arg(number)
                : QStringLiteral(
                      "The file name \"%1\" of study %2 cannot be used.\nA name must not be empty or contain "
                      "any of  \\ / : * ? \" < > |")
                      .arg(row.fileName)
                      .arg(number);
        return StudyMessage{text, QStringLiteral("Invalid file name"), MessageIcon::Warning};
    }
    return std::nullopt;
}

StudyMessage NothingChosenMessage() {
    return {QStringLiteral("No study was chosen, so nothing was saved.\nTick the Save? box of each study to save."),
            QStringLiteral("Nothing to save"), MessageIcon::Information};
}

QString SavedFilesText(const QStringList& writtenFiles) {
    QStringList names;
    for (const QString& path : writtenFiles) names << QFileInfo(path).fileName();
    return QStringLiteral("Saved ") + names.join(QStringLiteral(", "));
}

SaveRequest WithUniqueNames(SaveRequest request) {
    QStringList names;
    std::vector<bool> ticked;
    for (const SaveRow& row : request.rows) {
        names << row.fileName;
        ticked.push_back(row.save);
    }
    const QStringList unique = UniqueFileNames(names, ticked);
    for (std::size_t i = 0; i < request.rows.size(); ++i) request.rows[i].fileName = unique[static_cast<qsizetype>(i)];
    return request;
}

SaveOutcome SaveStudies(const SaveRequest& asked, UnitData& unit, StudyList& studies,
                        std::span<const uint8_t> rawImage) {
    SaveOutcome outcome;
    if (const std::optional<StudyMessage> refusal = CheckSaveNames(asked)) {
        outcome.messages.push_back(*refusal);
        return outcome;
    }
    // Two studies are never written to one file.
    const SaveRequest request = WithUniqueNames(asked);
    if (request.saveRawData) {
        const QString rawName = ApplyCvdExtension(request.rawDataFileName);
        const Status written = WriteDownloadFile(rawName, unit, rawImage, true);
        if (written.ok()) {
            outcome.rawDataSaved = true;
            outcome.writtenFiles << rawName;
        } else {
            outcome.messages.push_back(SaveRawDataError(rawName));
        }
    }
    for (std::size_t i = 0; i < request.rows.size() && i < studies.size(); ++i) {
        const SaveRow& row = request.rows[i];
        if (!row.save) continue;
        const QString path = ApplyCvdExtension(JoinPath(request.directory, row.fileName));
        if (QFileInfo::exists(path) && request.confirmOverwrite &&
            !request.confirmOverwrite(OverwriteQuestion(path), path)) {
            outcome.stoppedAtOverwrite = true;
            break;
        }
        const Status written = WriteStudyFile(path, unit.unitInfo, studies[i], rawImage);
        if (!written.ok()) {
            outcome.messages.push_back(SaveDataError(path));
            continue;
        }
        ++outcome.studiesSaved;
        outcome.writtenFiles << path;
    }
    return outcome;
}

}  // namespace corvanta
