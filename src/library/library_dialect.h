#pragma once
// The few places where SQLite and PostgreSQL differ, in one table; every other statement of the
// count library is the same text on both.

#include "library_url.h"

#include <QString>
#include <QStringList>

#include <cstddef>

namespace corvanta {

struct LibraryDialect {
    const char* driver;              // the Qt SQL driver
    const char* idColumn;            // an integer key the database numbers itself
    const char* bigInt;              // 64-bit integer
    const char* blob;                // bytes
    const char* volumeTableSuffix;   // after the volume table's definition
    const char* begin;               // opens a writing transaction
    const char* rowLock;             // after a SELECT that reads a row it may change
    // Taken at the start of the transaction that creates or migrates the schema, so that two
    // programs opening an empty database at once do not both create it; empty when beginning
    // the transaction already serialises writers.
    const char* schemaLock;
    int maxBoundValues;              // bound values one statement may carry
    // Many rows in one statement: the rows arrive as one bound JSON array of arrays, which the
    // database takes apart itself (a few bound values instead of one per field).
    const char* jsonRowsSource;      // FROM clause over the bound JSON text, one row per element
    bool jsonFieldsNeedCast;         // each field taken out must be cast to its column's type
    // Many rows in one statement as one bound array per column, taken apart by unnest (in place
    // of the JSON form where the database has it).
    bool arrayRows;
    // Run once when the schema reaches version 2: the checks and storage that cost the bulk
    // tables most on this engine, relaxed (see library_schema.cpp).
    const char* const* relaxBulkTables;
    std::size_t relaxBulkTableCount;
};

// "INSERT INTO table (columns) SELECT ?, <field 0>, <field 1> ... FROM <the JSON's elements>":
// the first bound value is the study, the second the JSON array whose elements are arrays of the
// other columns' values in order. `types` are the SQL types of those columns.
QString JsonRowsInsertSql(const LibraryDialect& dialect, const char* table, const QStringList& columns,
                          const QStringList& types);

const LibraryDialect& DialectFor(LibraryEngine engine);

// `sql` with {id}, {bigint}, {blob} and {volume_suffix} replaced by the dialect's words.
QString DialectSql(const LibraryDialect& dialect, const char* sql);

}  // namespace corvanta
