#include "utdf_export.h"

#include "columns.h"
#include "csv_writer.h"
#include "number_format.h"

#include <QString>

#include <initializer_list>

namespace corvanta {

const std::array<const char*, kUtdfFields> kUtdfFieldNames = {"NBL", "NBT", "NBR", "SBL", "SBT", "SBR",
                                                              "EBL", "EBT", "EBR", "WBL", "WBT", "WBR"};

namespace {

// Button names that name a field by themselves, for buttons without a named approach.
const std::array<std::array<const char*, 4>, kUtdfFields> kButtonNames = {{
    {"NBL", "NL", "NORTH LEFT", "NORTHBOUND LEFT"},
    {"NBT", "NT", "NORTH THRU", "NORTHBOUND THRU"},
    {"NBR", "NR", "NORTH RIGHT", "NORTHBOUND RIGHT"},
    {"SBL", "SL", "SOUTH LEFT", "SOUTHBOUND LEFT"},
    {"SBT", "ST", "SOUTH THRU", "SOUTHBOUND THRU"},
    {"SBR", "SR", "SOUTH RIGHT", "SOUTHBOUND RIGHT"},
    {"EBL", "EL", "EAST LEFT", "EASTBOUND LEFT"},
    {"EBT", "ET", "EAST THRU", "EASTBOUND THRU"},
    {"EBR", "ER", "EAST RIGHT", "EASTBOUND RIGHT"},
    {"WBL", "WL", "WEST LEFT", "WESTBOUND LEFT"},
    {"WBT", "WT", "WEST THRU", "WESTBOUND THRU"},
    {"WBR", "WR", "WEST RIGHT", "WESTBOUND RIGHT"},
}};

// Approach names of the four directions (fields 0, 3, 6, 9 start them).
const std::array<std::array<const char*, 4>, 4> kApproachNames = {{
    {"NORTH", "NORTHBOUND", "NB", "N"},
    {"SOUTH", "SOUTHBOUND", "SB", "S"},
    {"EAST", "EASTBOUND", "EB", "E"},
    {"WEST", "WESTBOUND", "WB", "W"},
}};

// Movement names: left, through, right.
const std::array<std::array<const char*, 2>, 3> kMovementNames = {{{"LEFT", "L"}, {"THRU", "T"}, {"RIGHT", "R"}}};

template <std::size_t N>
bool OneOf(const QString& text, const std::array<const char*, N>& names) {
    for (const char* name : names)
        if (text == QLatin1String(name)) return true;
    return false;
}

int Lookup(const QString& text, auto const& table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (OneOf(text, table[i])) return static_cast<int>(i);
    return -1;
}

}  // namespace

int UtdfApproachDirection(const QString& approachName) {
    return Lookup(approachName.trimmed().toUpper(), kApproachNames);
}

UtdfFieldButtons AssignUtdfFields(const StudyHeader& header) {
    UtdfFieldButtons fields{};
    for (int b = 1; b <= header.buttonCount; ++b) {
        const ButtonRecord* record = BaseRecord(header, b);
        if (record == nullptr || !record->enabled || record->type != kButtonTally) continue;
        const QString name = ButtonName(*record).toUpper();
        QString approach;
        if (record->approach != 0 && record->approach <= header.approaches.size())
            approach = ApproachName(header.approaches[record->approach - 1u]).toUpper();

        int field = -1;
        for (std::size_t i = 0; i < kUtdfFieldNames.size(); ++i)
            if (name == QLatin1String(kUtdfFieldNames[i])) field = static_cast<int>(i);
        if (field < 0 && approach.isEmpty()) {
            field = Lookup(name, kButtonNames);
        } else if (field < 0) {
            const int direction = Lookup(approach, kApproachNames);
            const int movement = Lookup(name, kMovementNames);
            if (direction >= 0 && movement >= 0) field = direction * 3 + movement;
        }
        if (field >= 0) fields[static_cast<std::size_t>(field)] = b;
    }
    return fields;
}

UtdfFieldSlots UtdfSlotsOf(const StudyHeader& header, const UtdfFieldButtons& fields, bool allClasses) {
    UtdfFieldSlots fieldSlots;
    const int n = header.buttonCount;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const int button = fields[f];
        if (button == 0) continue;
        fieldSlots[f].push_back(CounterSlot(button, 0, n));
        if (!allClasses) continue;
        for (int set = 1; set <= n; ++set)
            if (IsColumnCandidate(header, set, button)) fieldSlots[f].push_back(CounterSlot(button, set, n));
    }
    return fieldSlots;
}

QByteArray UtdfVolumeBytes(const IntervalChain& chain, const UtdfFieldButtons& fields, int nodeNumber) {
    UtdfFieldSlots fieldSlots;
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (fields[f] != 0) fieldSlots[f].push_back(fields[f] - 1);
    return UtdfVolumeBytes(chain, fieldSlots, nodeNumber);
}

QByteArray UtdfVolumeBytes(const IntervalChain& chain, const UtdfFieldSlots& fields, int nodeNumber) {
    CsvWriter out(kUtdfCsvFormat);
    out.Text(QStringLiteral("Turning Movement Count")).EndRow();
    out.Text(QStringLiteral("Collected By: EX PM")).EndRow();
    out.Text(QString::number(chain.intervalMinutes()) + QStringLiteral(" Minute Counts")).EndRow();
    for (const char* title : {"DATE", "TIME", "INTID"}) out.Text(QLatin1String(title));
    for (const char* field : kUtdfFieldNames) out.Text(QLatin1String(field));
    out.EndRow();
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const DateTimeFields f = DateTimeFieldsOf(chain.startTime(k));
        const auto twoDigits = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
        // Always month first, whatever the Measure setting.
        out.Text(twoDigits(f.month) + u'/' + twoDigits(f.day) + u'/' + twoDigits(f.year % 100));
        out.Text(twoDigits(f.hour) + twoDigits(f.minute));
        out.Number(nodeNumber);
        for (const std::vector<int>& fieldSlots : fields) {
            if (fieldSlots.empty()) {
                out.Empty();
                continue;
            }
            int64_t volume = 0;
            for (int slot : fieldSlots) volume += chain.count(k, slot);
            out.Number(volume);
        }
        out.EndRow();
    }
    // The last line: sixteen empty fields, as the volume file has always ended.
    out.Empty(16).EndRow();
    return out.Take();
}

}  // namespace corvanta
