#include "http_fetch.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace corvanta::updater {

namespace {
// A server that stops sending for this long has failed the request.
constexpr int kTransferTimeoutMs = 60000;

int DefaultPort(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}
}  // namespace

bool RedirectAllowed(RedirectRule rule, const QUrl& asked, const QUrl& target) {
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    if (asked.scheme().toLower() == QLatin1String("https") && scheme != QLatin1String("https")) return false;
    if (rule == RedirectRule::AnyOrigin) return true;
    return asked.scheme().toLower() == scheme && asked.host().compare(target.host(), Qt::CaseInsensitive) == 0 &&
           asked.port(DefaultPort(asked)) == target.port(DefaultPort(target));
}

HttpFetch::HttpFetch(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

HttpFetch::~HttpFetch() {
    if (reply_) reply_->abort();
}

void HttpFetch::Cancel() {
    // Set before the abort, which ends the loop in Get, so that EndOf finds the reason.
    cancelled_ = true;
    if (reply_) reply_->abort();
}

namespace {

// The request as the update server is asked: the headers it has always seen, a transfer
// time-out, and every redirect judged by the caller (Qt's own policies cannot follow "anywhere,
// but only for a checked file").
QNetworkRequest UpdateRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("Referer", "updaterTestApp");
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

// Why a fetch stopped, when it stopped early.
struct FetchStops {
    bool redirectRefused, tooLarge, sinkError, cancelled;
};

// How a finished fetch ended: the first reason that applies, else the server's answer.
Status EndOf(const FetchStops& stops, const FetchResult& result, qint64 maxBytes, const QNetworkReply& reply) {
    if (stops.redirectRefused)
        return Status(StatusCode::kRefused, QStringLiteral("redirected to %1").arg(result.refusedRedirect.toString()));
    if (stops.tooLarge) return Status(StatusCode::kInvalid, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    if (stops.sinkError) return Status(StatusCode::kIo, QStringLiteral("the download could not be written"));
    if (stops.cancelled) return Status(StatusCode::kDeclined, QStringLiteral("cancelled"));
    if (result.code != 0 && result.code != 200)
        return Status(StatusCode::kNotFound, QStringLiteral("the server answered %1").arg(result.code));
    if (reply.error() != QNetworkReply::NoError || result.code == 0)
        return Status(StatusCode::kFailed, reply.errorString());
    return Status::Ok();
}

}  // namespace

FetchResult HttpFetch::Get(const QUrl& url, QIODevice* sink) {
    FetchResult result;
    if (cancelled_) {
        result.status = Status(StatusCode::kDeclined, QStringLiteral("cancelled"));
        return result;
    }

    QNetworkReply* reply = manager_->get(UpdateRequest(url));
    reply_ = reply;
    bool began = false;
    bool tooLarge = false;
    bool sinkError = false;
    bool redirectRefused = false;
    QUrl current = url;

    auto statusCode = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    auto stop = [reply](bool& why) {
        why = true;
        reply->abort();
    };
    auto begin = [&] {
        if (began) return;
        began = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 size = length.isValid() ? length.toLongLong() : -1;
        if (maxBytes_ > 0 && size > maxBytes_) {
            stop(tooLarge);
            return;
        }
        emit workBegin(size);
    };
    auto drain = [&] {
        if (tooLarge || sinkError || redirectRefused) return;
        if (statusCode() != 200) {
            reply->readAll();  // an error page is not the file
            return;
        }
        begin();
        if (tooLarge) return;
        const QByteArray chunk = reply->readAll();
        if (maxBytes_ > 0 && result.bytes + chunk.size() > maxBytes_) {
            stop(tooLarge);
            return;
        }
        if (sink->write(chunk) != chunk.size()) {
            stop(sinkError);
            return;
        }
        if (chunk.isEmpty()) return;
        result.bytes += chunk.size();
        emit work(result.bytes);
    };
    connect(reply, &QNetworkReply::redirected, this, [&](const QUrl& to) {
        const QUrl target = current.resolved(to);
        if (!RedirectAllowed(redirectRule_, url, target)) {
            result.refusedRedirect = target;
            stop(redirectRefused);
            return;
        }
        current = target;
        emit reply->redirectAllowed();
    });
    connect(reply, &QNetworkReply::readyRead, this, drain);
    connect(reply, &QNetworkReply::metaDataChanged, this, [&] {
        if (statusCode() == 200) begin();
    });

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (reply->isRunning()) loop.exec();
    if (reply->error() == QNetworkReply::NoError) drain();  // whatever arrived with the end

    result.code = statusCode();
    result.status = EndOf({redirectRefused, tooLarge, sinkError, cancelled_}, result, maxBytes_, *reply);
    reply_ = nullptr;
    reply->disconnect(this);  // the handlers above refer to this call's locals
    reply->deleteLater();
    return result;
}

}  // namespace corvanta::updater
