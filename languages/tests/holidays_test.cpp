// The packs' holidays against tables written from the laws, year by year and over the whole
// span, the walk's order and edges, and how a holiday file is read.
#include "languages/holidayfile.h"
#include "languages/tests/packs.h"

#include "platform/com/classregistry.h"
#include "platform/com/oledate.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Equality needs both date and name, because two holidays can share a day, as Maifeiertag and
// Christi Himmelfahrt do on 1 May 2008.
struct Holiday {
    QDate date;
    QString name;
    bool operator==(const Holiday& o) const { return date == o.date && name == o.name; }
};

// GoogleTest finds this by argument lookup and prints a failed comparison as "2024-12-25 Juledag"
// instead of raw bytes.
void PrintTo(const Holiday& h, std::ostream* os)
{
    *os << h.date.toString(Qt::ISODate).toStdString() << " " << h.name.toStdString();
}

// The midnight that begins the date, as the calendar counts time: whole days in the integer part,
// the time of day in the fraction.
double day(int y, int m, int d)
{
    return static_cast<double>(com::oleDayNumber(y, m, d));
}

// The reverse of day(): day 0 is 30 December 1899, so 2 gives 1 January 1900. The cast drops any
// time of day.
QDate dateOf(double t)
{
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(t));
}

// Goes through the class registry by name, as a program would, so the pack's registration is
// tested too. Callers check the result for null before they walk it.
std::shared_ptr<TravinLib::ICalendar> calendar(int32_t lcid)
{
    return com::query<TravinLib::ICalendar>(
        com::ClassRegistry::instance().tryCreate(QStringLiteral("Pelmora%1.Resources").arg(lcid)));
}

// Every holiday the walk reports in [start, stop), in the walk's order; each is one whole day.
std::vector<Holiday> walk(TravinLib::ICalendar& cal, double start, double stop)
{
    std::vector<Holiday> out;
    double t0 = 0, t1 = 0;
    QString name;
    int32_t level = 0;
    // GetNext is given no period, so the calendar itself remembers where the walk stands. Finish
    // one walk on a calendar before starting another on it.
    for (bool more = cal.GetFirst(start, stop, t0, t1, name, level); more;
         more = cal.GetNext(t0, t1, name, level)) {
        // Exact comparison of doubles is sound here because whole day numbers have no rounding.
        EXPECT_EQ(t1 - t0, 1.0) << name.toStdString();
        EXPECT_EQ(level, 2) << name.toStdString();
        out.push_back({dateOf(t0), name});
    }
    return out;
}

// The reference table of a pack: "yyyy-mm-dd<TAB>name", each year in report order.
std::vector<Holiday> reference(int32_t lcid)
{
    std::vector<Holiday> out;
    QFile f(QStringLiteral(LANGUAGES_TEST_DIR "/holidays/%1.tsv").arg(lcid));
    if (!f.open(QIODevice::ReadOnly)) {
        // The failure is recorded and an empty table returned, which the size checks of the
        // callers or their searches then report as well.
        ADD_FAILURE() << "no reference table for " << lcid;
        return out;
    }
    while (!f.atEnd()) {
        // Trimming also removes the line end that readLine keeps.
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QDate d = QDate::fromString(line.section(QLatin1Char('\t'), 0, 0), Qt::ISODate);
        EXPECT_TRUE(d.isValid()) << line.toStdString();
        // Takes everything after the first tab, so spaces and dots in a name such as "1.
        // Weihnachtstag" stay.
        out.push_back({d, line.section(QLatin1Char('\t'), 1)});
    }
    return out;
}

// Keeps the order of the table, which the yearly comparison depends on.
std::vector<Holiday> ofYear(const std::vector<Holiday>& all, int year)
{
    std::vector<Holiday> out;
    for (const Holiday& h : all)
        if (h.date.year() == year)
            out.push_back(h);
    return out;
}

// Takes the name as UTF-8 bytes, so names with letters outside ASCII can be written as escapes.
bool contains(const std::vector<Holiday>& all, const QDate& d, const char* name)
{
    return std::find(all.begin(), all.end(), Holiday{d, QString::fromUtf8(name)}) != all.end();
}

// total is the number of holidays from 2000 to 2035, 36 years. 540 is 15 a year; 420 fits 24 years
// of 12 and, with St Bededag gone from 2024, 12 years of 11.
struct PackYears {
    int32_t lcid;
    size_t total;
};

class PackHolidays : public ::testing::TestWithParam<PackYears> {};

} // namespace

// Compares the pack's calendar with its table twice: each year by itself, where the order must
// match too, and then the whole span, where only the content can.
TEST_P(PackHolidays, EveryYearAsTheLawsAndTheEasterTableHaveIt)
{
    const PackYears p = GetParam();
    auto cal = calendar(p.lcid);
    ASSERT_NE(cal, nullptr);
    const std::vector<Holiday> ref = reference(p.lcid);
    // Stops here if a table has lost or gained a line, since every comparison below would then
    // mislead.
    ASSERT_EQ(ref.size(), p.total);
    // The stop is the next 1 January and is not part of the period, so New Year's Day counts once,
    // in its own year.
    for (int y = 2000; y <= 2035; ++y)
        EXPECT_EQ(walk(*cal, day(y, 1, 1), day(y + 1, 1, 1)), ofYear(ref, y)) << y;

    // One walk over the whole span: rule by rule, so the same days in another order.
    const std::vector<Holiday> all = walk(*cal, day(2000, 1, 1), day(2036, 1, 1));
    // The equal count adds what the loop below cannot show: that the walk reports no days beyond
    // those in the table.
    EXPECT_EQ(all.size(), p.total);
    for (const Holiday& h : ref)
        EXPECT_TRUE(contains(all, h.date, h.name.toUtf8().constData())) << h.date.toString().toStdString();
}

// Pack 1033 has no holidays and so no table to compare; EnglishHolidays covers it.
INSTANTIATE_TEST_SUITE_P(Packs, PackHolidays, ::testing::Values(PackYears{1030, 420}, PackYears{1031, 540}),
                         [](const ::testing::TestParamInfo<PackYears>& i) {
                             // Test names may hold only letters, digits and underscores, so the
                             // number gets a plain prefix: Pack1030.
                             return "Pack" + std::to_string(i.param.lcid);
                         });

// Checks the reference tables themselves against known dates, with no calendar involved. A mistake
// made alike in a table and in a pack would pass the yearly comparison but not this.
TEST(ReferenceTables, HoldTheAnchors)
{
    const std::vector<Holiday> da = reference(1030), de = reference(1031);
    // Easter Sundays, the earliest and the latest of the span among them.
    for (const QDate& d : {QDate(2000, 4, 23), QDate(2008, 3, 23), QDate(2011, 4, 24), QDate(2024, 3, 31),
                           QDate(2025, 4, 20), QDate(2035, 3, 25)}) {
        // The escape is the UTF-8 form of the Danish a with ring. The "s" after it is no
        // hexadecimal digit, so the escape ends where it should.
        EXPECT_TRUE(contains(da, d, "P\xc3\xa5skedag")) << d.toString().toStdString();
        EXPECT_TRUE(contains(de, d, "Ostern")) << d.toString().toStdString();
    }
    // 26 days after Easter, 9 April 2023.
    EXPECT_TRUE(contains(da, QDate(2023, 5, 5), "St Bededag"));
    for (const Holiday& h : da)
        EXPECT_FALSE(h.name == QStringLiteral("St Bededag") && h.date.year() >= 2024) << h.date.year();
    // Easter 2026 is 5 April, and 26 days later is 1 May: the day St Bededag would have had if it
    // had gone on.
    EXPECT_FALSE(std::any_of(da.begin(), da.end(), [](const Holiday& h) { return h.date == QDate(2026, 5, 1); }));
    // In both years Easter is 17 April, so Pinsedag, 49 days later, lands on 5 June together with
    // Grundlovsdag. Both must be listed, with the fixed day first; comparing the iterators
    // compares their places.
    for (int y : {2022, 2033}) {
        const std::vector<Holiday> year = ofYear(da, y);
        auto g = std::find(year.begin(), year.end(), Holiday{QDate(y, 6, 5), QStringLiteral("Grundlovsdag")});
        auto p = std::find(year.begin(), year.end(), Holiday{QDate(y, 6, 5), QStringLiteral("Pinsedag")});
        EXPECT_TRUE(g != year.end() && p != year.end() && g < p) << y;
    }
    EXPECT_TRUE(contains(de, QDate(2008, 5, 1), "Maifeiertag"));
    // Easter 2008 was 23 March; 39 days later is 1 May, the same day as Maifeiertag.
    EXPECT_TRUE(contains(de, QDate(2008, 5, 1), "Christi Himmelfahrt"));
    // Easter 2024 is 31 March: two days before it is 29 March, and 60 days after it is 30 May.
    EXPECT_TRUE(contains(de, QDate(2024, 3, 29), "Karfreitag"));
    EXPECT_TRUE(contains(de, QDate(2024, 5, 30), "Fronleichnam"));
}

TEST(DanishHolidays, StoreBededagEndsIn2023)
{
    auto cal = calendar(1030);
    ASSERT_NE(cal, nullptr);
    const QString bededag = QStringLiteral("St Bededag");
    EXPECT_TRUE(contains(walk(*cal, day(2023, 1, 1), day(2024, 1, 1)), QDate(2023, 5, 5), "St Bededag"));
    // The three years after the end and one far off show that the last year of the rule is a
    // lasting end.
    for (int y : {2024, 2025, 2026, 2100})
        for (const Holiday& h : walk(*cal, day(y, 1, 1), day(y + 1, 1, 1)))
            EXPECT_NE(h.name, bededag) << y;
    // Before the act it was there as far back as the rule goes.
    EXPECT_TRUE(contains(walk(*cal, day(1600, 1, 1), day(1601, 1, 1)), QDate(1600, 4, 28), "St Bededag"));
}

// The walk goes rule by rule in table order, so Neujahr of 2024 comes before the Christmas days of
// 2023. Comparing the vectors checks that order as well as the days.
TEST(GermanHolidays, TheOrderIsTheTablesNotTheDates)
{
    auto cal = calendar(1031);
    ASSERT_NE(cal, nullptr);
    const std::vector<Holiday> want = {{QDate(2024, 1, 1), QStringLiteral("Neujahr")},
                                       {QDate(2023, 12, 25), QStringLiteral("1. Weihnachtstag")},
                                       {QDate(2023, 12, 26), QStringLiteral("2. Weihnachtstag")}};
    EXPECT_EQ(walk(*cal, day(2023, 12, 20), day(2024, 1, 5)), want);
}

// The first year is inclusive: nothing on 3 October 1989, the holiday in 1990, and still there in
// 2150 because the rule has no last year.
TEST(GermanHolidays, UnityDayFrom1990On)
{
    auto cal = calendar(1031);
    ASSERT_NE(cal, nullptr);
    const char* unity = "Tag d. Deutschen Einheit";
    EXPECT_FALSE(contains(walk(*cal, day(1989, 1, 1), day(1990, 1, 1)), QDate(1989, 10, 3), unity));
    EXPECT_TRUE(contains(walk(*cal, day(1990, 1, 1), day(1991, 1, 1)), QDate(1990, 10, 3), unity));
    EXPECT_TRUE(contains(walk(*cal, day(2150, 1, 1), day(2151, 1, 1)), QDate(2150, 10, 3), unity));
}

// The pack must still offer a calendar. It is checked for null first, so that an empty walk means
// no holidays and not a missing pack.
TEST(EnglishHolidays, None)
{
    auto cal = calendar(1033);
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(walk(*cal, day(2000, 1, 1), day(2036, 1, 1)).empty());
    double t0 = 0, t1 = 0;
    QString name;
    int32_t level = 0;
    // With nothing to report, the very first call answers false, even for a period with Christmas
    // in it.
    EXPECT_FALSE(cal->GetFirst(day(2024, 12, 1), day(2025, 1, 1), t0, t1, name, level));
}

TEST(HolidayWalk, APeriodEndingAtTheMidnightAHolidayBeginsLeavesItOut)
{
    auto cal = calendar(1030);
    ASSERT_NE(cal, nullptr);
    // 24 December 2024 to the midnight starting Juledag: nothing.
    EXPECT_TRUE(walk(*cal, day(2024, 12, 24), day(2024, 12, 25)).empty());
    // One second later Juledag is in.
    const std::vector<Holiday> inside = walk(*cal, day(2024, 12, 24), day(2024, 12, 25) + 1.0 / 86400);
    // One second inside the day is enough for the holiday to count, and walk has already checked
    // that it is reported as a full day, not cut to the period.
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside.front().name, QStringLiteral("Juledag"));
}

// The sample mixes LF and CR LF line ends, a comment, a blank line and each way of giving the
// years: none, first only, last only, both, and both equal.
TEST(HolidayFile, ReadsRulesAndYearsInOrder)
{
    PelmoraData::Resources res;
    QStringList skipped;
    const auto table = PelmoraLanguages::ReadHolidays(res,
                                                      QStringLiteral("# a comment\n"
                                                                     "\n"
                                                                     "Fixed\tdate 03-15\r\n"
                                                                     "Late\teaster +60\t2000\n"
                                                                     "Ended\teaster -2\t\t2010\n"
                                                                     "Window\tdate 12-31\t2001\t2002\n"
                                                                     "Once\teaster +1\t2005\t2005\n"),
                                                      &skipped);
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(table.Count(), 5);
    EXPECT_EQ(table.at(0).first, QStringLiteral("Fixed"));
    EXPECT_EQ(table.at(3).first, QStringLiteral("Window"));
    // Fixed names no years, so it starts in 1583 and reports this count instead of one worked out
    // from a last year.
    EXPECT_EQ(table.at(0).second->Count(), 1000000);
    EXPECT_EQ(table.at(0).second->DtgStart(), day(1583, 3, 15));
    EXPECT_EQ(table.at(1).second->DtgStart(), day(2000, 6, 22)); // Easter 2000 + 60
    // Both end years count: 2010 - 1583 + 1 = 428.
    EXPECT_EQ(table.at(2).second->Count(), 2010 - 1583 + 1);
    EXPECT_EQ(table.at(3).second->DtgStart(), day(2001, 12, 31));
    EXPECT_EQ(table.at(3).second->Count(), 2);
    // A first year equal to the last: that one year.
    EXPECT_EQ(table.at(4).first, QStringLiteral("Once"));
    EXPECT_EQ(table.at(4).second->DtgStart(), day(2005, 3, 28)); // Easter 2005 + 1
    EXPECT_EQ(table.at(4).second->Count(), 1);
}

// Of the 14 lines only the first and the last are readable; each of the other 12 breaks a
// different rule or breaks one in a different way. The second "Good" has a valid date but a name
// already taken.
TEST(HolidayFile, SkipsWhatItCannotRead)
{
    PelmoraData::Resources res;
    QStringList skipped;
    const auto table = PelmoraLanguages::ReadHolidays(res,
                                                      QStringLiteral("Good\tdate 01-01\n"
                                                                     "NoRule\n"
                                                                     "Bad month\tdate 13-01\n"
                                                                     "Bad day\tdate 04-31\n"
                                                                     "Leap\tdate 02-29\n"
                                                                     "Words\tevery monday\n"
                                                                     "Far\teaster +200\n"
                                                                     "Early\teaster 0\t1500\n"
                                                                     "Backwards\tdate 05-01\t2000\t1999\n"
                                                                     "NotAYear\tdate 05-01\tsoon\n"
                                                                     "Good\tdate 02-02\n"
                                                                     "\tdate 02-02\n"
                                                                     "Too many\tdate 02-02\t2000\t2001\tx\n"
                                                                     "Also good\teaster -3\n"),
                                                      &skipped);
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.at(0).first, QStringLiteral("Good"));
    EXPECT_EQ(table.at(1).first, QStringLiteral("Also good"));
    EXPECT_EQ(skipped.size(), 12) << skipped.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(skipped.isEmpty());
    EXPECT_TRUE(skipped.front().startsWith(QStringLiteral("line 2 "))) << skipped.front().toStdString();
}

// A file that cannot be opened raises nothing: the table is empty and the list holds one entry for
// the file.
TEST(HolidayFile, AMissingFileGivesNoHolidays)
{
    PelmoraData::Resources res;
    QStringList skipped;
    EXPECT_EQ(PelmoraLanguages::ReadHolidayFile(res, QStringLiteral(":/nowhere/holidays.tsv"), &skipped).Count(), 0);
    EXPECT_EQ(skipped.size(), 1);
}
