#pragma once
// Status: the outcome of an operation that can fail, as a value the caller must look at: ok, or a
// failure with one line that says why in the user's words.

#include <QString>

#include <utility>

namespace corvanta {

class [[nodiscard]] Status {
public:
    // Success.
    Status() = default;
    static Status Ok() { return {}; }
    // A failure; `message` says what went wrong (never empty).
    static Status Error(QString message) {
        Status s;
        s.ok_ = false;
        s.message_ = message.isEmpty() ? QStringLiteral("failed") : std::move(message);
        return s;
    }

    bool ok() const { return ok_; }
    // Empty on success.
    const QString& message() const { return message_; }

private:
    bool ok_ = true;
    QString message_;
};

}  // namespace corvanta
