#include "single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvanta {

namespace {
constexpr char kActivateRequest[] = "activate\n";
}

QString SingleInstance::DefaultServerName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
#ifdef Q_OS_UNIX
    if (user.isEmpty()) user = QStringLiteral("uid") + QString::number(::getuid());
#endif
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    user.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("Corvanta2Mutex-") + user;
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::AskRunningCopy(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kActivateRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Wait for the first copy to close the connection: it has then read the request.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

SingleInstance::Role SingleInstance::Start(QString* error) {
    if (AskRunningCopy()) return Role::Second;

    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (server_->listen(serverName_)) return Role::First;

    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        // Either a copy started at the same moment, or a crashed copy left its name behind.
        if (AskRunningCopy()) return Role::Second;
        QLocalServer::removeServer(serverName_);
        if (server_->listen(serverName_)) return Role::First;
    }
    if (error) *error = server_->errorString();
    return Role::Failed;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto handle = [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine();
            if (line == kActivateRequest) emit activationRequested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        handle();
    }
}

}  // namespace corvanta
