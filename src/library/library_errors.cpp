#include "library_errors.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvanta {

namespace {

bool ContainsAny(const QString& lower, std::initializer_list<const char*> markers) {
    for (const char* marker : markers)
        if (lower.contains(QLatin1String(marker))) return true;
    return false;
}

QString ServerPlace(const LibraryUrl& url) {
    QString where = url.host.isEmpty() ? QStringLiteral("this computer") : url.host;
    if (url.port != 0) where += QStringLiteral(":%1").arg(url.port);
    return where;
}

}  // namespace

ServerTrouble ReadServerTrouble(const QString& message) {
    const QString lower = message.toLower();
    // libpq's and the server's texts of every supported version, and the SQLSTATE codes Qt adds.
    if (lower.contains(QLatin1String("(3d000)")) ||
        QRegularExpression(QStringLiteral("database \"[^\"]*\" does not exist")).match(lower).hasMatch())
        return ServerTrouble::kNoDatabase;
    if (ContainsAny(lower, {"(57p01)", "(57p02)", "(57p03)", "administrator command", "immediate shutdown",
                            "the database system is shutting down", "crash of another server process"}))
        return ServerTrouble::kShutDown;
    if (ContainsAny(lower, {"server closed the connection", "connection to server was lost",
                            "no connection to the server", "could not receive data from server",
                            "could not send data to server", "terminating connection", "ssl syscall error"}))
        return ServerTrouble::kLost;
    if (ContainsAny(lower, {"could not connect", "connection refused", "no such file or directory", "timeout expired",
                            "could not translate host name", "no route to host", "network is unreachable",
                            "is the server running"}))
        return ServerTrouble::kUnreachable;
    return ServerTrouble::kOther;
}

QString OneLineServerText(const QString& message) {
    static const QRegularExpression severity(QStringLiteral("\\b(FATAL|ERROR|PANIC):\\s*"));
    static const QRegularExpression code(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)"));
    QString text = message;
    text.remove(severity);
    text.remove(code);
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !lines.contains(trimmed)) lines << trimmed;
    }
    return lines.join(u' ');
}

QString LostConnectionReason(const QString& message) {
    switch (ReadServerTrouble(message)) {
        case ServerTrouble::kShutDown:
            return QStringLiteral("the database server was shut down");
        case ServerTrouble::kUnreachable:
            return QStringLiteral("the database server can no longer be reached");
        case ServerTrouble::kLost:
            return QStringLiteral("the server closed the connection");
        default:
            return QStringLiteral("the connection to the database server was lost");
    }
}

QString OpenFailureReason(const LibraryUrl& url, const QString& message) {
    if (url.engine != LibraryEngine::Postgres) return message;
    switch (ReadServerTrouble(message)) {
        case ServerTrouble::kNoDatabase:
            return QStringLiteral(
                       "the database \"%1\" does not exist on the server (%2): create it there, or correct the URL")
                .arg(url.database.isEmpty() ? url.user : url.database, ServerPlace(url));
        case ServerTrouble::kShutDown:
            return QStringLiteral("the database server (%1) is shutting down").arg(ServerPlace(url));
        default:
            return OneLineServerText(message);
    }
}

QString PlainLibraryError(const LibraryUrl& url, const QString& message) {
    if (url.engine != LibraryEngine::Postgres) return message;
    switch (ReadServerTrouble(message)) {
        case ServerTrouble::kUnreachable:
            return QStringLiteral(
                       "The library's database server (%1) cannot be reached: it may be down, or the "
                       "address in Preferences may be wrong. Nothing was changed.\n\nDetails: %2")
                .arg(ServerPlace(url), OneLineServerText(message));
        case ServerTrouble::kShutDown:
        case ServerTrouble::kLost:
            return QStringLiteral("The library's database server (%1) went away: %2.")
                .arg(ServerPlace(url), LostConnectionReason(message));
        default:
            return message;
    }
}

}  // namespace corvanta
