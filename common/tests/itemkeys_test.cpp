/*
 * Pins the text form of item keys, a tilde in front of each number, and the way back. KeyID reads
 * the first number leniently and gives 0 where there is none, while KeyInstance raises unless a
 * second tilde with a number follows.
 */
#include "common/itemkeys.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

using namespace common;

TEST(ItemKeys, Make)
{
    EXPECT_EQ(ItemKey(17), "~17");
    EXPECT_EQ(ItemKey(0), "~0");
    EXPECT_EQ(ItemKey(-5), "~-5");
    EXPECT_EQ(EventKey(1200, 3), "~1200~3");
    EXPECT_EQ(EventKey(1200, 0), "~1200~0");
    EXPECT_EQ(ItemKey(INT32_MIN), "~-2147483648");
    EXPECT_EQ(EventKey(INT32_MIN, INT32_MAX), "~-2147483648~2147483647");
}

struct IdCase {
    const char* key;
    int32_t id;
};

class KeyIdTable : public ::testing::TestWithParam<IdCase> {};

TEST_P(KeyIdTable, ReadsLeadingNumber)
{
    EXPECT_EQ(KeyID(QString::fromUtf8(GetParam().key)), GetParam().id);
}

// Reading stops at the first character that cannot belong to the number. Halves go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
INSTANTIATE_TEST_SUITE_P(Keys, KeyIdTable,
                         ::testing::Values(IdCase{"~17", 17}, IdCase{"~1200~3", 1200}, IdCase{"~", 0},
                                           IdCase{"", 0}, IdCase{"~abc", 0}, IdCase{"~-5", -5},
                                           IdCase{"~2.5", 2}, IdCase{"~3.5", 4}, IdCase{"~12abc", 12}));

TEST(ItemKeys, KeyIdBeyondThirtyTwoBitsOverflows)
{
    // The value is above 2147483647, and must raise, not wrap into some other item's id.
    try {
        KeyID("~99999999999");
        FAIL();
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::vbeOverflow);
    }
}

TEST(ItemKeys, KeyInstance)
{
    EXPECT_EQ(KeyInstance("~1200~3"), 3);
    EXPECT_EQ(KeyInstance("~1~-2"), -2);
    EXPECT_EQ(KeyInstance("~~5"), 5); // the second "~" is searched from the second character on
    for (const char* bad : {"~17", "~1~x", "~1~", "", "~"}) {
        try {
            KeyInstance(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const com::ComError& e) {
            EXPECT_EQ(e.number(), com::vbeTypeMismatch) << bad;
        }
    }
}
