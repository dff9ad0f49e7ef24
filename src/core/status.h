#pragma once
// Status: the outcome of an operation that can fail, as a value the caller must look at: ok, or a
// failure of some kind with one line that says why in the user's words. StatusOr<T>: the value an
// operation produced, or the Status of why there is none.
//
// Both are [[nodiscard]], so a dropped failure is a compile error, and cheap to return (a few bytes
// and a shared string).

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace corvanta {

// The kinds of failure a caller acts on differently. Anything that needs no branch of its own
// is kFailed; the message says the rest.
enum class StatusCode : std::uint8_t {
    kOk,
    kCannotOpen,  // the file, folder or port cannot be opened or created: nothing was read or written
    kNotFound,    // what was looked for is not there (no unit on any port, no such entry)
    kInvalid,     // the input is damaged, impossible or not what was asked for: refused, nothing changed
    kRefused,     // sound, but against a rule of this program (a redirect to another server): not done
    kDeclined,    // the user (or a stop request) said no
    kIo,          // reading, writing or a transfer failed part way; nothing is left half-written
    kNoAnswer,    // the far end (the unit) did not answer at all: off, gone, or the reply lost; worth a retry
    kFailed,      // any other failure
};

// What a failure is about, where its kind alone does not say: the same kCannotOpen may be a file
// the user named, the port of the unit or the count library, and a front end answers each
// differently (corvanta-cli's exit code). Whoever knows what was being worked on says it.
enum class StatusSubject : std::uint8_t {
    kInput,        // what the user gave: a file, a folder, an option's value (and anything unsaid)
    kCommandLine,  // the form of the request itself: an unknown command or option, a missing argument
    kUnit,         // the counter or its port: not there, not answering, not doing what was asked
    kLibrary,      // the count library or its database
};

class [[nodiscard]] Status {
public:
    // Success.
    Status() = default;
    static Status Ok() { return {}; }
    // A failure of kind `code` (never kOk) about `subject`; `message` says what went wrong (never empty).
    Status(StatusCode code, QString message, StatusSubject subject = StatusSubject::kInput)
        : code_(code == StatusCode::kOk ? StatusCode::kFailed : code),
          subject_(subject),
          message_(message.isEmpty() ? QStringLiteral("failed") : std::move(message)) {}
    // A failure that needs no kind of its own.
    static Status Error(QString message) { return Status(StatusCode::kFailed, std::move(message)); }
    static Status Error(StatusCode code, QString message) { return Status(code, std::move(message)); }

    bool ok() const { return code_ == StatusCode::kOk; }
    StatusCode code() const { return code_; }
    StatusSubject subject() const { return subject_; }
    // Empty on success.
    const QString& message() const { return message_; }
    // The file the failure names (see InFile): the start of its message; empty when it names none.
    QString file() const { return message_.left(fileLength_); }

    // The same failure, said to be about `subject`. An ok Status stays ok.
    Status About(StatusSubject subject) const {
        Status about = *this;
        if (!ok()) about.subject_ = subject;
        return about;
    }
    // The same failure, naming the file it concerns: the message becomes "path: message" and file()
    // is `path`. An ok Status stays ok.
    Status InFile(const QString& path) const {
        Status named = *this;
        if (ok()) return named;
        named.message_ = path + QStringLiteral(": ") + message_;
        named.fileLength_ = static_cast<std::uint32_t>(path.size());
        return named;
    }

    friend bool operator==(const Status&, const Status&) = default;

private:
    StatusCode code_ = StatusCode::kOk;
    StatusSubject subject_ = StatusSubject::kInput;
    std::uint32_t fileLength_ = 0;  // of the path at the start of message_
    QString message_;
};

template <class T>
class [[nodiscard]] StatusOr {
public:
    // Neither a value nor a reason yet: a failure, until something is assigned.
    StatusOr() : status_(Status::Error(QStringLiteral("no value"))) {}
    // A value: success.
    StatusOr(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    // A failure. An ok Status carries no value, so it is taken as a failure too.
    StatusOr(Status status)  // NOLINT(google-explicit-constructor)
        : status_(status.ok() ? Status::Error(QStringLiteral("no value")) : std::move(status)) {}

    bool ok() const { return value_.has_value(); }
    const Status& status() const { return status_; }
    StatusCode code() const { return status_.code(); }
    const QString& message() const { return status_.message(); }

    // The value; only when ok() (otherwise std::bad_optional_access).
    T& value() & { return value_.value(); }
    const T& value() const& { return value_.value(); }
    T&& value() && { return std::move(value_).value(); }
    T* operator->() { return &value_.value(); }
    const T* operator->() const { return &value_.value(); }
    T& operator*() & { return value_.value(); }
    const T& operator*() const& { return value_.value(); }

private:
    Status status_;
    std::optional<T> value_;
};

}  // namespace corvanta
