#include "windows1252.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvanta {
namespace {

TEST(Windows1252, EveryByteRoundTrips) {
    QByteArray all;
    for (int i = 1; i < 256; ++i) all.append(static_cast<char>(i));
    EXPECT_EQ(ToWindows1252(FromWindows1252(all)), all);
}

TEST(Windows1252, MapsTheHighRangeAndReplacesWhatItCannotHold) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("Caf\u00e9"), QByteArray("Caf\xe9")},
        {QStringLiteral("\u20ac 5"), QByteArray("\x80 5")},
        {QStringLiteral("\u201cQuoted\u201d"), QByteArray("\x93Quoted\x94")},
        {QStringLiteral("\u0160\u017e\u0178"), QByteArray("\x8a\x9e\x9f")},
        {QStringLiteral("\u4e2d"), QByteArray("?")},
        {QString::fromUtf8("\xf0\x9f\x9a\x97"), QByteArray("?")},  // one character outside the BMP
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToWindows1252(c.text), c.bytes) << c.text.toStdString();
    }
    EXPECT_EQ(FromWindows1252(QByteArray("\x80\x93x\x94")), QStringLiteral("\u20ac\u201cx\u201d"));
}

TEST(Windows1252, FixedFieldsEndWithNulAndCutTheText) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    SetWindows1252Field(field, sizeof field, QStringLiteral("Northbound"));
    EXPECT_EQ(QByteArray(field, 8), QByteArray("Northbo\0", 8));
    EXPECT_EQ(FromWindows1252Field(field, sizeof field), QStringLiteral("Northbo"));

    SetWindows1252Field(field, sizeof field, QStringLiteral("N"));
    EXPECT_EQ(QByteArray(field, 8), QByteArray("N\0\0\0\0\0\0\0", 8));

    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(FromWindows1252Field(unterminated, 4), QStringLiteral("abcd"));
}

}  // namespace
}  // namespace corvanta
