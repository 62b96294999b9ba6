/*
 * Pins down how variants compare and convert, and how safe arrays handle bounds, resizing and
 * copying. Conversions are checked by result and, on failure, by VB error: 6 for overflow, 13 for
 * a type mismatch and 94 for Null. The boundary values come in pairs, one just inside the limit
 * and one just outside.
 */
#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <limits>

using namespace com;

TEST(Variant, EmptyNullMissingAndEmptyTextStayDistinct)
{
    const Variant kinds[] = {Variant(), Variant::null(), Variant::missing(), Variant(QString())};
    // Compares each pair in both orders: a kind equals itself and none of the other three, so Null
    // equals Null here.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(kinds[i] == kinds[j], i == j) << i << "," << j;
    EXPECT_EQ(Variant(int16_t(1)).type(), VarType::Integer);
    EXPECT_EQ(Variant(1).type(), VarType::Long);
    // The type takes part in equality, so a 16-bit 1 differs from a 32-bit 1.
    EXPECT_NE(Variant(int16_t(1)), Variant(1));
    EXPECT_EQ(Variant(OleDate{0}).type(), VarType::Date);
}

struct ConvCase {
    // Becomes part of the generated test name, so it must be unique and use only letters, digits
    // and underscores.
    const char* name;
    Variant in;
    int expectedError; // 0 when the conversion succeeds
    double expected;
};

class ClngConversion : public ::testing::TestWithParam<ConvCase> {};

TEST_P(ClngConversion, RoundsHalfToEvenAndRaisesVbErrors)
{
    const auto& c = GetParam();
    if (c.expectedError) {
        try {
            CLng(c.in);
            FAIL() << "no error";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), c.expectedError);
            EXPECT_EQ(e.description(), vbErrorText(c.expectedError));
        }
    } else {
        // The cast is reached only for successful cases, whose expected values fit in 32 bits.
        EXPECT_EQ(CLng(c.in), static_cast<int32_t>(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClngConversion,
    ::testing::Values(ConvCase{"half_down_to_even", 2.5, 0, 2}, ConvCase{"half_up_to_even", 3.5, 0, 4},
                      ConvCase{"negative_half", -2.5, 0, -2}, ConvCase{"text_number", Variant("  12.5 "), 0, 12},
                      ConvCase{"hex_text", Variant("&HFFFF"), 0, -1}, ConvCase{"boolean_true", true, 0, -1},
                      ConvCase{"empty_is_zero", Variant(), 0, 0}, ConvCase{"date", Variant(OleDate{45000.75}), 0, 45001},
                      ConvCase{"max", 2147483647.4, 0, 2147483647}, ConvCase{"overflow", 2147483647.5, 6, 0},
                      ConvCase{"min", -2147483648.0, 0, -2147483648.0}, ConvCase{"underflow", -2147483649.0, 6, 0},
                      ConvCase{"text_not_number", Variant("abc"), 13, 0}, ConvCase{"null", Variant::null(), 94, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Variant, CIntIsSixteenBit)
{
    EXPECT_EQ(CInt(32767.4), 32767);
    // The tie goes to the even -32768, which fits; 32767.5 goes to 32768, which does not.
    EXPECT_EQ(CInt(-32768.5), -32768);
    EXPECT_THROW(CInt(32767.5), ComError);
    EXPECT_EQ(CInt(Variant(OleDate{0.5})), 0);
    EXPECT_EQ(CInt(Variant(1.5)), 2);
}

TEST(Variant, TextAndBooleanConversions)
{
    EXPECT_EQ(CStr(Variant(int16_t(-3))), "-3");
    EXPECT_EQ(CStr(0.5), "0.5");
    EXPECT_EQ(CStr(1e20), "1E+20");
    EXPECT_EQ(CStr(Variant(1.5f)), "1.5");
    EXPECT_EQ(CStr(true), "True");
    EXPECT_EQ(CStr(Variant()), "");
    // Day 45000 is 15 March 2023. The time is written only when there is one, so the whole number
    // below gives the date alone.
    EXPECT_EQ(CStr(Variant(OleDate{45000.5})), "3/15/2023 12:00:00 PM");
    EXPECT_EQ(CStr(Variant(OleDate{45000})), "3/15/2023");
    EXPECT_THROW(CStr(Variant::null()), ComError);
    EXPECT_TRUE(CBool(Variant("true")));
    EXPECT_FALSE(CBool(Variant("0")));
    EXPECT_TRUE(CBool(-1));
    EXPECT_THROW(CBool(Variant("yes")), ComError);
}

TEST(Variant, CDateParsesIsoAndUsFormsAndChecksRange)
{
    EXPECT_DOUBLE_EQ(CDate(Variant("2023-03-15 12:00:00")), 45000.5);
    // 6 PM is 18 of 24 hours, hence the fraction 0.75.
    EXPECT_DOUBLE_EQ(CDate(Variant("3/15/2023 6:00 PM")), 45000.75);
    // A time without a date lies on day 0, so only the fraction remains.
    EXPECT_DOUBLE_EQ(CDate(Variant("12:00")), 0.5);
    EXPECT_DOUBLE_EQ(CDate(45000.25), 45000.25);
    // Has the right form but names a day that does not exist.
    EXPECT_THROW(CDate(Variant("2023-02-30")), ComError);
    try {
        CDate(3e6);
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 6);
    }
    // Rounded to the second before the range check: the first would be written as 1/1/10000.
    for (double bad : {2958465.999999, -657435.0, -657435.5, 1e300, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        try {
            CDate(bad);
            ADD_FAILURE() << bad;
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), 6);
        }
    }
    // 0.99998 of a day is about 86398.3 seconds, which rounds to 23:59:58 and stays on the last
    // day. The value comes back as given, since rounding serves only the check.
    EXPECT_DOUBLE_EQ(CDate(2958465.99998), 2958465.99998);
    // Before the epoch the fraction counts forward: these are noon and the last moment of
    // 1 January 100 (the latter rounds to midnight of 2 January).
    EXPECT_DOUBLE_EQ(CDate(-657434.5), -657434.5);
    EXPECT_DOUBLE_EQ(CDate(-657434.999999), -657434.999999);
}

TEST(Variant, ValReadsLeadingNumber)
{
    // Blanks between digits are skipped, and reading stops at the first character that cannot
    // continue the number.
    EXPECT_DOUBLE_EQ(Val(" 1 2 3abc"), 123);
    EXPECT_DOUBLE_EQ(Val("-4.5e2x"), -450);
    EXPECT_DOUBLE_EQ(Val("&H10"), 16);
    EXPECT_DOUBLE_EQ(Val("abc"), 0);
    EXPECT_DOUBLE_EQ(Val(""), 0);
    // The second point ends the number.
    EXPECT_DOUBLE_EQ(Val("1.2.3"), 1.2);
}

TEST(SafeArray, BoundsRedimAndCopyByValue)
{
    // Arguments are lower and upper bound per dimension, giving 2 rows and 3 columns.
    SafeArray m = SafeArray::matrix(0, 1, 0, 2);
    m.at(1, 2) = Variant(7);
    EXPECT_EQ(m.ubound(1), 1);
    EXPECT_EQ(m.ubound(2), 2);
    // Moves the upper bound of the last dimension only; the element stored at (1, 2) must survive.
    m.redimPreserve(4);
    EXPECT_EQ(m.ubound(2), 4);
    EXPECT_EQ(m.at(1, 2), Variant(7));
    EXPECT_THROW(m.at(2, 0), ComError);
    EXPECT_THROW(m.at(0), ComError); // wrong number of indices
    EXPECT_THROW(m.ubound(3), ComError);

    Variant v(SafeArray::vector(1, 3));
    Variant copy = v;
    // Writing through the copy must leave v untouched, as arrays in variants copy by value.
    copy.array().at(1) = Variant("x");
    EXPECT_TRUE(v.array().at(1).isEmpty());
    // An array without dimensions answers -1 here instead of raising.
    EXPECT_EQ(SafeArray().ubound(), -1);
}
