#pragma once
// Blocking HTTP and HTTPS GET for Relaynor, through QNetworkAccessManager. A request runs in a
// local event loop, so the caller's thread keeps processing events (the window repaints, Cancel
// is clicked) while it waits. Main thread only.

#include "status.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace corvanta::updater {

// What a request did. `status`:
//   ok           code 200, the whole body is in the sink
//   kNotFound    the server answered with another code (in `code`); the sink got nothing
//   kFailed      no answer, a broken connection or an interrupted body (the network's reason)
//   kDeclined    Cancel() ended it
//   kInvalid     the body is announced or grows larger than the limit
//   kIo          the sink refused a write
//   kRefused     the server sent the request somewhere the redirect rule forbids
struct [[nodiscard]] FetchResult {
    corvanta::Status status{StatusCode::kFailed, QStringLiteral("no answer")};
    int code = 0;          // HTTP status code, 0 when no answer came
    qint64 bytes = 0;      // body bytes written to the sink
    QUrl refusedRedirect;  // where a refused redirect pointed, for kRefused
};

// Which redirects a request follows. Either way a redirect from HTTPS to plain HTTP is refused.
enum class RedirectRule {
    SameOrigin,  // only to the same scheme, host and port as the address asked for
    AnyOrigin,   // anywhere: for files whose content is checked against a checksum
};

// True when `rule` lets a request for `asked` follow a redirect to `target`.
bool RedirectAllowed(RedirectRule rule, const QUrl& asked, const QUrl& target);

class HttpFetch : public QObject {
    Q_OBJECT
public:
    explicit HttpFetch(QObject* parent = nullptr);
    ~HttpFetch() override;

    // Bodies larger than this are refused (0: no limit).
    void setMaxBytes(qint64 maxBytes) { maxBytes_ = maxBytes; }
    qint64 maxBytes() const { return maxBytes_; }
    // The redirects later requests follow (at first only those to the same origin).
    void setRedirectRule(RedirectRule rule) { redirectRule_ = rule; }

    // Requests `url` and writes a 200 answer's body to `sink` (open for writing, owned by the
    // caller). Returns when the request has ended. After Cancel() every request fails at once.
    FetchResult Get(const QUrl& url, QIODevice* sink);

    // Ends the running request (it returns Cancelled) and refuses later ones.
    void Cancel();
    bool cancelled() const { return cancelled_; }
    bool busy() const { return reply_ != nullptr; }

signals:
    // A body begins to arrive; `size` is its announced length (-1 when unknown).
    void workBegin(qint64 size);
    // `received` body bytes have arrived so far.
    void work(qint64 received);

private:
    QNetworkAccessManager* manager_;
    QNetworkReply* reply_ = nullptr;
    qint64 maxBytes_ = 0;
    RedirectRule redirectRule_ = RedirectRule::SameOrigin;
    bool cancelled_ = false;
};

}  // namespace corvanta::updater
