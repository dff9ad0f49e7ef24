/*
 * Finds out over a local socket whether another process already answers on the same name. Start()
 * first acts as client through AskRunningCopy(); only when no connection comes about does it
 * become the server, which turns an "activate" line into activationRequested(). Serving
 * connections relies on Qt events, so the signal can come only while events are processed.
 */
#include "single_copy.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvanta::updater {

namespace {
constexpr char kActivate[] = "activate\n";
constexpr int kTimeoutMs = 2000;
}  // namespace

QString SingleCopy::DefaultName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
#ifdef Q_OS_UNIX
    if (user.isEmpty()) user = QStringLiteral("uid") + QString::number(::getuid());
#endif
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    // Each character outside the set becomes one underscore, so "a.b c" gives
    // "RelaynorMutex-a_b_c".
    user.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("RelaynorMutex-") + user;
}

SingleCopy::SingleCopy(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

bool SingleCopy::AskRunningCopy() const {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kTimeoutMs)) return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(kTimeoutMs);
    socket.waitForDisconnected(kTimeoutMs);
    return true;
}

bool SingleCopy::Start() {
    if (AskRunningCopy()) return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto handle = [this, socket] {
                if (!socket->canReadLine()) return;
                if (socket->readLine() == kActivate) emit activationRequested();
                socket->disconnectFromServer();
            };
            connect(socket, &QLocalSocket::readyRead, this, handle);
            // The line may have arrived before readyRead was connected, so look for it at once; a
            // partial line waits for the next readyRead.
            handle();
        }
    });
    if (server_->listen(name_)) return true;
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        // Another copy may have begun listening since the first question, so the name is removed
        // only after a second one goes unanswered.
        if (AskRunningCopy()) return false;
        QLocalServer::removeServer(name_);
        server_->listen(name_);
    }
    return true;
}

}  // namespace corvanta::updater
