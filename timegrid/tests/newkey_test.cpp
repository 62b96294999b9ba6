#include "timegrid/blocks.h"
#include "timegrid/modvarnetta.h"

#include <gtest/gtest.h>
#include <vector>

using namespace VarnettaLib;

// Runs in a process of its own, so the counter starts where a freshly loaded library starts.
TEST(NewKey, CountsFromOneWithTheFixedPrefixAndIsSharedWithAddBlock)
{
    EXPECT_EQ(modVarnetta::NewKey(), QStringLiteral("{EBCB0FAE-493B-11D5-B098-00485485426E}.1"));
    EXPECT_EQ(modVarnetta::NewKey(), QStringLiteral("{EBCB0FAE-493B-11D5-B098-00485485426E}.2"));
    Blocks model;
    model.SetRowCount(1);
    const auto b = model.AddBlock(QString(), 1, 0, 1, "x", 0, 0, 0);
    EXPECT_EQ(b->Key(), QStringLiteral("{EBCB0FAE-493B-11D5-B098-00485485426E}.3"));
}

// A caption is cut to what fits its room: the same text as dropping one character at a time,
// found with a handful of measurements.
TEST(FittingText, MatchesDroppingCharactersOneByOne)
{
    // "i" is narrow, "W" wide, the rest in between, so widths of starts grow unevenly.
    auto widthOf = [](const QString& s) {
        float w = 0;
        for (QChar c : s)
            w += c == QLatin1Char('i') ? 1.0f : c == QLatin1Char('W') ? 5.0f : 3.0f;
        return w;
    };
    const QString caption = QStringLiteral("Weekly iWi staff meeting(Meeting)");
    for (float room : {-1.0f, 0.0f, 2.9f, 5.0f, 5.5f, 9.0f, 17.0f, 40.0f, 85.0f, 96.0f, 500.0f}) {
        QString expected = caption;
        while (!expected.isEmpty() && widthOf(expected) > room)
            expected.chop(1);
        int calls = 0;
        const QString got = modVarnetta::FittingText(caption, room, [&](const QString& s) {
            ++calls;
            return widthOf(s);
        });
        EXPECT_EQ(got, expected) << "room " << room;
        EXPECT_LE(calls, 9) << "room " << room;
    }
    EXPECT_EQ(modVarnetta::FittingText(QString(), 10, widthOf), QString());
}

// A width function may keep the texts it is given: each stays the start it was when measured.
TEST(FittingText, StartsAWidthFunctionKeepsStayAsTheyWere)
{
    const QString caption = QStringLiteral("Customer visit(Sales)");
    std::vector<QString> seen;
    const auto keep = [&](const QString& s) {
        seen.push_back(s);
        return static_cast<float>(s.size());
    };
    EXPECT_EQ(modVarnetta::FittingText(caption, 0.5f, keep), QString());
    EXPECT_EQ(modVarnetta::FittingText(caption, 9, keep), caption.left(9));
    EXPECT_EQ(modVarnetta::FittingText(caption, 3, keep), caption.left(3));
    EXPECT_EQ(modVarnetta::FittingText(QStringLiteral("Qx"), 1, keep), QStringLiteral("Q"));
    ASSERT_GT(seen.size(), 6u);
    for (const QString& s : seen)
        EXPECT_TRUE(caption.startsWith(s) || QStringLiteral("Qx").startsWith(s)) << s.toStdString();
    EXPECT_EQ(seen.front(), QStringLiteral("C"));
}
