#pragma once
// The few places where SQLite and PostgreSQL differ, in one table; every other statement of the
// count library is the same text on both.

#include "library_url.h"

#include <QString>

#include <cstddef>

namespace corvanta {

struct LibraryDialect {
    const char* driver;             // the Qt SQL driver
    const char* idColumn;           // an integer key the database numbers itself
    const char* bigInt;             // 64-bit integer
    const char* blob;               // bytes
    const char* volumeTableSuffix;  // after the volume table's definition
    const char* begin;              // opens a writing transaction
    const char* rowLock;            // after a SELECT that reads a row it may change
    // Taken at the start of the transaction that creates or migrates the schema, so that two
    // programs opening an empty database at once do not both create it; empty when beginning
    // the transaction already serialises writers.
    const char* schemaLock;
    // Takes the keys (64-bit numbers, given as an array text "{1,2}") for the rest of the
    // transaction in ascending order; empty when beginning the transaction already serialises
    // writers.
    const char* claimKeys;
    // Run once when the schema reaches version 2: the checks and storage that cost the bulk
    // tables most on this engine, relaxed (see library_schema.cpp).
    const char* const* relaxBulkTables;
    std::size_t relaxBulkTableCount;
    // Whether a new library's bulk tables keep their keys to the study (relaxBulkTables drops
    // them from an older one).
    bool bulkTableKeys;
    // Run for each bytes column of a new library ("%1" its table, "%2" the column): the storage
    // relaxBulkTables gives an older one; empty for none.
    const char* bytesStorage;
};

const LibraryDialect& DialectFor(LibraryEngine engine);

// `sql` with {id}, {bigint}, {blob} and {volume_suffix} replaced by the dialect's words.
QString DialectSql(const LibraryDialect& dialect, const char* sql);

}  // namespace corvanta
