#include "test_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <memory>

namespace corvanta::updater::test {

namespace {

QByteArray ReasonPhrase(int code) {
    switch (code) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 307:
            return "Temporary Redirect";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Sends `body` from `offset` in pieces, then closes the connection.
void SendPieces(QPointer<QTcpSocket> socket, QByteArray body, qint64 offset, int chunkBytes, int delayMs) {
    if (!socket) return;
    if (offset >= body.size()) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(body.mid(offset, chunkBytes));
    QTimer::singleShot(delayMs, socket, [socket, body, offset, chunkBytes, delayMs] {
        SendPieces(socket, body, offset + chunkBytes, chunkBytes, delayMs);
    });
}

}  // namespace

TestHttpServer::TestHttpServer() {
    connect(&server_, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

bool TestHttpServer::Start() { return server_.listen(QHostAddress::LocalHost, 0); }

quint16 TestHttpServer::port() const { return server_.serverPort(); }

QString TestHttpServer::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void TestHttpServer::Serve(const QString& path, CannedResponse response) {
    responses_.insert(path, std::move(response));
}

void TestHttpServer::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("request", buffer);
        return;
    }
    socket->setProperty("request", QByteArray());
    lastHead_ = buffer.left(end);
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
    requests_.append(path);
    Respond(socket, path);
}

void TestHttpServer::Respond(QTcpSocket* socket, const QString& path) {
    const CannedResponse response =
        responses_.value(path, CannedResponse{404, QByteArrayLiteral("<html>not here</html>")});
    QByteArray body = response.body;
    const qint64 length = body.size();
    if (response.cutAfter >= 0) body.truncate(response.cutAfter);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.code) + ' ' + ReasonPhrase(response.code) +
                      "\r\nContent-Type: application/octet-stream\r\n";
    if (!response.location.isEmpty()) head += "Location: " + response.location + "\r\n";
    if (response.announceLength) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (response.chunkBytes > 0) {
        SendPieces(QPointer<QTcpSocket>(socket), body, 0, response.chunkBytes, response.chunkDelayMs);
        return;
    }
    socket->write(body);
    socket->disconnectFromHost();
}

QByteArray Gzip(const QByteArray& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32,
                   Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

}  // namespace corvanta::updater::test
