#include "library_url.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace corvanta {

namespace {

constexpr QLatin1String kMask("*****");

// The user information of the text's first part ("user:secret" of "scheme://user:secret@host/"
// or of "user:secret@host/db"): where it starts and how long it is; -1 when there is none.
std::pair<qsizetype, qsizetype> UserInfoSpan(const QString& text, qsizetype from) {
    qsizetype end = from;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#') ++end;
    const qsizetype at = text.lastIndexOf(u'@', end - 1);
    if (at < from || end == from) return {-1, 0};
    return {from, at - from};
}

// Replaces what follows the first colon (plain or percent-encoded) of the user information that
// starts at `from`, if any.
bool MaskUserInfo(QString& text, qsizetype from) {
    const auto [start, length] = UserInfoSpan(text, from);
    if (start < 0) return false;
    const QString info = text.mid(start, length);
    qsizetype colon = info.indexOf(u':');
    qsizetype after = colon + 1;
    if (const qsizetype encoded = info.indexOf(QLatin1String("%3a"), 0, Qt::CaseInsensitive);
        encoded >= 0 && (colon < 0 || encoded < colon)) {
        colon = encoded;
        after = encoded + 3;
    }
    if (colon < 0) return false;
    text.replace(start + after, length - after, kMask);
    return true;
}

// Masks every "password=" parameter of the query; true when there was one.
bool MaskQueryPassword(QString& text) {
    const qsizetype q = text.indexOf(u'?');
    if (q < 0) return false;
    bool found = false;
    QStringList pairs = text.mid(q + 1).split(u'&');
    for (QString& pair : pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding((eq >= 0 ? pair.left(eq) : pair).toUtf8()).trimmed();
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) != 0) continue;
        pair = (eq >= 0 ? pair.left(eq) : pair) + u'=' + kMask;
        found = true;
    }
    if (found) text = text.left(q + 1) + pairs.join(u'&');
    return found;
}

QString Decoded(const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

Status ParsePostgres(const QString& text, qsizetype schemeLength, LibraryUrl& url) {
    QString rest = text.mid(schemeLength);
    QString query;
    if (const qsizetype q = rest.indexOf(u'?'); q >= 0) {
        query = rest.mid(q + 1);
        rest = rest.left(q);
    }
    QString authority = rest;
    QString path;
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
        authority = rest.left(slash);
        path = rest.mid(slash + 1);
    }
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        url.user = Decoded(userInfo);
    }
    QString hostPart = authority;
    QString portPart;
    if (hostPart.startsWith(u'[')) {
        const qsizetype close = hostPart.indexOf(u']');
        if (close < 0) return Status::Error(QStringLiteral("the database URL has an unclosed \"[\" in its host"));
        portPart = hostPart.mid(close + 1);
        hostPart = hostPart.mid(1, close - 1);
        if (!portPart.isEmpty() && !portPart.startsWith(u':'))
            return Status::Error(QStringLiteral("the database URL has text after its host's \"]\""));
        portPart = portPart.mid(1);
    } else if (const qsizetype colon = hostPart.lastIndexOf(u':'); colon >= 0) {
        portPart = hostPart.mid(colon + 1);
        hostPart = hostPart.left(colon);
    }
    url.host = Decoded(hostPart);
    if (!portPart.isEmpty()) {
        bool ok = false;
        const int port = portPart.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return Status::Error(
                QStringLiteral("the database URL's port \"%1\" is not a number from 1 to 65535").arg(portPart));
        url.port = port;
    }
    url.database = Decoded(path);
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString key = Decoded(eq >= 0 ? pair.left(eq) : pair);
        const QString value = eq >= 0 ? Decoded(pair.mid(eq + 1)) : QString();
        // Only the client library's plain key words pass: nothing can be smuggled into its
        // connection string.
        bool plainKey = !key.isEmpty();
        for (QChar c : key) plainKey = plainKey && (c.isLetterOrNumber() || c == u'_');
        if (!plainKey)
            return Status::Error(QStringLiteral("the database URL has a parameter \"%1\" that is no name").arg(key));
        if (key == QLatin1String("host"))
            url.host = value;
        else if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return Status::Error(
                    QStringLiteral("the database URL's port \"%1\" is not a number from 1 to 65535").arg(value));
            url.port = port;
        } else if (key == QLatin1String("user"))
            url.user = value;
        else if (key == QLatin1String("dbname"))
            url.database = value;
        else
            url.options.insert(key, value);
    }
    return Status::Ok();
}

}  // namespace

MaskedLibraryUrl MaskLibraryUrlPassword(const QString& text) {
    QString shown = text;
    bool found = MaskQueryPassword(shown);
    // "scheme:", "scheme:/" or "scheme://" and then the authority; a text without a scheme (or
    // with a mistyped one) is looked at from its start as well.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:/*"));
    const QRegularExpressionMatch m = scheme.match(shown);
    // A SQLite path is a file name, which may hold "@" and ":": only its "//" form has an authority.
    const bool sqlitePath = m.hasMatch() && m.captured().startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) &&
                            !m.captured().endsWith(QLatin1String("//"));
    if (!sqlitePath && ((m.hasMatch() && MaskUserInfo(shown, m.capturedLength())) || MaskUserInfo(shown, 0)))
        found = true;
    return {shown, found};
}

Status ParseLibraryUrl(const QString& text, LibraryUrl& url) {
    url = LibraryUrl{};
    const QString trimmed = text.trimmed();
    if (const MaskedLibraryUrl masked = MaskLibraryUrlPassword(trimmed); masked.heldPassword)
        return Status(StatusCode::kRefused,
                      QStringLiteral("the database URL \"%1\" holds a password; Corvanta never stores one: put it in "
                                     "PGPASSWORD, the PostgreSQL password file (~/.pgpass) or a service file instead")
                          .arg(masked.shown));
    if (trimmed.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        url.engine = LibraryEngine::Sqlite;
        QString path = trimmed.mid(7);
        // "sqlite:///abs/path" is accepted as well as "sqlite:/abs/path".
        if (path.startsWith(QLatin1String("//"))) path = path.mid(2);
        if (path.isEmpty()) return Status::Error(QStringLiteral("the database URL \"sqlite:\" names no file"));
        url.sqlitePath = path;
        return Status::Ok();
    }
    // Schemes are read in any case, as URLs are.
    for (const QLatin1String scheme : {QLatin1String("postgresql://"), QLatin1String("postgres://")}) {
        if (!trimmed.startsWith(scheme, Qt::CaseInsensitive)) continue;
        url.engine = LibraryEngine::Postgres;
        return ParsePostgres(trimmed, scheme.size(), url);
    }
    if (trimmed.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive) && trimmed.contains(u':'))
        return Status(StatusCode::kInvalid,
                      QStringLiteral("the database URL \"%1\" is not read: a PostgreSQL URL starts "
                                     "with postgresql://")
                          .arg(trimmed));
    return Status(StatusCode::kInvalid,
                  QStringLiteral("the database URL \"%1\" is neither sqlite:PATH nor postgresql://...").arg(trimmed));
}

QString LibraryUrl::Display() const {
    if (engine == LibraryEngine::Sqlite) return QStringLiteral("sqlite:") + sqlitePath;
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty()) text += user + u'@';
    const bool socket = host.startsWith(u'/');
    if (!socket) text += host;
    if (port != 0) text += u':' + QString::number(port);
    text += u'/' + database;
    QStringList query;
    if (socket) query << QStringLiteral("host=") + host;
    for (auto it = options.begin(); it != options.end(); ++it) query << it.key() + u'=' + it.value();
    if (!query.isEmpty()) text += u'?' + query.join(u'&');
    return text;
}

QString DefaultLibraryUrl(const QString& dataDir) {
    QString dir = dataDir;
    while (dir.endsWith(u'/') && dir.size() > 1) dir.chop(1);
    return QStringLiteral("sqlite:") + dir + QStringLiteral("/Corvanta Library.sqlite");
}

}  // namespace corvanta
