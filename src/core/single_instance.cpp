#include "single_instance.h"

#include "platform_qt.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

namespace corvanta {

namespace {
// One line per request. A file travels as "open " and its UTF-8 path in Base64, so that no
// character of a path can break the line.
constexpr char kActivateRequest[] = "activate\n";
constexpr char kOpenRequest[] = "open ";
}  // namespace

QString SingleInstance::ServerNameFor(const QString& program) {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty()) user = platform::FromNative(platform::UserFallbackName());
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    user.replace(unsafe, QStringLiteral("_"));
    return program + QLatin1Char('-') + user + platform::FromNative(platform::SessionSuffix());
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::AskRunningCopy(int timeoutMs, const QString& absolutePath) const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    if (absolutePath.isEmpty())
        socket.write(kActivateRequest);
    else
        socket.write(QByteArray(kOpenRequest) + absolutePath.toUtf8().toBase64() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Wait for the first copy to close the connection: it has then read the request.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

StatusOr<SingleInstance::Role> SingleInstance::Start(const QString& fileToOpen) {
    const QString path = fileToOpen.isEmpty() ? QString() : QFileInfo(fileToOpen).absoluteFilePath();
    if (AskRunningCopy(2000, path)) return Role::Second;

    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (server_->listen(serverName_)) return Role::First;

    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        // Either a copy started at the same moment, or a crashed copy left its name behind.
        if (AskRunningCopy(2000, path)) return Role::Second;
        QLocalServer::removeServer(serverName_);
        if (server_->listen(serverName_)) return Role::First;
    }
    return Status(StatusCode::kCannotOpen, server_->errorString());
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto handle = [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine();
            // The reply is the closing of the connection: the later copy then knows it was heard.
            socket->disconnectFromServer();
            if (line == kActivateRequest) {
                emit activationRequested();
            } else if (line.startsWith(kOpenRequest) && line.endsWith('\n')) {
                const QByteArray encoded = line.mid(static_cast<qsizetype>(sizeof kOpenRequest) - 1).chopped(1);
                const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded || decoded.decoded.isEmpty()) return;
                emit activationRequested();
                emit openRequested(QString::fromUtf8(decoded.decoded));
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        handle();
    }
}

}  // namespace corvanta
