#pragma once
// One running copy of a program per user, for Corvanta ("Corvanta2Mutex") and Relaynor
// ("RelaynorMutex") alike. The first copy listens on a local socket named after the program and the
// user; a later copy connects, asks the first to come to the front (and to open the file named on
// its command line, if any) and ends. A name left behind by a copy that crashed is cleared
// (QLocalServer::removeServer) when no copy answers on it.

#include "status.h"

#include <QObject>
#include <QString>

class QLocalServer;

namespace corvanta {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,   // this copy is the one that runs; it listens for later copies
        Second,  // another copy runs and has been asked to come to the front
    };

    static constexpr char kCorvantaName[] = "Corvanta2Mutex";
    static constexpr char kRelaynorName[] = "RelaynorMutex";

    // `program`, "-" and the user's login name from USER, USERNAME or LOGNAME (letters, digits,
    // "-" and "_" only; on Unix "uid" and the user number, on Windows the account name when the
    // environment names no user); on Windows "-s" and the login session's number follow, since a
    // local server's name is seen by every session there.
    static QString ServerNameFor(const QString& program);
    // Corvanta's name.
    static QString DefaultServerName() { return ServerNameFor(QLatin1String(kCorvantaName)); }

    explicit SingleInstance(QString serverName = DefaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides this copy's role. A Second copy has already delivered its request when this returns:
    // to come to the front, and to open `fileToOpen` (made absolute here, since the running copy
    // has another working folder) when it is not empty. Fails (kCannotOpen) when the name can be
    // neither taken nor reached; the copy may then still run alone.
    StatusOr<Role> Start(const QString& fileToOpen = {});

    const QString& ServerName() const { return serverName_; }

    // Asks a running copy to come to the front, and to open `absolutePath` when it is not empty;
    // true when one received the request.
    bool AskRunningCopy(int timeoutMs = 2000, const QString& absolutePath = {}) const;

signals:
    // A later copy asked this one to come to the front.
    void activationRequested();
    // A later copy was started with this file (an absolute path) and asks this one to open it;
    // activationRequested comes first.
    void openRequested(const QString& path);

private:
    void onNewConnection();

    QString serverName_;
    QLocalServer* server_ = nullptr;
};

}  // namespace corvanta
