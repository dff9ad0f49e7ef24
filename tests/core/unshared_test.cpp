#include "unshared.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

// A copy for another thread owns its buffer: nothing of it is shared with the original.
TEST(Unshared, CopiesOwnTheirBufferAndKeepTheValue) {
    const QString text = QStringLiteral("Main St & 1st Ave");
    const QString copy = Unshared(text);
    EXPECT_EQ(copy, text);
    EXPECT_NE(copy.constData(), text.constData());

    const QByteArray bytes("\x01\x00\xff", 3);
    const QByteArray bytesCopy = Unshared(bytes);
    EXPECT_EQ(bytesCopy, bytes);
    EXPECT_NE(bytesCopy.constData(), bytes.constData());

    const QStringList texts{QStringLiteral("a"), QStringLiteral("b")};
    const QStringList textsCopy = Unshared(texts);
    ASSERT_EQ(textsCopy, texts);
    EXPECT_NE(textsCopy[1].constData(), texts[1].constData());

    const Status failed(StatusCode::kIo, QStringLiteral("the server closed the connection"));
    const Status statusCopy = Unshared(failed);
    EXPECT_EQ(statusCopy.code(), StatusCode::kIo);
    EXPECT_EQ(statusCopy.message(), failed.message());
    EXPECT_NE(statusCopy.message().constData(), failed.message().constData());
}

TEST(Unshared, NullStaysNullAndEmptyStaysEmpty) {
    EXPECT_TRUE(Unshared(QString()).isNull());
    EXPECT_TRUE(Unshared(QByteArray()).isNull());
    const QString empty = Unshared(QStringLiteral(""));
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(Unshared(Status::Ok()).ok());
}

}  // namespace
}  // namespace corvanta
