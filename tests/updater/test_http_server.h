#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater tests. It runs on the test's own thread:
// it serves while the code under test waits for its requests in a local event loop. Each path
// has a canned answer; the server can send slowly, cut a body short or answer with any code.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

namespace corvanta::updater::test {

struct CannedResponse {
    int code = 200;
    QByteArray body;
    int chunkBytes = 0;          // > 0: the body goes out in pieces of this size...
    int chunkDelayMs = 0;        // ...this far apart
    qint64 cutAfter = -1;        // >= 0: the connection closes after this many body bytes
    bool announceLength = true;  // false: no Content-Length, the closed connection ends the body
    QByteArray location;         // not empty: sent as the Location header (with a 3xx code)
};

// A redirect to `location` (absolute or relative) with `code`.
inline CannedResponse Redirect(const QString& location, int code = 302) {
    CannedResponse response{code, QByteArrayLiteral("<html>moved</html>")};
    response.location = location.toUtf8();
    return response;
}

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    TestHttpServer();

    // Starts listening on 127.0.0.1 at a free port; false when it cannot.
    bool Start();
    quint16 port() const;
    // "http://127.0.0.1:PORT" + path.
    QString Url(const QString& path) const;

    void Serve(const QString& path, CannedResponse response);
    void Serve(const QString& path, const QByteArray& body) { Serve(path, CannedResponse{200, body}); }

    // Paths requested so far, in order.
    const QStringList& requests() const { return requests_; }
    void ClearRequests() { requests_.clear(); }
    // The raw header lines of the last request.
    const QByteArray& lastRequestHead() const { return lastHead_; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void Respond(QTcpSocket* socket, const QString& path);

    QTcpServer server_;
    QHash<QString, CannedResponse> responses_;
    QStringList requests_;
    QByteArray lastHead_;
};

// The gzip form of `data`, as an update archive holds it.
QByteArray Gzip(const QByteArray& data);

}  // namespace corvanta::updater::test
