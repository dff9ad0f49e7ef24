#pragma once
// The count library's schema: its tables, its version and the steps from each earlier version to
// the current one.

#include "library_dialect.h"
#include "status.h"

class QSqlDatabase;

namespace corvanta {

// The schema version this program writes and reads.
constexpr int kLibrarySchemaVersion = 4;

// Brings the open database `db` to kLibrarySchemaVersion: creates every table in an empty
// database, runs the migrations of an older one, in one transaction under the dialect's schema
// lock. A database of a newer version is refused, unchanged, with a message that says so.
Status EnsureLibrarySchema(QSqlDatabase& db, const LibraryDialect& dialect);

// The schema version stored in the open database `db`: 0 when it holds none of the library's
// tables. Reads only.
StatusOr<int> LibrarySchemaVersion(QSqlDatabase& db);

// The message of a library made by a newer program.
QString NewerSchemaMessage(int found);

}  // namespace corvanta
