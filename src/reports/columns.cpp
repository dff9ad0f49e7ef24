#include "columns.h"

namespace corvanta {

namespace {

// The record of button (1-based) in `set`, or nullptr when the header holds none.
const ButtonRecord* RecordOf(const StudyHeader& header, int set, int button) {
    if (set < 0 || button < 1 || set >= static_cast<int>(header.sets.size())) return nullptr;
    const std::vector<ButtonRecord>& records = header.sets[static_cast<std::size_t>(set)];
    if (button > static_cast<int>(records.size()) || button > header.buttonCount) return nullptr;
    return &records[static_cast<std::size_t>(button - 1)];
}

QString ApproachNameOf(const StudyHeader& header, int approach) {
    if (approach < 1 || approach > static_cast<int>(header.approaches.size())) return {};
    return ApproachName(header.approaches[static_cast<std::size_t>(approach - 1)]);
}

}  // namespace

bool IsColumnCandidate(const StudyHeader& header, int set, int button) {
    const ButtonRecord* record = RecordOf(header, set, button);
    if (record == nullptr || !record->enabled) return false;
    if (record->type == kButtonTally) return true;
    if (set == 0 || record->type != kButtonShiftedTally) return false;
    const ButtonRecord* shift = RecordOf(header, 0, set);
    return shift != nullptr && (shift->type == kButtonShift || shift->type == kButtonShiftLock);
}

QString ColumnLabel(const StudyHeader& header, int set, int button) {
    const ButtonRecord* record = RecordOf(header, set, button);
    if (record == nullptr) return {};
    QString label;
    if (set > 0) {
        const ButtonRecord* shift = RecordOf(header, 0, set);
        const QString shiftName = shift != nullptr ? ButtonName(*shift) : QString();
        if (!shiftName.isEmpty()) label += shiftName + u' ';
    }
    const QString approachName = record->approach != 0 ? ApproachNameOf(header, record->approach) : QString();
    if (!approachName.isEmpty()) label += approachName + u' ';
    label += ButtonName(*record);
    return label;
}

ColumnCandidates ListColumnCandidates(const StudyHeader& header) {
    ColumnCandidates result;
    std::vector<uint16_t> orders;  // exportOrder of each listed item, parallel to result.items
    const int buttonCount = header.buttonCount;
    for (int set = 0; set <= buttonCount; ++set) {
        for (int button = 1; button <= buttonCount; ++button) {
            if (!IsColumnCandidate(header, set, button)) continue;
            const ButtonRecord& record = *RecordOf(header, set, button);
            const uint16_t order = record.exportOrder;
            std::size_t at = result.items.size();
            if (order != 0) {
                for (std::size_t i = 0; i < orders.size(); ++i) {
                    if (orders[i] > order) {
                        at = i;
                        break;
                    }
                }
            }
            ColumnItem item{ColumnLabel(header, set, button), (button - 1) + buttonCount * set, true};
            result.items.insert(result.items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
            orders.insert(orders.begin() + static_cast<std::ptrdiff_t>(at), order);

            const QString name = ButtonName(record).trimmed();
            if (name.size() > result.longestName.size()) result.longestName = name;
            const std::optional<DataType> type = RecordDataType(record.dataType);
            if (type && *type != DataType::Vehicles) result.dataTypePresent[*type] = true;
        }
    }
    return result;
}

ReportColumns BuildReportColumns(const StudyHeader& header, const std::vector<ColumnItem>& items) {
    ReportColumns result;
    const int buttonCount = header.buttonCount;
    if (buttonCount < 1) return result;
    for (const ColumnItem& item : items) {
        if (!item.ticked || item.slot < 0) continue;
        const ButtonRecord* record = RecordOf(header, item.slot / buttonCount, item.slot % buttonCount + 1);
        if (record == nullptr) continue;
        COLUMN_LLIST column;
        column.slot = item.slot;
        column.name = ButtonName(*record);
        // A byte above 4 is kept as read: MappedType counts it as Vehicles.
        column.dataType = record->dataType == kDataTypeUnassigned ? DataTypeCode(DataType::Vehicles) : record->dataType;
        column.approach = record->approach;
        column.included = true;
        const std::size_t list = record->approach < kApproachLists ? record->approach : 0;
        result.approachLists[list].push_back(result.columns.size());
        result.columns.push_back(std::move(column));
    }
    return result;
}

ColumnList BuildExportColumns(const std::vector<ColumnItem>& items) {
    ColumnList columns;
    for (const ColumnItem& item : items) {
        if (!item.ticked) continue;
        COLUMN_LLIST column;
        column.slot = item.slot;
        column.name = item.label;
        column.included = true;
        columns.push_back(std::move(column));
    }
    return columns;
}

MappedDataTypes MapDataTypes(const DataTypeSet& includedInMain) {
    MappedDataTypes mapped;
    for (const DataType type : kDataTypes) mapped[type] = includedInMain[type] ? DataType::Vehicles : type;
    return mapped;
}

int MappedType(const MappedDataTypes& mapped, int dataType) {
    return DataTypeCode(mapped[DataTypeFromCode(dataType).value_or(DataType::Vehicles)]);
}

}  // namespace corvanta
