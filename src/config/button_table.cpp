#include "button_table.h"

#include "little_endian.h"
#include "save_target.h"
#include "windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace corvanta {

const std::array<const char*, kApproachCount> kDefaultApproachNames = {
    "Southbound",     "Westbound",      "Northbound",     "Eastbound",
    "Southwestbound", "Northwestbound", "Northeastbound", "Southeastbound",
};

namespace {

// Offsets inside the records.
constexpr std::size_t kButtonNameOffset = 2;
constexpr std::size_t kButtonExportOrderOffset = 66;
constexpr std::size_t kButtonApproachOffset = 68;
constexpr std::size_t kButtonDataTypeOffset = 69;
constexpr std::size_t kButtonReservedOffset = 70;
constexpr std::size_t kApproachReserved1Offset = 1;
constexpr std::size_t kApproachNameOffset = 69;
constexpr std::size_t kApproachReserved2Offset = 133;

void PutU32(QByteArray& out, uint32_t value) {
    uint8_t bytes[4];
    le::WriteU32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The name field as bytes up to its NUL (at most 63 once read).
QByteArray NameBytes(const char (&field)[kButtonNameSize]) {
    const void* nul = std::memchr(field, 0, kButtonNameSize);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field)
                                   : static_cast<std::size_t>(kButtonNameSize);
    return QByteArray(field, static_cast<qsizetype>(length));
}

// Stores bytes in a 64-byte name field: at most 63, the rest NUL.
void SetNameBytes(char (&field)[kButtonNameSize], const QByteArray& bytes) {
    std::memset(field, 0, kButtonNameSize);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), kButtonNameSize - 1);
    std::memcpy(field, bytes.constData(), n);
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Removes the first occurrence of `what` and the one character after it (when there is one).
// An empty `what` occurs nowhere.
void RemoveWithNext(QByteArray& text, const QByteArray& what) {
    if (what.isEmpty()) return;
    const qsizetype at = text.indexOf(what);
    if (at < 0) return;
    text.remove(at, std::min(what.size() + 1, text.size() - at));
}

// Replaces the first occurrence of `from` by `to`.
void ReplaceFirst(QByteArray& text, const QByteArray& from, const QByteArray& to) {
    const qsizetype at = text.indexOf(from);
    if (at >= 0) text.replace(at, from.size(), to);
}

// Files of format version 0 and 1 carry no approach records: the approach of each group of three
// buttons is the text their set-0 names share up to a space ("North Right Turn", "North Left
// Turn" ...); it is cut from the names of every set, and the long movement names are shortened.
void DeriveApproaches(ButtonTable& table) {
    for (int j = 1; j <= 4; ++j) {
        const int group[3] = {3 * j - 3, 3 * j - 2, 3 * j - 1};
        ApproachRecord& approach = table.approaches[j - 1];
        approach.enabled = 1;

        const char* n0 = table.buttons[0][group[0]].name;
        const char* n1 = table.buttons[0][group[1]].name;
        const char* n2 = table.buttons[0][group[2]].name;
        int agreed = 0;
        int lastSpace = -1;
        bool inText = true;  // spaces after the first name's NUL are no part of it
        while (agreed < kButtonNameSize) {
            const char c = UpperAscii(n0[agreed]);
            if (c != UpperAscii(n1[agreed]) || c != UpperAscii(n2[agreed])) break;
            if (n0[agreed] == '\0') inText = false;
            if (inText && n0[agreed] == ' ') lastSpace = agreed;
            ++agreed;
        }
        // Identical names (all 64 positions agree) give no approach name and keep their text.
        QByteArray approachName;
        if (agreed < kButtonNameSize && agreed >= 1 && lastSpace > 0) {
            approachName = QByteArray(n0, lastSpace);
            for (int b : group) {
                ButtonRecord& record = table.buttons[0][b];
                SetNameBytes(record.name, NameBytes(record.name).mid(lastSpace + 1));
            }
        }
        SetNameBytes(approach.name, approachName);

        for (int s = 1; s < kButtonSets; ++s) {
            for (int b : group) {
                QByteArray name = NameBytes(table.buttons[s][b].name);
                RemoveWithNext(name, approachName);
                SetNameBytes(table.buttons[s][b].name, name);
            }
        }
        for (int s = 0; s < kButtonSets; ++s) {
            for (int b : group) {
                QByteArray name = NameBytes(table.buttons[s][b].name);
                ReplaceFirst(name, "Right Turn", "Right");
                ReplaceFirst(name, "Left Turn", "Left");
                ReplaceFirst(name, "Straight Thru", "Thru");
                if (s > 0) RemoveWithNext(name, NameBytes(table.buttons[0][s - 1].name));
                SetNameBytes(table.buttons[s][b].name, name);
            }
        }
    }
    for (int a = 4; a < kApproachCount; ++a) {
        table.approaches[a].enabled = 0;
        SetApproachName(table.approaches[a], QString::fromLatin1(kDefaultApproachNames[a]));
    }
}

}  // namespace

void WriteButtonRecord(const ButtonRecord& record, uint8_t out[kButtonRecordSize]) {
    out[0] = record.enabled;
    out[1] = record.type;
    std::memcpy(out + kButtonNameOffset, record.name, kButtonNameSize);
    le::WriteU16(out + kButtonExportOrderOffset, record.exportOrder);
    out[kButtonApproachOffset] = record.approach;
    out[kButtonDataTypeOffset] = record.dataType;
    std::memcpy(out + kButtonReservedOffset, record.reserved, sizeof record.reserved);
}

void ReadButtonRecord(const uint8_t in[kButtonRecordSize], ButtonRecord& record) {
    record.enabled = in[0];
    record.type = in[1];
    std::memcpy(record.name, in + kButtonNameOffset, kButtonNameSize);
    record.name[kButtonNameSize - 1] = '\0';  // a name always ends within its field
    record.exportOrder = le::ReadU16(in + kButtonExportOrderOffset);
    record.approach = in[kButtonApproachOffset];
    record.dataType = in[kButtonDataTypeOffset];
    std::memcpy(record.reserved, in + kButtonReservedOffset, sizeof record.reserved);
}

void WriteApproachRecord(const ApproachRecord& record, uint8_t out[kApproachRecordSize]) {
    out[0] = record.enabled;
    std::memcpy(out + kApproachReserved1Offset, record.reserved1, sizeof record.reserved1);
    std::memcpy(out + kApproachNameOffset, record.name, kApproachNameSize);
    std::memcpy(out + kApproachReserved2Offset, record.reserved2, sizeof record.reserved2);
}

void ReadApproachRecord(const uint8_t in[kApproachRecordSize], ApproachRecord& record) {
    record.enabled = in[0];
    std::memcpy(record.reserved1, in + kApproachReserved1Offset, sizeof record.reserved1);
    std::memcpy(record.name, in + kApproachNameOffset, kApproachNameSize);
    record.name[kApproachNameSize - 1] = '\0';
    std::memcpy(record.reserved2, in + kApproachReserved2Offset, sizeof record.reserved2);
}

QString ButtonName(const ButtonRecord& record) { return FromWindows1252Field(record.name, kButtonNameSize); }

void SetButtonName(ButtonRecord& record, const QString& name) {
    SetWindows1252Field(record.name, kButtonNameSize, name);
}

QString ApproachName(const ApproachRecord& record) { return FromWindows1252Field(record.name, kApproachNameSize); }

void SetApproachName(ApproachRecord& record, const QString& name) {
    SetWindows1252Field(record.name, kApproachNameSize, name);
}

void ResetButtonTable(ButtonTable& table) { table = ButtonTable{}; }

Status ReadButtonTable(ButtonTable& table, const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (size < kLayoutHeaderSize) {
        return Status(StatusCode::kInvalid,
                      QStringLiteral("The layout file is too short (%1 bytes) to hold its %2-byte header.")
                          .arg(size)
                          .arg(kLayoutHeaderSize));
    }
    const uint32_t formatVersion = le::ReadU32(data);
    const int32_t count = static_cast<int32_t>(le::ReadU32(data + 8));
    if (count < 1 || count > kMaxButtons) {
        return Status(
            StatusCode::kInvalid,
            QStringLiteral("The layout file states %1 buttons; a layout has 1 to %2.").arg(count).arg(kMaxButtons));
    }
    const std::size_t n = static_cast<std::size_t>(count);
    const bool hasApproaches = formatVersion >= 2;
    const std::size_t needed = kLayoutHeaderSize + (n + 1) * n * kButtonRecordSize +
                               (hasApproaches ? kApproachCount * kApproachRecordSize : 0);
    if (size < needed) {
        return Status(StatusCode::kInvalid,
                      QStringLiteral("The layout file is cut short: %1 bytes where its header promises %2.")
                          .arg(size)
                          .arg(needed));
    }

    ButtonTable loaded;
    loaded.formatVersion = formatVersion;
    loaded.spareWord = le::ReadU32(data + 4);
    std::memcpy(loaded.spareBlock, data + 20, kSpareBlockSize);
    const uint8_t* p = data + kLayoutHeaderSize;
    for (std::size_t s = 0; s <= n; ++s) {
        for (std::size_t b = 0; b < n; ++b, p += kButtonRecordSize) {
            ReadButtonRecord(p, loaded.buttons[s][b]);
        }
    }
    if (count == 14) {
        for (int s = 0; s < kButtonSets; ++s) {
            for (int b = 14; b < kMaxButtons; ++b) {
                ButtonRecord& record = loaded.buttons[s][b];
                record = ButtonRecord{};
                record.enabled = s == 0 ? 1 : 0;
                record.type = s == 0 ? kButtonTally : kButtonShiftedTally;
                record.approach = static_cast<uint8_t>(b - 13);
                SetNameBytes(record.name, "Peds");
            }
        }
    }
    loaded.buttonCount = kMaxButtons;
    if (!hasApproaches) {
        DeriveApproaches(loaded);
    } else {
        for (int a = 0; a < kApproachCount; ++a, p += kApproachRecordSize) {
            ReadApproachRecord(p, loaded.approaches[a]);
        }
        if (formatVersion <= 2) {
            for (int a = 0; a < 4; ++a) loaded.approaches[a].enabled = 1;
        }
    }
    table = loaded;
    return Status::Ok();
}

Status LoadButtonTable(ButtonTable& table, const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return Status(StatusCode::kCannotOpen, QStringLiteral("The layout file \"%1\" cannot be opened.").arg(path));
    }
    // No layout is longer than a full one; anything beyond is not read.
    const QByteArray bytes = file.read(static_cast<qint64>(kLayoutFileSize));
    if (file.error() != QFileDevice::NoError) {
        return Status(StatusCode::kCannotOpen,
                      QStringLiteral("The layout file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    }
    return ReadButtonTable(table, bytes);
}

QByteArray LayoutFileBytes(const ButtonTable& table) {
    const int n = (table.buttonCount >= 1 && table.buttonCount <= kMaxButtons) ? table.buttonCount : kMaxButtons;
    QByteArray out;
    out.reserve(static_cast<qsizetype>(kLayoutFileSize));
    PutU32(out, 2);
    PutU32(out, table.spareWord);
    PutU32(out, static_cast<uint32_t>(n));
    PutU32(out, 1);
    PutU32(out, 1);
    out.append(reinterpret_cast<const char*>(table.spareBlock), kSpareBlockSize);
    uint8_t record[kApproachRecordSize];
    for (int s = 0; s <= n; ++s) {
        for (int b = 0; b < n; ++b) {
            WriteButtonRecord(table.buttons[s][b], record);
            out.append(reinterpret_cast<const char*>(record), kButtonRecordSize);
        }
    }
    for (const ApproachRecord& approach : table.approaches) {
        WriteApproachRecord(approach, record);
        out.append(reinterpret_cast<const char*>(record), kApproachRecordSize);
    }
    return out;
}

Status SaveButtonTable(ButtonTable& table, const QString& path) {
    const QByteArray bytes = LayoutFileBytes(table);
    if (const Status problem = SaveTargetProblem(path); !problem.ok()) {
        return Status(problem.code(),
                      QStringLiteral("The layout file \"%1\" cannot be created: %2").arg(path, problem.message()));
    }
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        return Status(StatusCode::kCannotOpen,
                      QStringLiteral("The layout file \"%1\" cannot be created: %2").arg(path, file.errorString()));
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Status(StatusCode::kIo,
                      QStringLiteral("The layout file \"%1\" cannot be written: %2").arg(path, reason));
    }
    table.formatVersion = 2;
    return Status::Ok();
}

std::array<ButtonRecord, kMaxButtons> DefaultLegacyButtons(bool settingsKeyExists) {
    static const char* const kMovements[3] = {"Right", "Thru", "Left"};
    static const uint16_t kExportOrder[kMaxButtons] = {3, 2, 1, 9, 8, 7, 6, 5, 4, 12, 11, 10, 13, 14, 15, 16, 17, 18};
    std::array<ButtonRecord, kMaxButtons> records = {};
    for (int b = 0; b < kMaxButtons; ++b) {
        ButtonRecord& record = records[b];
        record.enabled = 1;
        record.type = kButtonTally;
        record.exportOrder = kExportOrder[b];
        const char* name = "Peds";
        if (b < 12)
            name = kMovements[b % 3];
        else if (b == 13)
            name = settingsKeyExists ? "Bicycle" : "Bikes";
        SetNameBytes(record.name, name);
    }
    return records;
}

void BuildFallbackTable(ButtonTable& table, const std::array<ButtonRecord, kMaxButtons>& legacy) {
    static const uint8_t kApproach[kMaxButtons] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0, 0, 1, 2, 3, 4};
    ButtonTable built;
    for (int b = 0; b < kMaxButtons; ++b) {
        ButtonRecord& record = built.buttons[0][b];
        record.enabled = legacy[b].enabled;
        record.type = legacy[b].type;
        SetNameBytes(record.name, NameBytes(legacy[b].name));
        record.exportOrder = legacy[b].exportOrder;
        record.approach = kApproach[b];
    }
    int k = 0;
    for (int s = 1; s <= kMaxButtons; ++s) {
        const ButtonRecord& shift = built.buttons[0][s - 1];
        if (!shift.enabled) continue;
        ++k;
        const bool shiftKey = shift.type == kButtonShift || shift.type == kButtonShiftLock;
        for (int b = 0; b < kMaxButtons; ++b) {
            if (b == s - 1) continue;
            const ButtonRecord& base = built.buttons[0][b];
            ButtonRecord& record = built.buttons[s][b];
            SetNameBytes(record.name, NameBytes(shift.name) + ' ' + NameBytes(base.name));
            record.exportOrder = static_cast<uint16_t>(base.exportOrder + k * kMaxButtons);
            record.type = kButtonShiftedTally;
            record.dataType = DataTypeCode(DataType::Vehicles);
            record.approach = base.approach;
            record.enabled = shiftKey ? 1 : 0;
        }
    }
    for (int a = 0; a < kApproachCount; ++a) {
        built.approaches[a].enabled = a < 4 ? 1 : 0;
        SetApproachName(built.approaches[a], QString::fromLatin1(kDefaultApproachNames[a]));
    }
    table = built;
}

std::optional<DataType> FirstDataTypeNamed(const DataTypeNames& names, std::initializer_list<const char*> prefixes) {
    for (const DataType type : kDataTypes) {
        const QString upper = DataTypeName(names, type).toUpper();
        for (const char* prefix : prefixes)
            if (upper.startsWith(QLatin1String(prefix))) return type;
    }
    return std::nullopt;
}

void AssignDataTypes(ButtonTable& table, const DataTypeNames& dataTypeNames) {
    // Without a data type of that name the record stays unassigned.
    const auto codeOf = [](std::optional<DataType> type) { return type ? DataTypeCode(*type) : kDataTypeUnassigned; };
    const uint8_t pedType = codeOf(FirstDataTypeNamed(dataTypeNames, {"PED"}));
    const uint8_t bikeType = codeOf(FirstDataTypeNamed(dataTypeNames, {"BIK", "BIC"}));
    const int n = std::clamp<int>(table.buttonCount, 0, kMaxButtons);
    for (int s = 0; s <= n && s < kButtonSets; ++s) {
        for (int b = 0; b < n; ++b) {
            ButtonRecord& record = table.buttons[s][b];
            if (record.dataType != kDataTypeUnassigned) continue;
            const QByteArray prefix = NameBytes(record.name).left(3).toUpper();
            if (prefix == "PED")
                record.dataType = pedType;
            else if (prefix == "BIK" || prefix == "BIC")
                record.dataType = bikeType;
            else
                record.dataType = DataTypeCode(DataType::Vehicles);
        }
    }
}

QString LayoutPath(const QString& buttonsDir, const QString& name) {
    if (buttonsDir.isEmpty()) return QString();
    QString dir = buttonsDir;
    if (!dir.endsWith(u'/')) dir += u'/';
    return dir + name + QStringLiteral(".cvb");
}

QStringList ListLayouts(const QString& buttonsDir) {
    QStringList names;
    if (buttonsDir.isEmpty()) return names;
    const QDir dir(buttonsDir);
    if (!dir.exists()) return names;
    const QStringList files = dir.entryList({QStringLiteral("*.cvb")}, QDir::Files | QDir::CaseSensitive);
    for (const QString& file : files) {
        const QString name = file.left(file.size() - 4);
        if (!name.isEmpty()) names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

Status DeleteLayout(const QString& buttonsDir, const QString& name) {
    const QString path = LayoutPath(buttonsDir, name);
    if (path.isEmpty()) return Status(StatusCode::kCannotOpen, QStringLiteral("No folder for layouts is set."));
    QFile file(path);
    if (!file.remove())
        return Status(StatusCode::kCannotOpen, QStringLiteral("The layout file \"%1\" cannot be deleted: %2")
                                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    return Status::Ok();
}

Status RenameLayout(const QString& buttonsDir, const QString& oldName, const QString& newName) {
    const QString from = LayoutPath(buttonsDir, oldName);
    const QString to = LayoutPath(buttonsDir, newName);
    if (from.isEmpty()) return Status(StatusCode::kCannotOpen, QStringLiteral("No folder for layouts is set."));
    if (newName.isEmpty()) return Status(StatusCode::kInvalid, QStringLiteral("A layout needs a name."));
    if (QFileInfo::exists(to))
        return Status(StatusCode::kRefused, QStringLiteral("A layout named \"%1\" exists already.").arg(newName));
    QFile file(from);
    if (!file.rename(to))
        return Status(StatusCode::kCannotOpen, QStringLiteral("The layout file \"%1\" cannot be renamed: %2")
                                                   .arg(QDir::toNativeSeparators(from), file.errorString()));
    return Status::Ok();
}

}  // namespace corvanta
