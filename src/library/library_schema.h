#pragma once
// The count library's schema: its tables, its version and the steps from each earlier version to
// the current one.

#include "library_dialect.h"
#include "status.h"

class QSqlDatabase;

namespace corvanta {

// The schema version this program writes and reads.
constexpr int kLibrarySchemaVersion = 5;

// Brings the open database `db` to kLibrarySchemaVersion in one transaction under the dialect's
// schema lock: an empty database gets the current tables as library_tables.h describes them, an
// older one the recorded steps from its version on (the same tables in the end). A database of a newer version is
// refused, unchanged, with a message that says so.
Status EnsureLibrarySchema(QSqlDatabase& db, const LibraryDialect& dialect);

// Makes in the empty database `db` the schema of `version` (1 up to the current one) as the
// programs of that time made it: by the steps recorded for each version since the first. For
// the tests of the upgrades.
Status MakeLibrarySchemaBySteps(QSqlDatabase& db, const LibraryDialect& dialect, int version);

// The schema version stored in the open database `db`: 0 when it holds none of the library's
// tables. Reads only.
StatusOr<int> LibrarySchemaVersion(QSqlDatabase& db);

// The message of a library made by a newer program.
QString NewerSchemaMessage(int found);

}  // namespace corvanta
