#pragma once
// The count library's tables as this version keeps them, each column described once: its name,
// what it holds (which gives its SQL type on each engine, LibraryDialect, and how its value is
// bound and read), its constraints, and where an add takes its value from. The schema of a new
// library, every INSERT and UPDATE of an add and the readers' SELECT lists are built from here,
// so a column is named in one place. The steps that bring a library of an earlier version up
// (library_schema.cpp) keep their own statements: they describe the schemas of their time.

#include "library_dialect.h"
#include "library_study.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace corvanta {

// What a column holds. The engines' bulk forms send integers at their exact width.
enum class ColumnKind {
    Id,     // the row's own key, numbered by the database (LibraryDialect::idColumn)
    Int32,  // INTEGER
    Int64,  // LibraryDialect::bigInt
    Text,   // TEXT; an empty text is stored as empty, never as NULL
    Bytes,  // LibraryDialect::blob
    Real,   // DOUBLE PRECISION; only ever set by its own statements (an add writes none)
};

// Takes one row's values in column order.
class RowSink {
public:
    virtual void Int(long long value) = 0;
    virtual void Text(const QString& value) = 0;
    virtual void Bytes(const QByteArray& value) = 0;

protected:
    ~RowSink() = default;
};

// A study already held, as an add reads it before it replaces it.
struct HeldStudy {
    int64_t id = 0;
    QString headerSha256;
    int64_t fileId = 0;
    int fileStudy = 0;
    QString location;
    QString warnings;
};

// What the rows an add writes are made of; each table takes what it needs.
struct RowSource {
    const LibraryFile* file = nullptr;
    const LibraryStudy* study = nullptr;
    const HeldStudy* held = nullptr;  // the study a revision keeps the earlier file of
    std::size_t row = 0;              // the row of the study's list that the table keeps
    int64_t key = 0;                  // the id of the row the table's rows belong to (a study, a layout)
    int64_t fileId = 0;
    int64_t layoutId = 0;
    int64_t siteId = 0;
    QString now;
};

struct TableColumn {
    const char* name;
    ColumnKind kind;
    const char* constraints;  // after the type: "NOT NULL", "NOT NULL UNIQUE", ...; "" for none
    const char* references;   // "study(id)": the row it belongs to, or nullptr
    // Gives the column's value for an add; nullptr for the key the database numbers.
    void (*write)(const RowSource&, RowSink&);
    bool fixed = false;  // written when the row is made, never changed by an update
};

struct LibraryTable {
    const char* name;
    std::span<const TableColumn> columns;
    const char* tableConstraints;  // after the columns ("PRIMARY KEY (...)"), or ""
    const char* suffix;            // after the definition, with DialectSql's words, or ""
    std::span<const char* const> indexes;
    // Rows many to a study or a layout, written in bulk with their first column, the owner's key:
    // `rows` gives how many, and their keys to the owner are left out where the dialect says so
    // (LibraryDialect::bulkTableKeys).
    std::size_t (*rows)(const LibraryStudy&) = nullptr;
    bool ownerKeysRelaxed = false;
};

// Every table, in the order a new library makes them.
std::span<const LibraryTable* const> LibraryTables();
const LibraryTable& SchemaVersionTable();
const LibraryTable& SourceFileTable();
const LibraryTable& StudyTable();
const LibraryTable& SiteTable();
const LibraryTable& SiteNameTable();
const LibraryTable& RevisionTable();
const LibraryTable& LayoutTable();
const LibraryTable& LayoutButtonTable();
const LibraryTable& ApproachTable();
const LibraryTable& StudyColumnTable();
const LibraryTable& VolumeTable();
// The tables of a study's own rows, in the order they are written.
std::span<const LibraryTable* const> StudyPartTables();

// The statements that make every table of an empty library, with its indexes, in `dialect`.
QStringList NewSchemaStatements(const LibraryDialect& dialect);

// The columns an add writes (all but the numbered key), "a, b, c".
QString WrittenColumns(const LibraryTable& table);
// "INSERT INTO t (a, b) VALUES (?, ?)", with `rows` rows of marks; `numbered` gives libpq's
// "$1, $2" instead of Qt's "?".
QString InsertSql(const LibraryTable& table, std::size_t rows = 1, bool numbered = false);
// "UPDATE t SET a = ?, b = ? WHERE id = ?" of the columns that are not fixed; the values go as
// WriteRow gives them with `update`, then the id.
QString UpdateSql(const LibraryTable& table);
// Gives the values of WrittenColumns (or only those UpdateSql sets) of one row.
void WriteRow(const LibraryTable& table, const RowSource& source, RowSink& out, bool update = false);
// The values of one row as Qt binds them, in the order of WriteRow.
QVariantList RowValues(const LibraryTable& table, const RowSource& source, bool update = false);

// The column `name` of `table`; a name the table does not have is a mistake in the program and
// stops it.
const TableColumn& ColumnNamed(const LibraryTable& table, const char* name);
// "a.x, a.y" (or "x, y" without `alias`) of columns of `table`, each checked by ColumnNamed.
QString SelectList(const LibraryTable& table, const char* alias, std::initializer_list<const char*> names);

// A reader's column: its name and where its value goes.
template <typename Row>
struct ReadColumn {
    const char* name;
    void (*read)(const QVariant& value, Row& row);
};

template <typename Row, std::size_t N>
QString SelectList(const LibraryTable& table, const char* alias, const ReadColumn<Row> (&columns)[N]) {
    QString list;
    for (const ReadColumn<Row>& c : columns) {
        ColumnNamed(table, c.name);
        if (!list.isEmpty()) list += QStringLiteral(", ");
        if (alias != nullptr) list += QLatin1String(alias) + u'.';
        list += QLatin1String(c.name);
    }
    return list;
}

// Reads `columns` from the query's current row, the first of them at `first`.
template <typename Query, typename Row, std::size_t N>
void ReadRow(const Query& q, int first, const ReadColumn<Row> (&columns)[N], Row& row) {
    for (std::size_t i = 0; i < N; ++i) columns[i].read(q.value(first + static_cast<int>(i)), row);
}

}  // namespace corvanta
