#include "study_rows.h"

#include <iterator>

namespace corvanta {

namespace {

constexpr ColumnKind kInt = ColumnKind::Int32;
constexpr ColumnKind kText = ColumnKind::Text;
constexpr StudyColumn kButtonColumns[] = {{"set_no", kInt},       {"button", kInt},    {"name", kText},
                                          {"type", kInt},         {"data_type", kInt}, {"approach", kInt},
                                          {"export_order", kInt}, {"enabled", kInt}};
constexpr StudyColumn kApproachColumns[] = {{"approach", kInt}, {"name", kText}, {"enabled", kInt}};
constexpr StudyColumn kColumnColumns[] = {{"column_no", kInt}, {"slot", kInt},        {"label", kText},
                                          {"movement", kText}, {"approach_no", kInt}, {"approach", kText},
                                          {"class", kText},    {"data_type", kInt}};
constexpr StudyColumn kVolumeColumns[] = {{"minute_at", ColumnKind::Int64}, {"column_no", kInt}, {"volume", kInt}};

void WriteButton(const LibraryStudy& s, std::size_t i, RowSink& out) {
    const LibraryButton& b = s.buttons[i];
    out.Int(b.set);
    out.Int(b.button);
    out.Text(b.name);
    out.Int(b.type);
    out.Int(b.dataType);
    out.Int(b.approach);
    out.Int(b.exportOrder);
    out.Int(b.enabled ? 1 : 0);
}

void WriteApproach(const LibraryStudy& s, std::size_t i, RowSink& out) {
    const LibraryApproach& a = s.approaches[i];
    out.Int(a.number);
    out.Text(a.name);
    out.Int(a.enabled ? 1 : 0);
}

void WriteColumn(const LibraryStudy& s, std::size_t i, RowSink& out) {
    const LibraryColumn& c = s.columns[i];
    out.Int(c.number);
    out.Int(c.slot);
    out.Text(c.label);
    out.Text(c.movement);
    out.Int(c.approachNumber);
    out.Text(c.approach);
    out.Text(c.vehicleClass);
    out.Int(c.dataType);
}

void WriteVolume(const LibraryStudy& s, std::size_t i, RowSink& out) {
    const MinuteVolume& m = s.volumes[i];
    out.Int(m.minute);
    out.Int(m.column);
    out.Int(m.volume);
}

const StudyTable kTables[] = {
    {"study_approach", "study_id", kApproachColumns, [](const LibraryStudy& s) { return s.approaches.size(); },
     WriteApproach},
    {"study_column", "study_id", kColumnColumns, [](const LibraryStudy& s) { return s.columns.size(); }, WriteColumn},
    {"study_volume", "study_id", kVolumeColumns, [](const LibraryStudy& s) { return s.volumes.size(); }, WriteVolume},
};

const StudyTable kLayoutTable = {"layout_button", "layout_id", kButtonColumns,
                                 [](const LibraryStudy& s) { return s.buttons.size(); }, WriteButton};

}  // namespace

std::span<const StudyTable> StudyTables() { return kTables; }

const StudyTable& LayoutTable() { return kLayoutTable; }

}  // namespace corvanta
