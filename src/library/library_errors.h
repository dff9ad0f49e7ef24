#pragma once
// What a PostgreSQL failure means, read from the client library's and the server's own words, for
// the few causes a user acts on differently; and those words put plainly (one line, without the
// server's severity words and error codes).

#include "library_url.h"

#include <QString>

namespace corvanta {

enum class ServerTrouble {
    kOther,
    kUnreachable,  // no server answers there (down, refusing, unknown host, timed out)
    kNoDatabase,   // the server answers, but the database named does not exist
    kShutDown,     // the server was shut down (or is shutting down) while in use
    kLost,         // the connection went away mid-use for another reason
};
ServerTrouble ReadServerTrouble(const QString& message);

// The server's text on one line: "FATAL:" and "ERROR:" left out, an error code in brackets
// ("(57P01)") too, the lines joined.
QString OneLineServerText(const QString& message);

// Why a connection that was in use went away, in words ("the database server was shut down",
// "the server closed the connection").
QString LostConnectionReason(const QString& message);

// A failure to connect to the library at `url`, in words: the missing database named, a server
// shut down said so, anything else on one line. SQLite messages are left as they are.
QString OpenFailureReason(const LibraryUrl& url, const QString& message);

// `message` in a sentence of its own when it is a PostgreSQL server that could not be reached
// (down, refusing, unknown host, timed out) or that went away mid-use, else `message` unchanged.
QString PlainLibraryError(const LibraryUrl& url, const QString& message);

}  // namespace corvanta
