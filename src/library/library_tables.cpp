#include "library_tables.h"

#include "library_schema.h"
#include "site_names.h"

#include <QtGlobal>

#include <cstring>
#include <iterator>

namespace corvanta {

namespace {

using Source = const RowSource&;
using Sink = RowSink&;

constexpr ColumnKind kId = ColumnKind::Id;
constexpr ColumnKind kInt = ColumnKind::Int32;
constexpr ColumnKind kBig = ColumnKind::Int64;
constexpr ColumnKind kText = ColumnKind::Text;
constexpr const char* kNotNull = "NOT NULL";
// Columns added to a table after its first version carry the default they were added with.
constexpr const char* kEmptyByDefault = "NOT NULL DEFAULT ''";

constexpr TableColumn kSchemaVersionColumns[] = {
    {"version", kInt, kNotNull, nullptr, [](Source, Sink o) { o.Int(kLibrarySchemaVersion); }},
};

// Every file ever added, byte for byte; the SHA-256 makes the same file one row.
constexpr TableColumn kSourceFileColumns[] = {
    {"id", kId, "", nullptr, nullptr},
    {"sha256", kText, "NOT NULL UNIQUE", nullptr, [](Source r, Sink o) { o.Text(r.file->sha256); }},
    {"name", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.file->name); }},
    {"size", kBig, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.file->bytes.size()); }},
    {"added_at", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.now); }},
    {"bytes", ColumnKind::Bytes, kNotNull, nullptr, [](Source r, Sink o) { o.Bytes(r.file->bytes); }},
};

// One row per study; the unit serial and the start stamp to the second are its identity. The
// columns in the order a library of the first version has them after its upgrades.
constexpr TableColumn kStudyColumns[] = {
    {"id", kId, "", nullptr, nullptr},
    {"unit_serial", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->unitSerial); }, true},
    {"recorded_start", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->recordedStart); }, true},
    {"start_time", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->start); }},
    {"stop_time", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->stop); }},
    {"location", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->location); }},
    {"location_folded", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->location.toCaseFolded()); }},
    {"comments", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->comments); }},
    {"unit_id", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->unitId); }},
    {"unit_model", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->unitModel); }},
    {"firmware", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->firmware); }},
    {"video_mode", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.study->videoMode); }},
    {"video_interval", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.study->videoInterval); }},
    {"button_count", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.study->buttonCount); }},
    {"first_minute", kBig, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.study->firstMinute); }},
    {"last_minute", kBig, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.study->lastMinute); }},
    {"vehicles", kBig, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.study->vehicles); }},
    {"volume_total", kBig, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.study->volumeTotal); }},
    {"column_count", kInt, kNotNull, nullptr,
     [](Source r, Sink o) { o.Int(static_cast<long long>(r.study->columns.size())); }},
    {"header_sha256", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.study->headerSha256); }},
    {"file_id", kBig, kNotNull, "source_file(id)", [](Source r, Sink o) { o.Int(r.fileId); }},
    {"file_study", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.study->indexInFile); }},
    {"added_at", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.now); }, true},
    {"updated_at", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.now); }},
    // "07:30-08:30": the vehicle peak hour at 15 minutes, empty without one.
    {"peak_hour", kText, kEmptyByDefault, nullptr, [](Source r, Sink o) { o.Text(r.study->peakHour); }},
    // The layout is written in the same transaction as the study that names it.
    {"layout_id", kBig, "", nullptr, [](Source r, Sink o) { o.Int(r.layoutId); }},
    // What is known to be wrong with the file, one line each, separated by line feeds.
    {"warnings", kText, kEmptyByDefault, nullptr, [](Source r, Sink o) { o.Text(r.study->warnings.join(u'\n')); }},
    // The intersection the study was made at; set in the same transaction as the site it names.
    {"site_id", kBig, "", "site(id)", [](Source r, Sink o) { o.Int(r.siteId); }},
    // The count checks' findings (count_checks.h) as a JSON array of {code, severity, start, end,
    // message}; "[]" for none, empty for a study held from before the checks were stored.
    {"flags", kText, kEmptyByDefault, nullptr, [](Source r, Sink o) { o.Text(r.study->flags); }},
};
constexpr const char* kStudyIndexes[] = {
    "CREATE INDEX study_start ON study (start_time)",
    "CREATE INDEX study_location ON study (location_folded)",
    "CREATE INDEX study_site ON study (site_id)",
};

// One intersection kept over the years: every study belongs to one. An add makes a site named
// after the study's location when no site's name or alias matches it (site_name).
constexpr TableColumn kSiteColumns[] = {
    {"id", kId, "", nullptr, nullptr},
    {"name", kText, kNotNull, nullptr,
     [](Source r, Sink o) { o.Text(SiteNameFor(r.study->location, r.study->unitSerial)); }},
    // Other spellings of the intersection, one per line.
    {"aliases", kText, kEmptyByDefault, nullptr, [](Source, Sink o) { o.Text(QString()); }},
    // WGS 84 degrees, or NULL; the UTDF INTID of its signal-timing model, or NULL.
    {"lat", ColumnKind::Real, "", nullptr, nullptr},
    {"lon", ColumnKind::Real, "", nullptr, nullptr},
    {"node", kBig, "", nullptr, nullptr},
    // The street of each leg, one per line, as the name that made the site spells them.
    {"legs", kText, kEmptyByDefault, nullptr,
     [](Source r, Sink o) { o.Text(SiteStreets(SiteNameFor(r.study->location, r.study->unitSerial)).join(u'\n')); }},
};

// Every name and alias of a site by its key (SiteKey): a key belongs to one site.
constexpr TableColumn kSiteNameColumns[] = {
    {"name_key", kText, "NOT NULL UNIQUE", nullptr,
     [](Source r, Sink o) { o.Text(SiteKeyFor(r.study->location, r.study->unitSerial)); }},
    {"site_id", kBig, kNotNull, "site(id)", [](Source r, Sink o) { o.Int(r.siteId); }},
};
constexpr const char* kSiteNameIndexes[] = {"CREATE INDEX site_name_site ON site_name (site_id)"};

// The files a study was read from before its header was edited, oldest first.
constexpr TableColumn kRevisionColumns[] = {
    {"id", kId, "", nullptr, nullptr},
    {"study_id", kBig, kNotNull, "study(id)", [](Source r, Sink o) { o.Int(r.held->id); }},
    {"file_id", kBig, kNotNull, "source_file(id)", [](Source r, Sink o) { o.Int(r.held->fileId); }},
    {"file_study", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(r.held->fileStudy); }},
    {"header_sha256", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.held->headerSha256); }},
    {"location", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.held->location); }},
    {"replaced_at", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(r.now); }},
};
constexpr const char* kRevisionIndexes[] = {"CREATE INDEX study_revision_study ON study_revision (study_id)"};

const LibraryApproach& ApproachOf(Source r) { return r.study->approaches[r.row]; }
constexpr TableColumn kApproachColumns[] = {
    {"study_id", kBig, kNotNull, "study(id)", [](Source r, Sink o) { o.Int(r.key); }},
    {"approach", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ApproachOf(r).number); }},
    {"name", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(ApproachOf(r).name); }},
    {"enabled", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ApproachOf(r).enabled ? 1 : 0); }},
};

const LibraryColumn& ColumnOf(Source r) { return r.study->columns[r.row]; }
constexpr TableColumn kColumnColumns[] = {
    {"study_id", kBig, kNotNull, "study(id)", [](Source r, Sink o) { o.Int(r.key); }},
    {"column_no", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ColumnOf(r).number); }},
    {"slot", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ColumnOf(r).slot); }},
    {"label", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(ColumnOf(r).label); }},
    {"movement", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(ColumnOf(r).movement); }},
    {"approach_no", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ColumnOf(r).approachNumber); }},
    {"approach", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(ColumnOf(r).approach); }},
    {"class", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(ColumnOf(r).vehicleClass); }},
    {"data_type", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ColumnOf(r).dataType); }},
};

// One-minute volumes in long form; minutes without a count are not stored.
const MinuteVolume& VolumeOf(Source r) { return r.study->volumes[r.row]; }
constexpr TableColumn kVolumeColumns[] = {
    {"study_id", kBig, kNotNull, "study(id)", [](Source r, Sink o) { o.Int(r.key); }},
    {"minute_at", kBig, kNotNull, nullptr, [](Source r, Sink o) { o.Int(VolumeOf(r).minute); }},
    {"column_no", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(VolumeOf(r).column); }},
    {"volume", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(VolumeOf(r).volume); }},
};

// A layout's buttons are kept once for every study counted with it.
constexpr TableColumn kLayoutColumns[] = {
    {"id", kId, "", nullptr, nullptr},
    {"sha256", kText, "NOT NULL UNIQUE", nullptr, [](Source r, Sink o) { o.Text(r.study->layoutSha256); }},
};

const LibraryButton& ButtonOf(Source r) { return r.study->buttons[r.row]; }
constexpr TableColumn kLayoutButtonColumns[] = {
    {"layout_id", kBig, kNotNull, "layout(id)", [](Source r, Sink o) { o.Int(r.key); }},
    {"set_no", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ButtonOf(r).set); }},
    {"button", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ButtonOf(r).button); }},
    {"name", kText, kNotNull, nullptr, [](Source r, Sink o) { o.Text(ButtonOf(r).name); }},
    {"type", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ButtonOf(r).type); }},
    {"data_type", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ButtonOf(r).dataType); }},
    {"approach", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ButtonOf(r).approach); }},
    {"export_order", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ButtonOf(r).exportOrder); }},
    {"enabled", kInt, kNotNull, nullptr, [](Source r, Sink o) { o.Int(ButtonOf(r).enabled ? 1 : 0); }},
};

constexpr LibraryTable kSchemaVersion{"library_schema", kSchemaVersionColumns, "", "", {}};
constexpr LibraryTable kSourceFile{"source_file", kSourceFileColumns, "", "", {}};
constexpr LibraryTable kSite{"site", kSiteColumns, "", "", {}};
constexpr LibraryTable kSiteName{"site_name", kSiteNameColumns, "", "", kSiteNameIndexes};
constexpr LibraryTable kStudy{"study", kStudyColumns, "UNIQUE (unit_serial, recorded_start)", "", kStudyIndexes};
constexpr LibraryTable kRevision{"study_revision", kRevisionColumns, "", "", kRevisionIndexes};
constexpr LibraryTable kApproach{"study_approach",
                                 kApproachColumns,
                                 "PRIMARY KEY (study_id, approach)",
                                 "",
                                 {},
                                 [](const LibraryStudy& s) { return s.approaches.size(); },
                                 true};
constexpr LibraryTable kColumn{"study_column",
                               kColumnColumns,
                               "PRIMARY KEY (study_id, column_no)",
                               "",
                               {},
                               [](const LibraryStudy& s) { return s.columns.size(); },
                               true};
constexpr LibraryTable kVolume{"study_volume",
                               kVolumeColumns,
                               "PRIMARY KEY (study_id, minute_at, column_no)",
                               "{volume_suffix}",
                               {},
                               [](const LibraryStudy& s) { return s.volumes.size(); },
                               true};
constexpr LibraryTable kLayout{"layout", kLayoutColumns, "", "", {}};
// Its key to the layout stays on every engine: a layout's rows are written once, not per study.
constexpr LibraryTable kLayoutButton{"layout_button",
                                     kLayoutButtonColumns,
                                     "PRIMARY KEY (layout_id, set_no, button)",
                                     "",
                                     {},
                                     [](const LibraryStudy& s) { return s.buttons.size(); },
                                     false};

// The sites come before the studies that name them.
constexpr const LibraryTable* kAll[] = {&kSchemaVersion, &kSourceFile, &kSite,   &kSiteName, &kStudy,       &kRevision,
                                        &kApproach,      &kColumn,     &kVolume, &kLayout,   &kLayoutButton};
constexpr const LibraryTable* kStudyParts[] = {&kApproach, &kColumn, &kVolume};

QString TypeOf(ColumnKind kind, const LibraryDialect& dialect) {
    switch (kind) {
        case ColumnKind::Id:
            return QLatin1String(dialect.idColumn);
        case ColumnKind::Int32:
            return QStringLiteral("INTEGER");
        case ColumnKind::Int64:
            return QLatin1String(dialect.bigInt);
        case ColumnKind::Text:
            return QStringLiteral("TEXT");
        case ColumnKind::Bytes:
            return QLatin1String(dialect.blob);
        case ColumnKind::Real:
            return QStringLiteral("DOUBLE PRECISION");
    }
    return {};
}

QString CreateTableSql(const LibraryTable& table, const LibraryDialect& dialect) {
    QStringList parts;
    for (const TableColumn& c : table.columns) {
        QString part = QLatin1String(c.name) + u' ' + TypeOf(c.kind, dialect);
        if (*c.constraints != '\0') part += u' ' + QLatin1String(c.constraints);
        const bool keyKept = !table.ownerKeysRelaxed || dialect.bulkTableKeys;
        if (c.references != nullptr && keyKept) part += QStringLiteral(" REFERENCES ") + QLatin1String(c.references);
        parts << part;
    }
    if (*table.tableConstraints != '\0') parts << QLatin1String(table.tableConstraints);
    const QString sql = QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(table.name), parts.join(u", "));
    return sql + DialectSql(dialect, table.suffix);
}

// Binds each value as the QVariant Qt's drivers take for its column.
class VariantSink final : public RowSink {
public:
    VariantSink(const LibraryTable& table, bool update) : table_(table), update_(update) {}
    void Int(long long value) override {
        if (Next().kind == ColumnKind::Int64)
            values << QVariant::fromValue<qlonglong>(value);
        else
            values << QVariant(static_cast<int>(value));
    }
    void Text(const QString& value) override {
        Next();
        values << QVariant(value.isNull() ? QString(QLatin1String("")) : value);
    }
    void Bytes(const QByteArray& value) override {
        Next();
        values << QVariant(value);
    }
    QVariantList values;

private:
    // The column the next value is for: as WriteRow walks them.
    const TableColumn& Next() {
        while (next_ < table_.columns.size()) {
            const TableColumn& c = table_.columns[next_++];
            if (c.write != nullptr && !(update_ && c.fixed)) return c;
        }
        qFatal("more values than columns for the library table %s", table_.name);
    }
    const LibraryTable& table_;
    bool update_;
    std::size_t next_ = 0;
};

}  // namespace

std::span<const LibraryTable* const> LibraryTables() { return kAll; }
const LibraryTable& SchemaVersionTable() { return kSchemaVersion; }
const LibraryTable& SourceFileTable() { return kSourceFile; }
const LibraryTable& StudyTable() { return kStudy; }
const LibraryTable& SiteTable() { return kSite; }
const LibraryTable& SiteNameTable() { return kSiteName; }
const LibraryTable& RevisionTable() { return kRevision; }
const LibraryTable& LayoutTable() { return kLayout; }
const LibraryTable& LayoutButtonTable() { return kLayoutButton; }
const LibraryTable& ApproachTable() { return kApproach; }
const LibraryTable& StudyColumnTable() { return kColumn; }
const LibraryTable& VolumeTable() { return kVolume; }
std::span<const LibraryTable* const> StudyPartTables() { return kStudyParts; }

QStringList NewSchemaStatements(const LibraryDialect& dialect) {
    QStringList statements;
    for (const LibraryTable* table : kAll) {
        statements << CreateTableSql(*table, dialect);
        for (const char* index : table->indexes) statements << QString::fromLatin1(index);
        if (*dialect.bytesStorage == '\0') continue;
        for (const TableColumn& c : table->columns)
            if (c.kind == ColumnKind::Bytes)
                statements
                    << QString::fromLatin1(dialect.bytesStorage).arg(QLatin1String(table->name), QLatin1String(c.name));
    }
    return statements;
}

QString WrittenColumns(const LibraryTable& table) {
    QStringList names;
    for (const TableColumn& c : table.columns)
        if (c.write != nullptr) names << QLatin1String(c.name);
    return names.join(u", ");
}

QString InsertSql(const LibraryTable& table, std::size_t rows, bool numbered) {
    int width = 0;
    for (const TableColumn& c : table.columns)
        if (c.write != nullptr) ++width;
    QStringList tuples;
    int mark = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        QStringList marks;
        for (int c = 0; c < width; ++c) marks << (numbered ? u'$' + QString::number(++mark) : QStringLiteral("?"));
        tuples << u'(' + marks.join(u", ") + u')';
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(QLatin1String(table.name), WrittenColumns(table), tuples.join(u", "));
}

QString UpdateSql(const LibraryTable& table) {
    QStringList sets;
    for (const TableColumn& c : table.columns)
        if (c.write != nullptr && !c.fixed) sets << QLatin1String(c.name) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(QLatin1String(table.name), sets.join(u", "));
}

void WriteRow(const LibraryTable& table, const RowSource& source, RowSink& out, bool update) {
    for (const TableColumn& c : table.columns)
        if (c.write != nullptr && !(update && c.fixed)) c.write(source, out);
}

QVariantList RowValues(const LibraryTable& table, const RowSource& source, bool update) {
    VariantSink sink(table, update);
    WriteRow(table, source, sink, update);
    return sink.values;
}

const TableColumn& ColumnNamed(const LibraryTable& table, const char* name) {
    for (const TableColumn& c : table.columns)
        if (std::strcmp(c.name, name) == 0) return c;
    qFatal("the library table %s has no column %s", table.name, name);
}

QString SelectList(const LibraryTable& table, const char* alias, std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* name : names) {
        ColumnNamed(table, name);
        list << (alias != nullptr ? QLatin1String(alias) + u'.' : QString()) + QLatin1String(name);
    }
    return list.join(u", ");
}

}  // namespace corvanta
