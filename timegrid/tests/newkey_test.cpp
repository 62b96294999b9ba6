#include "timegrid/blocks.h"
#include "timegrid/modvarnetta.h"

#include <gtest/gtest.h>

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
