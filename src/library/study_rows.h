#pragma once
// The rows a study owns besides its own: its approaches, columns and one-minute volumes, and the
// buttons of its layout (kept once for every study counted with the same layout), described once
// for every engine. Each engine's writer walks these tables and sends each row's values its own
// fastest way.

#include "library_study.h"

#include <QString>

#include <cstddef>
#include <span>

namespace corvanta {

// Takes one row's values in column order, after the study id.
class RowSink {
public:
    virtual void Int(long long value) = 0;
    virtual void Text(const QString& value) = 0;

protected:
    ~RowSink() = default;
};

// How a column is stored: the engines' bulk forms send integers at their exact width.
enum class ColumnKind { Int32, Int64, Text };

struct StudyColumn {
    const char* name;
    ColumnKind kind;
};

struct StudyTable {
    const char* name;
    const char* key;                       // the first column: the study's or the layout's id (64-bit)
    std::span<const StudyColumn> columns;  // after the key, in the order `write` gives them
    std::size_t (*rows)(const LibraryStudy&);
    void (*write)(const LibraryStudy&, std::size_t row, RowSink&);
};

// The tables of a study's own rows, in the order they are written.
std::span<const StudyTable> StudyTables();
// The buttons of a layout, keyed by the layout.
const StudyTable& LayoutTable();

}  // namespace corvanta
