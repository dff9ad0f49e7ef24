#include "status.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

namespace corvanta {
namespace {

TEST(Status, OkAndFailuresCarryTheirKindAndMessage) {
    struct Case {
        const char* name;
        Status status;
        bool ok;
        StatusCode code;
        QString message;
    };
    const Case cases[] = {
        {"default", Status(), true, StatusCode::kOk, {}},
        {"Ok()", Status::Ok(), true, StatusCode::kOk, {}},
        {"Error(message)", Status::Error(QStringLiteral("disk full")), false, StatusCode::kFailed,
         QStringLiteral("disk full")},
        {"a kind", Status(StatusCode::kCannotOpen, QStringLiteral("no such file")), false, StatusCode::kCannotOpen,
         QStringLiteral("no such file")},
        {"Error(kind, message)", Status::Error(StatusCode::kInvalid, QStringLiteral("cut short")), false,
         StatusCode::kInvalid, QStringLiteral("cut short")},
        // A failure always says something, and never passes for success.
        {"empty message", Status::Error(QString()), false, StatusCode::kFailed, QStringLiteral("failed")},
        {"kOk as a failure", Status(StatusCode::kOk, QStringLiteral("x")), false, StatusCode::kFailed,
         QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status.ok(), c.ok) << c.name;
        EXPECT_EQ(c.status.code(), c.code) << c.name;
        EXPECT_EQ(c.status.message(), c.message) << c.name;
    }
}

TEST(Status, ValueOrStatus) {
    const StatusOr<QStringList> value = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    ASSERT_TRUE(value.ok());
    EXPECT_TRUE(value.status().ok());
    EXPECT_EQ(value.code(), StatusCode::kOk);
    EXPECT_EQ(value->size(), 2);
    EXPECT_EQ((*value)[1], QStringLiteral("b"));

    const StatusOr<int> failed = Status::Error(StatusCode::kNotFound, QStringLiteral("no unit"));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.code(), StatusCode::kNotFound);
    EXPECT_EQ(failed.message(), QStringLiteral("no unit"));
    EXPECT_THROW((void)failed.value(), std::bad_optional_access);

    // An ok Status holds no value, so it cannot stand for one.
    const StatusOr<int> empty = Status::Ok();
    EXPECT_FALSE(empty.ok());
    EXPECT_FALSE(empty.message().isEmpty());

    // The value can be moved out.
    StatusOr<QString> text = QStringLiteral("moved");
    const QString taken = std::move(text).value();
    EXPECT_EQ(taken, QStringLiteral("moved"));
}

// What a failure is about and the file it names travel with it, and leave its kind alone; an ok
// Status stays ok whatever is said of it.
TEST(Status, SubjectAndNamedFileKeepTheKind) {
    const Status unit = Status(StatusCode::kCannotOpen, QStringLiteral("no such port"), StatusSubject::kUnit);
    EXPECT_EQ(unit.subject(), StatusSubject::kUnit);
    EXPECT_EQ(Status(StatusCode::kIo, QStringLiteral("short")).subject(), StatusSubject::kInput);

    const Status library = unit.About(StatusSubject::kLibrary);
    EXPECT_EQ(library.subject(), StatusSubject::kLibrary);
    EXPECT_EQ(library.code(), StatusCode::kCannotOpen);
    EXPECT_EQ(library.message(), unit.message());

    const Status named = unit.InFile(QStringLiteral("/data/a: b.cvd"));
    EXPECT_EQ(named.message(), QStringLiteral("/data/a: b.cvd: no such port"));
    EXPECT_EQ(named.file(), QStringLiteral("/data/a: b.cvd"));  // the path whole, though it holds ": "
    EXPECT_EQ(named.code(), StatusCode::kCannotOpen);
    EXPECT_EQ(named.subject(), StatusSubject::kUnit);
    EXPECT_TRUE(unit.file().isEmpty());
    EXPECT_EQ(named.About(StatusSubject::kInput).file(), named.file());

    EXPECT_TRUE(Status::Ok().About(StatusSubject::kUnit).ok());
    EXPECT_EQ(Status::Ok().About(StatusSubject::kUnit).subject(), StatusSubject::kInput);
    EXPECT_TRUE(Status::Ok().InFile(QStringLiteral("x.cvd")).ok());
    EXPECT_TRUE(Status::Ok().InFile(QStringLiteral("x.cvd")).message().isEmpty());
}

// Dropping either is a compile error under -Werror; these check the type stays cheap to pass
// (one shared string and a code).
static_assert(sizeof(Status) <= sizeof(QString) + sizeof(void*));
static_assert(std::is_nothrow_move_constructible_v<Status>);

}  // namespace
}  // namespace corvanta
