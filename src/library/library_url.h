#pragma once
// Where a count library lives, named by a URL: "sqlite:PATH" for an embedded file, or PostgreSQL's
// own URI form, "postgresql://user@host:port/dbname" and, for a Unix socket,
// "postgresql://user@/dbname?host=SOCKET_DIR". A password is never part of it: the PostgreSQL
// client library finds one in PGPASSWORD, the password file (~/.pgpass) or a service file.

#include "status.h"

#include <QMap>
#include <QString>

namespace corvanta {

enum class LibraryEngine { Sqlite, Postgres };

struct LibraryUrl {
    LibraryEngine engine = LibraryEngine::Sqlite;
    QString sqlitePath;  // Sqlite: the database file
    // Postgres: the parts of the URI (empty when not given; the client library's defaults apply).
    QString user;
    QString host;  // a name, an address, or a socket folder (starts with "/")
    int port = 0;  // 0: not given
    QString database;
    // The other query parameters handed to the client library as they are (sslmode, service,
    // connect_timeout, application_name ...).
    QMap<QString, QString> options;

    // The URL as text, for messages (never holds a password: none is taken).
    QString Display() const;
};

// Parses `text`. Fails with a message that names the problem: an unknown scheme, an empty path, a
// port that is no number, or a password in the URL (refused, kRefused: it would sit in the
// settings file in the clear). No message ever shows a password: the URL in it is masked.
Status ParseLibraryUrl(const QString& text, LibraryUrl& url);

// A URL as it may be shown: `shown` is the text with every password replaced by "*****", in any
// form a URL can carry one, whatever its scheme: "user:secret@", a percent-encoded colon in the
// user part ("user%3Asecret@"), or a "password=" parameter. `heldPassword`: whether it had one.
struct MaskedLibraryUrl {
    QString shown;
    bool heldPassword = false;
};
MaskedLibraryUrl MaskLibraryUrlPassword(const QString& text);

// The default library: "sqlite:" + dataDir + "/Corvanta Library.sqlite".
QString DefaultLibraryUrl(const QString& dataDir);

}  // namespace corvanta
