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

// Dropping either is a compile error under -Werror; these check the type stays cheap to pass
// (one shared string and a code).
static_assert(sizeof(Status) <= sizeof(QString) + sizeof(void*));
static_assert(std::is_nothrow_move_constructible_v<Status>);

}  // namespace
}  // namespace corvanta
