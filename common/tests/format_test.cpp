/*
 * Pins the text that patterns produce for dates, numbers and variants. Date patterns go through
 * one shared DateFormatter, whose locale and token list can be changed at run time; number
 * patterns here consist of zeros that set a minimum width. Format sits on top and picks the date
 * or number route from the pattern and the value. Tests that change the shared formatter affect
 * those that run after them unless they undo it.
 */
#include "common/format.h"
#include "common/tests/testdates.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

using namespace common;

namespace {

struct DateFormatCase {
    const char* name;
    double date;
    const char* pattern;
    const char* expected;
};

class DateFormatTable : public ::testing::TestWithParam<DateFormatCase> {};

TEST_P(DateFormatTable, Formats)
{
    const auto& c = GetParam();
    EXPECT_EQ(FormatDate(c.date, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected));
}

// "m" depends on its neighbours: it is the minute after an hour or before seconds, so "m:ss" gives
// 8:09, and otherwise the month. An AM/PM marker switches the hour to twelve-hour form, where
// 00:05 is 12:05, and the marker's case follows the pattern. Quoted text and a character behind a
// backslash are copied as they stand.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DateFormatTable,
    ::testing::Values(
        DateFormatCase{"UsDateTime", D(2024, 3, 5, 7, 8, 9), "mm/dd/yyyy hh:mm:ss", "03/05/2024 07:08:09"},
        DateFormatCase{"UsDateTimeAfternoon", D(2024, 12, 31, 23, 59, 58), "mm/dd/yyyy hh:mm:ss",
                       "12/31/2024 23:59:58"},
        DateFormatCase{"SortableDateTime", D(2024, 3, 5, 7, 8, 9), "yyyymmdd hh:mm:ss", "20240305 07:08:09"},
        DateFormatCase{"FileStamp", D(2024, 3, 5, 17, 8, 9), "yymmdd.hhnnss", "240305.170809"},
        DateFormatCase{"FileStampBeforeEpoch", -1.25, "yymmdd.hhnnss", "991229.060000"},
        DateFormatCase{"ShortForms", D(2024, 3, 5, 7, 8, 9), "d/m/yy h:n:s", "5/3/24 7:8:9"},
        DateFormatCase{"MinuteBeforeSeconds", D(2024, 3, 5, 7, 8, 9), "m:ss", "8:09"},
        DateFormatCase{"MonthWhenNoHour", D(2024, 3, 5, 7, 8, 9), "mm", "03"},
        DateFormatCase{"TwelveHourMorning", D(2024, 3, 5, 0, 5), "h:nn AM/PM", "12:05 AM"},
        DateFormatCase{"TwelveHourAfternoon", D(2024, 3, 5, 13, 5), "hh:nn am/pm", "01:05 pm"},
        DateFormatCase{"ShortAmPm", D(2024, 3, 5, 12, 0), "h A/P", "12 P"},
        DateFormatCase{"QuotedAndEscaped", D(2024, 3, 5), "\"Week \"ww\\d yyyy", "Week 10d 2024"},
        DateFormatCase{"UpperCaseHour", D(2024, 3, 5, 9), "Hh", "09"},
        DateFormatCase{"QuarterDayOfYearWeekday", D(2024, 12, 31), "q y w", "4 366 3"},
        DateFormatCase{"WeekAcrossYear", D(2024, 12, 29), "ww", "53"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateFormat, NamesComeFromTheFormattersLocale)
{
    DateFormatter& f = DateFormatter::instance();
    const QLocale before = f.locale();
    f.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FormatDate(D(2024, 3, 5), "ddd dddd mmm mmmm"), "Tue Tuesday Mar March");
    // Without this, later tests would get their day and month names from the locale set above.
    f.setLocale(before);
}

TEST(DateFormat, WeekFollowsTheGivenRules)
{
    EXPECT_EQ(FormatDate(D(2024, 12, 31), "ww", vbMonday, vbFirstFourDays), "1");
    EXPECT_EQ(FormatDate(D(2024, 12, 31), "ww", vbSunday, vbFirstJan1), "53");
}

TEST(DateFormat, LaterLibrariesAddTokens)
{
    DateFormatter& f = DateFormatter::instance();
    f.addToken("dddddd", [](const DateFormatter::Context& c) { return QStringLiteral("<long %1>").arg(c.civil.day); });
    // The six-letter token must win over the shorter "d" tokens at the same place; read as three
    // "dd" it would give 050505. It is not taken out again, so it stays registered for the tests
    // that follow.
    EXPECT_EQ(FormatDate(D(2024, 3, 5), "dddddd dd"), "<long 5> 05");
    EXPECT_THROW(f.addToken("", [](const DateFormatter::Context&) { return QString(); }), com::ComError);
}

struct NumberCase {
    double value;
    const char* pattern;
    const char* expected;
};

class NumberFormatTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormatTable, PadsAndRounds)
{
    EXPECT_EQ(FormatNumber(GetParam().value, QString::fromLatin1(GetParam().pattern)),
              QString::fromLatin1(GetParam().expected));
}

// Halves round away from zero: 2.5 gives 3, where rounding to even would give 2. The minus sign
// does not count toward the width, so -5 in "00" is -05, and a value that rounds to zero loses its
// sign. A number wider than the pattern is not cut.
INSTANTIATE_TEST_SUITE_P(Zeros, NumberFormatTable,
                         ::testing::Values(NumberCase{4, "0", "4"}, NumberCase{1, "00", "01"},
                                           NumberCase{550, "000", "550"}, NumberCase{5, "000", "005"},
                                           NumberCase{1234, "00", "1234"}, NumberCase{2.5, "0", "3"},
                                           NumberCase{3.5, "0", "4"}, NumberCase{-5, "00", "-05"},
                                           NumberCase{-0.4, "0", "0"}, NumberCase{0, "000", "000"}));

TEST(Format, ChoosesByPatternAndValue)
{
    EXPECT_EQ(Format(com::Variant(int16_t{1}), "00"), "01");
    // Text is turned into a number when the pattern is numeric; text that is no number raises a
    // type mismatch instead, as the next test shows.
    EXPECT_EQ(Format(com::Variant(QStringLiteral("7")), "000"), "007");
    EXPECT_EQ(Format(com::Variant(com::OleDate{D(2024, 3, 5, 7, 8, 9)}), "yyyymmdd hh:mm:ss"), "20240305 07:08:09");
    EXPECT_EQ(Format(com::Variant(), "00"), "");
    // Empty and Null both give an empty text and no error, whichever kind of pattern is asked for.
    EXPECT_EQ(Format(com::Variant::null(), "yyyy"), "");
    EXPECT_EQ(Format(com::Variant(int32_t{42}), ""), "42");
}

TEST(Format, RejectsWhatItCannotFormat)
{
    auto expectError = [](auto call, int32_t number) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const com::ComError& e) {
            EXPECT_EQ(e.number(), number);
        }
    };
    expectError([] { FormatNumber(5, "#,##0"); }, com::vbeInvalidCall);
    expectError([] { Format(com::Variant(QStringLiteral("abc")), "000"); }, com::vbeTypeMismatch);
}

} // namespace
