// The label texts a study header's field takes as they are, and those refused instead of cut.

#include "label_flow.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(LabelTextTest, OnlyTextsTheFieldHoldsAsTheyAreAreTaken) {
    const struct {
        QString text;
        bool taken;
        const char* said;  // part of the refusal
    } cases[] = {
        {QString(), true, ""},
        {QStringLiteral("What? Main & 1st"), true, ""},  // a "?" of its own is no lost character
        {QString(127, u'x'), true, ""},
        {QString(127, u'\u00e9'), true, ""},  // one byte each in the code page
        {QStringLiteral("\u20ac \u0160 \u2122 \u0081"), true, ""},
        {QString(128, u'x'), false, "128 characters long"},
        {QString(128, u'\u20ac'), false, "128 characters long"},
        {QStringLiteral("Main \u2192 1st"), false, "\"\u2192\""},
        {QStringLiteral("Signal \U0001F6A6"), false, "\"\U0001F6A6\""},
        {QStringLiteral("\u0141\u00f3d\u017a"), false, "\"\u0141\""},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), false, "NUL"},
    };
    for (const auto& c : cases) {
        const Status checked = CheckLabelText(c.text, QStringLiteral("--location"));
        EXPECT_EQ(checked.ok(), c.taken) << c.text.toStdString() << ": " << checked.message().toStdString();
        if (!c.taken) {
            EXPECT_TRUE(checked.message().startsWith(QLatin1String("--location"))) << checked.message().toStdString();
            EXPECT_TRUE(checked.message().contains(QString::fromUtf8(c.said))) << checked.message().toStdString();
        }
    }
}

}  // namespace
}  // namespace corvanta
