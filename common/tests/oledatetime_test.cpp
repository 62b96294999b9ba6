/*
 * Checks conversions between OLE dates, doubles that count days from 30 December 1899, and Qt's
 * date and time types. A table of pairs runs through one test in both directions. Separate tests
 * cover another time zone, milliseconds and an invalid value.
 */
#include "common/oledatetime.h"
#include "common/tests/testdates.h"
#include "platform/com/comerror.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace common;

namespace {

struct RoundTrip {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    double ole;
    QDateTime local;
};

class QDateTimeRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(QDateTimeRoundTrip, BothWays)
{
    const auto& c = GetParam();
    EXPECT_EQ(toDateTime(c.ole), c.local);
    EXPECT_DOUBLE_EQ(fromDateTime(c.local), c.ole);
}

// Below zero the whole part counts days back but the fraction still runs forward from midnight:
// -1.25 is 29 December at 06:00, not 28 December at 18:00.
INSTANTIATE_TEST_SUITE_P(
    AroundZero, QDateTimeRoundTrip,
    ::testing::Values(RoundTrip{"Epoch", 0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
                      RoundTrip{"EpochMorning", 0.25, QDateTime(QDate(1899, 12, 30), QTime(6, 0))},
                      RoundTrip{"DayBeforeMorning", -1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
                      RoundTrip{"TwoDaysBeforeNoon", -2.5, QDateTime(QDate(1899, 12, 28), QTime(12, 0))},
                      RoundTrip{"LeapDay", D(2024, 2, 29, 13, 45, 10),
                                QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10))},
                      RoundTrip{"SummerTime", D(2024, 7, 1, 12), QDateTime(QDate(2024, 7, 1), QTime(12, 0))},
                      RoundTrip{"FirstDay", -657434.0, QDateTime(QDate(100, 1, 1), QTime(0, 0))},
                      RoundTrip{"LastSecond", D(9999, 12, 31, 23, 59, 59),
                                QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QDateTimeEdge, TakesWallClockOfOtherZonesAsLocal)
{
    // 10:00 UTC is 12:00 in Copenhagen in summer (the tests pin TZ).
    const QDateTime utc(QDate(2024, 7, 1), QTime(10, 0), QTimeZone::utc());
    // Reading 10:00 straight off the UTC value would give a result 2/24 of a day too low.
    EXPECT_DOUBLE_EQ(fromDateTime(utc), D(2024, 7, 1, 12));
}

TEST(QDateTimeEdge, RoundsMillisecondsToTheSecond)
{
    // Rounding up here reaches 24:00:00, so it must carry into the next day.
    EXPECT_DOUBLE_EQ(fromDateTime(QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59, 600))), D(2024, 1, 2));
    EXPECT_DOUBLE_EQ(fromDateTime(QDateTime(QDate(2024, 1, 1), QTime(10, 0, 0, 499))), D(2024, 1, 1, 10));
}

TEST(QDateTimeEdge, InvalidRaisesFive)
{
    try {
        fromDateTime(QDateTime());
        FAIL();
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::vbeInvalidCall);
    }
    EXPECT_DOUBLE_EQ(fromDate(QDate(1899, 12, 29)), -1.0);
    // The sign belongs to the day: the time comes from 0.25, a quarter of a day.
    EXPECT_EQ(toTime(-1.25), QTime(6, 0));
}

} // namespace
