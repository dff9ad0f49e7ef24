#pragma once
// The rows a study owns besides its own: its layout (buttons, approaches, columns) and its
// one-minute volumes, described once for every engine. Each engine's writer walks these tables
// and sends each row's values its own fastest way.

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
    std::span<const StudyColumn> columns;   // after study_id (a 64-bit integer), in the order `write` gives them
    std::size_t (*rows)(const LibraryStudy&);
    void (*write)(const LibraryStudy&, std::size_t row, RowSink&);
};

// The four tables, in the order a study's rows are written.
std::span<const StudyTable> StudyTables();

}  // namespace corvanta
